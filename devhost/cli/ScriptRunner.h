#pragma once

#include <csignal>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../loader/LoadedPlugin.h"
#include "../sdk/Host.h"
#include "ConfigFile.h"

namespace devhost {

// Set from a signal handler to the signal's number: a run stops after the
// line it is on (a long tick after its current frame).
extern volatile std::sig_atomic_t stopSignal;

struct RunnerOptions {
    std::string modulePath;
    std::string configPath; // empty: no saved settings
    Host::Options host;
};

// qdrl-host's line interpreter: host commands, the game world and console
// lines, with the module loaded at start.
class ScriptRunner {
public:
    // `out` is the console: every line reaches it through the host.
    ScriptRunner(RunnerOptions options, std::ostream& out, std::ostream& err);
    ~ScriptRunner();

    // Loads saved settings and the module; false if the host cannot start
    // (the module cannot be loaded, the settings path is not a file).
    bool start();
    // Runs every line of the script; `scriptName` names it in errors.
    void run(std::istream& script, const std::string& scriptName);
    void runLine(std::string_view line);
    // The most frames one tick line may play: about 2.3 hours of play.
    static constexpr long long maxTickFrames = 1'000'000;
    // Unloads the module and saves settings.
    void finish();

    bool failed() const { return failed_; }
    Host& host() { return host_; }
    LoadedPlugin* plugin() { return plugin_.get(); }

private:
    using Words = std::vector<std::string>;

    void error(const std::string& message);
    // An error or warning about the saved settings file, at a line or none (0).
    void configMessage(int line, const std::string& message, bool warning);
    bool loadModule();
    void unloadModule();
    void saveSettings();

    void pluginCommand(const Words& words);
    void matchCommand(const Words& words);
    void ballCommand(const Words& words);
    void carsCommand(const Words& words);
    void tickCommand(const Words& words);
    void shootCommand(const Words& words);
    void listSettings();
    void help();

    RunnerOptions options_;
    std::ostream& err_;
    Host host_;
    std::unique_ptr<LoadedPlugin> plugin_;
    ConfigFile config_;
    std::string scriptName_ = "-";
    int lineNumber_ = 0;
    bool failed_ = false;
};

} // namespace devhost
