#pragma once

#include <string>

#include "../script/WhenRule.h"

namespace devhost {

// The words of a `when` that selects exactly `set` (neither empty nor every
// variant), worded as the variant summary words its rules: "hooks=add",
// "hooks=add and same-value=notify", "not (hooks=add and same-value=notify)",
// "hooks=add or held=all", or else rules in brackets joined by "or"
// ("(hooks=add and held=all) or (hooks=replace and held=differing)").
// Empty if the words would not read back as `set`.
std::string whenRuleFor(VariantSet set);

} // namespace devhost
