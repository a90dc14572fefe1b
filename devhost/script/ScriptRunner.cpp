#include "ScriptRunner.h"

#include <fstream>

#include "../sdk/ConsoleLine.h"
#include "../sdk/NumberText.h"
#include "../saving/ConfigFile.h"
#include "Expectations.h"
#include "NearestName.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace devhost {

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t interruptSignal = 0;

namespace {

std::string vectorText(const Vector& v)
{
    return floatText(v.x) + " " + floatText(v.y) + " " + floatText(v.z);
}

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
    static const std::vector<CommandInfo> table = {
        {"cvars",
         "cvars",
         "list every setting with its value, default, bounds and description",
         {},
         false,
         &R::cvarsCommand,
         "cvars",
         {"each line: NAME = \"VALUE\" default \"DEFAULT\" min V max V : DESCRIPTION (none: no bound)"}},
        {"plugin",
         "plugin load|unload|recreate [NAME]",
         "load or unload the module, or make a new plug-in object",
         {"load", "unload", "recreate"},
         false,
         &R::pluginCommand,
         "plugin unload qdrl",
         {"NAME, as the game's host takes it, is the module's file name without its extension",
          "unload saves the settings (with --config); recreate keeps the library loaded"}},
        {"restart",
         "restart",
         "quit and start again: unload, save, forget every setting, read saved, load",
         {},
         false,
         &R::restartCommand,
         "restart",
         {"with --config, the settings are saved and read back as at a new start"}},
        {"match",
         "match local|online|none|missing",
         "the kind of game the host is in",
         {"local", "online", "none", "missing"},
         false,
         &R::matchCommand,
         "match online",
         {"local: a local match (the start state); online: an online match; none: not in any game;",
          "missing: in a game, but the host gives no match"}},
        {"ball",
         "ball [X Y Z VX VY VZ|none]",
         "put the ball there moving so, take it away, or print it",
         {"none"},
         false,
         &R::ballCommand,
         "ball 0 5000 93 0 4000 0",
         {"the blue net is at y -5120, the orange net at y 5120; speeds in units per second"}},
        {"cars", "cars N", "how many cars play (0 to 8)", {}, false, &R::carsCommand, "cars 2",
         {"each frame raises one car input event per car"}},
        {"tick",
         "tick [N]",
         "play N frames of 1/120 s (default 1)",
         {},
         false,
         &R::tickCommand,
         "tick 120",
         {"at most 1000000 frames in one line; Ctrl-C at the console stops it after its current frame"}},
        {"shoot",
         "shoot blue|orange KMH",
         "shoot from the centre toward the other team's net",
         {"blue", "orange"},
         false,
         &R::shootCommand,
         "shoot blue 150",
         {"blue shoots at the orange net (+y), orange at the blue net (-y)"}},
        {"explode", "explode", "raise the ball's explode event where the ball is", {}, false, &R::explodeCommand,
         "explode",
         {"the goal speed recorder hooks this event"}},
        {"calls", "calls", "print the SDK calls made since the last calls", {}, false, &R::callsCommand, "calls",
         {"each call as the module made it, in order; none if it made none"}},
        {"expect", "expect WHAT [when CHOICES]",
         "check the module's log, a setting, the ball or the goals; a failure makes the run fail",
         expectationWords(), true, &R::expectCommand, "expect log \"shot taken at orange net 150.499985\"",
         expectationForms()},
        {"status",
         "status",
         "print the filters, the limits, qdrl_back_wall and the recording switches that are on",
         {},
         false,
         &R::statusCommand,
         "status",
         {"a few lines: each team's filter and limits, qdrl_enabled, qdrl_back_wall, the switch that is on"}},
        {"echo", "echo TEXT", "print TEXT", {}, false, &R::echoCommand, "echo == blue's shots",
         {"TEXT is printed as written, blanks and quotes included"}},
        {"source",
         "source FILE",
         "run the lines of a script file",
         {},
         false,
         &R::sourceCommand,
         "source scenarios/typical_use.qdrl",
         {"a relative FILE is found beside the script that sources it (at the console: in the working folder);",
          "its errors name FILE and its line; a script may not source itself, directly or not"}},
        {"help", "help [COMMAND]", "print this list, or all about one command or setting", {}, true,
         &R::helpCommand, "help expect", {"COMMAND may also be a setting's name"}},
        {"quit", "quit", "leave (saving the settings with --config)", {}, false, &R::quitCommand, "quit",
         {"at the console, Ctrl-D on an empty line does the same"}},
        {"exit", "exit", "the same as quit", {}, false, &R::quitCommand, "exit", {}},
    };
    return table;
}

