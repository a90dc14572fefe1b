#pragma once

#include <string>
#include <vector>

#include "../sdk/HostVariant.h"

namespace devhost {

// One sentence that says which host choices make a script fail, from the
// verdicts of a run under every variant (`failed[i]` for HostVariant::fromIndex(i)):
// "fails exactly when hooks=add", a conjunction ("... and ...") or a
// disjunction ("... or ...") of the fewest choices that holds for exactly the
// failing variants, or a plain statement that no such rule exists. Empty when
// every variant passed.
std::string explainFailures(const std::vector<bool>& failed);

// The same search for any set of variants (`chosen[i]` for variant i): the
// rule that holds for exactly them ("hooks=add and same-value=notify"), in
// the form a `when` takes; empty if there is none of that shape, or the set
// is empty or every variant. With `considered` below the count, only the
// first `considered` variants are judged (those a stopped run ran): the rule
// says nothing of the others.
std::string variantRule(const std::vector<bool>& chosen, int considered = HostVariant::count);

} // namespace devhost
