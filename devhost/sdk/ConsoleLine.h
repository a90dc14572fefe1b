#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devhost {

// Splits a console line into words at blanks and tabs; a word in double
// quotes may hold blanks. Empty with `error` filled if a quote is not closed.
std::optional<std::vector<std::string>> splitLine(std::string_view line, std::string& error);

} // namespace devhost