std::vector<std::string> ScriptRunner::settingNames() const
{
    std::vector<std::string> names;
    for (const auto& setting : host_->settings().all()) {
        names.push_back(setting->name);
    }
    return names;
}

ScriptRunner::ScriptRunner(RunnerOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err)
{
    if (options_.notes) {
        notes_ = std::make_unique<HostNotes>(out_);
    }
    makeHost();
    if (!options_.progressPath.empty()) {
        auto file = std::make_shared<std::ofstream>(options_.progressPath, std::ios::app);
        // Flushed at once: a crash on this line must not lose its number.
        progress_ = [file](int line) { *file << line << std::endl; };
    }
}

ScriptRunner::~ScriptRunner()
{
    // Unload before the host goes: the module's last releases reach it.
    plugin_.reset();
}

void ScriptRunner::makeHost()
{
    // A restart keeps the play watchers: the picture and the notes cover the whole run.
    std::vector<PlayWatcher*> watchers;
    if (host_) {
        watchers = host_->playWatchers();
    } else if (notes_) {
        watchers.push_back(notes_.get());
    }
    host_.reset();
    host_ = std::make_unique<Host>(out_, options_.host);
    for (PlayWatcher* watcher : watchers) {
        host_->addPlayWatcher(watcher);
    }
    host_->setErrorSink([this](const std::string& message) { error(message); });
    host_->setSavedValueSink(
        [this](int line, const std::string& message) { configMessage(line, message, false); });
}

