#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "PlayRecord.h"

namespace devhost {

// The first lines of every picture qdrl-host draws: --svg replaces only a file
// that begins with them, so a page or note that merely quotes them is safe.
inline constexpr std::string_view pictureHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a picture of play drawn by qdrl-host -->\n";

// A top-down SVG picture of the field with the recorded play; `backWall` is
// absent if the setting does not exist.
std::string playSvg(const PlayRecord& record, const std::optional<BackWallSetting>& backWall);

} // namespace devhost
