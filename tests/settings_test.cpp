// The fourteen settings: their registration, their defaults computed from the
// module's state, and the handlers that mirror them.
#include <gtest/gtest.h>

#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

const Lines registration = {
    R"([register] qdrl_enabled "0" "Enable the Quendrel plugin" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_enabled",
    R"([register] qdrl_blue "0" "makes the blue team take fast shots" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_blue",
    R"([register] qdrl_min_blue "100.000000" "minimum shot speed allowed for blue" min=none max=none searchable=1 save=1)",
    "[listen] qdrl_min_blue",
    R"([register] qdrl_orange "0" "makes the orange team take fast shots" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_orange",
    R"([register] qdrl_min_orange "100.000000" "minimum shot speed allowed for orange" min=none max=none searchable=1 save=1)",
    "[listen] qdrl_min_orange",
    R"([register] qdrl_max_orange "220.000000" "maximum shot speed allowed for orange" min=none max=none searchable=1 save=1)",
    "[listen] qdrl_max_orange",
    R"([register] qdrl_max_blue "220.000000" "maximum shot speed allowed for blue" min=none max=none searchable=1 save=1)",
    "[listen] qdrl_max_blue",
    R"([register] qdrl_update_min_blue "0" "updates the blue team's min shot speed" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_update_min_blue",
    R"([register] qdrl_update_min_orange "0" "updates the orange team's min shot speed" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_update_min_orange",
    R"([register] qdrl_update_min_all "0" "updates the whole lobby's min shot speed" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_update_min_all",
    R"([register] qdrl_update_max_blue "0" "updates the blue team's max shot speed" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_update_max_blue",
    R"([register] qdrl_update_max_orange "0" "updates the orange team's max shot speed" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_update_max_orange",
    R"([register] qdrl_update_max_all "0" "updates the whole lobby's max shot speed" min=0 max=1 searchable=1 save=1)",
    "[listen] qdrl_update_max_all",
    R"([register] qdrl_back_wall "5040" "sets back wall's location" min=none max=none searchable=1 save=1)",
    "[listen] qdrl_back_wall",
    "[hook] Function TAGame.Ball_TA.Explode",
};

// The default text each setting was last registered with, from the trace.
std::string registeredDefault(const Lines& lines, const std::string& name)
{
    // An empty string means the setting was never registered. The expected defaults here are all
    // non-empty, so a missing registration fails the comparison.
    std::string found;
    // The prefix runs through the space and opening quote after the name, so only that exact
    // setting matches. Each match overwrites the one before it, which is what makes the last
    // registration win.
    for (const std::string& line : linesStartingWith(lines, "[register] " + name + " \"")) {
        // The default is the first quoted text on the line and the description the second. From
        // [register] qdrl_back_wall "5040" "sets back wall's location", the search stops at the
        // second quote and yields 5040.
        const auto start = line.find('"') + 1;
        found = line.substr(start, line.find('"', start) - start);
    }
    return found;
}

TEST(Settings, OnLoadRegistersTheFourteenSettingsInOrderThenHooksTheExplosion)
{
    // An empty script leaves only what loading itself writes. The whole output is compared, so an
    // extra line, a changed flag or a different order fails as surely as a missing setting.
    const HostRun run = runHost("");
    EXPECT_FALSE(run.failed) << run.err;
    EXPECT_EQ(run.out, registration);
}

TEST(Settings, TheSettingsShowTheirDefaultsAfterLoad)
{
    // A setting's name with no value prints what the host holds. With tracing off, these four
    // answers are the whole output. The limits keep their six decimals because the held text is
    // still the registered default.
    const HostRun run = runHost("qdrl_min_blue\nqdrl_max_orange\nqdrl_back_wall\nqdrl_update_min_all\n",
                                HostRunOptions{.trace = false});
    EXPECT_EQ(run.out, (Lines{R"(qdrl_min_blue = "100.000000")", R"(qdrl_max_orange = "220.000000")",
                              R"(qdrl_back_wall = "5040")", R"(qdrl_update_min_all = "0")"}));
}

