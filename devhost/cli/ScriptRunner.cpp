/*
 * Drives the host from a script: start() reads the saved settings and loads the module, run()
 * carries out the script line by line, and finish() unloads the module and saves, in that order.
 * runLine hands a line to the method for its first word, or to the host as a console line if the
 * word is not a command. Errors go through error(), which takes their place from scriptName_ and
 * lineNumber_, so both must be set before a step that can report. A signal number in stopSignal
 * ends run() early, leaving finish() to save.
 */
#include "ScriptRunner.h"

#include "../sdk/ConsoleLine.h"
#include "../sdk/NumberText.h"
#include "ConfigFile.h"

#include <cmath>
#include <limits>

namespace devhost {

// Zero while the run may go on, otherwise the signal's number. volatile sig_atomic_t is a type
// that a signal handler may write.
volatile std::sig_atomic_t stopSignal = 0;

namespace {

const char* const helpText = R"(Commands:
  NAME VALUE              set a setting (a value in double quotes may hold blanks)
  NAME                    print a setting
  cvars                   list every setting with its value, default, bounds and description
  plugin load|unload|recreate
  match local|online|none|missing
  ball X Y Z VX VY VZ     put the ball there, moving at that velocity
  ball none               take the ball away
  ball                    print where the ball is and how it moves
  cars N                  how many cars play (0 to 8)
  tick [N]                play N frames of 1/120 s (default 1)
  shoot blue|orange KMH   shoot from the centre toward the other team's net
  explode                 raise the ball's explode event where the ball is
  calls                   print the SDK calls made since the last calls
  echo TEXT               print TEXT
  help                    print this list)";

std::string vectorText(const Vector& v)
{
    return floatText(v.x) + " " + floatText(v.y) + " " + floatText(v.z);
}

} // namespace

// `options` is moved from, so the host is built from options_. Members are initialised in the
// order the class declares them, not the order written here, so options_ must be declared before
// host_. The sinks hold `this`, so the runner must stay at one address.
ScriptRunner::ScriptRunner(RunnerOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), err_(err), host_(out, options_.host)
{
    host_.setErrorSink([this](const std::string& message) { error(message); });
    host_.setSavedValueSink([this](int line, const std::string& message) { configMessage(line, message, false); });
}

ScriptRunner::~ScriptRunner()
{
    // Unload before the host goes: the module's last releases reach it.
    plugin_.reset();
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

// Borrows scriptName_ and lineNumber_ so that error() points into the settings file, then puts
// them back for the script line that may be running. A warning is printed without setting failed_.
void ScriptRunner::configMessage(int line, const std::string& message, bool warning)
{
    const std::string savedName = scriptName_;
    const int savedLine = lineNumber_;
    scriptName_ = options_.configPath;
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
    if (!options_.configPath.empty()) {
        config_ =
            ConfigFile::read(options_.configPath, [this](int line, const std::string& message, bool warning) {
                configMessage(line, message, warning);
            });
        // Only a path that is not a file ends the start here. An unreadable one sets failed_, but
        // the module is still loaded.
        switch (config_.state()) {
        case ConfigFile::State::notAFile:
            err_ << "qdrl-host: " << options_.configPath << ": " << config_.problem() << '\n';
            return false;
        case ConfigFile::State::unreadable:
            // Run with the defaults, but never write over what could not be read.
            configMessage(0, config_.problem() + "; the settings start from their defaults and are not saved",
                          false);
            break;
        case ConfigFile::State::missing:
        case ConfigFile::State::read: break;
        }
        // Handed over before the module loads, so the host already has the values by then. Each
        // takes its line number along for messages about it.
        for (ConfigFile::Setting& setting : config_.settings()) {
            host_.settings().setPendingValue(std::move(setting.name), std::move(setting.value), setting.line);
        }
    }
    std::string problem;
    plugin_ = LoadedPlugin::load(host_, options_.modulePath, problem);
    if (!plugin_) {
        err_ << "qdrl-host: " << problem << '\n';
        return false;
    }
    return true;
}

void ScriptRunner::run(std::istream& script, const std::string& scriptName)
{
    scriptName_ = scriptName;
    lineNumber_ = 0;
    std::string line;
    // The signal is tested first, so no further line is read once it is set. getline also fails at
    // the plain end of the script; bad() below tells a read error from that.
    while (stopSignal == 0 && std::getline(script, line)) {
        ++lineNumber_;
        runLine(line);
    }
    if (stopSignal != 0) {
        err_ << "qdrl-host: " << scriptName_ << ":" << lineNumber_ << ": stopped by signal " << stopSignal
             << "; saving and leaving\n";
    } else if (script.bad()) {
        error("the script cannot be read any further");
    }
}

void ScriptRunner::finish()
{
    // Messages from here on carry no line number. Unloading goes first, so the save sees the
    // settings as the module leaves them.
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
    // Taken before the line is split, so quotes and blanks in the text are printed as typed.
    if (line == "echo" || line.substr(0, 5) == "echo " || line.substr(0, 5) == "echo\t") {
        const std::string_view text = line.size() > 5 ? line.substr(5) : std::string_view{};
        // Drops only trailing carriage returns. If nothing else is there, find_last_not_of gives
        // npos, and npos + 1 wraps to 0, an empty text.
        host_.print(text.substr(0, text.find_last_not_of("\r") + 1));
        return;
    }
    std::string problem;
    const auto words = splitLine(line, problem);
    if (!words) {
        error(problem);
        return;
    }
    // The commands are tried before the settings, so they win over a setting of the same name.
    const std::string& command = (*words)[0];
    if (command == "help") {
        help();
    } else if (command == "cvars") {
        listSettings();
    } else if (command == "plugin") {
        pluginCommand(*words);
    } else if (command == "match") {
        matchCommand(*words);
    } else if (command == "ball") {
        ballCommand(*words);
    } else if (command == "cars") {
        carsCommand(*words);
    } else if (command == "tick") {
        tickCommand(*words);
    } else if (command == "shoot") {
        shootCommand(*words);
    } else if (command == "explode" || command == "calls") {
        if (words->size() != 1) {
            error("usage: " + command);
        } else if (command == "explode") {
            host_.fireEvent("Function TAGame.Ball_TA.Explode");
        } else {
            host_.print("calls: " + host_.calls().describe());
            host_.calls().reset();
        }
    } else if (auto consoleError = host_.runConsoleLine(line)) {
        error(*consoleError);
    }
}

// Unlike in start(), a failure goes through error(), so it names the script line and sets failed_.
// plugin_ is then empty, and `plugin load` may be tried again.
bool ScriptRunner::loadModule()
{
    std::string problem;
    plugin_ = LoadedPlugin::load(host_, options_.modulePath, problem);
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
    if (options_.configPath.empty() || config_.state() == ConfigFile::State::unreadable) {
        return;
    }
    // Only what changed is edited: a value the setting took from the file
    // (or a saved value it refused) leaves its line as written.
    for (const auto& setting : host_.settings().all()) {
        // With 7 restored from the file, a setting still at 7 is passed over, while one now at 9
        // is handed to config_.
        if (setting->save && setting->value != setting->restoredValue) {
            config_.set(setting->name, setting->value);
        }
    }
    const std::string problem = config_.write(options_.configPath);
    if (!problem.empty()) {
        configMessage(0, problem, false);
    }
}

void ScriptRunner::pluginCommand(const Words& words)
{
    // A wrong number of words becomes an empty action, which matches no branch and ends at the
    // usage text.
    const std::string action = words.size() == 2 ? words[1] : "";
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
        error("usage: plugin load|unload|recreate");
    }
}

