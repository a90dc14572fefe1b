#include "ScriptRunner.h"

#include "../sdk/ConsoleLine.h"
#include "../sdk/NumberText.h"
#include "ConfigFile.h"

namespace devhost {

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

ScriptRunner::ScriptRunner(RunnerOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), err_(err), host_(out, options_.host)
{
    host_.setErrorSink([this](const std::string& message) { error(message); });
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

bool ScriptRunner::start()
{
    // Errors until the script runs are the saved settings' (a line that
    // cannot be read, a saved value a setting refuses).
    scriptName_ = options_.configPath.empty() ? "start" : options_.configPath;
    if (!options_.configPath.empty()) {
        const auto reportLine = [this](int line, const std::string& message) {
            lineNumber_ = line;
            error(message);
        };
        for (SavedSetting& setting : readConfig(options_.configPath, reportLine)) {
            host_.settings().setPendingValue(std::move(setting.name), std::move(setting.value));
        }
        lineNumber_ = 0;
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
    while (std::getline(script, line)) {
        ++lineNumber_;
        runLine(line);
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
    if (line == "echo" || line.substr(0, 5) == "echo " || line.substr(0, 5) == "echo\t") {
        const std::string_view text = line.size() > 5 ? line.substr(5) : std::string_view{};
        host_.print(text.substr(0, text.find_last_not_of("\r") + 1));
        return;
    }
    std::string problem;
    const auto words = splitLine(line, problem);
    if (!words) {
        error(problem);
        return;
    }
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
    if (options_.configPath.empty()) {
        return;
    }
    std::vector<SavedSetting> saved;
    for (const auto& setting : host_.settings().all()) {
        if (setting->save) {
            saved.push_back(SavedSetting{setting->name, setting->value});
        }
    }
    for (const auto& [name, value] : host_.settings().pendingValues()) {
        saved.push_back(SavedSetting{name, value});
    }
    const std::string problem = writeConfig(options_.configPath, saved);
    if (!problem.empty()) {
        error(problem);
    }
}

void ScriptRunner::pluginCommand(const Words& words)
{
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
    float numbers[6];
    for (std::size_t i = 0; i < 6; ++i) {
        const std::optional<float> number = parseFloat(words[i + 1]);
        if (!number) {
            error("ball: \"" + words[i + 1] + "\" is not a number");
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
        frames = *count;
    } else if (words.size() > 2) {
        error("usage: tick [N]");
        return;
    }
    for (long long i = 0; i < frames; ++i) {
        host_.tick();
    }
}

void ScriptRunner::shootCommand(const Words& words)
{
    const std::optional<double> kmh = words.size() == 3 ? parseDouble(words[2]) : std::nullopt;
    if (!kmh || (words[1] != "blue" && words[1] != "orange")) {
        error("usage: shoot blue|orange KMH");
        return;
    }
    // Blue attacks the orange net at positive y; orange the blue net.
    const float speed = static_cast<float>(*kmh / 0.036);
    World& world = host_.world();
    world.placeBallAtCentre();
    world.ball.velocity = Vector{0.0f, words[1] == "blue" ? speed : -speed, 0.0f};
}

void ScriptRunner::listSettings()
{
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
