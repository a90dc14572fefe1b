/*
 * Draws a list of two-line entries as SVG text, either in one column of limited height or in
 * several columns under a heading. Both functions return the text together with the right and
 * bottom edges it reaches. The count drawn by markListBeside can be given to markListBelow as
 * `from`, to go on where the first stopped.
 */
#include "MarkList.h"

#include <algorithm>
#include <cmath>

#include "SvgText.h"

namespace devhost {

using namespace svg;

namespace {

constexpr double entrySize = 12.0;
constexpr double lineHeight = 16.0;
// Room for two lines of lineHeight, 2 x 16 = 32; the two must change together.
constexpr double entryHeight = markListEntryHeight;
constexpr double indent = 16.0;
constexpr double columnGap = 30.0;
const char* const entryStyle = "font-size=\"12\" fill=\"#e8e8e8\"";

double entryWidth(const MarkListEntry& entry)
{
    return std::max(textWidth(entry.first, entrySize), indent + textWidth(entry.second, entrySize));
}

std::string drawEntry(const MarkListEntry& entry, double x, double y)
{
    // A heading (the field play moved to) has no second line.
    return text(x, y + entrySize, entry.first, entryStyle) +
           (entry.second.empty() ? "" : text(x + indent, y + lineHeight + entrySize, entry.second, entryStyle));
}

} // namespace

MarkListDrawing markListBeside(const std::vector<MarkListEntry>& entries, double left, double top, double bottom)
{
    MarkListDrawing drawing;
    drawing.right = left;
    double y = top;
    for (const auto& entry : entries) {
        // An entry may end exactly at `bottom`. From top 0 to bottom 100 three fit, ending at 96,
        // as a fourth would end at 128.
        if (y + entryHeight > bottom) {
            break;
        }
        drawing.svg += drawEntry(entry, left, y);
        drawing.right = std::max(drawing.right, left + entryWidth(entry));
        y += entryHeight;
        ++drawing.drawn;
    }
    drawing.bottom = y;
    return drawing;
}

MarkListDrawing markListBelow(const std::vector<MarkListEntry>& entries, std::size_t from, double left, double right,
                              double top)
{
    MarkListDrawing drawing;
    // With nothing left the drawing takes no room. Past here count is at least 1, which the clamp
    // and the divisions need.
    if (from >= entries.size()) {
        drawing.right = left;
        drawing.bottom = top;
        return drawing;
    }
    const std::string heading = "In the order of play, continued:";
    drawing.svg = text(left, top + 14, heading, "font-size=\"14\" font-weight=\"bold\" fill=\"#ffffff\"");
    double columnWidth = textWidth(heading, 14 * 1.1);
    for (std::size_t i = from; i < entries.size(); ++i) {
        columnWidth = std::max(columnWidth, entryWidth(entries[i]));
    }
    const std::size_t count = entries.size() - from;
    const double step = columnWidth + columnGap;
    // The last column needs no gap after it, so one gap is added to the room: 660 across with
    // columns of 200 gives 690 / 230 = 3.
    const auto fitting = static_cast<std::size_t>(std::floor((right - left + columnGap) / step));
    std::size_t columns = std::clamp<std::size_t>(fitting, 1, count);
    const double listTop = top + 26;
    // More columns, widening the picture, while it would be more than twice
    // as tall as wide (its margin being `left`): a very long list is a page,
    // not a strip many screens tall.
    const auto tooTall = [&](std::size_t c) {
        const double height = listTop + static_cast<double>((count + c - 1) / c) * entryHeight + left;
        const double width = std::max(right, left + static_cast<double>(c) * step - columnGap) + left;
        return height > 2 * width;
    };
    // With left 20, right 680, listTop 126, columns of 200 and 300 entries, 3 columns would be
    // 3346 tall and 700 wide, 4 would be 2546 by 930, and 5 are 2066 by 1160, so the loop stops at
    // 5.
    while (columns < count && tooTall(columns)) {
        ++columns;
    }
    const std::size_t rows = (count + columns - 1) / columns;
    // Down each column first, so that the list reads like a page of a book.
    for (std::size_t k = 0; k < count; ++k) {
        const double x = left + static_cast<double>(k / rows) * (columnWidth + columnGap);
        const double y = listTop + static_cast<double>(k % rows) * entryHeight;
        drawing.svg += drawEntry(entries[from + k], x, y);
    }
    drawing.drawn = count;
    // Rounding the rows up can leave columns unused: 10 entries in 6 columns make 2 rows and fill
    // only 5, so the edge is worked out from the columns filled.
    drawing.right = left + static_cast<double>((count + rows - 1) / rows) * (columnWidth + columnGap) - columnGap;
    drawing.bottom = listTop + static_cast<double>(rows) * entryHeight;
    return drawing;
}

} // namespace devhost
