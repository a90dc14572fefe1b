#include "PlaySvg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "LabelLayout.h"
#include "MarkList.h"
#include "ShotChart.h"
#include "SideView.h"
#include "SvgText.h"

namespace devhost {

using namespace svg;

namespace {

// Field units per picture unit, and where the field sits in the picture
// (the orange net at the top, +y up).
constexpr double scale = 10.0;
constexpr double margin = 30.0;
constexpr double sideWall = World::sideWall;
constexpr double endWall = World::endWall;
constexpr double goalHalfWidth = World::goalHalfWidth;
constexpr double netDepth = 300.0; // drawn behind the end wall; a goal counts past World::scoredBeyond
constexpr double fieldTop = endWall + netDepth;
constexpr double pictureFieldWidth = 2 * sideWall / scale;
constexpr double pictureFieldHeight = 2 * fieldTop / scale;
constexpr double fieldRight = margin + pictureFieldWidth;
constexpr double fieldBottom = margin + pictureFieldHeight;
constexpr double chartLeft = fieldRight + 30.0;

constexpr double labelSize = 12.0;
constexpr double labelHeight = 17.0;
// A mark's label stands at most this far from it; marks whose label finds no
// room that near are grouped into clusters of this radius.
constexpr double maxLeader = 90.0;
constexpr double clusterRadius = 50.0;
// Arrow heads along the ball's path: the distance between them, and how many at most.
constexpr double arrowSpacing = 90.0;
// The widest a mark's script place is shown in the list ("drills/helpers.qdrl:12").
constexpr double maxPlaceWidth = 180.0;
constexpr std::size_t maxArrows = 4000;

const char* const clusterColour = "#f4f4f4";

// The length of (dx, dy). Square root and arithmetic are exact to the bit on
// every platform, unlike std::hypot, so the picture is the same everywhere.
double distance(double dx, double dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

double pictureX(double fieldX)
{
    return margin + (fieldX + sideWall) / scale;
}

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

std::string fieldLine(double x1, double y1, double x2, double y2, const std::string& style)
{
    return line(pictureX(x1), pictureY(y1), pictureX(x2), pictureY(y2), style);
}

const char* netName(PlayRecord::Net net)
{
    return net == PlayRecord::Net::orange ? "orange" : "blue";
}

bool isGoal(const PlayRecord::Mark& mark)
{
    return mark.kind == PlayRecord::Mark::Kind::goal;
}

bool hasPlace(const PlayRecord::Mark& mark)
{
    return !std::isnan(mark.where.x) && !std::isnan(mark.where.y);
}

// Where a mark is drawn: its place, or the edge of the field for a ball beyond it.
std::pair<double, double> markPlace(const PlayRecord::Mark& mark)
{
    return {pictureX(std::clamp<double>(mark.where.x, -sideWall, sideWall)),
            pictureY(std::clamp<double>(mark.where.y, -fieldTop, fieldTop))};
}

std::string labelText(const std::string& name, const PlayRecord::Mark& mark)
{
    return name + ": " + mark.speed + (mark.hostMeasure ? "*" : "");
}

// The shapes a mark is drawn with, centred on its place.
std::string markShape(bool goal, double x, double y)
{
    if (!goal) {
        return "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"5\" fill=\"" + reversalColour +
               "\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
    }
    return "<rect x=\"" + number(x - 4.5) + "\" y=\"" + number(y - 4.5) + "\" width=\"9\" height=\"9\" fill=\"" +
           goalColour + "\" stroke=\"#000000\" stroke-width=\"1.5\" transform=\"rotate(45 " + number(x) + " " +
           number(y) + ")\"/>\n";
}

// A label: a filled box with one line of text.
std::string label(const Box& box, const std::string& content, const char* fill, const char* ink)
{
    return rect(box, std::string("rx=\"4\" fill=\"") + fill + "\" stroke=\"#000000\" stroke-opacity=\"0.5\"") +
           text(box.left + 5, box.bottom - 4.5, content,
                std::string("font-size=\"") + number(labelSize) + "\" fill=\"" + ink + "\"");
}

// A line from a point to the nearest edge of the box labelling it.
std::string leader(double x, double y, const Box& box)
{
    const double toX = std::clamp(x, box.left, box.right), toY = std::clamp(y, box.top, box.bottom);
    if (distance(toX - x, toY - y) < 9) {
        return {};
    }
    return line(x, y, toX, toY, "stroke=\"#ffffff\" stroke-width=\"1\" stroke-opacity=\"0.9\"");
}

// A box grown by the backing's margin on every side.
Box backed(const Box& box)
{
    return Box{box.left - backingMargin, box.top - backingMargin, box.right + backingMargin,
               box.bottom + backingMargin};
}

// The field: each team's half outlined in its colour, its net at its end.
// The nets' names are taken in `layout` and written into `names`, the layer
// drawn over everything else.
std::string field(LabelLayout& layout, std::string& names)
{
    std::string out;
    out += "<rect x=\"" + px(-sideWall) + "\" y=\"" + py(endWall) + "\" width=\"" + number(pictureFieldWidth) +
           "\" height=\"" + number(2 * endWall / scale) + "\" fill=\"#2f6b3a\"/>\n";
    const std::string thin = "stroke=\"#ffffff\" stroke-opacity=\"0.35\" stroke-width=\"2\" fill=\"none\"";
    out += fieldLine(-sideWall, 0, sideWall, 0, thin);
    out += "<circle cx=\"" + px(0) + "\" cy=\"" + py(0) + "\" r=\"" + number(1000 / scale) + "\" " + thin + "/>\n";
    for (const auto& [colour, end] : {std::pair{orange, 1.0}, std::pair{blue, -1.0}}) {
        const std::string wall =
            std::string("stroke=\"") + colour + "\" stroke-width=\"6\" stroke-linecap=\"square\"";
        out += fieldLine(-sideWall, end * endWall, -goalHalfWidth, end * endWall, wall);
        out += fieldLine(goalHalfWidth, end * endWall, sideWall, end * endWall, wall);
        out += fieldLine(-sideWall, 0, -sideWall, end * endWall, wall);
        out += fieldLine(sideWall, 0, sideWall, end * endWall, wall);
        const double netNear = end * endWall, netFar = end * fieldTop;
        out += "<rect x=\"" + px(-goalHalfWidth) + "\" y=\"" + py(std::max(netNear, netFar)) + "\" width=\"" +
               number(2 * goalHalfWidth / scale) + "\" height=\"" + number(netDepth / scale) + "\" fill=\"" +
               colour + "\" fill-opacity=\"0.45\" stroke=\"" + colour + "\" stroke-width=\"3\"/>\n";
        const double labelX = pictureX(-goalHalfWidth) - 10, labelY = pictureY((netNear + netFar) / 2) + 5;
        const std::string name = end > 0 ? "orange net" : "blue net";
        const Box box = textBox(labelX, labelY, name, 14 * 1.1, 'e'); // bold
        layout.take(backed(box));
        names += backedText(box, labelX, labelY, name,
                            std::string("text-anchor=\"end\" font-size=\"14\" font-weight=\"bold\" fill=\"") +
                                colour + "\"");
    }
    return out;
}

// Dashed lines at +w and -w for each value qdrl_back_wall held during play
// (or, if play never read it, the value the run left), named with the shots
// it held over: the last value strong, earlier ones faint. A line off the
// field is left out (the legend gives the setting's text). Each name stands
// beside its line, clear of every other back wall line, on a backing in
// `names`, the layer drawn over the paths.
std::string backWallLines(const PlayRecord& record, const BackWallSetting& setting, LabelLayout& layout,
                          std::string& names)
{
    const std::vector<PlayRecord::BackWallStretch> stretches = backWallsToDraw(record, setting);
    struct Drawn {
        double y;     // on the field
        std::size_t stretch;
    };
    std::vector<Drawn> drawn;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const double w = static_cast<float>(stretches[i].value);
        for (const double y : {w, -w}) {
            if (std::fabs(y) <= fieldTop) {
                drawn.push_back({y, i});
            }
        }
    }
    // A name meets no back wall line, nor the end walls (3 units each side of their lines).
    const auto crossesALine = [&](const Box& box) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const Drawn& other) {
            const double lineY = pictureY(other.y);
            return box.top < lineY + 1.5 && lineY - 1.5 < box.bottom;
        });
    };
    const Box insideWalls{margin + 3, pictureY(endWall) + 3, fieldRight - 3, pictureY(-endWall) - 3};
    std::string out;
    for (const Drawn& d : drawn) {
        const bool last = d.stretch + 1 == stretches.size();
        const std::string opacity = last ? "1" : "0.55";
        out += fieldLine(-sideWall, d.y, sideWall, d.y,
                         std::string("stroke=\"") + backWallColour + "\" stroke-opacity=\"" + opacity +
                             "\" stroke-width=\"2\" stroke-dasharray=\"10 6\"");
        std::string name = std::string(d.y >= 0 ? "" : "-") + "qdrl_back_wall";
        if (stretches.size() > 1) {
            name += " " + stretches[d.stretch].text + " (" + stretchShots(stretches, d.stretch, record.shots()) + ")";
        }
        // Beside the line on the centre's side, else on the far side, from
        // the left edge along; where the lines stand too close for that,
        // further toward the centre with a dotted leader back to the line.
        const double lineY = pictureY(d.y);
        const double width = textWidth(name, 13);
        const double towardCentre = d.y >= 0 ? 1 : -1; // down the picture for the orange half
        std::vector<double> baselines{d.y >= 0 ? lineY + 16 : lineY - 8, d.y >= 0 ? lineY - 8 : lineY + 16};
        for (double shift = 16; shift <= 320; shift += 16) {
            baselines.push_back(baselines.front() + towardCentre * shift);
        }
        for (std::size_t b = 0; b < baselines.size(); ++b) {
            const double baseline = baselines[b];
            std::optional<Box> found;
            std::optional<Box> leaderRoom;
            for (double x = margin + 6; x + width <= fieldRight - 6 && !found; x += 40) {
                const Box box = textBox(x, baseline, name, 13, 's');
                // A leader from the name's left end to its line, for a name moved off it.
                const double leaderX = x + 4;
                const Box leaderBox{leaderX - 1, std::min(lineY, box.top), leaderX + 1, std::max(lineY, box.bottom)};
                if (backed(box).inside(insideWalls) && layout.isFree(backed(box)) && !crossesALine(backed(box)) &&
                    (b < 2 || layout.isFree(leaderBox))) {
                    found = box;
                    if (b >= 2) {
                        leaderRoom = leaderBox;
                    }
                }
            }
            if (!found) {
                continue;
            }
            layout.take(backed(*found));
            if (leaderRoom) {
                layout.take(*leaderRoom);
                const double leaderX = found->left + 4;
                const double nameEdge = towardCentre > 0 ? found->top - backingMargin : found->bottom + backingMargin;
                names += line(leaderX, lineY, leaderX, nameEdge,
                              std::string("stroke=\"") + backWallColour + "\" stroke-width=\"1\" stroke-dasharray=\"1 2\"");
            }
            names += backedText(*found, found->left, baseline, name,
                                std::string("font-size=\"13\" fill=\"") + backWallColour + "\" fill-opacity=\"" +
                                    opacity + "\"");
            break;
        }
    }
    return out;
}

