/*
 * Turns a recorded play into one SVG text: field, back-wall lines, ball paths, numbered marks and
 * a legend. playSvg joins the pieces in painting order, so later ones lie on top of earlier ones.
 * Two coordinate systems are in use, field units with +y up and picture units with y down.
 * pictureX and pictureY lead from the first to the second; line() takes field units, while text()
 * and markShape() take picture units. Marks and legend share one numbering, so an entry in the
 * list can be found on the field.
 */
#include "PlaySvg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace devhost {

namespace {

// Field units per picture unit, and where the field sits in the picture
// (the orange net at the top, +y up).
constexpr double scale = 10.0;
constexpr double margin = 30.0;
constexpr double sideWall = World::sideWall;
constexpr double backWall = World::backWall;
constexpr double goalHalfWidth = World::goalHalfWidth;
constexpr double netDepth = 300.0; // drawn behind the back wall; a goal counts past World::goalLine
// Largest |y| the picture shows: the back wall plus the net drawn behind it.
constexpr double fieldTop = backWall + netDepth;
constexpr double pictureFieldWidth = 2 * sideWall / scale;
constexpr double pictureFieldHeight = 2 * fieldTop / scale;
constexpr double legendLeft = margin + pictureFieldWidth + 40.0;
constexpr double width = legendLeft + 400.0;
constexpr double height = margin * 2 + pictureFieldHeight;
// Entries listed one by one in the legend; the rest are counted.
constexpr std::size_t maxListed = 40;
// Marks drawn apart from one another and labelled; the rest are drawn where they are.
constexpr std::size_t maxLabelled = 100;

const char* const blue = "#2f7de1";
const char* const orange = "#f08a24";
const char* const backWallColour = "#ffe14d";
const char* const reversalColour = "#e0245e";
const char* const goalColour = "#ffd000";

// One decimal, with a point as the decimal sign whatever the locale, since std::to_chars ignores
// it. 64 characters are enough for a finite float: the largest has 39 digits before the point.
std::string number(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

double pictureX(double fieldX)
{
    return margin + (fieldX + sideWall) / scale;
}

// SVG's y grows downward, so the sign turns: fieldTop lands on the margin, and field y 0 lands
// fieldTop / 10 below that.
double pictureY(double fieldY)
{
    return margin + (fieldTop - fieldY) / scale;
}

std::string px(double fieldX)
{
    return number(pictureX(fieldX));
}

std::string py(double fieldY)
{
    return number(pictureY(fieldY));
}

std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // The cast to unsigned keeps UTF-8 bytes: where char is signed, a byte such as 0xC3 is
        // negative and would pass for a control character.
        default:
            // Control characters are not allowed in XML text.
            out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// Both ends are in field units; `style` goes in as raw attributes, unescaped.
std::string line(double x1, double y1, double x2, double y2, const std::string& style)
{
    return "<line x1=\"" + px(x1) + "\" y1=\"" + py(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" + py(y2) + "\" " +
           style + "/>\n";
}

// Position in picture units, y being the baseline of the letters. Only `content` is escaped.
std::string text(double x, double y, const std::string& content, const std::string& style)
{
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + style + ">" + escaped(content) + "</text>\n";
}

const char* netName(PlayRecord::Net net)
{
    return net == PlayRecord::Net::orange ? "orange" : "blue";
}

std::string speedLabel(const PlayRecord::Mark& mark)
{
    return mark.speed + (mark.hostMeasure ? "*" : "");
}

// The field: each team's half outlined in its colour, its net at its end.
std::string field()
{
    std::string out;
    out += "<rect x=\"" + px(-sideWall) + "\" y=\"" + py(backWall) + "\" width=\"" + number(pictureFieldWidth) +
           "\" height=\"" + number(2 * backWall / scale) + "\" fill=\"#2f6b3a\"/>\n";
    const std::string thin = "stroke=\"#ffffff\" stroke-opacity=\"0.35\" stroke-width=\"2\" fill=\"none\"";
    out += line(-sideWall, 0, sideWall, 0, thin);
    out += "<circle cx=\"" + px(0) + "\" cy=\"" + py(0) + "\" r=\"" + number(1000 / scale) + "\" " + thin + "/>\n";
    // Orange's end is at positive y and blue's at negative; `end` is the sign that mirrors the
    // drawing.
    for (const auto& [colour, end] : {std::pair{orange, 1.0}, std::pair{blue, -1.0}}) {
        const std::string wall =
            std::string("stroke=\"") + colour + "\" stroke-width=\"6\" stroke-linecap=\"square\"";
        out += line(-sideWall, end * backWall, -goalHalfWidth, end * backWall, wall);
        out += line(goalHalfWidth, end * backWall, sideWall, end * backWall, wall);
        out += line(-sideWall, 0, -sideWall, end * backWall, wall);
        out += line(sideWall, 0, sideWall, end * backWall, wall);
        const double netNear = end * backWall, netFar = end * fieldTop;
        // An SVG rect hangs down from its top edge, so it needs the end with the larger field y:
        // the far end of orange's net, but the near end of blue's, as -backWall lies above
        // -fieldTop.
        out += "<rect x=\"" + px(-goalHalfWidth) + "\" y=\"" + py(std::max(netNear, netFar)) + "\" width=\"" +
               number(2 * goalHalfWidth / scale) + "\" height=\"" + number(netDepth / scale) + "\" fill=\"" +
               colour + "\" fill-opacity=\"0.45\" stroke=\"" + colour + "\" stroke-width=\"3\"/>\n";
        const double labelY = margin + (fieldTop - (netNear + netFar) / 2) / scale + 5;
        out +=
            text(margin + (sideWall - goalHalfWidth) / scale - 10, labelY, end > 0 ? "orange net" : "blue net",
                 std::string("text-anchor=\"end\" font-size=\"14\" font-weight=\"bold\" fill=\"") + colour + "\"");
    }
    return out;
}

std::string backWallLines(int value)
{
    std::string out;
    const double w = static_cast<float>(value);
    // Negated as long long, because the smallest int, -2147483648, has no positive counterpart in
    // int.
    const std::string labels[] = {std::to_string(value), std::to_string(-static_cast<long long>(value))};
    const double ends[] = {w, -w};
    for (int i = 0; i < 2; ++i) {
        const double y = ends[i];
        if (std::fabs(y) > fieldTop) {
            continue; // off the picture; the legend gives the value
        }
        out += line(-sideWall, y, sideWall, y,
                    std::string("stroke=\"") + backWallColour + "\" stroke-width=\"2\" stroke-dasharray=\"10 6\"");
        // The first label hangs below its line and the second stands above, so for a positive
        // value both are on the side of the centre.
        out +=
            text(margin + 6, margin + (fieldTop - y) / scale + (i == 0 ? 16 : -6), "qdrl_back_wall " + labels[i],
                 std::string("font-size=\"13\" fill=\"") + backWallColour + "\"");
    }
    return out;
}

std::string paths(const PlayRecord& record)
{
    std::string out;
    for (const auto& path : record.paths()) {
        // The dot marks a path's first point and is all that a path of one point shows. front()
        // needs the path to hold at least one.
        out += "<circle cx=\"" + px(path.front().x) + "\" cy=\"" + py(path.front().y) +
               "\" r=\"3\" fill=\"#ffffff\"/>\n";
        if (path.size() < 2) {
            continue;
        }
        out += "<polyline fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.8\" stroke-width=\"2\" "
               "stroke-linejoin=\"round\" points=\"";
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i > 0) {
                out += ' ';
            }
            out += px(path[i].x);
            out += ',';
            out += py(path[i].y);
        }
        out += "\"/>\n";
    }
    return out;
}

// Centred on (x, y). Only the mark's kind is read, so the legend can pass a mark with its other
// fields empty.
std::string markShape(const PlayRecord::Mark& mark, double x, double y)
{
    if (mark.kind == PlayRecord::Mark::Kind::reversal) {
        return "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"9\" fill=\"" + reversalColour +
               "\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
    }
    return "<rect x=\"" + number(x - 8) + "\" y=\"" + number(y - 8) + "\" width=\"16\" height=\"16\" fill=\"" +
           goalColour + "\" stroke=\"#000000\" stroke-width=\"1.5\" transform=\"rotate(45 " + number(x) + " " +
           number(y) + ")\"/>\n";
}

struct Box {
    double x, y, halfWidth, halfHeight;
    bool overlaps(const Box& other) const
    {
        // Strictly less, so boxes that only share an edge are clear of one another: two of half
        // width 10 overlap at 19 apart, not at 20.
        return std::fabs(x - other.x) < halfWidth + other.halfWidth &&
               std::fabs(y - other.y) < halfHeight + other.halfHeight;
    }
};

// Moves `box` by (dx, dy) until it is clear of every box taken.
Box firstFree(Box box, const std::vector<Box>& taken, double dx, double dy)
{
    // A move can land on a box already passed over, so whole passes repeat until one moves
    // nothing. This ends because the box goes one way past a finite list, which needs dx or dy not
    // to be zero. With dx 22 and markers at 100 and 122, a box at 100 goes to 122, then 144, and
    // the second pass leaves it there.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Box& other : taken) {
            if (box.overlaps(other)) {
                box.x += dx;
                box.y += dy;
                moved = true;
            }
        }
    }
    return box;
}

