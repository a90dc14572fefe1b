#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace devhost {

// The list of marks in the order of play, two lines each (what came of the
// shot, then its speed and the limits then). It runs beside the field as far
// down as the field goes and continues in columns under the picture, so that
// a long session's list is a few columns across, not one column many screens
// tall.
// The height of one entry, both its lines.
constexpr double markListEntryHeight = 32.0;

struct MarkListEntry {
    std::string first;
    std::string second; // drawn indented under the first
};

struct MarkListDrawing {
    std::string svg;
    double right = 0, bottom = 0;
    std::size_t drawn = 0; // entries drawn, from the first given
};

// As many entries as fit, whole, in one column at `left` from `top` down to `bottom`.
MarkListDrawing markListBeside(const std::vector<MarkListEntry>& entries, double left, double top, double bottom);

// The entries from `from` on, under the heading "In the order of play, continued:",
// in columns of one width side by side from `left` toward `right`, top at `top`;
// past `right` if so many columns are needed to keep the picture no more than
// twice as tall as wide.
MarkListDrawing markListBelow(const std::vector<MarkListEntry>& entries, std::size_t from, double left, double right,
                              double top);

} // namespace devhost