void ScriptRunner::error(const std::string& message)
{
    failed_ = true;
    err_ << "qdrl-host: " << scriptName_;
    if (lineNumber_ > 0) {
        err_ << ":" << lineNumber_;
    }
    err_ << ": " << message << '\n';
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

bool ScriptRunner::readSavedSettings()
{
    const ConfigFile config =
        saved_.read(options_.configPath, [this](int line, const std::string& message, bool warning) {
            configMessage(line, message, warning);
        });
    switch (config.state()) {
    case ConfigFile::State::notAFile:
        err_ << "qdrl-host: " << (options_.configName.empty() ? options_.configPath : options_.configName) << ": "
             << config.problem() << '\n';
        return false;
    case ConfigFile::State::unreadable:
        // Run with the defaults, but never write over what could not be read.
        configMessage(0, config.problem() + "; the settings start from their defaults and are not saved", false);
        break;
    case ConfigFile::State::missing:
    case ConfigFile::State::read: break;
    }
    for (ConfigFile::Setting& setting : config.settings()) {
        host_->settings().setPendingValue(std::move(setting.name), std::move(setting.value), setting.line);
    }
    return true;
}

void ScriptRunner::checkSavedNames()
{
    saved_.checkLetterCase(host_->settings(), [this](int line, const std::string& message, bool warning) {
        configMessage(line, message, warning);
    });
}

bool ScriptRunner::start()
{
    scriptName_ = "start";
    if (!readSavedSettings()) {
        return false;
    }
    std::string problem;
    plugin_ = LoadedPlugin::load(*host_, options_.modulePath, problem);
    if (!plugin_) {
        err_ << "qdrl-host: " << problem << '\n';
        return false;
    }
    checkSavedNames();
    return true;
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
        host_->print("interrupted at " + scriptName_ + ":" + std::to_string(lineNumber_));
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
    unloadModule();
    saveSettings();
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
        host_->clearSeen();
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
            (this->*command.run)(*words);
            return;
        }
    }
    if (host_->settings().find(name) == nullptr) {
        error(unknownWordMessage(std::string(name)));
        return;
    }
    if (auto consoleError = host_->runConsoleWords(lineWords_)) {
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

std::string ScriptRunner::moduleName() const
{
    return std::filesystem::path(options_.modulePath).stem().string();
}

bool ScriptRunner::loadModule()
{
    std::string problem;
    plugin_ = LoadedPlugin::load(*host_, options_.modulePath, problem);
    if (!plugin_) {
        error(problem);
        return false;
    }
    return true;
}

void ScriptRunner::unloadModule()
{
    if (plugin_) {
        plugin_->unload();
        plugin_.reset();
    }
}

void ScriptRunner::saveSettings()
{
    if (!options_.saveSettings) {
        return;
    }
    saved_.save(host_->settings(), [this](int line, const std::string& message, bool warning) {
        configMessage(line, message, warning);
    });
}

void ScriptRunner::pluginCommand(const Words& words)
{
    const std::string action = words.size() >= 2 ? words[1] : "";
    // The game's host names the module to load or unload: `plugin load qdrl`.
    const bool named = words.size() == 3 && (action == "load" || action == "unload");
    if (words.size() != 2 && !named) {
        error("usage: plugin load|unload|recreate [NAME], NAME for load and unload only");
        return;
    }
    if (named && words[2] != moduleName()) {
        error("plugin " + action + ": no module named \"" + words[2] + "\"; this host's module is " +
              moduleName());
        return;
    }
    if (action == "load") {
        if (plugin_) {
            error("plugin load: the module is already loaded");
            return;
        }
        loadModule();
    } else if (action == "unload") {
        if (!plugin_) {
            error("plugin unload: no module is loaded");
            return;
        }
        unloadModule();
        saveSettings();
    } else if (action == "recreate") {
        if (!plugin_) {
            error("plugin recreate: no module is loaded");
            return;
        }
        std::string problem;
        if (!plugin_->recreate(problem)) {
            error(problem);
        }
    } else {
        error("usage: plugin load|unload|recreate [NAME], NAME for load and unload only");
    }
}

void ScriptRunner::matchCommand(const Words& words)
{
    const std::string kind = words.size() == 2 ? words[1] : "";
    World& world = host_->world();
    if (kind == "local") {
        world.match = MatchKind::local;
    } else if (kind == "online") {
        world.match = MatchKind::online;
    } else if (kind == "none") {
        world.match = MatchKind::none;
    } else if (kind == "missing") {
        world.match = MatchKind::missing;
    } else {
        error("usage: match local|online|none|missing");
    }
}

void ScriptRunner::ballCommand(const Words& words)
{
    World& world = host_->world();
    if (words.size() == 1) {
        host_->print(world.ballPresent ? "ball at " + vectorText(world.ball.location) + " moving " +
                                             vectorText(world.ball.velocity)
                                       : "no ball");
        return;
    }
    if (words.size() == 2 && words[1] == "none") {
        world.ballPresent = false;
        return;
    }
    if (words.size() != 7) {
        error("usage: ball X Y Z VX VY VZ | ball none | ball");
        return;
    }
    float numbers[6];
    for (std::size_t i = 0; i < 6; ++i) {
        std::string problem;
        const std::optional<float> number = readFloat(words[i + 1], problem);
        if (!number) {
            error("ball: " + problem);
            return;
        }
        numbers[i] = *number;
    }
    world.ballPresent = true;
    world.ball.location = Vector{numbers[0], numbers[1], numbers[2]};
    world.ball.velocity = Vector{numbers[3], numbers[4], numbers[5]};
}

void ScriptRunner::carsCommand(const Words& words)
{
    const std::optional<long long> count = words.size() == 2 ? parseInteger(words[1]) : std::nullopt;
    if (!count || *count < 0 || *count > World::maxCars) {
        error("usage: cars N, with N from 0 to 8");
        return;
    }
    host_->world().carCount = static_cast<int>(*count);
}

void ScriptRunner::tickCommand(const Words& words)
{
    long long frames = 1;
    if (words.size() == 2) {
        const std::optional<long long> count = parseInteger(words[1]);
        if (!count || *count < 0) {
            error("usage: tick [N], with N a whole number of frames");
            return;
        }
        if (*count > maxTickFrames) {
            error("tick: " + words[1] + " frames is too many: at most " + std::to_string(maxTickFrames) +
                  " in one line");
            return;
        }
        frames = *count;
    } else if (words.size() > 2) {
        error("usage: tick [N]");
        return;
    }
    long long played = 0;
    while (played < frames && stopSignal == 0 && interruptSignal == 0) {
        host_->tick();
        ++played;
    }
    if (played < frames && stopSignal == 0) {
        // Below the "^C" the terminal showed.
        host_->print("");
        host_->print("tick interrupted after " + std::to_string(played) + " of " + std::to_string(frames) +
                     " frames");
    }
}

void ScriptRunner::shootCommand(const Words& words)
{
    if (words.size() != 3 || (words[1] != "blue" && words[1] != "orange")) {
        error("usage: shoot blue|orange KMH");
        return;
    }
    std::string problem;
    if (!readFloat(words[2], problem)) {
        error("shoot: " + problem);
        return;
    }
    // Blue attacks the orange net at positive y; orange the blue net.
    const double velocity = *parseDouble(words[2]) / 0.036;
    if (std::isfinite(velocity) && std::fabs(velocity) > std::numeric_limits<float>::max()) {
        error("shoot: " + words[2] + " km/h is too fast: the ball's velocity would be too large for a float");
        return;
    }
    const float speed = static_cast<float>(velocity);
    World& world = host_->world();
    world.placeBallAtCentre();
    world.ball.velocity = Vector{0.0f, words[1] == "blue" ? speed : -speed, 0.0f};
}

void ScriptRunner::cvarsCommand(const Words& words)
{
    if (words.size() != 1) {
        error("usage: cvars");
        return;
    }
    for (const auto& setting : host_->settings().all()) {
        const std::string min = setting->hasMin ? floatText(setting->min) : "none";
        const std::string max = setting->hasMax ? floatText(setting->max) : "none";
        host_->print(setting->name + " = \"" + setting->value + "\" default \"" + setting->defaultValue +
                     "\" min " + min + " max " + max + " : " + setting->description);
    }
}

void ScriptRunner::explodeCommand(const Words& words)
{
    if (words.size() != 1) {
        error("usage: explode");
        return;
    }
    host_->fireEvent("Function TAGame.Ball_TA.Explode");
}

void ScriptRunner::callsCommand(const Words& words)
{
    if (words.size() != 1) {
        error("usage: calls");
        return;
    }
    host_->print("calls: " + host_->calls().describe());
    host_->calls().reset();
}

void ScriptRunner::echoCommand(const Words& words)
{
    host_->print(words.size() > 1 ? words[1] : "");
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
            host_->print("usage: " + command->usage);
            host_->print("  " + command->help);
            for (const std::string& detail : command->details) {
                host_->print("  " + detail);
            }
            if (!command->words.empty()) {
                std::string list;
                for (const std::string& word : command->words) {
                    list += " " + word;
                }
                host_->print("words:" + list + (command->settingNameFollows ? " and every setting name" : ""));
            }
            host_->print("example: " + command->example);
            return;
        }
        if (const Setting* setting = host_->settings().find(words[1])) {
            host_->print("usage: " + setting->name + " [VALUE]");
            host_->print("  " + setting->description);
            host_->print("  holds \"" + setting->value + "\", default \"" + setting->defaultValue + "\", min " +
                         (setting->hasMin ? floatText(setting->min) : "none") + ", max " +
                         (setting->hasMax ? floatText(setting->max) : "none"));
            return;
        }
        error("help: " + unknownWordMessage(words[1]));
        return;
    }
    const auto row = [this](const std::string& usage, const std::string& help) {
        host_->print("  " + usage + std::string(usage.size() < 34 ? 34 - usage.size() : 1, ' ') + help);
    };
    host_->print("Commands:");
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

