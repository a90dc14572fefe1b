#include "ScriptRunner.h"

#include <fstream>

#include "../play/PlayCommands.h"
#include "../sdk/ConsoleLine.h"
#include "../sdk/NumberText.h"
#include "Expectations.h"
#include "NearestName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace devhost {

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t interruptSignal = 0;

namespace {

// Editors on Windows may begin a UTF-8 file with it.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// One line of a script: it ends at LF, CRLF or a lone CR (old Mac files), so
// that no ending joins two lines into one. The LF of a CRLF is dropped when the
// next line is read, so a line ending in CR is run without waiting for more
// input. False at the end of input (or when reading fails) with nothing read.
bool readScriptLine(std::istream& script, std::string& line, bool& afterCarriageReturn)
{
    line.clear();
    std::streambuf& in = *script.rdbuf();
    using Traits = std::char_traits<char>;
    for (auto c = in.sbumpc();; c = in.sbumpc()) {
        if (Traits::eq_int_type(c, Traits::eof())) {
            script.setstate(std::ios::eofbit);
            return !line.empty();
        }
        const bool skip = afterCarriageReturn && line.empty() && c == '\n';
        afterCarriageReturn = false;
        if (skip) {
            continue;
        }
        if (c == '\n' || c == '\r') {
            afterCarriageReturn = c == '\r';
            return true;
        }
        line += Traits::to_char_type(c);
    }
}

} // namespace

