#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../loader/LoadedPlugin.h"
#include "../sdk/Host.h"

namespace devhost {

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

    // Loads saved settings and the module; false if the module cannot be loaded.
    bool start();
    // Runs every line of the script; `scriptName` names it in errors.
    void run(std::istream& script, const std::string& scriptName);
    void runLine(std::string_view line);
    // Unloads the module and saves settings.
    void finish();

    bool failed() const { return failed_; }
    Host& host() { return host_; }
    LoadedPlugin* plugin() { return plugin_.get(); }

private:
    using Words = std::vector<std::string>;

    void error(const std::string& message);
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
    std::string scriptName_ = "-";
    int lineNumber_ = 0;
    bool failed_ = false;
};

} // namespace devhost
