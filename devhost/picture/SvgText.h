#pragma once

// The SVG pieces the picture of play is written with: numbers as SVG takes
// them, text made safe for XML and measured, and the few elements drawn.

#include <string>
#include <string_view>

#include "LabelLayout.h"

namespace devhost::svg {

// The colours each part of the picture shows a thing in: a team and its net,
// the back wall lines, a reversal and a goal.
inline constexpr const char* blue = "#2f7de1";
inline constexpr const char* orange = "#f08a24";
inline constexpr const char* backWallColour = "#ffe14d";
inline constexpr const char* reversalColour = "#e0245e";
inline constexpr const char* goalColour = "#ffd000";

// A number as the picture writes it: fixed, one decimal.
std::string number(double value);

// The length of the UTF-8 sequence for one character that XML allows at the
// start of `text`; 0 if there is none there.
std::size_t characterLength(std::string_view text);

// Text as it is shown: control characters and bytes that are not UTF-8 (a
// module's log line may hold any) become "?".
std::string shown(std::string_view text);

// Shown text made safe for XML.
std::string escaped(std::string_view text);

// How wide a character of DejaVu Sans (the font the picture names first) is
// per unit of font size, rounded up; bold text is about a tenth wider.
double characterWidth(unsigned char c);

// How wide a text is drawn.
double textWidth(std::string_view text, double fontSize);

// The text whole if it is no wider than `width`, else "..." and as much of
// its end as fits in that width with it (whole characters).
std::string endWithin(std::string_view text, double fontSize, double width);

// The box a text takes, drawn from (x, baseline) with its start, middle or end there.
Box textBox(double x, double baseline, std::string_view content, double fontSize, char anchor);

// The elements, in picture units; `style` is the element's own attributes.
std::string line(double x1, double y1, double x2, double y2, const std::string& style);

std::string text(double x, double y, const std::string& content, const std::string& style);

std::string rect(const Box& box, const std::string& style);

// A text on a backing box of the picture's ground, drawn over the lines and
// paths below it so that none runs through it; `box` is textBox's for it.
std::string backedText(const Box& box, double x, double y, const std::string& content, const std::string& style);

// The backing box's margin around its text.
inline constexpr double backingMargin = 2.0;

} // namespace devhost::svg