const std::vector<CommandInfo>& ScriptRunner::commands()
{
    using R = ScriptRunner;
    using Words = std::vector<std::string>;
    static const std::vector<CommandInfo> table = {
        {"cvars",
         "cvars",
         "list every setting with its value, default, bounds and description",
         {},
         false,
         [](R& r, const Words& w) { r.report(cvarsCommand(r.host(), w)); },
         "cvars",
         {"each line: NAME = \"VALUE\" default \"DEFAULT\" min V max V : DESCRIPTION (none: no bound)"}},
        {"plugin",
         "plugin load|unload|recreate [NAME]",
         "load or unload the module, or make a new plug-in object",
         {"load", "unload", "recreate"},
         false,
         [](R& r, const Words& w) { pluginCommand(r.session_, w); },
         "plugin unload qdrl",
         {"NAME, as the game's host takes it, is the module's file name without its extension",
          "unload saves the settings (with --config); recreate keeps the library loaded"}},
        {"restart",
         "restart",
         "quit and start again: unload, save, forget every setting, read saved, load",
         {},
         false,
         [](R& r, const Words& w) {
             r.lastWasExpect_ = false;
             restartCommand(r.session_, w);
         },
         "restart",
         {"with --config, the settings are saved and read back as at a new start"}},
        {"match",
         "match local|online|none|missing",
         "the kind of game the host is in",
         {"local", "online", "none", "missing"},
         false,
         [](R& r, const Words& w) { r.report(matchCommand(r.host(), w)); },
         "match online",
         {"local: a local match (the start state); online: an online match; none: not in any game;",
          "missing: in a game, but the host gives no match"}},
        {"ball",
         "ball [X Y Z VX VY VZ|none]",
         "put the ball there moving so, take it away, or print it",
         {"none"},
         false,
         [](R& r, const Words& w) { r.report(ballCommand(r.host(), w)); },
         "ball 0 5000 93 0 4000 0",
         {"the blue net is at y -5120, the orange net at y 5120; speeds in units per second"}},
        {"cars", "cars N", "how many cars play (0 to 8)", {}, false, [](R& r, const Words& w) { r.report(carsCommand(r.host(), w)); }, "cars 2",
         {"each frame raises one car input event per car"}},
        {"tick",
         "tick [N]",
         "play N frames of 1/120 s (default 1)",
         {},
         false,
         [](R& r, const Words& w) {
             r.report(tickCommand(
                 r.host(), w, [] { return stopSignal != 0; }, [] { return interruptSignal != 0; }));
         },
         "tick 120",
         {"at most 1000000 frames in one line; Ctrl-C at the console stops it after its current frame"}},
        {"shoot",
         "shoot blue|orange KMH",
         "shoot from the centre toward the other team's net",
         {"blue", "orange"},
         false,
         [](R& r, const Words& w) { r.report(shootCommand(r.host(), w)); },
         "shoot blue 150",
         {"blue shoots at the orange net (+y), orange at the blue net (-y)"}},
        {"explode", "explode", "raise the ball's explode event where the ball is", {}, false, [](R& r, const Words& w) { r.report(explodeCommand(r.host(), w)); },
         "explode",
         {"the goal speed recorder hooks this event"}},
        {"calls", "calls", "print the SDK calls made since the last calls", {}, false, [](R& r, const Words& w) { r.report(callsCommand(r.host(), w)); }, "calls",
         {"each call as the module made it, in order; none if it made none"}},
        {"expect", "expect WHAT [when CHOICES]",
         "check the module's log, a setting, the ball or the goals; a failure makes the run fail",
         expectationWords(), true, [](R& r, const Words&) { r.report(expectCommand(r.host(), r.lineWords_)); }, "expect log \"shot taken at orange net 150.499985\"",
         expectationForms()},
        {"status",
         "status",
         "print the filters, the limits, qdrl_back_wall and the recording switches that are on",
         {},
         false,
         [](R& r, const Words& w) { r.report(statusCommand(r.host(), w, r.plugin() != nullptr)); },
         "status",
         {"a few lines: each team's filter and limits, qdrl_enabled, qdrl_back_wall, the switch that is on"}},
        {"echo", "echo TEXT", "print TEXT", {}, false, [](R& r, const Words& w) { r.host().print(w.size() > 1 ? w[1] : ""); }, "echo == blue's shots",
         {"TEXT is printed as written, blanks and quotes included"}},
        {"source",
         "source FILE",
         "run the lines of a script file",
         {},
         false,
         [](R& r, const Words& w) { r.sourceCommand(w); },
         "source scenarios/typical_use.qdrl",
         {"a relative FILE is found beside the script that sources it (at the console: in the working folder);",
          "its errors name FILE and its line; a script may not source itself, directly or not"}},
        {"help", "help [COMMAND]", "print this list, or all about one command or setting", {}, true,
         [](R& r, const Words& w) { r.helpCommand(w); }, "help expect", {"COMMAND may also be a setting's name"}},
        {"quit", "quit", "leave (saving the settings with --config)", {}, false, [](R& r, const Words& w) { r.quitCommand(w); }, "quit",
         {"at the console, Ctrl-D on an empty line does the same"}},
        {"exit", "exit", "the same as quit", {}, false, [](R& r, const Words& w) { r.quitCommand(w); }, "exit", {}},
    };
    return table;
}

std::vector<std::string> ScriptRunner::settingNames() const
{
    std::vector<std::string> names;
    for (const auto& setting : session_.host().settings().all()) {
        names.push_back(setting->name);
    }
    return names;
}