// An arrow head at (x, y) pointing along (dx, dy), a unit vector.
std::string arrowHead(double x, double y, double dx, double dy)
{
    const double length = 9, halfWidth = 4.5;
    const double baseX = x - dx * length / 2, baseY = y - dy * length / 2;
    // Appends, not "M" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on a
    // literal added to a temporary string.
    std::string path = "M";
    path += number(x + dx * length / 2) + " " + number(y + dy * length / 2);
    path += "L";
    path += number(baseX - dy * halfWidth) + " " + number(baseY + dx * halfWidth);
    path += "L";
    path += number(baseX + dy * halfWidth) + " " + number(baseY - dx * halfWidth);
    path += "Z";
    return path;
}

// The colour of the ith of n paths: hues a golden angle apart, so that
// neighbours differ, from a light, bright palette that shows on the grass.
std::string pathColour(std::size_t i)
{
    const double hue = std::fmod(static_cast<double>(i) * 137.508, 360.0) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
    }
    static const char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (const double c : {r, g, b}) {
        const int v = static_cast<int>(std::lround(110 + c * 145)); // kept light
        out += digits[v / 16];
        out += digits[v % 16];
    }
    return out;
}

// How strongly the ith of n paths is drawn: the last ones strong, older ones faint.
double pathOpacity(std::size_t i, std::size_t n)
{
    const double age = static_cast<double>(n - 1 - i);
    return std::max(0.25, 0.95 - age * 0.05);
}

