#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "PlayRecord.h"

namespace devhost {

// qdrl_back_wall as the run left it: the whole number the module judges by
// and the text the setting holds.
struct BackWallSetting {
    int value = 0;
    std::string text;
};

// In every picture qdrl-host draws, near its top: --svg replaces only a file
// that holds it.
inline constexpr std::string_view pictureMark = "<!-- a picture of play drawn by qdrl-host -->";

// A top-down SVG picture of the field with the recorded play; `backWall` is
// absent if the setting does not exist.
std::string playSvg(const PlayRecord& record, const std::optional<BackWallSetting>& backWall);

} // namespace devhost
