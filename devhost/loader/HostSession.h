#pragma once

// devhost/loader/: a module file opened and run. ModuleLibrary opens the
// file and checks its record; LoadedPlugin runs one plug-in's lifecycle;
// HostSession is a run's host, module and config file, with the
// lifecycle's commands (plugin, restart).

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../play/HostNotes.h"
#include "../saving/ConfigFileKeeper.h"
#include "../sdk/Host.h"
#include "LoadedPlugin.h"

namespace devhost {

// What a run of the host is given: the script runner's options too.
struct SessionOptions {
    std::string modulePath;
    std::string configPath; // empty: no config file
    std::string configName; // how messages name the config file; empty: configPath
    bool writeConfig = true; // false: the config file is read, never written
    Host::Options host;
    std::string progressPath; // empty: none; else each script line's number (FILE:LINE in a sourced file) is appended there before it runs
    bool notes = false;       // the host's notes on what the module did ("~ ...")
    bool interactive = false; // a person types the lines at a console: output for reading, not comparing
    bool variantChild = false; // a child of --variant all: no input to read, each sourced file a regular one
};

// One run of the host with its module, from start to finish: the host, the
// loaded plug-in and the config file, and the steps between (load, unload,
// restart). What goes wrong is told to `error` (a fault of the line being
// run) or to `configMessage` (about the config file, at its line).
class HostSession {
public:
    using Error = std::function<void(const std::string& message)>;
    using ConfigMessage = ConfigFileKeeper::Report;

    HostSession(SessionOptions options, std::ostream& out, std::ostream& err, Error error, ConfigMessage configMessage);
    ~HostSession();

    // Reads the config file and loads the module; false if the host
    // cannot start (the module cannot be loaded, the config path is not a file).
    bool start();
    // Unloads the module and writes the run's changes to the config file.
    void finish();
    bool loadModule();
    void unloadModule();
    // Writes the settings the run changed to the config file, unless this
    // run only reads it; false if it could not (the reason is told).
    bool writeChangesToConfigFile();
    // Whether the settings this run changes will be written to the config file.
    bool writesConfigFile() const { return options_.writeConfig && configKeeper_.canWriteConfigFile(); }
    // Unload, write the config file, a fresh host, read it, load: a new start within the
    // run. If the save fails, nothing restarts: the module is loaded again
    // into the same host, every setting as it was, and the line fails.
    void restart();

    // A new match in the arena (true) or the simple field (false), as a change
    // of field in the game: the host and the module stay, every setting keeps
    // its value; only play starts again, on the new field's centre spot.
    void changeField(bool arena);

    // The module's name as the real host's console takes it: its file name
    // without the extension (`qdrl`).
    std::string moduleName() const;
    // Reports a fault of the line being run.
    void error(const std::string& message) { error_(message); }
    const SessionOptions& options() const { return options_; }
    Host& host() const { return *host_; }
    LoadedPlugin* plugin() { return plugin_.get(); }

private:
    void makeHost();
    // Reads the config file; false if it is no file.
    bool readConfigFile();
    // Warns of the config file's names that match the module's settings only when letter case is ignored.
    void checkConfigNamesLetterCase();

    SessionOptions options_;
    std::ostream& out_; // kept to make a fresh host on restart
    std::ostream& err_;
    Error error_;
    ConfigMessage configMessage_;
    std::unique_ptr<HostNotes> notes_; // made before the host, which tells it of play
    std::unique_ptr<Host> host_;
    std::unique_ptr<LoadedPlugin> plugin_;
    ConfigFileKeeper configKeeper_;
};

// The lifecycle's commands. `plugin load|unload|recreate [NAME]`; an unload
// whose save fails leaves the module unloaded and fails the line.
void pluginCommand(HostSession& session, const std::vector<std::string>& words);
// `restart`.
void restartCommand(HostSession& session, const std::vector<std::string>& words);
// `arena [on|off]`: a new match in the arena, or back in the simple field.
void arenaCommand(HostSession& session, const std::vector<std::string>& words);

} // namespace devhost
