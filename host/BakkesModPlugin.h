#pragma once

#include <memory>

#include "CVarManagerWrapper.h"
#include "GameWrapper.h"
#include "sdk_export.h"

namespace BakkesMod::Plugin {

// Base of every plug-in. The host writes both handles between creating the
// object and calling onLoad, so the layout is fixed: the table of virtual
// operations, then cvarHost, then gameHost. Its members are defined in the
// plug-in. No virtual destructor: objects are deleted as their own class.
class PLUGIN_API BakkesModPlugin {
public:
    std::shared_ptr<CVarManagerWrapper> cvarHost;
    std::shared_ptr<GameWrapper> gameHost;

    BakkesModPlugin();
    BakkesModPlugin(const BakkesModPlugin& other);
    BakkesModPlugin(BakkesModPlugin&& other) noexcept;
    ~BakkesModPlugin();
    BakkesModPlugin& operator=(const BakkesModPlugin& other);
    BakkesModPlugin& operator=(BakkesModPlugin&& other) noexcept;

    virtual void onLoad();
    virtual void onUnload();
};

} // namespace BakkesMod::Plugin
