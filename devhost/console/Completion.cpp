#include "Completion.h"

#include <algorithm>

#include "../script/ScriptRunner.h"

namespace devhost {

std::vector<std::string> completionWords(ScriptRunner& runner, const std::vector<std::string>& before,
                                         std::string_view prefix)
{
    const auto& commands = ScriptRunner::commands();
    std::vector<std::string> words;
    if (before.empty()) {
        for (const CommandInfo& command : commands) {
            words.push_back(command.name);
        }
        std::ranges::copy(runner.settingNames(), std::back_inserter(words));
    } else if (before.size() == 1) {
        const auto found = std::ranges::find(commands, before[0], &CommandInfo::name);
        if (found != commands.end()) {
            words = found->words;
            if (found->settingNameFollows) {
                std::ranges::copy(runner.settingNames(), std::back_inserter(words));
            }
        }
        if (found != commands.end() && found->name == "help") {
            // help tells about any command or setting.
            std::ranges::transform(commands, std::back_inserter(words), &CommandInfo::name);
        }
    }
    std::erase_if(words, [&](const std::string& word) { return !word.starts_with(prefix); });
    std::ranges::sort(words);
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

} // namespace devhost