// A new plug-in object registers defaults from what the handlers stored, so
// recreating it shows what each handler wrote into the module's state.
TEST(Settings, MirrorHandlersStoreTheValuesThatLaterDefaultsShow)
{
    // Each row gives the commands to run and the defaults a new object must then register. Some
    // rows also name a setting that was not touched, to catch a handler writing into the wrong
    // field. A minimum of 300 with a maximum of 100 is kept as given, so the handlers neither
    // clamp nor reorder limits. The back wall has to survive as an integer: 2147483647 would come
    // back as 2147483648 from a single-precision float.
    const struct {
        const char* commands;
        std::vector<std::pair<std::string, std::string>> defaults;
    } cases[] = {
        {"qdrl_max_blue 180\nqdrl_back_wall -100",
         {{"qdrl_max_blue", "180.000000"}, {"qdrl_back_wall", "-100"}, {"qdrl_min_blue", "100.000000"}}},
        {"qdrl_max_orange 150",
         {{"qdrl_max_orange", "150.000000"}, {"qdrl_min_orange", "100.000000"}, {"qdrl_max_blue", "220.000000"}}},
        {"qdrl_min_blue 300\nqdrl_max_blue 100",
         {{"qdrl_min_blue", "300.000000"}, {"qdrl_max_blue", "100.000000"}}},
        {"qdrl_min_orange 90.499992", {{"qdrl_min_orange", "90.499992"}}},
        {"qdrl_min_orange -5.25", {{"qdrl_min_orange", "-5.250000"}}},
        {"qdrl_back_wall 2147483647", {{"qdrl_back_wall", "2147483647"}}},
        {"qdrl_back_wall -2147483648", {{"qdrl_back_wall", "-2147483648"}}},
        {"qdrl_update_max_blue 1", {{"qdrl_update_max_blue", "1"}, {"qdrl_max_blue", "220.000000"}}},
        // Team filters always register "0", whatever they hold.
        {"qdrl_blue 1\nqdrl_orange 1", {{"qdrl_blue", "0"}, {"qdrl_orange", "0"}}},
    };
    for (const auto& c : cases) {
        // The newline before the marker ends the row's last command, which has none of its own.
        // The marker separates the first load's registrations from those of the recreated object.
        const HostRun run = runHost(std::string(c.commands) + "\necho recreate\nplugin recreate\n");
        ASSERT_FALSE(run.failed) << run.err;
        // Without this cut, a setting the new object failed to register would be found in the
        // first load's lines, and an untouched 100.000000 would pass wrongly. If the marker is
        // absent the range is empty and every lookup fails.
        const auto recreated = std::find(run.out.begin(), run.out.end(), "recreate");
        const Lines after(recreated, run.out.end());
        for (const auto& [name, text] : c.defaults) {
            EXPECT_EQ(registeredDefault(after, name), text) << c.commands << " -> " << name;
        }
    }
}

TEST(Settings, AMirrorHandlerWritesNoLineAndIssuesNothing)
{
    // The first calls command takes the calls made during loading out of the count, so the second
    // lists only what the three changes caused. Its own line is copied from the output into the
    // expectation, since loading is not under test here. One getter per change, of the type that
    // fits the setting, is all that may appear.
    const HostRun run = runHost("calls\nqdrl_max_orange 150\nqdrl_blue 1\nqdrl_back_wall 10\ncalls\n");
    EXPECT_EQ(withoutRegistration(run.out),
              (Lines{linesStartingWith(run.out, "calls: ")[0], "calls: getFloatValue getBoolValue getIntValue"}));
}

TEST(Settings, EnabledInstallsTheCarHookOnEveryTrueAndRemovesItOnEveryFalse)
{
    // Repeating a value still reaches the handler, which keeps no record of whether the hook is
    // already in place: two ones give two hook requests and two zeros give two removals. The last
    // command changes a team filter and must add no line.
    const HostRun run = runHost("qdrl_enabled 1\nqdrl_enabled 1\nqdrl_enabled 0\nqdrl_enabled 0\nqdrl_blue 0\n");
    EXPECT_EQ(withoutRegistration(run.out), (Lines{
                                                "[hook-post] Function TAGame.Car_TA.SetVehicleInput",
                                                "[hook-post] Function TAGame.Car_TA.SetVehicleInput",
                                                "[unhook-post] Function TAGame.Car_TA.SetVehicleInput",
                                                "[unhook-post] Function TAGame.Car_TA.SetVehicleInput",
                                            }));
}

TEST(Settings, ANewObjectInstallsTheCarHookOnlyWhenTheHostReportsTheHeldValue)
{
    // The host still holds "1" for qdrl_enabled while the new object registers "0". That
    // difference makes the host report the value once loading is over, and the handler then
    // installs the hook.
    const HostRun run = runHost("qdrl_enabled 1\necho recreate\nplugin recreate\n");
    const auto recreated = std::find(run.out.begin(), run.out.end(), "recreate");
    const Lines after(recreated + 1, run.out.end());
    // This must stop the test on a mismatch, because the next line steps registration.size()
    // elements into the list. The expected total is 30 lines: 29 from registration and one hook
    // request.
    ASSERT_EQ(after.size(), registration.size() + 1);
    EXPECT_EQ(Lines(after.begin(), after.begin() + static_cast<long>(registration.size())), registration);
    EXPECT_EQ(after.back(), "[hook-post] Function TAGame.Car_TA.SetVehicleInput");
}

} // namespace
