// The plug-in object's life under a host: the factory pair, the host's
// shares, and what the module releases when it is unloaded.
#include <gtest/gtest.h>

#include <sstream>

#include "../devhost/loader/ModuleLibrary.h"
#include "../devhost/sdk/Host.h"
#include "support/HostRun.h"

using devhost::Host;
using devhost::ModuleLibrary;
using Labels = std::vector<std::string>;

namespace {

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        library = ModuleLibrary::open(modulePath(), error);
        ASSERT_TRUE(library) << error;
    }

    // Callables the module gave the host must go before its code is unmapped.
    void TearDown() override
    {
        host.dropCallables(session);
        library.reset();
    }

    // Gives the object fresh manager objects, as the host does before onLoad.
    void giveHandles(ModuleLibrary::PluginHandle& plugin)
    {
        plugin->cvarHost = host.makeCvarManager(session);
        plugin->gameHost = host.makeGameWrapper(session);
    }

    void onLoad(ModuleLibrary::PluginHandle& plugin)
    {
        host.callModule(&session, [&] { plugin->onLoad(); });
    }

    std::ostringstream console;
    Host host{console, Host::Options{}};
    devhost::ModuleSession& session = host.newSession();
    std::unique_ptr<ModuleLibrary> library;
};

TEST_F(Lifecycle, DeleteMeBeforeAnyGetPluginDoesNothing)
{
    library->deleteMe();
    library->deleteMe();
    ModuleLibrary::PluginHandle* handle = library->getPlugin();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(*handle);
    EXPECT_EQ(handle->use_count(), 1);
}

TEST_F(Lifecycle, GetPluginTwiceGivesTheSameHandleAndOneObject)
{
    ModuleLibrary::PluginHandle* first = library->getPlugin();
    auto* object = first->get();
    ModuleLibrary::PluginHandle* second = library->getPlugin();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->get(), object);
    EXPECT_EQ(second->use_count(), 1);
}

TEST_F(Lifecycle, DeleteMeTwiceEmptiesTheHandleOnce)
{
    ModuleLibrary::PluginHandle* handle = library->getPlugin();
    giveHandles(*handle);
    library->deleteMe();
    EXPECT_FALSE(*handle);
    EXPECT_EQ(host.releasedManagers(), (Labels{"GameWrapper#2", "CVarManagerWrapper#1"}));
    library->deleteMe();
    EXPECT_FALSE(*handle);
    EXPECT_EQ(host.releasedManagers().size(), 2u);
}

TEST_F(Lifecycle, ANewObjectAfterDeleteMeHasEmptyHandlesAndFindsTheOldValues)
{
    ModuleLibrary::PluginHandle* handle = library->getPlugin();
    giveHandles(*handle);
    onLoad(*handle);
    ASSERT_FALSE(host.setSetting(*host.settings().find("qdrl_max_blue"), "180"));
    library->deleteMe();

    ModuleLibrary::PluginHandle* again = library->getPlugin();
    EXPECT_EQ(again, handle);
    ASSERT_TRUE(*again);
    EXPECT_FALSE((*again)->cvarHost);
    EXPECT_FALSE((*again)->gameHost);

    giveHandles(*again);
    onLoad(*again);
    EXPECT_EQ(host.settings().find("qdrl_max_blue")->defaultValue, "180.000000");
    EXPECT_EQ(host.settings().find("qdrl_min_blue")->defaultValue, "100.000000");
}

TEST_F(Lifecycle, AHostShareOutlivesDeleteMeAndThenReleasesGameBeforeSettings)
{
    ModuleLibrary::PluginHandle* handle = library->getPlugin();
    giveHandles(*handle);
    ModuleLibrary::PluginHandle hostShare = *handle;

    library->deleteMe();
    EXPECT_FALSE(*handle) << "the module's handle is empty at once";
    EXPECT_TRUE(host.releasedManagers().empty()) << "the object lives while the host holds a share";
    ASSERT_TRUE(hostShare->cvarHost);

    hostShare.reset();
    EXPECT_EQ(host.releasedManagers(), (Labels{"GameWrapper#2", "CVarManagerWrapper#1"}));
}

TEST_F(Lifecycle, UnloadWithoutDeleteMeReleasesTheModuleWideManagerBeforeTheObject)
{
    ModuleLibrary::PluginHandle* handle = library->getPlugin();
    giveHandles(*handle); // CVarManagerWrapper#1, GameWrapper#2
    onLoad(*handle);      // globalCvarManager shares #1
    // The object now holds another manager, so the two releases tell apart.
    (*handle)->cvarHost = host.makeCvarManager(session); // #3
    host.dropCallables(session);
    EXPECT_TRUE(host.releasedManagers().empty());

    library->close();
    EXPECT_EQ(host.releasedManagers(), (Labels{"CVarManagerWrapper#1", "GameWrapper#2", "CVarManagerWrapper#3"}));
}

