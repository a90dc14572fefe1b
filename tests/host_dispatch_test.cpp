// How the development host runs event hooks and answers setting look-ups by
// name, with plug-in code of the test's own registered through the SDK.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../devhost/script/ScriptRunner.h"
#include "../events/GameEvents.h"
#include "support/HostRun.h"

namespace {

// A plug-in session of the test's own, beside the loaded module.
struct TestPlugin {
    explicit TestPlugin(devhost::Host& runningHost)
        : host(runningHost), session(runningHost.newSession()), cvars(runningHost.makeCvarManager(session)),
          game(runningHost.makeGameWrapper(session))
    {
    }
    ~TestPlugin() { host.dropCallables(session); }

    devhost::Host& host;
    devhost::ModuleSession& session;
    std::shared_ptr<CVarManagerWrapper> cvars;
    std::shared_ptr<GameWrapper> game;
};

// A hook that removes or replaces itself while it runs still has its own
// callable and the event name it was lent until it returns (under the
// sanitizers, a use after free would fail here).
TEST(HostDispatch, AHookRemovedOrReplacedWhileRunningFinishesSafely)
{
    std::ostringstream console;
    devhost::Host host(console, {});
    TestPlugin plugin(host);
    GameWrapper& game = *plugin.game;
    std::vector<std::string> seen;
    const std::string keepAlive(1000, 'x'); // a capture held on the heap
    game.HookEventWithCallerPost<CarWrapper>(
        carInputEvent, [&game, &seen, keepAlive](CarWrapper, void*, const std::string& name) {
            game.UnhookEventPost(carInputEvent);
            seen.push_back(name + " " + std::to_string(keepAlive.size()));
        });
    host.firePostEvent(carInputEvent, 1);
    host.firePostEvent(carInputEvent, 1); // removed: not run again
    EXPECT_EQ(seen, std::vector<std::string>{std::string(carInputEvent) + " 1000"});

    seen.clear();
    int replaced = 0;
    game.HookEventWithCallerPost<CarWrapper>(
        carInputEvent, [&game, &seen, &replaced, keepAlive](CarWrapper, void*, const std::string& name) {
            game.HookEventWithCallerPost<CarWrapper>(
                carInputEvent, [&replaced](CarWrapper, void*, const std::string&) { ++replaced; });
            seen.push_back(name + " " + std::to_string(keepAlive.size()));
        });
    host.firePostEvent(carInputEvent, 1);
    host.firePostEvent(carInputEvent, 1);
    EXPECT_EQ(seen, std::vector<std::string>{std::string(carInputEvent) + " 1000"});
    EXPECT_EQ(replaced, 1);
}

// The settings manager finds a setting by name, as plug-ins written the
// naive way ask for it; the module itself never does.
TEST(HostDispatch, GetCvarFindsSettingsByNameAndTheModuleNeverAsks)
{
    InProcessHost host;
    devhost::ScriptRunner& runner = host.runner;
    ASSERT_TRUE(runner.start()) << host.err.str();
    for (const char* line : {"qdrl_enabled 1", "qdrl_blue 1", "qdrl_max_blue 180.5", "ball 0 5100 93 0 2000 0",
                             "tick 3", "match online", "tick", "match local", "shoot blue 300", "tick 200",
                             "qdrl_update_max_blue 1", "shoot blue 150", "tick 200"}) {
        runner.runLine(line);
    }
    EXPECT_EQ(runner.host().calls().describe().find("getCvar"), std::string::npos);

    TestPlugin plugin(runner.host());
    const CVarWrapper maxBlue = plugin.cvars->getCvar("qdrl_max_blue");
    ASSERT_TRUE(maxBlue);
    EXPECT_GT(maxBlue.getFloatValue(), 150.0f); // recorded from the goal of a 150 km/h shot
    EXPECT_LT(maxBlue.getFloatValue(), 151.0f);
    EXPECT_TRUE(plugin.cvars->getCvar("qdrl_blue").getBoolValue());
    EXPECT_EQ(plugin.cvars->getCvar("qdrl_back_wall").getIntValue(), 5040);
    EXPECT_FALSE(plugin.cvars->getCvar("qdrl_no_such_setting"));
    EXPECT_FALSE(plugin.cvars->getCvar(""));
}

} // namespace
