// Random runs of qdrl-host, in process with the real module file, over random
// config files (comments, other modules' lines, duplicates, names in
// another letter case, LF, CRLF and lone CR endings, a byte-order mark,
// refused values, no final newline), with settings changed, the module
// unloaded, loaded and recreated, and restarts, each of which saves; files
// of any name planted beside the config file (a lock, temporaries, the
// user's own); in a share of the inputs a second process saving the same
// file at the same time. After each run:
//  (a) every byte of the file that does not belong to the value of a module
//      setting this run (a line, or a command the module issued) or the
//      second process set is as it was, and only
//      settings they set are appended: a run that sets nothing leaves the
//      file as it was, or leaves no file;
//  (b) the file holds what the next start reads as the values the run ended
//      with, for every setting it set, and the second process's value;
//  (c) the run failed exactly when an error (not a warning) was reported;
//  (d) the planted files are as they were, and no other file is left.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>
#include <spawn.h>
#include <unistd.h>

#include "../devhost/saving/FileWrite.h"
#include "../devhost/script/ScriptRunner.h"
#include "../devhost/sdk/CvarRegistry.h"
#include "FuzzBytes.h"
#include "ModuleCommands.h"

namespace {

namespace fs = std::filesystem;

using Bytes = FuzzBytes;

const char* const moduleSettings[] = {
    "qdrl_enabled",         "qdrl_blue",           "qdrl_min_blue",          "qdrl_orange",
    "qdrl_min_orange",      "qdrl_max_orange",     "qdrl_max_blue",          "qdrl_update_min_blue",
    "qdrl_update_min_orange", "qdrl_update_min_all", "qdrl_update_max_blue", "qdrl_update_max_orange",
    "qdrl_update_max_all",  "qdrl_back_wall",
};
constexpr int settingCount = sizeof moduleSettings / sizeof moduleSettings[0];

const char* const values[] = {"0", "1", "95", "100.000000", "180", "220.5", "-100", "5040", "1e10",
                              "nan", "abc", "1e99", "", "7 7", "-0"};
constexpr int valueCount = sizeof values / sizeof values[0];

std::string modulePath()
{
    if (const char* path = std::getenv("QDRL_MODULE")) {
        return path;
    }
    return (fs::read_symlink("/proc/self/exe").parent_path() / "qdrl.so").string();
}

// One folder for this process, made once and removed at exit.
char folderName[4096];

void removeWorkFolder()
{
    std::error_code ec;
    fs::remove_all(folderName, ec);
}

const char* workFolder()
{
    if (folderName[0] == '\0') {
        // In memory where there is such a folder: every save flushes to disk.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string pattern = (base / "qdrl-config-fuzz-XXXXXX").string();
        if (pattern.size() >= sizeof folderName) {
            std::abort();
        }
        pattern.copy(folderName, pattern.size());
        if (mkdtemp(folderName) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(removeWorkFolder);
    }
    return folderName;
}

std::string configFile(Bytes& in)
{
    static const char* const endings[] = {"\n", "\r\n", "\r"};
    std::string text = in.pick(4) == 0 ? "\xEF\xBB\xBF" : "";
    const int mixed = in.pick(3);
    const std::string fileEnding = endings[in.pick(3)];
    const int lines = in.pick(12);
    for (int i = 0; i < lines; ++i) {
        const std::string value = values[in.pick(valueCount)];
        switch (in.pick(9)) {
        case 0: text += "// a comment \"x\""; break;
        case 1: text += "other_module_setting \"" + value + "\""; break;
        case 2: text += "QDRL_BLUE \"1\""; break;
        case 3: text += "garbage line"; break;
        case 4: break;
        case 5: text += std::string(" \t") + moduleSettings[in.pick(settingCount)] + "\t\"" + value + "\"  // why"; break;
        default: text += std::string(moduleSettings[in.pick(settingCount)]) + " \"" + value + "\""; break;
        }
        text += mixed == 0 ? endings[in.pick(3)] : fileEnding;
    }
    if (in.pick(3) == 0 && !text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        // No final line ending.
        text.pop_back();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
    return text;
}

struct Line {
    std::string text;   // without its ending
    std::string ending; // "\n", "\r\n", "\r" or ""
};

// The file as lines, read by the format's own rule, independently of the host.
std::vector<Line> splitLines(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back({std::string(text), ""});
            break;
        }
        const std::size_t length = text.substr(end, 2) == "\r\n" ? 2 : 1;
        lines.push_back({std::string(text.substr(0, end)), std::string(text.substr(end, length))});
        text.remove_prefix(end + length);
    }
    return lines;
}

// NAME "VALUE" with an optional comment after it.
std::optional<std::pair<std::string, std::string>> settingOf(std::string_view line)
{
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.substr(start, 2) == "//") {
        return std::nullopt;
    }
    const std::size_t blank = line.find_first_of(" \t", start);
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = line.substr(start, blank - start);
    const std::size_t open = line.find_first_not_of(" \t", blank);
    if (open == std::string_view::npos || line[open] != '"' || name.find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t after = line.find_first_not_of(" \t", close + 1);
    if (after != std::string_view::npos && line.substr(after, 2) != "//") {
        return std::nullopt;
    }
    return std::make_pair(std::string(name), std::string(line.substr(open + 1, close - open - 1)));
}

bool isModuleSetting(std::string_view name)
{
    for (const char* setting : moduleSettings) {
        if (name == setting) {
            return true;
        }
    }
    return false;
}

void fail(const std::string& what, const std::string& before, const std::string& after, const std::string& err)
{
    std::fprintf(stderr, "config fuzzer: %s\n--- file before:\n%s\n--- file after:\n%s\n--- stderr:\n%s\n",
                 what.c_str(), before.c_str(), after.c_str(), err.c_str());
    std::abort();
}

std::string readAll(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

// Names a user might keep beside the config file, or a killed run leave.
const char* const plantedNames[] = {"qdrl.cfg.tmp", "qdrl.cfg.qdrl-host-1-1.tmp", "qdrl.cfg.qdrl-host-journal",
                                    "qdrl.cfg~", "qdrl.cfg.lock.old", ".qdrl.cfg.swp", "qdrl.cfg.lock"};
constexpr int plantedCount = sizeof plantedNames / sizeof plantedNames[0];

// A second qdrl-host saving the same file: fuzz/second_saver.cpp, beside this
// program, started once and asked for each save through a pipe.
class SecondSaver {
public:
    // Asks it to set NAME to VALUE in the file PATH; it starts at once.
    void start(const std::string& path, const std::string& name, const std::string& value)
    {
        if (requests_ == nullptr) {
            spawn();
        }
        std::fprintf(requests_, "%s\t%s\t%s\n", path.c_str(), name.c_str(), value.c_str());
        std::fflush(requests_);
    }
    // Waits for its answer: whether it saved, and each setting it set with its value.
    bool finish(std::string& told)
    {
        char line[4096];
        bool saved = false;
        bool first = true;
        while (std::fgets(line, sizeof line, replies_) != nullptr) {
            const std::string text(line);
            if (text == "end\n") {
                return saved;
            }
            if (first) {
                saved = text == "saved\n";
                first = false;
            } else {
                told += text;
            }
        }
        std::fprintf(stderr, "config fuzzer: the second saver ended without an answer\n");
        std::abort();
    }

private:
    void spawn()
    {
        const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "config_second_saver").string();
        const std::string module = modulePath();
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* args[] = {program.c_str(), module.c_str(), nullptr};
        pid_t pid = 0;
        const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            std::fprintf(stderr, "config fuzzer: cannot start %s: %s\n", program.c_str(), std::strerror(error));
            std::abort();
        }
        close(in[0]);
        close(out[1]);
        // It ends when its requests end, with this process.
        requests_ = fdopen(in[1], "w");
        replies_ = fdopen(out[0], "r");
    }

