#include "SideView.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "../sdk/Arena.h"
#include "SvgText.h"

namespace devhost {

using namespace svg;

namespace {

constexpr double scale = 10.0; // field units per picture unit along the field, as the field above
constexpr double heightScale = 5.0; // heights drawn twice as tall, so that low paths stay apart
constexpr double length = arena::endWall;
constexpr double netEnd = arena::endWall + arena::goalDepth;
constexpr double crossbar = arena::goalHeight;
constexpr double ceiling = arena::ceiling;
constexpr double titleHeight = 22.0;
constexpr double axisWidth = 64.0; // the heights' names at the left

// Field (y, z) to the picture, given the drawing's top left corner.
struct Frame {
    double left;
    double top;
    double x(double y) const { return left + axisWidth + (y + netEnd) / scale; }
    double y(double z) const { return top + titleHeight + (ceiling - z) / heightScale; }
    std::string point(double fieldY, double fieldZ) const { return number(x(fieldY)) + "," + number(y(fieldZ)); }
};

bool drawable(const PlayRecord::Point& p)
{
    return std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.y) <= netEnd + 1000.0 && p.z >= -1000.0 &&
           p.z <= ceiling + 1000.0;
}

// The walls, the ceiling, the floor, and at each end the goal: its mouth
// open below the crossbar, the net behind.
std::string arenaOutline(const Frame& f)
{
    std::string out;
    out += rect(Box{f.x(-length), f.y(ceiling), f.x(length), f.y(0)}, "fill=\"#2f6b3a\"");
    const std::string edge = "stroke=\"#ffffff\" stroke-opacity=\"0.5\" stroke-width=\"2\"";
    out += line(f.x(-length), f.y(0), f.x(length), f.y(0), edge);
    out += line(f.x(-length), f.y(ceiling), f.x(length), f.y(ceiling), edge);
    for (const auto& [colour, end] : {std::pair{orange, 1.0}, std::pair{blue, -1.0}}) {
        const std::string style = std::string("stroke=\"") + colour + "\" stroke-width=\"5\"";
        // The end wall above the crossbar, then the crossbar's end.
        out += line(f.x(end * length), f.y(ceiling), f.x(end * length), f.y(crossbar), style);
        const double nearX = f.x(end * length), farX = f.x(end * netEnd);
        out += rect(Box{std::min(nearX, farX), f.y(crossbar), std::max(nearX, farX), f.y(0)},
                    std::string("fill=\"") + colour + "\" fill-opacity=\"0.35\" stroke=\"" + colour +
                        "\" stroke-width=\"2\"");
        out += "<circle cx=\"" + number(nearX) + "\" cy=\"" + number(f.y(crossbar)) + "\" r=\"4\" fill=\"" + colour +
               "\"/>\n";
    }
    const std::string small = "font-size=\"11\" fill=\"#dddddd\" text-anchor=\"end\"";
    for (const auto& [z, name] : {std::pair{0.0, "floor 0"}, std::pair{crossbar, "bar 642.8"},
                                  std::pair{ceiling, "ceiling 2044"}}) {
        out += text(f.left + axisWidth - 6, f.y(z) + 4, name, small);
    }
    const std::string title = "font-size=\"13\" font-weight=\"bold\" fill=\"#ffffff\"";
    out += text(f.left + axisWidth, f.top + 15, "From the side: the field's length (blue net left) against height, drawn twice as tall",
                title);
    return out;
}

// The setting's text with its sign turned: "4900" gives "-4900", "-300" gives "300".
std::string negatedText(const std::string& text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        return (text.front() == '-' ? "" : "-") + text.substr(1);
    }
    return "-" + text;
}

// Dashed lines across the height at +w and -w for each value qdrl_back_wall
// held during play, where the module judged shots, as on the field: the last
// value strong, earlier ones faint, each named with the shots it held over.
// The names stand on a backing in `names`, clear of every line, and are taken
// in `layout`, so that no mark's number covers them.
std::string backWallLines(const PlayRecord& record, const BackWallSetting& setting, const Frame& f,
                          LabelLayout& layout, std::string& names)
{
    const std::vector<PlayRecord::BackWallStretch> stretches = backWallsToDraw(record, setting);
    struct Drawn {
        double y;
        std::string name;
        std::size_t stretch;
    };
    std::vector<Drawn> drawn;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const double w = static_cast<float>(stretches[i].value);
        const std::string when =
            stretches.size() == 1 ? "" : " (" + stretchShots(stretches, i, record.shots()) + ")";
        for (const auto& [y, name] :
             {std::pair{w, stretches[i].text}, std::pair{-w, negatedText(stretches[i].text)}}) {
            if (std::fabs(y) <= netEnd) {
                drawn.push_back({y, name + when, i});
            }
        }
    }
    std::string out;
    for (const Drawn& d : drawn) {
        const std::string opacity = d.stretch + 1 == stretches.size() ? "1" : "0.55";
        out += line(f.x(d.y), f.y(ceiling), f.x(d.y), f.y(0),
                    std::string("stroke=\"") + backWallColour + "\" stroke-opacity=\"" + opacity +
                        "\" stroke-width=\"2\" stroke-dasharray=\"8 5\"");
    }
    for (const Drawn& d : drawn) {
        // On the centre's side of its line, in the first row down from the
        // ceiling where it meets no other line or name; if there is none, as
        // near it as there is room toward the centre, a dotted leader back to it.
        const bool orangeSide = d.y > 0;
        const double lineX = f.x(d.y);
        const std::string opacity = d.stretch + 1 == stretches.size() ? "1" : "0.55";
        const auto crossesALine = [&](const Box& room) {
            return std::any_of(drawn.begin(), drawn.end(), [&](const Drawn& other) {
                return room.left < f.x(other.y) + 1 && f.x(other.y) - 1 < room.right;
            });
        };
        bool placed = false;
        for (double shift = 0; shift < 400 && !placed; shift += 20) {
            const double x = lineX + (orangeSide ? -4 - shift : 4 + shift);
            for (double baseline = f.y(ceiling) + 14; baseline < f.y(0) && !placed; baseline += 14) {
                const Box box = textBox(x, baseline, d.name, 11, orangeSide ? 'e' : 's');
                const Box room{box.left - backingMargin, box.top - backingMargin, box.right + backingMargin,
                               box.bottom + backingMargin};
                const Box leaderRoom{std::min(lineX, x), baseline - 5, std::max(lineX, x), baseline - 3};
                if (crossesALine(room) || !layout.isFree(room) || (shift > 0 && !layout.isFree(leaderRoom))) {
                    continue;
                }
                layout.take(room);
                if (shift > 0) {
                    layout.take(leaderRoom);
                    names += line(lineX, baseline - 4, x, baseline - 4,
                                  std::string("stroke=\"") + backWallColour + "\" stroke-width=\"1\" "
                                  "stroke-dasharray=\"1 2\"");
                }
                names += backedText(box, x, baseline, d.name,
                                    std::string("font-size=\"11\" fill=\"") + backWallColour + "\" fill-opacity=\"" +
                                        opacity + "\" text-anchor=\"" + (orangeSide ? "end" : "start") + "\"");
                placed = true;
            }
        }
    }
    return out;
}

