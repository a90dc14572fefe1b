/*
 * Carries one module through its life in the host: opened, started, perhaps restarted, stopped and
 * closed. One session is taken in the constructor and serves each start until the destructor ends
 * it. A start that gets no object from the module leaves plugin_ empty, so a later stop() returns
 * at once.
 */
#include "LoadedPlugin.h"

namespace devhost {

LoadedPlugin::LoadedPlugin(Host& host, std::unique_ptr<ModuleLibrary> library)
    : host_(host), library_(std::move(library)), session_(&host.newSession())
{
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::load(Host& host, const std::string& path, std::string& error)
{
    std::unique_ptr<ModuleLibrary> library = ModuleLibrary::open(path, error);
    if (!library) {
        return nullptr;
    }
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin(host, std::move(library)));
    if (!plugin->start(error)) {
        return nullptr;
    }
    return plugin;
}

LoadedPlugin::~LoadedPlugin()
{
    // The session must outlast unload(), which runs onUnload through it.
    unload();
    host_.endSession(*session_);
}

bool LoadedPlugin::start(std::string& error)
{
    ModuleLibrary::PluginHandle* handle = library_->getPlugin();
    if (handle == nullptr || !*handle) {
        error = "cannot load " + library_->path() + ": it could not create its plug-in object";
        return false;
    }
    plugin_ = *handle;
    plugin_->cvarHost = host_.makeCvarManager(*session_);
    plugin_->gameHost = host_.makeGameWrapper(*session_);
    // The session lives on through recreate(), so what an earlier load left here is emptied before
    // onLoad runs.
    session_->registeredInLastLoad.clear();
    host_.callModule(session_, [&] { plugin_->onLoad(); });
    // Values held from before the load reach the plug-in as changes.
    host_.reportHeldValues(*session_);
    return true;
}

void LoadedPlugin::stop()
{
    if (!plugin_) {
        return;
    }
    // Nothing the plug-in gave the host may run once its object is gone.
    host_.dropCallables(*session_);
    host_.callModule(session_, [&] { plugin_->onUnload(); });
    // The host's share goes before deleteMe, so that it cannot keep the object alive after the
    // module's code is unloaded.
    plugin_.reset();
    library_->deleteMe();
}

void LoadedPlugin::unload()
{
    stop();
    if (library_) {
        library_->close();
    }
}

bool LoadedPlugin::recreate(std::string& error)
{
    stop();
    return start(error);
}

} // namespace devhost