// The ball's paths, each in its own colour: a dot where it was put, its
// corners joined, and arrow heads at intervals showing which way it went.
std::string paths(const PlayRecord& record)
{
    std::string out;
    std::string arrows;
    std::size_t arrowCount = 0;
    const std::size_t n = record.paths().size();
    for (std::size_t p = 0; p < n; ++p) {
        const auto& path = record.paths()[p];
        const std::string colour = pathColour(p), opacity = number(pathOpacity(p, n));
        out += "<circle cx=\"" + px(path.front().x) + "\" cy=\"" + py(path.front().y) + "\" r=\"3\" fill=\"" +
               colour + "\" fill-opacity=\"" + opacity + "\"/>\n";
        if (path.size() < 2) {
            continue;
        }
        // Where play moved between fields, the simple field's paths are dashed.
        const bool dashed = record.movedBetweenFields() && !record.pathInArena(p);
        out += "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-opacity=\"" + opacity +
               "\" stroke-width=\"2\" stroke-linejoin=\"round\"" + (dashed ? " stroke-dasharray=\"7 4\"" : "") +
               " points=\"";
        std::string heads;
        double toNext = arrowSpacing / 2; // path length left before the next arrow
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i > 0) {
                out += ' ';
            }
            out += px(path[i].x);
            out += ',';
            out += py(path[i].y);
            if (i == 0) {
                continue;
            }
            const double x0 = pictureX(path[i - 1].x), y0 = pictureY(path[i - 1].y);
            const double dx = pictureX(path[i].x) - x0, dy = pictureY(path[i].y) - y0;
            const double length = distance(dx, dy);
            double along = toNext;
            for (; along <= length && arrowCount < maxArrows; along += arrowSpacing) {
                const double x = x0 + dx * along / length, y = y0 + dy * along / length;
                if (x >= margin && x <= fieldRight && y >= margin && y <= fieldBottom) {
                    heads += arrowHead(x, y, dx / length, dy / length);
                    ++arrowCount;
                }
            }
            toNext = along - length;
        }
        out += "\"/>\n";
        if (!heads.empty()) {
            arrows += "<path class=\"direction\" fill=\"" + colour + "\" fill-opacity=\"" + opacity + "\" d=\"" +
                      heads + "\"/>\n";
        }
    }
    return out + arrows;
}

