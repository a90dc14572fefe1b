#pragma once

#include <string>

#include "PlayRecord.h"

namespace devhost {

// The chart beside the field: every shot the module logged, in order along
// the bottom, its speed up the side, marked as turned back, scored or
// neither; each team's minimum and maximum as lines that step where they
// changed, and the shots during which a recording switch was on shaded.
struct ShotChartDrawing {
    std::string svg;
    double right = 0, bottom = 0;
};

ShotChartDrawing shotChart(const PlayRecord& record, double left, double top, double height);

} // namespace devhost
