#pragma once

#include <optional>
#include <string>

#include "PlayRecord.h"

namespace devhost {

// The arena seen from the side, drawn below the field: the field's length
// (the blue net at the left) against height, the goal mouths and crossbars,
// the qdrl_back_wall lines, each path of play and its marks at their heights.
struct SideViewDrawing {
    std::string svg;
    double right = 0.0;  // the picture units it needs
    double bottom = 0.0;
};

// Drawn with its top edge at `top`, its left at `left`.
SideViewDrawing sideView(const PlayRecord& record, const std::optional<BackWallSetting>& backWall, double left,
                         double top);

} // namespace devhost
