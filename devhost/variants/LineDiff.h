#pragma once

#include <string>
#include <string_view>

namespace devhost {

// The unified diff ("diff -u" form, three lines of context) that turns
// `before` into `after`, line by line, headed "--- beforeName" and
// "+++ afterName"; empty if the texts are equal. The edit is the shortest
// one, except for texts that differ in more than a few thousand lines, where
// the differing middle is shown removed and added whole.
std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view beforeName,
                        std::string_view afterName);

} // namespace devhost
