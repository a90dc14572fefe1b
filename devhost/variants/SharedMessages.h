#pragma once

#include <string>
#include <vector>

namespace devhost {

// The messages of a run under every variant, each said once: `errors[i]` is
// what variant i wrote to standard error. A line several variants wrote
// alike (the same but for the variant's own name) is given once: the name
// becomes "variants where RULE" when a rule picks out exactly those variants,
// else the line ends " (under NAMES)"; a line every variant wrote is given as
// it is. In the order the lines first came. Fewer errors than variants are
// those of a stopped run, which ran the first ones only: a rule is then
// stated over those, and says so.
std::vector<std::string> sharedMessages(const std::vector<std::string>& errors);

// Some variants (by index), by the rule that picks out exactly them
// ("exactly when hooks=add"), else by their names joined by "; ".
std::string variantsText(const std::vector<int>& variants);

} // namespace devhost
