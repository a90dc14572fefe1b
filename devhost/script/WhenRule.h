#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../sdk/HostVariant.h"

namespace devhost {

// The host variants a `when` rule selects, one bit per variant (bit i is
// HostVariant::fromIndex(i)).
using VariantSet = std::uint32_t;
constexpr VariantSet everyVariant = (VariantSet{1} << HostVariant::count) - 1;

// Reads the words after `when`: choices joined by `and` and `or`, each
// perhaps after `not` (`and` binds closer than `or`), as the variant
// summary writes its rule, and rules in brackets, so that the negation of
// any such rule can be written (`not (hooks=add and same-value=notify)`);
// a bracket may touch its words. A word of choices joined by commas, the
// older form, means all of them. The error text if the words are no rule.
std::optional<VariantSet> parseWhenRule(const std::vector<std::string>& words, std::string& error);

// "; did you mean hooks=add?" for a mistyped host choice among the words
// joined by commas in `choices`; empty if none is near.
std::string choiceSuggestion(std::string_view choices);

inline bool selects(VariantSet set, const HostVariant& variant)
{
    for (int i = 0; i < HostVariant::count; ++i) {
        if (HostVariant::fromIndex(i) == variant) {
            return (set >> i & 1) != 0;
        }
    }
    return false;
}

} // namespace devhost
