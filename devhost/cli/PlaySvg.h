#pragma once

#include <optional>
#include <string>

#include "PlayRecord.h"

namespace devhost {

// A top-down SVG picture of the field with the recorded play; `backWall` is
// qdrl_back_wall's value, if the setting exists.
std::string playSvg(const PlayRecord& record, std::optional<int> backWall);

} // namespace devhost
