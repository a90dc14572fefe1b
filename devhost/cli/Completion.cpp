#include "Completion.h"

#include <algorithm>
#include <map>

#include "ScriptRunner.h"

namespace devhost {

namespace {

const std::map<std::string, std::vector<std::string>, std::less<>> commands = {
    {"cvars", {}},
    {"plugin", {"load", "unload", "recreate"}},
    {"match", {"local", "online", "none", "missing"}},
    {"ball", {"none"}},
    {"cars", {}},
    {"tick", {}},
    {"shoot", {"blue", "orange"}},
    {"explode", {}},
    {"calls", {}},
    {"echo", {}},
    {"help", {}},
};

} // namespace

std::vector<std::string> completionWords(ScriptRunner& runner, const std::vector<std::string>& before,
                                         std::string_view prefix)
{
    std::vector<std::string> words;
    if (before.empty()) {
        for (const auto& [name, follow] : commands) {
            words.push_back(name);
        }
        for (const auto& setting : runner.host().settings().all()) {
            words.push_back(setting->name);
        }
    } else if (before.size() == 1) {
        if (const auto found = commands.find(before[0]); found != commands.end()) {
            words = found->second;
        }
    }
    std::erase_if(words, [&](const std::string& word) { return !word.starts_with(prefix); });
    std::sort(words.begin(), words.end());
    return words;
}

} // namespace devhost
