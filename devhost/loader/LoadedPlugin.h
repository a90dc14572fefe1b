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
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // Drops the plug-in's callables, runs onUnload, lets the object go and
    // unloads the file.
    void unload();
    // Deletes the plug-in object and starts a new one, the file staying loaded.
    bool recreate(std::string& error);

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