    std::FILE* requests_ = nullptr;
    std::FILE* replies_ = nullptr;
};

SecondSaver secondSaver;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    const std::string path = std::string(workFolder()) + "/qdrl.cfg";
    const bool exists = in.pick(8) != 0;
    const std::string before = exists ? configFile(in) : "";
    // Planted files; a lock (another run's, or a killed one's) stops every
    // save, so it comes rarely and with few steps.
    std::map<std::string, std::string> planted;
    for (const auto& entry : fs::directory_iterator(workFolder())) {
        fs::remove(entry.path());
    }
    if (exists) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(before.data(), 1, before.size(), file);
        std::fclose(file);
    }
    const bool locked = in.pick(64) == 0;
    // A planted lock never goes away, so how long a save waits for it changes
    // nothing but the time: it is not waited for. A second saver's lock is
    // waited for as qdrl-host waits.
    devhost::lockWait = locked ? std::chrono::milliseconds(0) : std::chrono::milliseconds(2000);
    for (int i = 0; i + 1 < plantedCount || (locked && i < plantedCount); ++i) {
        if (in.pick(2) == 0 && i + 1 < plantedCount) {
            continue;
        }
        const std::string name = std::string(workFolder()) + "/" + plantedNames[i];
        const std::string text = values[in.pick(valueCount)] + std::string(" kept by the user\n") + before;
        planted[name] = text;
        std::FILE* file = std::fopen(name.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // A second saver in a share of the inputs, on a setting of its own. It
    // costs ten ordinary inputs (a process started, the module loaded): one
    // input in sixteen keeps it under half the time.
    const bool second = !locked && in.pick(16) == 0;
    const std::string secondName = moduleSettings[in.pick(settingCount)];
    const std::string secondValue = second ? std::to_string(100 + in.pick(50)) : "";
    if (second) {
        secondSaver.start(path, secondName, secondValue);
    }

    devhost::SessionOptions options;
    options.modulePath = modulePath();
    options.configPath = path;
    std::ostringstream out;
    std::ostringstream err;
    std::map<std::string, std::string> finalValues;
    std::map<std::string, bool> setByRun; // settings a line or a module command of this run set
    bool failed = false;
    devhost::ScriptRunner runner(options, out, err);
    // A command the module issues sets a setting too (a recording switch
    // sets the limits); the watcher stays through restarts.
    ModuleCommands commands(setByRun);
    runner.host().addPlayWatcher(&commands);
    {
        if (!runner.start()) {
            fail("the host did not start", before, readAll(path), err.str());
        }
        bool loaded = true;
        for (int step = 0; step < (locked ? 3 : 24) && !in.done(); ++step) {
            switch (in.pick(10)) {
            case 0:
                runner.runLine(loaded ? "plugin unload" : "plugin load");
                loaded = !loaded;
                break;
            case 1:
                runner.runLine("restart");
                loaded = true;
                break;
            case 2:
                if (loaded) {
                    runner.runLine("plugin recreate");
                }
                break;
            default: {
                const std::string value = values[in.pick(valueCount)];
                const std::string name = moduleSettings[in.pick(settingCount)];
                if (second && name == secondName) {
                    break; // the second saver's own
                }
                const std::size_t errors = err.str().size();
                runner.runLine(name + " \"" + value + "\"");
                // A refused value sets nothing.
                setByRun[name] = setByRun[name] || err.str().size() == errors;
                break;
            }
            }
        }
        runner.finish();
        failed = runner.failed();
        for (const auto& [name, set] : setByRun) {
            const devhost::Setting* setting = runner.host().settings().find(name);
            if (set && setting != nullptr) {
                finalValues[name] = setting->value;
            }
        }
    }
    bool secondSaved = false;
    if (second) {
        std::string told;
        secondSaved = secondSaver.finish(told);
        if (!secondSaved) {
            fail("the second saver did not save", before, readAll(path), err.str());
        }
        // What both set, whichever saved last holds: neither value is checked.
        std::istringstream settingsTold(told);
        for (std::string name, value; settingsTold >> name >> value;) {
            if (setByRun[name]) {
                finalValues.erase(name);
            } else {
                finalValues[name] = value;
            }
            setByRun[name] = true;
        }
    }
    const std::string after = readAll(path);
    const std::string errors = err.str();

    // (d) Planted files stay, and nothing else is left.
    for (const auto& entry : fs::directory_iterator(workFolder())) {
        const std::string name = entry.path().string();
        if (name != path && planted.count(name) == 0) {
            fail("a file was left: " + name, before, after, errors);
        }
    }
    for (const auto& [name, text] : planted) {
        if (readAll(name) != text) {
            fail("a planted file was changed or removed: " + name, before, after, errors);
        }
    }
    if (locked && after != before) {
        fail("the file was written under another's lock", before, after, errors);
    }
    // A second saver that saved made the file itself, whatever this run set.
    if (!exists && !secondSaved && finalValues.empty() && fs::exists(path)) {
        fail("a run that set nothing made a file", before, after, errors);
    }

    // (c) Failed exactly when an error line was reported.
    bool errorLine = false;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        errorLine = errorLine || line.find(": warning: ") == std::string::npos;
    }
    if (failed != errorLine) {
        fail(failed ? "the run failed without an error" : "an error was reported but the run passed", before,
             after, errors);
    }

    // (a) The file's old lines are kept, but for the values of the module
    // settings' lines that count (the last of each name).
    if (before.starts_with("\xEF\xBB\xBF") != after.starts_with("\xEF\xBB\xBF")) {
        fail("the byte-order mark changed", before, after, errors);
    }
    const std::vector<Line> old = splitLines(before);
    const std::vector<Line> now = splitLines(after);
    if (now.size() < old.size()) {
        fail("lines were lost", before, after, errors);
    }
    std::map<std::string, std::size_t> lastLine;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (const auto setting = settingOf(old[i].text)) {
            lastLine[setting->first] = i;
        }
    }
    for (std::size_t i = 0; i < old.size(); ++i) {
        const bool last = i + 1 == old.size();
        if (old[i].ending != now[i].ending && !(last && old[i].ending.empty())) {
            fail("line " + std::to_string(i + 1) + " lost its ending", before, after, errors);
        }
        if (old[i].text == now[i].text) {
            continue;
        }
        const auto setting = settingOf(old[i].text);
        const auto changed = settingOf(now[i].text);
        const std::size_t open = old[i].text.find('"');
        const std::size_t close = old[i].text.find('"', open + 1);
        const std::size_t newClose = now[i].text.find('"', open + 1);
        if (!setting || !changed || !isModuleSetting(setting->first) || lastLine[setting->first] != i ||
            !setByRun[setting->first] ||
            now[i].text.substr(0, open + 1) != old[i].text.substr(0, open + 1) ||
            now[i].text.substr(newClose) != old[i].text.substr(close)) {
            fail("line " + std::to_string(i + 1) + " changed beyond its value", before, after, errors);
        }
    }
    for (std::size_t i = old.size(); i < now.size(); ++i) {
        const auto setting = settingOf(now[i].text);
        const bool header = i == 0 && now[i].text == "// Config file of qdrl-host";
        if (!header && (!setting || !isModuleSetting(setting->first) || lastLine.count(setting->first) != 0 ||
                        !setByRun[setting->first])) {
            fail("appended line " + std::to_string(i + 1) + " is no new module setting", before, after, errors);
        }
        if (setting) {
            lastLine[setting->first] = i;
        }
    }

    // (b) What the file holds for each module setting the run set is what
    // the run ended with; a value the host refuses stands for the setting's
    // default. The run's own host tells what it accepts.
    for (const auto& [name, value] : finalValues) {
        if (locked) {
            break; // nothing was saved, as (c) and the check above show
        }
        const auto line = lastLine.find(name);
        if (line == lastLine.end()) {
            fail(name + " is not in the file", before, after, errors);
        }
        const devhost::Setting* setting = runner.host().settings().find(name);
        std::string error;
        const std::optional<std::string> read = setting->accept(settingOf(now[line->second].text)->second, error);
        if (read.value_or(setting->defaultValue) != value) {
            fail(name + ": the run ended with \"" + value + "\", the next start reads \"" +
                     read.value_or(setting->defaultValue) + "\"",
                 before, after, errors);
        }
    }
    return 0;
}
