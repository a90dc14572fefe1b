#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace devhost {

class ScriptRunner;

// The words the console offers at the cursor: host commands and setting
// names first, then the words that may follow the command.
std::vector<std::string> completionWords(ScriptRunner& runner, const std::vector<std::string>& before,
                                         std::string_view prefix);

} // namespace devhost