// Markers numbered in the order of play. Markers that would hide one another
// stand side by side, tied to their place by a short line. Markers that touch
// form a group, and each group's speed texts stand in one block to its right,
// "N: SPEED" a line, moved down past other blocks and right past markers.
std::string marks(const PlayRecord& record)
{
    const auto& all = record.marks();
    const std::size_t labelled = std::min(all.size(), maxLabelled);
    std::string out;
    std::vector<Box> markers;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const PlayRecord::Mark& mark = all[i];
        // A ball off the picture is marked at its edge; one nowhere (not a number) is only listed.
        const bool nowhere = std::isnan(mark.where.x) || std::isnan(mark.where.y);
        const double x = pictureX(nowhere ? 0.0 : std::clamp<double>(mark.where.x, -sideWall, sideWall));
        const double y = pictureY(nowhere ? 0.0 : std::clamp<double>(mark.where.y, -fieldTop, fieldTop));
        if (nowhere) {
            // Still pushed, so that markers[i] goes on belonging to all[i]; the zero half width
            // keeps it out of the speed blocks below.
            markers.push_back(Box{-1e9, -1e9, 0, 0}); // touches nothing, gets no label
            continue;
        }
        const Box exact{x, y, 10, 10};
        // Half widths of 10 need 20 between centres, so a step of 22 leaves a gap of 2. Marks past
        // the labelled ones keep their exact place but are stored too, so the speed blocks avoid
        // them as well.
        markers.push_back(i < labelled ? firstFree(exact, markers, 22, 0) : exact);
        const bool isGoal = mark.kind == PlayRecord::Mark::Kind::goal;
        out += std::string("<g class=\"") + (isGoal ? "goal" : "reversal") + "\">\n";
        // An unmoved box keeps the very same double, so the exact comparison is enough; moves go
        // along x alone, so y serves both ends.
        if (markers.back().x != x) {
            out += "<line x1=\"" + number(x) + "\" y1=\"" + number(y) + "\" x2=\"" + number(markers.back().x) +
                   "\" y2=\"" + number(y) + "\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
        }
        out += markShape(mark, markers.back().x, y);
        out += text(markers.back().x, y + 4, std::to_string(i + 1),
                    std::string("text-anchor=\"middle\" font-size=\"10\" font-weight=\"bold\" fill=\"") +
                        (isGoal ? "#000000" : "#ffffff") + "\"");
        out += "</g>\n";
    }

    // Groups: each marker joins the group of the first earlier marker it touches.
    std::vector<std::size_t> group(labelled);
    for (std::size_t i = 0; i < labelled; ++i) {
        group[i] = i;
        // Grown by 4 so that markers set side by side count as touching: 22 apart is less than 14
        // + 10.
        const Box wider{markers[i].x, markers[i].y, markers[i].halfWidth + 4, markers[i].halfHeight + 4};
        for (std::size_t j = 0; j < i; ++j) {
            if (wider.overlaps(markers[j])) {
                // Taking the earlier marker's group, not its index, lets a chain share one number:
                // if 1 touches 0, and 2 touches only 1, all three are in group 0.
                group[i] = group[j];
                break;
            }
        }
    }
    const double lineHeight = 16;
    std::vector<Box> blocks;
    // A group's number is the index of its first marker, so the other values of g find no lines
    // and are skipped.
    for (std::size_t g = 0; g < labelled; ++g) {
        std::vector<std::string> lines;
        double right = 0, top = 1e9;
        for (std::size_t i = 0; i < labelled; ++i) {
            if (group[i] == g && markers[i].halfWidth > 0) {
                lines.push_back(std::to_string(i + 1) + ": " + speedLabel(all[i]));
                right = std::max(right, markers[i].x + markers[i].halfWidth);
                top = std::min(top, markers[i].y - markers[i].halfHeight);
            }
        }
        if (lines.empty()) {
            continue;
        }
        std::size_t longest = 0;
        for (const std::string& line : lines) {
            longest = std::max(longest, line.size());
        }
        // Allows 7.6 units a character and 6 of padding at each side: a longest line of 10 gives a
        // half width of 44. The length is in bytes, so non-ASCII text makes the block wider.
        const double halfWidth = 3.8 * static_cast<double>(longest) + 6;
        const double halfHeight = lineHeight * static_cast<double>(lines.size()) / 2 + 3;
        Box box{right + 6 + halfWidth, top + halfHeight, halfWidth, halfHeight};
        // Moving right past a marker can meet a block, and moving down past a block can meet a
        // marker, so both repeat until the place stays the same. The empty `before` differs from
        // the first box, whose x lies right of the margin, so the loop runs at least once.
        for (Box before{}; before.x != box.x || before.y != box.y;) {
            before = box;
            box = firstFree(firstFree(box, markers, 4, 0), blocks, 0, 8);
        }
        blocks.push_back(box);
        out += "<g class=\"speeds\">\n<rect x=\"" + number(box.x - halfWidth) + "\" y=\"" +
               number(box.y - halfHeight) + "\" width=\"" + number(2 * halfWidth) + "\" height=\"" +
               number(2 * halfHeight) + "\" rx=\"4\" fill=\"#000000\" fill-opacity=\"0.6\"/>\n";
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // Baselines fall 16, 32, 48 and so on below the block's top, the last one 6 above its
            // bottom.
            out +=
                text(box.x - halfWidth + 5, box.y - halfHeight + 3 + lineHeight * static_cast<double>(k + 1) - 3,
                     lines[k], "font-size=\"13\" fill=\"#ffffff\"");
        }
        out += "</g>\n";
    }
    return out;
}

