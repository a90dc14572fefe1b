#include "ShotChart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SvgText.h"

namespace devhost {

using namespace svg;

namespace {

using Entry = PlayRecord::ShotEntry;

// The plot's size and the room around it for the axes' numbers and the key.
constexpr double plotWidth = 560.0;
constexpr double axisRoom = 44.0;
constexpr double titleRoom = 30.0;
constexpr double keyRoom = 112.0;
// Half the distance kept between two teams' limit lines that would lie on one another.
constexpr double limitOffset = 1.25;

// As on the field.
const char* const recordingColour = "#b48cff";

const char* teamColour(PlayRecord::Net net)
{
    // A shot at the orange net is blue's.
    return net == PlayRecord::Net::orange ? blue : orange;
}

// The round step of about a tenth of `range`: 1, 2 or 5 times a power of ten.
double niceStep(double range)
{
    const double rough = std::max(range / 10.0, 1e-9);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) {
            return m * power;
        }
    }
    return 10 * power;
}

std::string shotShape(Entry::Outcome outcome, double x, double y, const char* team)
{
    const std::string at = "cx=\"" + number(x) + "\" cy=\"" + number(y) + "\"";
    switch (outcome) {
    case Entry::Outcome::turnedBack:
        return "<circle " + at + " r=\"4\" fill=\"" + reversalColour + "\" stroke=\"" + team +
               "\" stroke-width=\"1.5\"/>\n";
    case Entry::Outcome::scored:
        return "<rect x=\"" + number(x - 3.5) + "\" y=\"" + number(y - 3.5) +
               "\" width=\"7\" height=\"7\" fill=\"" + goalColour + "\" stroke=\"" + team +
               "\" stroke-width=\"1.5\" transform=\"rotate(45 " + number(x) + " " + number(y) + ")\"/>\n";
    case Entry::Outcome::neither:
        break;
    }
    return "<circle " + at + " r=\"3\" fill=\"none\" stroke=\"" + team + "\" stroke-width=\"1.5\"/>\n";
}

// Each recording switch that was on during a shot, once, in the order they came on.
std::vector<std::string> switchesOn(const std::vector<Entry>& shots)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::string& on = shots[i].recording; // names joined by blanks
        if (i > 0 && on == shots[i - 1].recording) {
            continue;
        }
        for (std::size_t start = 0; start < on.size();) {
            const std::size_t end = std::min(on.find(' ', start), on.size());
            const std::string name = on.substr(start, end - start);
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
            start = end + 1;
        }
    }
    return names;
}

const char* outcomeName(Entry::Outcome outcome)
{
    switch (outcome) {
    case Entry::Outcome::turnedBack:
        return "turned-back";
    case Entry::Outcome::scored:
        return "scored";
    case Entry::Outcome::neither:
        break;
    }
    return "neither";
}

} // namespace

