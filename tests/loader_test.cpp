// The loader: which module files it refuses, and the order in which it
// starts and stops a plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "../devhost/loader/LoadedPlugin.h"
#include "../devhost/loader/ModuleLibrary.h"
#include "support/HostRun.h"

using devhost::ModuleLibrary;

namespace {

// The deliberately faulty modules are looked for beside the test program, so they must be built
// into its directory; only the file ending differs by platform.
std::string fixturePath(const std::string& name)
{
#if defined(_WIN32)
    return (std::filesystem::path(testProgramDir()) / (name + ".dll")).string();
#else
    return (std::filesystem::path(testProgramDir()) / (name + ".so")).string();
#endif
}

TEST(Loader, RefusesModulesWithAWrongRecord)
{
    // Each reason is a fragment that the loader's message must contain, so the text around it may
    // change freely. The last name has no module behind it and covers a failed load.
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"faulty_version", "interface version 94, this host needs 95"},
        {"faulty_kind", "kind flags 7, expected 1"},
        {"faulty_entry", "entry points are not its getPlugin and deleteMe"},
        {"faulty_noexports", "it exports no \"exports\" record"},
        {"no_such_module", "cannot load"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message left by the previous case cannot satisfy this
        // one.
        std::string error;
        EXPECT_FALSE(ModuleLibrary::open(fixturePath(c.file), error)) << c.file;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    }
}

TEST(Loader, ReadsTheModulesRecord)
{
    std::string error;
    auto library = ModuleLibrary::open(modulePath(), error);
    // ASSERT, because the library is dereferenced on the next line.
    ASSERT_TRUE(library) << error;
    const PluginDescriptor& d = library->descriptor();
    EXPECT_EQ(d.interfaceVersion, 95);
    EXPECT_STREQ(d.typeName, "Pellorin");
    EXPECT_STREQ(d.displayName, "Quendrel");
    EXPECT_STREQ(d.versionText, QDRL_PROJECT_VERSION);
    EXPECT_EQ(d.kindFlags, 1);
    // Only the file name is compared, as the directory depends on where the module was built.
    EXPECT_EQ(std::filesystem::path(d.sourcePath).filename(), "Pellorin.cpp");
    // The padding words are zero.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&d);
    // These offsets are fixed numbers: reordering or resizing the descriptor's fields moves the
    // padding, and the list has to follow.
    for (int offset : {4, 5, 6, 7, 44, 45, 46, 47}) {
        EXPECT_EQ(bytes[offset], 0) << "byte " << offset;
    }
}

TEST(Loader, ACliHostRefusesABadModuleWithAClearMessage)
{
    const HostRun run = runHost("", HostRunOptions{.module = fixturePath("faulty_version")});
    EXPECT_TRUE(run.failed);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("interface version 94"), std::string::npos) << run.err;
}

TEST(Loader, UnloadDropsCallablesBeforeTheObjectGoesAndReleasesEverything)
{
    std::ostringstream console;
    devhost::Host host(console, {});
    std::string error;
    auto plugin = devhost::LoadedPlugin::load(host, modulePath(), error);
    ASSERT_TRUE(plugin) << error;
    // Turning the filter on installs the car-input hook, so the unload has a hook as well as
    // setting handlers to drop.
    ASSERT_FALSE(host.setSetting(*host.settings().find("qdrl_enabled"), "1"));
    plugin->unload();
    // The manager's release also shows that the module-wide share of it is gone, since one
    // remaining share would keep it alive.
    EXPECT_EQ(host.releasedManagers(), (std::vector<std::string>{"GameWrapper#2", "CVarManagerWrapper#1"}));

    // Nothing of the module runs any more; its settings keep their values.
    host.calls().reset();
    // The setting, the tick and the explosion would each reach a handler or hook if one were left,
    // and its calls would show in the record.
    ASSERT_FALSE(host.setSetting(*host.settings().find("qdrl_enabled"), "0"));
    host.tick();
    host.fireEvent("Function TAGame.Ball_TA.Explode");
    EXPECT_EQ(host.calls().describe(), "none");
    EXPECT_EQ(host.settings().find("qdrl_enabled")->value, "0");
}

} // namespace
