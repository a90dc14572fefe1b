/*
 * Gathers the words that can complete what is being typed at the console. The complete words
 * before the cursor choose the source: none gives command and setting names, one gives what may
 * follow that command, and more give nothing. The list is then cut down to the typed start, sorted
 * and freed of duplicates, so the sources need not filter.
 */
#include "Completion.h"

#include <algorithm>
#include <filesystem>

#include "../script/ScriptRunner.h"

namespace devhost {

namespace {

// The files and folders (with a "/") whose path starts with `prefix`, for `source`.
std::vector<std::string> fileNames(std::string_view prefix)
{
    namespace fs = std::filesystem;
    const std::string typed(prefix);
    const auto slash = typed.rfind('/');
    // The folder stays in front of each name, so the result still starts with what was typed:
    // `maps/a` lists `maps/` and gives `maps/arena.txt`, not `arena.txt`.
    const std::string folder = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened or read on sets `ec` and ends the loop without an exception;
    // the names found so far are returned.
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
         !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        // Hidden files only when asked for by their dot, as shells do.
        if (name.starts_with('.') && !typed.substr(folder.size()).starts_with('.')) {
            continue;
        }
        std::error_code kindError;
        names.push_back(folder + name + (entry->is_directory(kindError) ? "/" : ""));
    }
    return names;
}

} // namespace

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
        if (found != commands.end() && found->name == "source") {
            words = fileNames(prefix);
        }
        if (found != commands.end() && found->name == "help") {
            // help tells about any command or setting.
            std::ranges::transform(commands, std::back_inserter(words), &CommandInfo::name);
        }
    }
    std::erase_if(words, [&](const std::string& word) { return !word.starts_with(prefix); });
    std::ranges::sort(words);
    // unique drops only equal neighbours, so the sort has to come first.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

} // namespace devhost