// Where each mark's label went: a box of its own, or a cluster.
struct Placement {
    std::optional<Box> label;
    std::size_t cluster = 0; // 1-based; 0: none
};

struct Cluster {
    double x = 0, y = 0; // the place of its first mark
    std::vector<std::size_t> marks;
    std::string text; // "C2: 14 marks"
    Box label;
};

// Every mark is drawn at its place. Its label ("N: SPEED") stands beside it
// or, where others are in the way, nearby with a leader line back to the
// place. Marks whose label finds no room near them join a numbered cluster
// ("C2: 14 marks"), drawn as a ring around their places with one label; the
// legend names each mark's cluster. A cluster label that finds no room on
// the field stands in rows below it, making the picture taller.
struct MarkDrawing {
    std::string svg;
    std::vector<Placement> placements;
    double bottom = fieldBottom; // the lowest label
};

MarkDrawing drawMarks(const PlayRecord& record, const std::vector<std::string>& names, LabelLayout& layout)
{
    const auto& all = record.marks();
    MarkDrawing drawing;
    drawing.placements.resize(all.size());
    // Every place first, so that no label hides a mark drawn later.
    for (const auto& mark : all) {
        if (hasPlace(mark)) {
            const auto [x, y] = markPlace(mark);
            layout.take(Box{x - 7, y - 7, x + 7, y + 7}, true);
        }
    }
    std::vector<Cluster> clusters;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!hasPlace(all[i])) {
            continue;
        }
        // Plain names, not a structured binding: the lambda below captures them.
        const double x = markPlace(all[i]).first, y = markPlace(all[i]).second;
        const std::string content = labelText(names[i], all[i]);
        drawing.placements[i].label =
            layout.placeNear(x, y, textWidth(content, labelSize) + 10, labelHeight, maxLeader);
        if (drawing.placements[i].label) {
            continue;
        }
        auto nearest = std::find_if(clusters.begin(), clusters.end(), [&](const Cluster& cluster) {
            return distance(cluster.x - x, cluster.y - y) <= clusterRadius;
        });
        if (nearest == clusters.end()) {
            clusters.push_back(Cluster{x, y, {}, {}, {}});
            nearest = clusters.end() - 1;
        }
        nearest->marks.push_back(i);
        drawing.placements[i].cluster = static_cast<std::size_t>(nearest - clusters.begin()) + 1;
    }
    // A label far from its place: clear of the marks if it can be near them;
    // else it may cover marks, as a cluster's ring does, to stay near them;
    // else in rows below the field.
    double overflowX = margin, overflowY = fieldBottom + 14;
    const auto placeFar = [&](double x, double y, double width) {
        auto placed = layout.placeNear(x, y, width, labelHeight, 2 * maxLeader);
        if (!placed) {
            placed = layout.placeNear(x, y, width, labelHeight, 2 * pictureFieldHeight, false);
        }
        if (placed) {
            return *placed;
        }
        if (overflowX + width > fieldRight) {
            overflowX = margin;
            overflowY += labelHeight + 6;
        }
        const Box box{overflowX, overflowY, overflowX + width, overflowY + labelHeight};
        overflowX += width + 8;
        drawing.bottom = std::max(drawing.bottom, box.bottom);
        return box;
    };
    // A cluster of one mark is no cluster: the mark gets its own label, further off.
    std::vector<Cluster> kept;
    for (Cluster& cluster : clusters) {
        if (cluster.marks.size() == 1) {
            const std::size_t i = cluster.marks.front();
            drawing.placements[i].label =
                placeFar(cluster.x, cluster.y, textWidth(labelText(names[i], all[i]), labelSize) + 10);
            drawing.placements[i].cluster = 0;
        } else {
            kept.push_back(std::move(cluster));
        }
    }
    clusters = std::move(kept);
    // Cluster labels, once their sizes are known.
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        Cluster& cluster = clusters[c];
        for (std::size_t i : cluster.marks) {
            drawing.placements[i].cluster = c + 1;
        }
        cluster.text = "C" + std::to_string(c + 1) + ": " + std::to_string(cluster.marks.size()) + " marks";
        cluster.label = placeFar(cluster.x, cluster.y, textWidth(cluster.text, labelSize) + 10);
    }

    // In layers, so that no ring or line covers a label: the clusters'
    // rings, the leader lines, the marks, then the labels.
    std::string rings, leaders, shapes, labels;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!hasPlace(all[i])) {
            continue; // not a number: only listed
        }
        const auto [x, y] = markPlace(all[i]);
        const bool goal = isGoal(all[i]);
        shapes +=
            std::string("<g class=\"") + (goal ? "goal" : "reversal") + "\">\n" + markShape(goal, x, y) + "</g>\n";
        if (const auto& box = drawing.placements[i].label) {
            leaders += leader(x, y, *box);
            labels += "<g class=\"label\">\n" +
                      label(*box, labelText(names[i], all[i]), goal ? goalColour : reversalColour,
                            goal ? "#000000" : "#ffffff") +
                      "</g>\n";
        }
    }
    for (const Cluster& cluster : clusters) {
        // A ring hugging the marks' places: as they lie inside the field, it
        // stays inside the picture, however near an edge they are.
        Box around{cluster.x, cluster.y, cluster.x, cluster.y};
        for (std::size_t i : cluster.marks) {
            const auto [x, y] = markPlace(all[i]);
            around = Box{std::min(around.left, x), std::min(around.top, y), std::max(around.right, x),
                         std::max(around.bottom, y)};
        }
        rings += rect(Box{around.left - 9, around.top - 9, around.right + 9, around.bottom + 9},
                      "class=\"ring\" rx=\"9\" fill=\"#ffffff\" fill-opacity=\"0.08\" stroke=\"#ffffff\" "
                      "stroke-dasharray=\"4 3\"");
        leaders += leader(cluster.x, cluster.y, cluster.label);
        labels +=
            "<g class=\"cluster\">\n" + label(cluster.label, cluster.text, clusterColour, "#000000") + "</g>\n";
    }
    drawing.svg = "<g id=\"clusters\">\n" + rings + "</g>\n<g id=\"leaders\">\n" + leaders +
                  "</g>\n<g id=\"marks\">\n" + shapes + "</g>\n<g id=\"labels\">\n" + labels + "</g>\n";
    return drawing;
}

