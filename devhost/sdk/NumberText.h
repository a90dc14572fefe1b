#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devhost {

// Shortest text that reads back to the same float ("0", "1", "-2000", "72.5").
std::string floatText(float value);

// The whole text as a number, as std::from_chars reads it (decimal or
// exponent form, "nan", "inf"); nothing else may surround it.
std::optional<float> parseFloat(std::string_view text);
std::optional<double> parseDouble(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);

// The host's one rule for a number that must fit a float (a setting's value,
// a ball's position or velocity, a shot's speed): the whole text read as
// parseFloat reads it; "nan" and "inf" are accepted. Refused, with `error`
// saying which: not a number; too large (beyond the largest float); too small
// (not zero, but nearer to zero than the smallest normal float).
std::optional<float> readFloat(std::string_view text, std::string& error);

// A text as a message shows it: a text longer than 80 characters is cut
// after 60, with its length, so that a huge value is never repeated whole.
std::string cutText(std::string_view text);   // abc, or abc... (N characters)
std::string quotedText(std::string_view text); // "abc", or "abc..." (N characters)

} // namespace devhost
