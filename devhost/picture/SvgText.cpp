#include "SvgText.h"

#include <charconv>
#include <cstdint>

namespace devhost::svg {

std::string number(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

// The length of the UTF-8 sequence for one character that XML allows at the
// start of `text`; 0 if there is none there.
std::size_t characterLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return lead >= 0x20 && lead != 0x7F ? 1 : 0; // control characters are not shown
    }
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || text.size() < length) {
        return 0;
    }
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool allowed = code >= least[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
                         code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

// Text as it is shown: control characters and bytes that are not UTF-8 (a
// module's log line may hold any) become "?".
std::string shown(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const std::size_t length = characterLength(text);
        out.append(length == 0 ? std::string_view("?") : text.substr(0, length));
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

// Shown text made safe for XML.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : shown(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// How wide a character of DejaVu Sans (the font the picture names first) is
// per unit of font size, rounded up; bold text is about a tenth wider.
double characterWidth(unsigned char c)
{
    if (c == 'm' || c == 'M' || c == 'W') {
        return 1.0;
    }
    if (c == 'w') {
        return 0.82;
    }
    if (c == 'i' || c == 'j' || c == 'l' || c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' ||
        c == '\'' || c == '|' || c == '!') {
        return 0.34;
    }
    if (c == 'f' || c == 't' || c == 'r' || c == '-' || c == '(' || c == ')' || c == '"') {
        return 0.46;
    }
    if (c >= 'A' && c <= 'Z') {
        return 0.78;
    }
    return 0.65; // digits, other letters, other signs
}

// How wide a text is drawn.
double textWidth(std::string_view text, double fontSize)
{
    double width = 0;
    for (char c : shown(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // One character of a UTF-8 sequence, counted at its lead byte.
            width += (byte & 0xC0) == 0xC0 ? 1.0 : 0.0;
        } else {
            width += characterWidth(byte);
        }
    }
    return width * fontSize;
}

std::string endWithin(std::string_view text, double fontSize, double width)
{
    if (textWidth(text, fontSize) <= width) {
        return std::string(text);
    }
    // Whole characters from the end, while "..." and they fit.
    std::size_t start = text.size();
    while (start > 0) {
        std::size_t before = start - 1;
        while (before > 0 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80) {
            --before; // within a UTF-8 sequence: back to its lead byte
        }
        if (textWidth("..." + std::string(text.substr(before)), fontSize) > width) {
            break;
        }
        start = before;
    }
    return "..." + std::string(text.substr(start));
}

// The box a text takes, drawn from (x, baseline) with its start, middle or end there.
Box textBox(double x, double baseline, std::string_view content, double fontSize, char anchor)
{
    const double width = textWidth(content, fontSize);
    const double left = anchor == 's' ? x : anchor == 'm' ? x - width / 2 : x - width;
    return Box{left, baseline - 0.8 * fontSize, left + width, baseline + 0.25 * fontSize};
}

std::string line(double x1, double y1, double x2, double y2, const std::string& style)
{
    return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" +
           number(y2) + "\" " + style + "/>\n";
}

std::string text(double x, double y, const std::string& content, const std::string& style)
{
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + style + ">" + escaped(content) + "</text>\n";
}

std::string rect(const Box& box, const std::string& style)
{
    return "<rect x=\"" + number(box.left) + "\" y=\"" + number(box.top) + "\" width=\"" + number(box.width()) +
           "\" height=\"" + number(box.height()) + "\" " + style + "/>\n";
}

std::string backedText(const Box& box, double x, double y, const std::string& content, const std::string& style)
{
    const Box backing{box.left - backingMargin, box.top - backingMargin, box.right + backingMargin,
                      box.bottom + backingMargin};
    return rect(backing, "rx=\"3\" fill=\"#1b2420\" fill-opacity=\"0.85\"") + text(x, y, content, style);
}

} // namespace devhost::svg
