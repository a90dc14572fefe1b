#pragma once

#include <string>
#include <string_view>

namespace devhost {

// The unified diff ("diff -u" form, three lines of context) that turns
// `before` into `after`, line by line, headed "--- beforeName" and
// "+++ afterName"; empty if the texts are equal. The edit is the shortest
// one, however far apart the texts are.
std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view beforeName,
                        std::string_view afterName);

} // namespace devhost