// The legend: what the colours and shapes mean, then the heading of the list
// of marks, narrow enough to stay within a third of the picture's width. The
// list itself (MarkList) runs under it.
struct LegendDrawing {
    std::string svg;
    double right = 0, bottom = 0;
};

LegendDrawing legendKey(double legendLeft, const PlayRecord& record,
                        const std::optional<BackWallSetting>& backWallSetting, bool listEmpty)
{
    LegendDrawing drawing;
    std::string& out = drawing.svg;
    double y = margin + 10;
    double width = 0;
    const std::string body = "font-size=\"12\" fill=\"#e8e8e8\"";
    const auto row = [&](const std::string& swatch, const std::string& words) {
        out += swatch;
        out += text(legendLeft + 34, y + 4, words, body);
        width = std::max(width, 34 + textWidth(words, 12));
        y += 22;
    };
    out += text(legendLeft, y + 6, "Quendrel: the picture of play",
                "font-size=\"20\" font-weight=\"bold\" fill=\"#ffffff\"");
    width = textWidth("Quendrel: the picture of play", 20 * 1.1);
    y += 34;
    const double sx = legendLeft + 14;
    row(rect(Box{sx - 12, y - 7, sx + 12, y + 7}, std::string("fill=\"") + orange + "\""),
        "orange's net and half (+y), blue attacks it");
    row(rect(Box{sx - 12, y - 7, sx + 12, y + 7}, std::string("fill=\"") + blue + "\""),
        "blue's net and half (-y), orange attacks it");
    row(line(sx - 12, y, sx + 12, y,
             std::string("stroke=\"") + backWallColour + "\" stroke-width=\"2\" stroke-dasharray=\"6 3\""),
        backWallSetting
            ? "qdrl_back_wall " + backWallSetting->text + ": shots judged beyond" +
                  (std::fabs(static_cast<float>(backWallSetting->value)) > fieldTop ? " (off the field)" : "")
            : "qdrl_back_wall: not registered");
    row(line(sx - 12, y, sx + 12, y, "stroke=\"#ffffff\" stroke-width=\"2\"") + "<path fill=\"#ffffff\" d=\"" +
            arrowHead(sx, y, 1, 0) + "\"/>\n",
        "each path in its own colour, the latest strongest");
    if (record.movedBetweenFields()) {
        row(line(sx - 12, y, sx + 12, y, "stroke=\"#ffffff\" stroke-width=\"2\" stroke-dasharray=\"7 4\""),
            "a path in the simple field; play moved between");
        row("", "the simple field and the arena (each in the list)");
    }
    row(markShape(false, sx, y), "reversal: the module turned the ball back");
    row(markShape(true, sx, y), "goal");
    row(rect(Box{sx - 12, y - 8, sx + 12, y + 8}, std::string("rx=\"4\" fill=\"") + clusterColour + "\""),
        "a cluster of marks too close to label one by one");
    for (const char* words :
         {"Labels: \"N: SPEED\", the mark of the module's Nth", "shot (its \"shot taken at ... net\" line gives",
          "SPEED); N.k: the kth mark after shot N with no", "shot line, * SPEED the host's |v| x 0.036 km/h"}) {
        out += text(legendLeft, y + 4, words, body);
        width = std::max(width, textWidth(words, 12));
        y += 16;
    }
    y += 14;

    if (record.pathCut()) {
        const std::string cut = "The path stops after " + std::to_string(record.maxPoints()) + " corner points.";
        out += text(legendLeft, y + 4, cut, body);
        width = std::max(width, textWidth(cut, 12));
        y += 24;
    }
    out += text(legendLeft, y, listEmpty ? "No reversal, no goal." : "In the order of play (script line):",
                "font-size=\"14\" font-weight=\"bold\" fill=\"#ffffff\"");
    width = std::max(width, textWidth("In the order of play (script line):", 14 * 1.1));
    drawing.right = legendLeft + width;
    drawing.bottom = y + 8;
    return drawing;
}

