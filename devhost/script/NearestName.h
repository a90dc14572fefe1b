#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devhost {

// The number of single-character edits (insert, delete, replace, or swap of
// two neighbours) that turn one word into the other.
std::size_t editDistance(std::string_view a, std::string_view b);

// The name a mistyped word most likely meant: the nearest of `names` by edit
// distance, first in order on a tie, if it is near enough to be a typo (one
// edit for short words, up to three for long ones). None otherwise.
std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& names);

// The hint a message about a mistyped word ends with: "; did you mean NAME?"
// with the name nearestName finds, or empty if none is near.
std::string didYouMean(std::string_view word, const std::vector<std::string>& names);

} // namespace devhost