ShotChartDrawing shotChart(const PlayRecord& record, double left, double top, double height)
{
    const std::vector<Entry>& shots = record.shotEntries();
    const double plotLeft = left + axisRoom, plotTop = top + titleRoom;
    const double plotBottom = top + height - keyRoom, plotRight = plotLeft + plotWidth;
    // Speeds from 0 to a little above the fastest shot or limit that is not absurd.
    double highest = 220;
    for (const Entry& shot : shots) {
        for (const double v : {shot.speed, shot.minBlue, shot.maxBlue, shot.minOrange, shot.maxOrange}) {
            if (std::isfinite(v) && v <= 1000) {
                highest = std::max(highest, v);
            }
        }
    }
    const double step = niceStep(highest);
    const double axisTop = std::ceil(highest * 1.05 / step) * step;
    const auto yOf = [&](double speed) {
        return plotBottom - std::clamp(speed, 0.0, axisTop) / axisTop * (plotBottom - plotTop);
    };
    const double slot = plotWidth / static_cast<double>(std::max<std::size_t>(shots.size(), 1));
    const auto xOf = [&](std::size_t i) { return plotLeft + (static_cast<double>(i) + 0.5) * slot; };

    std::string out = "<g id=\"shot-chart\">\n";
    out += rect(Box{plotLeft, plotTop, plotRight, plotBottom}, "fill=\"#26332d\" stroke=\"#6b7d73\"");
    out += text(plotLeft, top + 16, "Every shot in order, its speed (km/h)",
                "font-size=\"14\" font-weight=\"bold\" fill=\"#ffffff\"");

    // The shots during which a recording switch was on, shaded and named where there is room.
    for (std::size_t i = 0; i < shots.size();) {
        std::size_t end = i + 1;
        while (end < shots.size() && shots[end].recording == shots[i].recording) {
            ++end;
        }
        if (!shots[i].recording.empty()) {
            const double from = plotLeft + static_cast<double>(i) * slot, to = plotLeft + static_cast<double>(end) * slot;
            out += "<rect class=\"recording\" x=\"" + number(from) + "\" y=\"" + number(plotTop) + "\" width=\"" +
                   number(to - from) + "\" height=\"" + number(plotBottom - plotTop) + "\" fill=\"" +
                   recordingColour + "\" fill-opacity=\"0.22\"/>\n";
            if (textWidth(shots[i].recording, 11) + 6 <= to - from) {
                out += text(from + 3, plotTop + 14, shots[i].recording,
                            std::string("font-size=\"11\" fill=\"") + recordingColour + "\"");
            }
        }
        i = end;
    }

    // The speed axis, and the shot numbers along the bottom.
    for (double v = 0; v <= axisTop + step / 2; v += step) {
        const double y = yOf(v);
        out += line(plotLeft, y, plotRight, y, "stroke=\"#ffffff\" stroke-opacity=\"0.12\"");
        out += text(plotLeft - 5, y + 4, number(v).substr(0, number(v).size() - 2),
                    "font-size=\"11\" text-anchor=\"end\" fill=\"#cfcfcf\"");
    }
    const auto shotStep = static_cast<std::size_t>(std::max(1.0, niceStep(static_cast<double>(shots.size()))));
    for (std::size_t n = shotStep; n <= shots.size(); n += shotStep) {
        out += line(xOf(n - 1), plotBottom, xOf(n - 1), plotBottom + 4, "stroke=\"#cfcfcf\"");
        out += text(xOf(n - 1), plotBottom + 16, std::to_string(n),
                    "font-size=\"11\" text-anchor=\"middle\" fill=\"#cfcfcf\"");
    }

    // Each limit as a line that steps where it changed: dashed for a minimum,
    // faint over the shots during which its team's filter was off; where the
    // two teams' limits are equal or close, both lines show.
    // The four limit lines of each shot, in the order minBlue, maxBlue,
    // minOrange, maxOrange, where they are drawn: from the top down, a line
    // of one team within two offsets below the other team's is moved down to
    // that distance (at equal values blue's goes first).
    constexpr std::array<double Entry::*, 4> limits{&Entry::minBlue, &Entry::maxBlue, &Entry::minOrange,
                                                    &Entry::maxOrange};
    std::vector<std::array<double, 4>> drawn(shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i) {
        std::array<int, 4> order{0, 1, 2, 3};
        for (int k = 0; k < 4; ++k) {
            drawn[i][k] = yOf(shots[i].*limits[k]);
        }
        // A limit with no finite value is not drawn: it sorts last and moves nothing.
        const auto key = [&](int k) {
            return std::isfinite(drawn[i][k]) ? drawn[i][k] : std::numeric_limits<double>::infinity();
        };
        std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return key(l) < key(r); });
        for (int k = 1; k < 4; ++k) {
            for (int above = 0; above < k; ++above) {
                const int line = order[k];
                const int other = order[above];
                if ((line < 2) != (other < 2) && std::isfinite(drawn[i][other]) && std::isfinite(drawn[i][line]) &&
                    drawn[i][line] < drawn[i][other] + 2 * limitOffset) {
                    drawn[i][line] = drawn[i][other] + 2 * limitOffset;
                }
            }
        }
    }
    const auto limitLine = [&](int which, bool Entry::*on, const char* colour, bool dashed) {
        for (const bool drawOn : {true, false}) {
            std::string d;
            bool drawing = false;
            for (std::size_t i = 0; i < shots.size(); ++i) {
                const double v = shots[i].*limits[which];
                if (!std::isfinite(v) || shots[i].*on != drawOn) {
                    drawing = false;
                    continue;
                }
                const double x0 = plotLeft + static_cast<double>(i) * slot;
                d += (drawing ? "L" : "M") + number(x0) + " " + number(drawn[i][which]) + "H" + number(x0 + slot);
                drawing = true;
            }
            if (!d.empty()) {
                out += std::string("<path class=\"limit") + (drawOn ? "" : " off") + "\" fill=\"none\" stroke=\"" +
                       colour + "\" stroke-width=\"2\"" + (drawOn ? "" : " stroke-opacity=\"0.35\"") +
                       (dashed ? " stroke-dasharray=\"6 3\"" : "") + " d=\"" + d + "\"/>\n";
            }
        }
    };
    limitLine(0, &Entry::blueOn, blue, true);
    limitLine(1, &Entry::blueOn, blue, false);
    limitLine(2, &Entry::orangeOn, orange, true);
    limitLine(3, &Entry::orangeOn, orange, false);

    // Where play moved between the simple field and the arena: a line before
    // the first shot in the other field, each stretch named at the top.
    if (record.movedBetweenFields()) {
        std::vector<Box> named;
        for (const PlayRecord::FieldStretch& field : record.fields()) {
            const double x = plotLeft + static_cast<double>(field.firstShot) * slot;
            if (field.firstShot > 0) {
                out += line(x, plotTop, x, plotBottom,
                            "class=\"field-change\" stroke=\"#ffffff\" stroke-width=\"1.5\" stroke-dasharray=\"3 3\"");
            }
            const std::string name = field.arena ? "arena" : "simple field";
            // The first row below the recording switches' names that is free here.
            // Right of its line, or against the plot's right edge if that is nearer.
            const double nameLeft = std::min(x + 4, plotRight - 4 - textWidth(name, 11));
            for (double baseline = plotTop + 34;; baseline += 16) {
                const Box box = textBox(nameLeft, baseline, name, 11, 's');
                const Box room{box.left - backingMargin, box.top - backingMargin, box.right + backingMargin,
                               box.bottom + backingMargin};
                if (std::none_of(named.begin(), named.end(), [&](const Box& other) { return other.overlaps(room); })) {
                    named.push_back(room);
                    out += backedText(box, nameLeft, baseline, name, "font-size=\"11\" fill=\"#ffffff\"");
                    break;
                }
            }
        }
    }

    for (std::size_t i = 0; i < shots.size(); ++i) {
        const double y = std::isfinite(shots[i].speed) ? yOf(shots[i].speed) : plotBottom;
        out += std::string("<g class=\"shot ") + outcomeName(shots[i].outcome) + "\">\n" +
               shotShape(shots[i].outcome, xOf(i), y, teamColour(shots[i].net)) + "</g>\n";
    }
    if (shots.empty()) {
        out += text(plotLeft + 10, plotTop + 40, "No shot was logged.", "font-size=\"13\" fill=\"#e8e8e8\"");
    }

    // The key below the chart.
    double y = plotBottom + 40;
    const double sx = plotLeft + 8;
    const std::string body = "font-size=\"12\" fill=\"#e8e8e8\"";
    out += shotShape(Entry::Outcome::turnedBack, sx, y - 4, blue) + text(sx + 12, y, "turned back", body);
    out += shotShape(Entry::Outcome::scored, sx + 110, y - 4, blue) + text(sx + 122, y, "scored", body);
    out += shotShape(Entry::Outcome::neither, sx + 190, y - 4, blue) +
           text(sx + 202, y, "neither (outline: the shooting team)", body);
    y += 20;
    out += line(sx - 6, y - 4, sx + 14, y - 4, std::string("stroke=\"") + blue + "\" stroke-width=\"2\"");
    out += line(sx + 20, y - 4, sx + 40, y - 4, std::string("stroke=\"") + orange + "\" stroke-width=\"2\"");
    out += text(sx + 48, y, "blue's and orange's maximum; dashed, their minimum; faint: the", body);
    y += 16;
    out += text(sx + 48, y, "team's filter off (at equal limits orange's just below blue's)", body);
    y += 20;
    out += rect(Box{sx - 6, y - 11, sx + 40, y + 1},
                std::string("fill=\"") + recordingColour + "\" fill-opacity=\"0.4\"");
    // The switches by name here too (a short stretch has no room for its
    // name in the chart): each once, in lines no wider than the chart.
    const double keyLeft = sx + 48;
    const std::vector<std::string> names = switchesOn(shots);
    std::vector<std::string> keyLines{names.empty() ? "a recording switch on (none in this run)"
                                                    : "a recording switch on"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string more = (k == 0 ? ": " : "; ") + names[k];
        if (k > 0 && keyLeft + textWidth(keyLines.back() + more, 12) > plotRight) {
            keyLines.back() += ";";
            keyLines.push_back(names[k]);
        } else {
            keyLines.back() += more;
        }
    }
    for (const std::string& keyLine : keyLines) {
        out += text(keyLeft, y, keyLine, body);
        y += 16;
    }
    out += "</g>\n";
    return ShotChartDrawing{out, plotRight, std::max(top + height, y - 16 + 6)};
}

} // namespace devhost
