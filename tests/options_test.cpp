// qdrl-host's options and what the children of --variant all get of them:
// every declared option says whether they get it, and childArguments gives
// them exactly the options so declared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../devhost/app/Options.h"

namespace {

using devhost::ForChildren;
using Words = std::vector<std::string>;

// Whether `part` stands in `whole` as a run of consecutive words.
bool containsRun(const Words& whole, const Words& part)
{
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// What the runner tells a child of its own: nothing here is any option's sample value below.
devhost::ChildStart variantChild()
{
    devhost::ChildStart child;
    child.parent = 4242;
    child.variant = "commands=deferred,hooks=add,same-value=notify,held=all";
    child.progressPath = "run/3.line";
    child.configPath = "run/3/saved.cfg";
    child.configName = "stories/saved.cfg";
    return child;
}

TEST(Options, EveryOptionSaysWhetherChildrenGetIt)
{
    const auto declared = devhost::childrenOfEachOption();
    std::vector<std::string> names;
    for (const auto& [name, children] : declared) {
        EXPECT_TRUE(children.has_value()) << name << " is declared without saying whether children get it";
        names.push_back(name);
    }
    // The list is CLI11's own, the script and the child-only options included.
    for (const char* expected : {"--module", "--trace", "--variant", "--check-start", "SCRIPT"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
}

TEST(Options, AChildGetsExactlyWhatTheDeclarationsSay)
{
    // One use of each option; a new option needs one here.
    const std::map<std::string, Words> uses = {
        {"--module", {"--module", "other.so"}},
        {"--config", {"--config", "mine.cfg"}},
        {"--trace", {"--trace"}},
        {"--svg", {"--svg", "play.svg"}},
        {"--notes", {"--notes"}},
        {"--commands", {"--commands", "deferred"}},
        {"--hooks", {"--hooks", "add"}},
        {"--same-value", {"--same-value", "silent"}},
        {"--held", {"--held", "all"}},
        {"--arena", {"--arena"}},
        {"--deferred", {"--deferred"}},
        {"--variant", {"--variant", "hooks=add"}},
        {"--time-limit", {"--time-limit", "5"}},
        {"--accept", {"--accept"}},
        {"--diff", {"--diff"}},
        {"--refuse", {"--refuse", "qdrl_update_min_all 0"}},
        {"--progress", {"--progress", "given.line"}},
        {"--config-name", {"--config-name", "given.cfg"}},
        {"--child-of", {"--child-of", "12"}},
        {"--found", {"--found", "given-folder"}},
        {"--check-start", {"--check-start"}},
        {"SCRIPT", {"story.qdrl"}},
    };
    for (const auto& [name, children] : devhost::childrenOfEachOption()) {
        const auto use = uses.find(name);
        ASSERT_NE(use, uses.end()) << name << " has no use in this test: add one";
        ASSERT_TRUE(children.has_value()) << name;
        Words line = use->second;
        if (name != "SCRIPT") {
            line.push_back("other.qdrl");
        }
        devhost::Invocation run;
        ASSERT_FALSE(devhost::readArguments(line, run, "").has_value()) << name;
        const Words args = devhost::childArguments(run, variantChild());
        EXPECT_EQ(containsRun(args, use->second), *children == ForChildren::passedOn)
            << name << ": the child is given " << testing::PrintToString(args);
    }
}

TEST(Options, AChildGetsTheHeadersOptionsAndTheCommandLinesTogether)
{
    // As main reads them: the script's header first, then the command line, which wins.
    const Words header = {"--trace", "--config", "saved.cfg", "--refuse", "qdrl_update_min_all 0", "--hooks", "add"};
    const Words commandLine = {"--arena", "--variant", "all", "--module", "m.so", "--diff", "--accept",
                               "--time-limit", "9", "stories/s.qdrl"};
    devhost::Invocation run;
    ASSERT_FALSE(devhost::readArguments(header, run, "stories/s.qdrl").has_value());
    ASSERT_FALSE(devhost::readArguments(commandLine, run, "").has_value());
    ASSERT_TRUE(run.everyVariant);
    EXPECT_EQ(std::filesystem::path(run.scriptConfig), std::filesystem::path("stories") / "saved.cfg");
    run.childrenFoundFolder = "accept-1";

    // --diff gives every child the notes; host choices and the parent's own options never reach one.
    const Words passedOn = {"--module", "m.so", "--trace", "--notes", "--arena", "--refuse", "qdrl_update_min_all 0"};
    Words expected = passedOn;
    expected.insert(expected.end(), {"--child-of", "4242", "--variant",
                                     "commands=deferred,hooks=add,same-value=notify,held=all", "--progress",
                                     "run/3.line", "--config", "run/3/saved.cfg", "--config-name",
                                     "stories/saved.cfg", "--found", "accept-1", "--", "stories/s.qdrl"});
    EXPECT_EQ(devhost::childArguments(run, variantChild()), expected);

    // The check of the start reads the user's own file, runs no script and
    // prints no notes: only a variant's console is compared.
    devhost::ChildStart check;
    check.parent = 4242;
    check.checkStart = true;
    check.configPath = "stories/saved.cfg";
    expected = {"--module", "m.so", "--trace", "--arena", "--refuse", "qdrl_update_min_all 0",
                "--child-of", "4242", "--check-start", "--config", "stories/saved.cfg"};
    EXPECT_EQ(devhost::childArguments(run, check), expected);
}

TEST(Options, AChildOfABareRunGetsOnlyWhatTheRunnerTellsIt)
{
    // No option of the user's: nothing may be added to what the child is told.
    devhost::Invocation run;
    ASSERT_FALSE(devhost::readArguments({"--variant", "all", "s.qdrl"}, run, "").has_value());
    devhost::ChildStart child;
    child.parent = 4242;
    child.variant = "commands=now,hooks=replace,same-value=notify,held=differing";
    child.progressPath = "run/0.line";
    EXPECT_EQ(devhost::childArguments(run, child),
              (Words{"--child-of", "4242", "--variant", "commands=now,hooks=replace,same-value=notify,held=differing",
                     "--progress", "run/0.line", "--", "s.qdrl"}));
    devhost::ChildStart check;
    check.parent = 4242;
    check.checkStart = true;
    EXPECT_EQ(devhost::childArguments(run, check), (Words{"--child-of", "4242", "--check-start"}));
}

} // namespace