TEST_F(Lifecycle, OnLoadAgainMovesTheModuleWideShareToTheCurrentManager)
{
    ModuleLibrary::PluginHandle* handle = library->getPlugin();
    giveHandles(*handle); // #1, #2
    onLoad(*handle);
    (*handle)->cvarHost = host.makeCvarManager(session); // #3; #1 is now held by the module-wide handle only
    EXPECT_TRUE(host.releasedManagers().empty());

    onLoad(*handle);
    EXPECT_EQ(host.releasedManagers(), (Labels{"CVarManagerWrapper#1"}));

    host.dropCallables(session);
    library->deleteMe();
    EXPECT_EQ(host.releasedManagers(), (Labels{"CVarManagerWrapper#1", "GameWrapper#2"}))
        << "#3 is still held by the module-wide handle";
    library->close();
    EXPECT_EQ(host.releasedManagers(), (Labels{"CVarManagerWrapper#1", "GameWrapper#2", "CVarManagerWrapper#3"}));
}

TEST_F(Lifecycle, OnUnloadLeavesSettingsHooksAndHandlersInPlace)
{
    ModuleLibrary::PluginHandle* handle = library->getPlugin();
    giveHandles(*handle);
    onLoad(*handle);
    host.callModule(&session, [&] { (*handle)->onUnload(); });

    // The handler of qdrl_enabled still answers, and the explode hook still runs.
    host.calls().reset();
    ASSERT_FALSE(host.setSetting(*host.settings().find("qdrl_enabled"), "1"));
    host.fireEvent("Function TAGame.Ball_TA.Explode");
    EXPECT_EQ(host.calls().describe(), "getBoolValue HookEventWithCallerPost IsInOnlineGame IsInGame "
                                       "GetGameEventAsServer GetBall GetLocation GetVelocity");
    host.dropCallables(session);
    library->deleteMe();
}

// The log of released manager objects is a ring: once full, each release
// pushes out the oldest, and the labels stay in the order of release.
TEST(ReleasedManagers, KeepTheLastReleasesOldestFirst)
{
    InProcessHost run;
    ASSERT_TRUE(run.runner.start()) << run.err.str();
    while (run.runner.host().releasedManagers().size() < Host::releasedLogSize) {
        run.runner.runLine("plugin recreate");
    }
    const Labels full = run.runner.host().releasedManagers();
    run.runner.runLine("plugin recreate");
    const Labels after = run.runner.host().releasedManagers();
    ASSERT_EQ(after.size(), Host::releasedLogSize);
    // A recreate releases the old object's game object and the manager the
    // module held until the new onLoad: two labels in, the two oldest out.
    EXPECT_EQ(Labels(after.begin(), after.end() - 2), Labels(full.begin() + 2, full.end()));
    EXPECT_NE(after.back(), full.back());
    ASSERT_FALSE(run.runner.failed()) << run.err.str();
}

// A host kept for another run: the world, the record of calls and what was
// seen go back to a new host's; the plug-in, its settings and hooks stay.
TEST(HostReset, ResetPlayKeepsThePluginAndRestoresTheWorld)
{
    InProcessHost run;
    ASSERT_TRUE(run.runner.start()) << run.err.str();
    for (const char* line : {"qdrl_enabled 1", "qdrl_blue 1", "match online", "cars 5", "ball 0 5300 93 0 2500 0",
                             "tick 3"}) {
        run.runner.runLine(line);
    }
    Host& host = run.runner.host();
    ASSERT_FALSE(host.seen().goals.empty());
    const std::size_t postHooks = host.postHookCount();
    ASSERT_EQ(postHooks, 1u);

    host.resetPlay();
    const devhost::World fresh = Host(run.out, {}).world();
    EXPECT_EQ(host.world().match, fresh.match);
    EXPECT_EQ(host.world().carCount, fresh.carCount);
    EXPECT_EQ(host.world().ballPresent, fresh.ballPresent);
    EXPECT_EQ(host.world().ball.location.y, fresh.ball.location.y);
    EXPECT_EQ(host.world().ball.velocity.y, fresh.ball.velocity.y);
    EXPECT_EQ(host.world().ball.host, &host);
    EXPECT_EQ(host.world().cars[4].host, &host);
    EXPECT_TRUE(host.seen().goals.empty());
    EXPECT_EQ(host.seen().logCount, 0u);
    EXPECT_EQ(host.calls().describe(), "none");
    EXPECT_EQ(host.settings().find("qdrl_blue")->value, "1");
    EXPECT_EQ(host.postHookCount(), postHooks);
    EXPECT_EQ(host.eventHookCount(), 1u);

    // The plug-in still acts on the world it is given.
    run.out.str({});
    run.runner.runLine("ball 0 5300 93 0 2500 0");
    run.runner.runLine("tick");
    EXPECT_NE(run.out.str().find("shot taken at orange net"), std::string::npos) << run.out.str();
    ASSERT_FALSE(run.runner.failed()) << run.err.str();
}

} // namespace