ScriptRunner::ScriptRunner(RunnerOptions options, std::ostream& out, std::ostream& err)
    : options_(options), err_(err),
      session_(std::move(options), out, err, [this](const std::string& message) { error(message); },
               [this](int line, const std::string& message, bool warning) { configMessage(line, message, warning); })
{
    if (!options_.progressPath.empty()) {
        auto file = std::make_shared<std::ofstream>(options_.progressPath, std::ios::app);
        // Flushed at once: a crash on this line must not lose its number.
        progress_ = [file](int line) { *file << line << std::endl; };
    }
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::error(const std::string& message)
{
    failed_ = true;
    err_ << "qdrl-host: " << scriptName_;
    if (lineNumber_ > 0) {
        err_ << ":" << lineNumber_;
    }
    err_ << ": " << message << '\n';
}

void ScriptRunner::report(const std::string& problem)
{
    if (!problem.empty()) {
        error(problem);
    }
}

void ScriptRunner::configMessage(int line, const std::string& message, bool warning)
{
    const std::string savedName = scriptName_;
    const int savedLine = lineNumber_;
    scriptName_ = options_.configName.empty() ? options_.configPath : options_.configName;
    lineNumber_ = line;
    if (warning) {
        err_ << "qdrl-host: " << scriptName_ << ":" << line << ": warning: " << message << '\n';
    } else {
        error(message);
    }
    scriptName_ = savedName;
    lineNumber_ = savedLine;
}

bool ScriptRunner::start()
{
    scriptName_ = "start";
    return session_.start();
}

void ScriptRunner::run(std::istream& script, const std::string& scriptName, const std::filesystem::path& file)
{
    if (!file.empty()) {
        std::error_code ec;
        files_.push_back(file);
        canonical_.push_back(std::filesystem::canonical(file, ec));
    }
    runLines(script, scriptName, true);
    files_.clear();
    canonical_.clear();
}

void ScriptRunner::runLines(std::istream& script, const std::string& scriptName, bool topLevel)
{
    const std::string outerName = scriptName_;
    const int outerLine = lineNumber_;
    scriptName_ = scriptName;
    lineNumber_ = 0;
    const auto leaving = [&] { return stopSignal != 0 || quitting_ || (!topLevel && interruptSignal != 0); };
    std::string line;
    bool afterCarriageReturn = false;
    while (!leaving() && readScriptLine(script, line, afterCarriageReturn)) {
        ++lineNumber_;
        if (lineNumber_ == 1 && line.starts_with(byteOrderMark)) {
            line.erase(0, byteOrderMark.size());
        }
        if (topLevel && progress_) {
            progress_(lineNumber_);
        }
        runLine(line);
        if (topLevel) {
            // The console has shown what was interrupted; the next line runs.
            interruptSignal = 0;
        }
    }
    if (stopSignal != 0) {
        // Told once, where the run stopped: in the innermost script.
        if (!stopReported_) {
            err_ << "qdrl-host: " << scriptName_ << ":" << lineNumber_ << ": stopped by signal " << stopSignal
                 << (options_.configPath.empty() || !options_.saveSettings ? "; leaving\n" : "; saving and leaving\n");
            stopReported_ = true;
        }
    } else if (!topLevel && interruptSignal != 0) {
        host().print("interrupted at " + scriptName_ + ":" + std::to_string(lineNumber_));
    } else if (script.bad()) {
        error("the script cannot be read any further");
    }
    if (!topLevel) {
        scriptName_ = outerName;
        lineNumber_ = outerLine;
    }
}

void ScriptRunner::finish()
{
    lineNumber_ = 0;
    session_.finish();
}

void ScriptRunner::runLine(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') {
        return;
    }
    line = line.substr(first);
    std::optional<Words> words;
    // The words are split into the last line's strings, written over in
    // place: most lines then allocate nothing. Nothing reads them once the
    // line has run, and a line run from within a command (a sourced file)
    // comes after the command has copied its own.
    if (line == "echo" || line.substr(0, 5) == "echo " || line.substr(0, 5) == "echo\t") {
        // The text is printed as written, blanks and quotes included.
        lineWords_.clear();
        const std::string_view text = line.size() > 5 ? line.substr(5) : std::string_view{};
        words = Words{"echo", std::string(text.substr(0, text.find_last_not_of("\r") + 1))};
    } else {
        std::string problem;
        if (!splitWords(line, lineWords_, problem)) {
            error(problem);
            return;
        }
    }
    // A command's words are copied for its handler; a setting's line (most
    // lines) is run from the split words as they are.
    const std::string_view name = words ? std::string_view((*words)[0]) : std::string_view(lineWords_[0].text);
    // An expectation looks at what happened since the last line before the
    // run of expectations it belongs to.
    const bool isExpect = name == "expect";
    if (!isExpect && lastWasExpect_) {
        host().clearSeen();
    }
    lastWasExpect_ = isExpect;
    for (const CommandInfo& command : commands()) {
        if (command.name == name) {
            if (!words) {
                words.emplace();
                words->reserve(lineWords_.size());
                for (const ConsoleWord& word : lineWords_) {
                    words->push_back(word.text);
                }
            }
            command.run(*this, *words);
            return;
        }
    }
    if (host().settings().find(name) == nullptr) {
        error(unknownWordMessage(std::string(name)));
        return;
    }
    if (auto consoleError = host().runConsoleWords(lineWords_)) {
        error(*consoleError);
    }
}