void ScriptRunner::restartCommand(const Words& words)
{
    if (words.size() != 1) {
        error("usage: restart");
        return;
    }
    lastWasExpect_ = false;
    unloadModule();
    saveSettings();
    makeHost();
    readSavedSettings();
    if (loadModule()) {
        checkSavedNames();
    }
}

void ScriptRunner::expectCommand(const Words&)
{
    // The words with their quotes: a quoted value is compared as text.
    const ExpectOutcome outcome = checkExpectation(*host_, {lineWords_.begin() + 1, lineWords_.end()});
    if (outcome.usageError) {
        error(outcome.failure);
    } else if (!outcome.failure.empty()) {
        error("expectation failed under " + host_->options().variant.text() + ": " + outcome.failure);
    }
}

void ScriptRunner::statusCommand(const Words& words)
{
    if (words.size() != 1) {
        error("usage: status");
        return;
    }
    SettingsRegistry& settings = host_->settings();
    const auto value = [&](const char* name) {
        const Setting* setting = settings.find(name);
        return setting ? setting->value : std::string("(none)");
    };
    // On or off as the module reads the switch.
    const auto onOff = [&](const char* name) {
        const Setting* setting = settings.find(name);
        return std::string(name) + (setting == nullptr ? " (none)" : setting->intValue != 0 ? " on" : " off");
    };
    if (!plugin_) {
        host_->print("the module is not loaded: these settings act on nothing");
    }
    host_->print("filters: " + onOff("qdrl_enabled") + ", " + onOff("qdrl_blue") + ", " + onOff("qdrl_orange"));
    host_->print("limits: blue " + value("qdrl_min_blue") + " to " + value("qdrl_max_blue") + ", orange " +
                 value("qdrl_min_orange") + " to " + value("qdrl_max_orange"));
    host_->print("qdrl_back_wall: " + value("qdrl_back_wall"));
    std::string recording;
    for (const char* name : {"qdrl_update_min_blue", "qdrl_update_max_blue", "qdrl_update_min_orange",
                             "qdrl_update_max_orange", "qdrl_update_min_all", "qdrl_update_max_all"}) {
        const Setting* setting = settings.find(name);
        if (setting != nullptr && setting->intValue != 0) {
            recording += (recording.empty() ? "" : ", ") + std::string(name);
        }
    }
    host_->print("recording: " + (recording.empty() ? std::string("none") : recording));
}

} // namespace devhost
