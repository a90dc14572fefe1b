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

} // namespace devhost
