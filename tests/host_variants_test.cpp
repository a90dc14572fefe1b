// The host's choices where the module leaves them open: their text form, and
// what each one changes in the host's behaviour toward the real module.
#include <gtest/gtest.h>

#include <set>

#include "support/HostRun.h"

namespace {

using devhost::HostVariant;
using Lines = std::vector<std::string>;

TEST(HostVariants, SixteenDistinctVariantsReadBackFromTheirText)
{
    std::set<std::string> texts;
    for (int i = 0; i < HostVariant::count; ++i) {
        const HostVariant variant = HostVariant::fromIndex(i);
        texts.insert(variant.text());
        std::string error;
        const auto parsed = devhost::parseVariantChoices(variant.text(), error);
        ASSERT_TRUE(parsed) << variant.text() << ": " << error;
        EXPECT_EQ(parsed->applyTo(HostVariant::fromIndex(15 - i)), variant) << variant.text();
        EXPECT_TRUE(parsed->heldBy(variant));
        EXPECT_FALSE(parsed->heldBy(HostVariant::fromIndex(15 - i)));
    }
    EXPECT_EQ(texts.size(), 16u);
    EXPECT_EQ(HostVariant{}.text(), "commands=now,hooks=replace,same-value=notify,held=differing");
}

TEST(HostVariants, SomeChoicesLeaveTheOthersAsTheyWere)
{
    std::string error;
    const auto parsed = devhost::parseVariantChoices("hooks=add,commands=deferred", error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->applyTo(HostVariant{}).text(),
              "commands=deferred,hooks=add,same-value=notify,held=differing");
    EXPECT_TRUE(parsed->heldBy(HostVariant::fromIndex(1 | 2 | 8)));
    EXPECT_FALSE(parsed->heldBy(HostVariant::fromIndex(2)));

    for (const char* wrong :
         {"", "hooks", "hooks=", "hooks=twice", "colour=red", "hooks=add,", "hooks=add;held=all"}) {
        EXPECT_FALSE(devhost::parseVariantChoices(wrong, error)) << wrong;
        EXPECT_NE(error.find("is no host choice"), std::string::npos) << wrong << ": " << error;
    }
}

// The lines of a run under one variant, after the marker line "--".
Lines after(const std::string& script, const char* choices)
{
    std::string error;
    const auto parsed = devhost::parseVariantChoices(choices, error);
    EXPECT_TRUE(parsed) << error;
    const HostRun run = runHost(script, HostRunOptions{.variant = parsed->applyTo(HostVariant{})});
    EXPECT_FALSE(run.failed) << choices << ": " << run.err;
    return afterLastMarker(run.out);
}

TEST(HostVariants, AddedHooksRunTheFilterOnceForEachRequestUntilUnhooked)
{
    // The blue filter is off, so neither run turns the ball: each run logs.
    const std::string script = "qdrl_enabled 1\nqdrl_enabled 1\necho --\nball 0 5100 93 0 2000 0\ntick\n"
                               "qdrl_enabled 0\ntick\n";
    const std::string line = "[log] shot taken at orange net 72.500000";
    EXPECT_EQ(after(script, "hooks=replace"),
              (Lines{line, "[unhook-post] Function TAGame.Car_TA.SetVehicleInput"}));
    EXPECT_EQ(after(script, "hooks=add"),
              (Lines{line, line, "[unhook-post] Function TAGame.Car_TA.SetVehicleInput"}));
}

TEST(HostVariants, ASetToTheValueHeldNotifiesOnlyWhenTheHostSaysSo)
{
    // A switch reported on again resets its team's limits again.
    const std::string script = "qdrl_update_min_blue 1\nqdrl_min_blue 50\necho --\nqdrl_update_min_blue 1\n"
                               "qdrl_min_blue\n";
    EXPECT_EQ(linesStartingWith(after(script, "same-value=notify"), "qdrl_min_blue = "),
              Lines{"qdrl_min_blue = \"0\""});
    EXPECT_EQ(after(script, "same-value=silent"), Lines{"qdrl_min_blue = \"50\""});
}

TEST(HostVariants, HeldValuesAreReportedAfterLoadAsTheHostChooses)
{
    // Reloading the module: only the changed setting, or all fourteen.
    const std::string script = "qdrl_back_wall 4000\nplugin unload\necho --\nplugin load\n";
    const Lines differing = linesStartingWith(after(script, "held=differing"), "[");
    const Lines all = linesStartingWith(after(script, "held=all"), "[");
    EXPECT_EQ(linesStartingWith(differing, "[unhook-post]"), Lines{});
    // qdrl_enabled reported as 0 asks the host to remove the car-input hook.
    EXPECT_EQ(linesStartingWith(all, "[unhook-post]"),
              Lines{"[unhook-post] Function TAGame.Car_TA.SetVehicleInput"});
}

} // namespace