std::string ScriptRunner::unknownWordMessage(const std::string& word) const
{
    std::vector<std::string> names;
    for (const CommandInfo& command : commands()) {
        names.push_back(command.name);
    }
    std::ranges::copy(settingNames(), std::back_inserter(names));
    const std::optional<std::string> nearest = nearestName(word, names);
    return "unknown command or setting \"" + word + "\"" + (nearest ? "; did you mean " + *nearest + "?" : "");
}

void ScriptRunner::helpCommand(const Words& words)
{
    if (words.size() > 2) {
        error("usage: help [COMMAND]");
        return;
    }
    if (words.size() == 2) {
        const auto& table = commands();
        const auto command = std::ranges::find(table, words[1], &CommandInfo::name);
        if (command != table.end()) {
            host().print("usage: " + command->usage);
            host().print("  " + command->help);
            for (const std::string& detail : command->details) {
                host().print("  " + detail);
            }
            if (!command->words.empty()) {
                std::string list;
                for (const std::string& word : command->words) {
                    list += " " + word;
                }
                host().print("words:" + list + (command->settingNameFollows ? " and every setting name" : ""));
            }
            host().print("example: " + command->example);
            return;
        }
        if (const Setting* setting = host().settings().find(words[1])) {
            host().print("usage: " + setting->name + " [VALUE]");
            host().print("  " + setting->description);
            host().print("  holds \"" + setting->value + "\", default \"" + setting->defaultValue + "\", min " +
                         (setting->hasMin ? floatText(setting->min) : "none") + ", max " +
                         (setting->hasMax ? floatText(setting->max) : "none"));
            return;
        }
        error("help: " + unknownWordMessage(words[1]));
        return;
    }
    const auto row = [this](const std::string& usage, const std::string& help) {
        host().print("  " + usage + std::string(usage.size() < 34 ? 34 - usage.size() : 1, ' ') + help);
    };
    host().print("Commands:");
    row("NAME VALUE", "set a setting (a value in double quotes may hold blanks)");
    row("NAME", "print a setting");
    for (const CommandInfo& command : commands()) {
        row(command.usage, command.help);
    }
}

void ScriptRunner::quitCommand(const Words& words)
{
    if (words.size() != 1) {
        error("usage: " + words[0]);
        return;
    }
    quitting_ = true;
}

void ScriptRunner::sourceCommand(const Words& words)
{
    namespace fs = std::filesystem;
    if (words.size() != 2) {
        error("usage: source FILE");
        return;
    }
    fs::path path = words[1];
    // A script's helpers lie beside it, wherever the host was started.
    if (path.is_relative() && !files_.empty()) {
        path = files_.back().parent_path() / path;
    }
    const std::string name = path.string();
    std::error_code ec;
    // Compared by their canonical paths: the same file under another name
    // (a link, "./a") is found; a cycle through hard links ends at the depth limit.
    fs::path canonical = fs::canonical(path, ec);
    if (ec) {
        canonical = fs::absolute(path, ec);
    }
    if (std::ranges::find(canonical_, canonical) != canonical_.end()) {
        error("source: " + name + " is already running: a script may not source itself, directly or not");
        return;
    }
    if (files_.size() >= maxSourceDepth) {
        error("source: " + name + ": more than " + std::to_string(maxSourceDepth) + " scripts deep");
        return;
    }
    if (fs::is_directory(path, ec)) {
        error("source: cannot open " + name + ": " + std::strerror(EISDIR));
        return;
    }
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error("source: cannot open " + name + ": " + (errno != 0 ? std::strerror(errno) : "cannot be opened"));
        return;
    }
    files_.push_back(path);
    canonical_.push_back(canonical);
    runLines(file, name, false);
    files_.pop_back();
    canonical_.pop_back();
}

} // namespace devhost