const char* fieldName(bool arena)
{
    return arena ? "the arena" : "the simple field";
}

// A place in the list as its first line says it: ", line 12" ("" if none), a
// long one (a sourced script's long path) by its end, which names the file
// and line, so that the list stays within a third of the picture.
std::string placeText(const std::string& scriptLine)
{
    const std::string place = endWithin(scriptLine, 12, maxPlaceWidth);
    return place.empty() ? "" : ", line " + place;
}

// The list in the order of play: each mark's entry (its name and script line,
// what came of it, then its speed and the limits in force), each shot that
// came to neither, and where play moved between fields, the field each
// stretch was played in.
std::vector<MarkListEntry> markEntries(const PlayRecord& record, const std::vector<std::string>& names,
                                       const std::vector<Placement>& placements)
{
    std::vector<MarkListEntry> entries;
    const auto& all = record.marks();
    const auto& shots = record.shotEntries();
    const auto& fields = record.fields();
    std::size_t nextField = 0;
    // Before the first entry of each stretch of play in a field, its heading.
    // (`mark` is the entry's mark, or none for a shot with no mark.)
    const auto fieldFrom = [&](std::optional<std::size_t> mark, std::size_t shot) {
        while (record.movedBetweenFields() && nextField < fields.size() &&
               (mark ? fields[nextField].firstMark <= *mark : fields[nextField].firstShot <= shot)) {
            const PlayRecord::FieldStretch& field = fields[nextField];
            const std::string from = nextField == 0 ? "From the start" : "From line " + field.scriptLine;
            entries.push_back({from + ": " + fieldName(field.arena), ""});
            ++nextField;
        }
    };
    std::size_t shot = 0; // the shots listed so far
    // The shots up to shot `upTo` that came to neither: no mark of theirs to list.
    const auto neitherUpTo = [&](std::size_t upTo) {
        for (; shot < upTo && shot < shots.size(); ++shot) {
            const PlayRecord::ShotEntry& entry = shots[shot];
            if (entry.outcome != PlayRecord::ShotEntry::Outcome::neither) {
                continue;
            }
            fieldFrom(std::nullopt, shot);
            entries.push_back({std::to_string(shot + 1) + placeText(entry.scriptLine) + ": a shot at the " +
                                   netName(entry.net) + " net, neither turned back nor scored",
                               entry.speedText + (entry.limits.empty() ? "" : ", " + entry.limits)});
        }
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& mark = all[i];
        neitherUpTo(mark.shot);
        fieldFrom(i, 0);
        std::string first = names[i] + placeText(mark.scriptLine) + ": " +
                            (isGoal(mark) ? std::string("goal in the ") + netName(mark.net) + " net"
                                          : std::string("turned back before the ") + netName(mark.net) + " net");
        if (!hasPlace(mark)) {
            first += ", at no place";
        } else if (placements[i].cluster != 0) {
            first += ", in C" + std::to_string(placements[i].cluster);
        }
        entries.push_back({first, mark.speed + (mark.hostMeasure ? "*" : "") +
                                      (mark.limits.empty() ? "" : ", " + mark.limits)});
    }
    neitherUpTo(shots.size());
    return entries;
}

} // namespace

