#pragma once

#include <memory>
#include <string>

#include "../sdk/Host.h"
#include "ModuleLibrary.h"

namespace devhost {

// A module loaded into the host the way the real host does it: the plug-in
// object created, given its own manager objects, and started with onLoad.
class LoadedPlugin {
public:
    // Null with `error` filled if the module cannot be loaded or started.
    static std::unique_ptr<LoadedPlugin> load(Host& host, const std::string& path, std::string& error);
    // Starts a plug-in from a module file that is already loaded (one that
    // `detach` gave back): the module-wide variables are as the last plug-in
    // left them, as after `recreate`. Null with `error` filled if it cannot start.
    static std::unique_ptr<LoadedPlugin> start(Host& host, std::unique_ptr<ModuleLibrary> library,
                                               std::string& error);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // Drops the plug-in's callables, runs onUnload, lets the object go and
    // unloads the file.
    void unload();
    // Deletes the plug-in object and starts a new one, the file staying loaded.
    bool recreate(std::string& error);
    // Stops the plug-in as `unload` does but keeps the file loaded, and gives
    // it back. The module still holds its own share of the settings manager
    // (a module-wide variable), so this host must outlive the next plug-in's
    // onLoad, which replaces that share.
    std::unique_ptr<ModuleLibrary> detach();

    ModuleLibrary& library() { return *library_; }
    ModuleSession& session() { return *session_; }

private:
    LoadedPlugin(Host& host, std::unique_ptr<ModuleLibrary> library);
    bool start(std::string& error);
    void stop();

    Host& host_;
    std::unique_ptr<ModuleLibrary> library_;
    ModuleSession* session_;
    ModuleLibrary::PluginHandle plugin_; // the host's own share
};

} // namespace devhost