// Only the world's state changes here; no event is raised and no frame is played.
void ScriptRunner::matchCommand(const Words& words)
{
    const std::string kind = words.size() == 2 ? words[1] : "";
    World& world = host_.world();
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
    World& world = host_.world();
    if (words.size() == 1) {
        host_.print(world.ballPresent ? "ball at " + vectorText(world.ball.location) + " moving " +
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
    // All six numbers are read before the world is touched, so a bad one leaves the ball as it
    // was.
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
    // The range is checked on the long long, so the cast below cannot cut the number. The limit is
    // World::maxCars, but the usage and help texts spell out 8, so they must change with it.
    const std::optional<long long> count = words.size() == 2 ? parseInteger(words[1]) : std::nullopt;
    if (!count || *count < 0 || *count > World::maxCars) {
        error("usage: cars N, with N from 0 to 8");
        return;
    }
    host_.world().carCount = static_cast<int>(*count);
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
    // The signal is looked at before each frame, so a long tick ends early too. A count of 0 plays
    // nothing.
    for (long long i = 0; i < frames && stopSignal == 0; ++i) {
        host_.tick();
    }
}

void ScriptRunner::shootCommand(const Words& words)
{
    if (words.size() != 3 || (words[1] != "blue" && words[1] != "orange")) {
        error("usage: shoot blue|orange KMH");
        return;
    }
    std::string problem;
    // readFloat only checks the text and words the error. The value is parsed again as a double,
    // so the division comes before the rounding to float; the `*` relies on parseDouble taking
    // what readFloat takes.
    if (!readFloat(words[2], problem)) {
        error("shoot: " + problem);
        return;
    }
    // Blue attacks the orange net at positive y; orange the blue net.
    const double velocity = *parseDouble(words[2]) / 0.036;
    // 90 km/h gives 90 / 0.036 = 2500. A number can fit a float and still fail here: 1e38 becomes
    // about 2.8e39, past the float limit of about 3.4e38, and casting that would be undefined.
    if (std::isfinite(velocity) && std::fabs(velocity) > std::numeric_limits<float>::max()) {
        error("shoot: " + words[2] + " km/h is too fast: the ball's velocity would be too large for a float");
        return;
    }
    const float speed = static_cast<float>(velocity);
    World& world = host_.world();
    world.placeBallAtCentre();
    // Set after the ball is placed, so this velocity stands whatever placing does to it.
    world.ball.velocity = Vector{0.0f, words[1] == "blue" ? speed : -speed, 0.0f};
}

void ScriptRunner::listSettings()
{
    // A bound without its flag is shown as none, whatever its field holds.
    for (const auto& setting : host_.settings().all()) {
        const std::string min = setting->hasMin ? floatText(setting->min) : "none";
        const std::string max = setting->hasMax ? floatText(setting->max) : "none";
        host_.print(setting->name + " = \"" + setting->value + "\" default \"" + setting->defaultValue +
                    "\" min " + min + " max " + max + " : " + setting->description);
    }
}

void ScriptRunner::help()
{
    host_.print(helpText);
}

} // namespace devhost
