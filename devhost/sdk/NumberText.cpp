/*
 * Turns numbers into text and back, and shortens long text for messages. The parse functions only
 * say whether the whole text is a number, while readFloat also names the reason for a refusal and
 * holds the value to the range of normal floats. Its errors quote the input through quotedText, so
 * a huge input gives a short message.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace devhost {

std::string floatText(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end comes from result.ptr.
    return std::string(buffer, result.ptr);
}

namespace {

template <typename T>
std::optional<T> parseWhole(std::string_view text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" reads 12 but ends before the
    // x and is refused. It skips no leading space and takes no leading plus sign.
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<float> parseFloat(std::string_view text)
{
    return parseWhole<float>(text);
}

std::optional<double> parseDouble(std::string_view text)
{
    return parseWhole<double>(text);
}

std::optional<long long> parseInteger(std::string_view text)
{
    return parseWhole<long long>(text);
}

namespace {

// A decimal text whose digits before any exponent are not all zero.
bool hasNonzeroDigit(std::string_view text)
{
    // The exponent is cut off first because its digits say nothing about zero: "0e5" is a true
    // zero, "0.001e5" is not.
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    return mantissa.find_first_of("123456789") != std::string_view::npos;
}

} // namespace

std::optional<float> readFloat(std::string_view text, std::string& error)
{
    const std::string quoted = quotedText(text);
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Even when the value is out of range, from_chars matches the whole number and moves ptr past
    // it, so the check for trailing characters still works.
    const bool outOfRange = result.ec == std::errc::result_out_of_range;
    if (text.empty() || (result.ec != std::errc() && !outOfRange) || result.ptr != end) {
        error = quoted + " is not a number";
        return std::nullopt;
    }
    bool tooSmall = false;
    // "1e39" becomes a double far above 1 and counts as too large; "1e-50" falls below 1 and
    // counts as too small. The copy gives strtod the terminating zero it needs.
    if (outOfRange) {
        // strtod tells an overflow (a huge result) from an underflow.
        tooSmall = std::fabs(std::strtod(std::string(text).c_str(), nullptr)) < 1.0;
    } else if (std::isfinite(value)) {
        // Catches what was read without an error: a zero from text with a nonzero digit, and a
        // value such as 1e-40 that lies below the smallest normal float. "nan" and "inf" skip
        // this.
        const float size = std::fabs(value);
        tooSmall =
            (size == 0.0f && hasNonzeroDigit(text)) || (size != 0.0f && size < std::numeric_limits<float>::min());
    }
    if (outOfRange && !tooSmall) {
        error =
            quoted + " is too large for a float (largest " + floatText(std::numeric_limits<float>::max()) + ")";
        return std::nullopt;
    }
    if (tooSmall) {
        error = quoted + " is too small for a float (nearest to zero " +
                floatText(std::numeric_limits<float>::min()) + ", or 0)";
        return std::nullopt;
    }
    return value;
}

// A text of 80 characters is shown whole and one of 81 is cut to 60. The gap between the two
// limits leaves room for the length note, so cutting does not make the text longer.
constexpr std::size_t longText = 80;
constexpr std::size_t shownPart = 60;

std::string cutText(std::string_view text)
{
    if (text.size() <= longText) {
        return std::string(text);
    }
    std::string cut(text.substr(0, shownPart));
    cut.append("... (").append(std::to_string(text.size())).append(" characters)");
    return cut;
}

std::string quotedText(std::string_view text)
{
    std::string quoted = "\"";
    if (text.size() <= longText) {
        quoted.append(text).append("\"");
        return quoted;
    }
    quoted.append(text.substr(0, shownPart)).append("...\" (").append(std::to_string(text.size())).append(" characters)");
    return quoted;
}

} // namespace devhost