// Each path as a line of its heights; points closer than half a picture
// unit to the last one drawn are left out.
std::string paths(const PlayRecord& record, const Frame& f)
{
    std::string out;
    for (std::size_t index = 0; index < record.paths().size(); ++index) {
        const auto& path = record.paths()[index];
        std::string points;
        double lastX = NAN, lastY = NAN;
        for (const PlayRecord::Point& p : path) {
            if (!drawable(p)) {
                continue;
            }
            const double x = f.x(p.y), y = f.y(p.z);
            // Plain arithmetic, exact everywhere (std::hypot is not), so the picture is the same on every platform.
            if ((x - lastX) * (x - lastX) + (y - lastY) * (y - lastY) < 0.25) {
                continue;
            }
            points += (points.empty() ? "" : " ") + number(x) + "," + number(y);
            lastX = x;
            lastY = y;
        }
        if (!points.empty()) {
            // Dashed in the simple field, as on the field above.
            const bool dashed = record.movedBetweenFields() && !record.pathInArena(index);
            out += std::string("<polyline fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.7\" stroke-width=\"1.5\" "
                               "stroke-linejoin=\"round\"") +
                   (dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"" + points + "\"/>\n";
        }
    }
    return out;
}

// Each mark at its height, with its number as in the field's labels where
// there is room for it near the mark: marks that meet at one end would
// otherwise write their numbers over one another (the field's labels and the
// list name every mark).
std::string marks(const PlayRecord& record, const Frame& f, LabelLayout& layout)
{
    std::string dots;
    std::string numbers;
    const std::vector<std::string> names = markNames(record.marks());
    // Every dot first, so that no number is placed over one.
    std::vector<std::pair<double, double>> at(record.marks().size(), {NAN, NAN});
    for (std::size_t i = 0; i < record.marks().size(); ++i) {
        const PlayRecord::Mark& mark = record.marks()[i];
        if (!drawable(mark.where)) {
            continue;
        }
        const double x = f.x(mark.where.y), y = f.y(mark.where.z);
        const bool goal = mark.kind == PlayRecord::Mark::Kind::goal;
        dots += "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"4\" fill=\"" +
                (goal ? goalColour : reversalColour) + "\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
        layout.take(Box{x - 5, y - 5, x + 5, y + 5}, true);
        at[i] = {x, y};
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
        const auto [x, y] = at[i];
        if (std::isnan(x)) {
            continue;
        }
        // The room taken holds the number's backing.
        const double width = textWidth(names[i], 10) + 2 * backingMargin, height = 10.5 + 2 * backingMargin;
        if (const auto room = layout.placeNear(x, y, width, height, 12)) {
            const double left = room->left + backingMargin, baseline = room->top + backingMargin + 8;
            numbers += backedText(textBox(left, baseline, names[i], 10, 's'), left, baseline, names[i],
                                  "font-size=\"10\" fill=\"#ffffff\"");
        }
    }
    return dots + numbers;
}

} // namespace

SideViewDrawing sideView(const PlayRecord& record, const std::optional<BackWallSetting>& backWall, double left,
                         double top)
{
    const Frame f{left, top};
    SideViewDrawing drawing;
    // The room for the names drawn over the view: below its title, past its
    // nets by a little, and a line below its floor.
    LabelLayout layout(Box{f.x(-netEnd) - 20, f.y(ceiling), f.x(netEnd) + 20, f.y(0) + 12});
    drawing.svg = "<g id=\"side-view\">\n" + arenaOutline(f);
    std::string names; // drawn over the paths and marks
    if (backWall) {
        drawing.svg += backWallLines(record, *backWall, f, layout, names);
    }
    drawing.svg += paths(record, f) + marks(record, f, layout) + names + "</g>\n";
    drawing.right = f.x(netEnd);
    drawing.bottom = f.y(0);
    return drawing;
}

} // namespace devhost