std::string legend(const PlayRecord& record, std::optional<int> backWallValue)
{
    std::string out;
    double y = margin + 10;
    const std::string body = "font-size=\"14\" fill=\"#e8e8e8\"";
    // `y` is a running cursor held by reference. A caller builds its swatch before row() runs, so
    // swatch and words are placed with the same y, and only then does it step down.
    const auto row = [&](const std::string& swatch, const std::string& words) {
        out += swatch;
        out += text(legendLeft + 34, y + 5, words, body);
        y += 24;
    };
    out += text(legendLeft, y + 6, "Quendrel: the picture of play",
                "font-size=\"20\" font-weight=\"bold\" fill=\"#ffffff\"");
    y += 34;
    const double sx = legendLeft + 14;
    row("<rect x=\"" + number(sx - 12) + "\" y=\"" + number(y - 7) + "\" width=\"24\" height=\"14\" fill=\"" +
            orange + "\"/>\n",
        "orange's net and half (+y), blue attacks it");
    row("<rect x=\"" + number(sx - 12) + "\" y=\"" + number(y - 7) + "\" width=\"24\" height=\"14\" fill=\"" +
            blue + "\"/>\n",
        "blue's net and half (-y), orange attacks it");
    row("<line x1=\"" + number(sx - 12) + "\" y1=\"" + number(y) + "\" x2=\"" + number(sx + 12) + "\" y2=\"" +
            number(y) + "\" stroke=\"" + backWallColour + "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n",
        backWallValue ? "qdrl_back_wall = " + std::to_string(*backWallValue) + ": shots judged beyond"
                      : "qdrl_back_wall: not registered");
    row("<line x1=\"" + number(sx - 12) + "\" y1=\"" + number(y) + "\" x2=\"" + number(sx + 12) + "\" y2=\"" +
            number(y) + "\" stroke=\"#ffffff\" stroke-width=\"2\"/>\n",
        "the ball's path (a dot where it was put)");
    row(markShape({PlayRecord::Mark::Kind::reversal, {}, {}, {}, false}, sx, y),
        "reversal: the module turned the ball back");
    row(markShape({PlayRecord::Mark::Kind::goal, {}, {}, {}, false}, sx, y), "goal");
    out += text(legendLeft, y + 5, "Speeds: the text of the module's last", body);
    y += 18;
    out += text(legendLeft, y + 5, "\"shot taken at ... net\" line before each mark;", body);
    y += 18;
    out += text(legendLeft, y + 5, "* no line logged: the host's |v| x 0.036 km/h", body);
    y += 32;

    const auto& all = record.marks();
    out += text(legendLeft, y, all.empty() ? "No reversal, no goal." : "In the order of play:",
                "font-size=\"15\" font-weight=\"bold\" fill=\"#ffffff\"");
    y += 22;
    for (std::size_t i = 0; i < all.size() && i < maxListed; ++i) {
        const auto& mark = all[i];
        const std::string what = mark.kind == PlayRecord::Mark::Kind::goal
                                     ? std::string("goal in the ") + netName(mark.net) + " net"
                                     : std::string("turned back before the ") + netName(mark.net) + " net";
        out += text(legendLeft, y, std::to_string(i + 1) + ". " + what + ", " + speedLabel(mark), body);
        y += 20;
    }
    // Marks kept but past the 40 listed are counted together with those the record dropped: 120
    // kept and 5 left out give 80 + 5 = 85 more. The comparison comes first because an unsigned
    // subtraction below zero would wrap.
    const std::size_t unlisted = all.size() > maxListed ? all.size() - maxListed : 0;
    if (unlisted + record.marksLeftOut() > 0) {
        out += text(legendLeft, y, "... and " + std::to_string(unlisted + record.marksLeftOut()) + " more", body);
        y += 20;
    }
    if (all.size() > maxLabelled) {
        out += text(legendLeft, y, "Marks after the " + std::to_string(maxLabelled) + "th have no label.", body);
        y += 20;
    }
    if (record.marksLeftOut() > 0) {
        out += text(legendLeft, y, std::to_string(record.marksLeftOut()) + " marks not drawn (too many)", body);
        y += 20;
    }
    if (record.pathCut()) {
        out += text(legendLeft, y,
                    "The path stops after " + std::to_string(record.maxPoints()) + " corner points.", body);
    }
    return out;
}

} // namespace

std::string playSvg(const PlayRecord& record, std::optional<int> backWallValue)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(height) +
           "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
           "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
    out += "<title>Quendrel: the picture of play</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#1b2420\"/>\n";
    out += field();
    // Without a value no lines are drawn, and the legend says that the setting is not registered.
    if (backWallValue) {
        out += backWallLines(*backWallValue);
    }
    out += "<g id=\"path\">\n" + paths(record) + "</g>\n";
    out += "<g id=\"marks\">\n" + marks(record) + "</g>\n";
    out += "<g id=\"legend\">\n" + legend(record, backWallValue) + "</g>\n";
    out += "</svg>\n";
    return out;
}

} // namespace devhost
