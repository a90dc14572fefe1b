/*
 * Works out which words can complete the one being typed, given the words before it. The first
 * word may be a command or a setting name; the second comes from the named command's own list,
 * plus the setting names if that command takes one. An unknown command, or a third word, gets
 * nothing.
 */
#include "Completion.h"

#include <algorithm>

#include "ScriptRunner.h"

namespace devhost {

std::vector<std::string> completionWords(ScriptRunner& runner, const std::vector<std::string>& before,
                                         std::string_view prefix)
{
    std::vector<std::string> words;
    const std::vector<CommandInfo>& table = ScriptRunner::commands();
    if (before.empty()) {
        for (const CommandInfo& command : table) {
            words.push_back(command.name);
        }
        for (std::string& name : runner.settingNames()) {
            words.push_back(std::move(name));
        }
    } else if (before.size() == 1) {
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const CommandInfo& command) { return command.name == before[0]; });
        if (found != table.end()) {
            words = found->words;
            if (found->settingNameFollows) {
                for (std::string& name : runner.settingNames()) {
                    words.push_back(std::move(name));
                }
            }
        }
    }
    // An empty prefix keeps every candidate. Duplicates are not removed.
    std::erase_if(words, [&](const std::string& word) { return !word.starts_with(prefix); });
    std::sort(words.begin(), words.end());
    return words;
}

} // namespace devhost
