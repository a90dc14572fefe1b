#include "Pellorin.h"

#include <new>

#include "../settings/Settings.h"
#include "BoundaryLayout.h"
#include "Version.h"
#include "host/PluginDescriptor.h"

// Defined in this order so that at unload globalCvarManager is released
// first, then pluginInstance.
std::shared_ptr<Pellorin> pluginInstance;
std::shared_ptr<CVarManagerWrapper> globalCvarManager;

extern "C" PLUGIN_API std::uintptr_t getPlugin()
{
    if (!pluginInstance) {
        try {
            pluginInstance = std::shared_ptr<Pellorin>(new Pellorin());
        } catch (const std::bad_alloc&) {
            // pluginInstance stays empty; the host sees an empty handle.
        }
    }
    return reinterpret_cast<std::uintptr_t>(&pluginInstance);
}

extern "C" PLUGIN_API void deleteMe()
{
    if (!pluginInstance) {
        return;
    }
    // Empty the module's handle before the object can be destroyed.
    std::shared_ptr<Pellorin> share = std::move(pluginInstance);
    share.reset();
}

extern "C" PLUGIN_API const PluginDescriptor exports = {
    pluginInterfaceVersion, __FILE__,        "Pellorin", "Quendrel",
    QDRL_VERSION_TEXT,      pluginKindFlags, &getPlugin, &deleteMe,
};

void Pellorin::onLoad()
{
    globalCvarManager = cvarHost;
    registerSettings(*this);
    gameHost->HookEvent("Function TAGame.Ball_TA.Explode", [this](const std::string&) { recordGoalSpeed(); });
}