std::string playSvg(const PlayRecord& record, const std::optional<BackWallSetting>& backWallSetting)
{
    LabelLayout layout(Box{margin, margin, fieldRight, fieldBottom});
    std::string fieldNames; // drawn over everything on the field
    std::string body = field(layout, fieldNames);
    if (backWallSetting) {
        body += backWallLines(record, *backWallSetting, layout, fieldNames);
    }
    body += "<g id=\"path\">\n" + paths(record) + "</g>\n";
    const std::vector<std::string> names = markNames(record.marks());
    const MarkDrawing marks = drawMarks(record, names, layout);
    body += marks.svg;
    body += "<g id=\"field-names\">\n" + fieldNames + "</g>\n";
    const ShotChartDrawing chart = shotChart(record, chartLeft, margin, pictureFieldHeight);
    body += chart.svg;
    const double legendLeft = chart.right + 40;
    const std::vector<MarkListEntry> entries = markEntries(record, names, marks.placements);
    const LegendDrawing key = legendKey(legendLeft, record, backWallSetting, entries.empty());
    const double besideBottom = std::max({marks.bottom, chart.bottom, key.bottom + 4 * markListEntryHeight});
    const MarkListDrawing beside = markListBeside(entries, legendLeft, key.bottom, besideBottom);
    body += "<g id=\"legend\">\n" + key.svg + beside.svg + "</g>\n";

    double width = std::max(key.right, beside.right) + margin;
    double height = std::max({marks.bottom, chart.bottom, beside.bottom}) + margin;
    if (record.inArena()) {
        const SideViewDrawing side = sideView(record, backWallSetting, margin, height);
        body += side.svg;
        width = std::max(width, side.right + margin);
        height = side.bottom + margin;
    }
    if (beside.drawn < entries.size()) {
        const MarkListDrawing below = markListBelow(entries, beside.drawn, margin, width - margin, height);
        body += "<g id=\"legend-continued\">\n" + below.svg + "</g>\n";
        width = std::max(width, below.right + margin);
        height = below.bottom + margin;
    }
    std::string out(pictureHead);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(height) +
           "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
           "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
    out += "<title>Quendrel: the picture of play</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#1b2420\"/>\n";
    out += body;
    out += "</svg>\n";
    return out;
}

} // namespace devhost
