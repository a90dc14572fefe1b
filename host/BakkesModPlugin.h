#pragma once

#include <memory>

#include "CVarManagerWrapper.h"
#include "GameWrapper.h"
#include "sdk_export.h"

namespace BakkesMod::Plugin {

#if defined(_MSC_VER)
// C4251: the exported class has members of standard-library types. The host
// and the module share one standard library (plugin/BoundaryLayout.h asserts
// its layout), so the warning does not apply here.
#    pragma warning(push)
#    pragma warning(disable : 4251)
#endif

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

#if defined(_MSC_VER)
#    pragma warning(pop)
#endif

} // namespace BakkesMod::Plugin
