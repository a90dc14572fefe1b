// The development host's own rules: how console lines are read, how values
// are parsed and clamped, when value-changed callables run, and how errors
// are reported.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "../devhost/script/ScriptRunner.h"
#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

// Each row runs in a host of its own with a two-line script: the set, then the bare setting name,
// which prints what is now held. A value inside the bounds comes back letter for letter; one
// outside comes back as the bound it crossed.
TEST(DevhostRules, ValuesAreClampedToTheSettingsBoundsAndKeptAsWritten)
{
    // qdrl_enabled has bounds 0 and 1, so 5 is held as "1", -3 as "0" and inf as "1", while 0.5
    // stays. The blue speeds and the back wall have no bounds, so -99999 and inf pass unchanged.
    // "0e-999" is a true zero, not a number too small for a float, which is why it is accepted
    // where 1e-50 is refused.
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"qdrl_enabled 5", R"(qdrl_enabled = "1")"},
        {"qdrl_enabled -3", R"(qdrl_enabled = "0")"},
        {"qdrl_enabled 0.5", R"(qdrl_enabled = "0.5")"},
        {"qdrl_min_blue 1e3", R"(qdrl_min_blue = "1e3")"},
        {"qdrl_min_blue \"150\"", R"(qdrl_min_blue = "150")"},
        {"qdrl_back_wall -99999", R"(qdrl_back_wall = "-99999")"},
        {"qdrl_min_blue nan", R"(qdrl_min_blue = "nan")"},
        // Infinity and the ends of the float range are numbers a float holds.
        {"qdrl_max_blue inf", R"(qdrl_max_blue = "inf")"},
        {"qdrl_max_blue -inf", R"(qdrl_max_blue = "-inf")"},
        {"qdrl_enabled inf", R"(qdrl_enabled = "1")"},
        {"qdrl_min_blue 3.4028235e38", R"(qdrl_min_blue = "3.4028235e38")"},
        {"qdrl_min_blue 1.1754944e-38", R"(qdrl_min_blue = "1.1754944e-38")"},
        {"qdrl_min_blue -0", R"(qdrl_min_blue = "-0")"},
        {"qdrl_min_blue 0e-999", R"(qdrl_min_blue = "0e-999")"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.line).substr(0, std::string(c.line).find(' '));
        const HostRun run = runHost(std::string(c.line) + "\n" + name + "\n", HostRunOptions{.trace = false});
        EXPECT_FALSE(run.failed) << c.line << ": " << run.err;
        // Comparing the whole output also checks that the set prints nothing: only the query's
        // line may appear. That needs the trace turned off.
        EXPECT_EQ(run.out, Lines{c.shown}) << c.line;
    }
}

// Each bad line comes first in a script that then queries a setting and the ball. The two answers
// must show the starting state, so the test proves both that the line had no effect and that the
// run goes on after a refusal, even after "quit now".
TEST(DevhostRules, RefusedLinesNameTheScriptLineAndChangeNothing)
{
    // An error is matched as a part of the error output, so some rows give only the telling words.
    // 1e-40 and 1e-45 are refused although a float could hold them with reduced precision: the
    // limit is 1.1754944e-38. 3e37 km/h fits in a float, but at 100 units to the metre it is 3e37
    // / 3.6 * 100, about 8.3e38 units a second, above the largest float, 3.4028235e+38.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"qdrl_min_blue abc", "test:1: qdrl_min_blue: \"abc\" is not a number"},
        {"qdrl_min_blue \"1 2\"", "test:1: qdrl_min_blue: \"1 2\" is not a number"},
        {"qdrl_min_blue 12abc", "is not a number"},
        // One rule for numbers: not a number, too large or too small for a float.
        {"qdrl_min_blue 1e99", "test:1: qdrl_min_blue: \"1e99\" is too large for a float (largest 3.4028235e+38)"},
        {"qdrl_min_blue -1e39", "\"-1e39\" is too large for a float"},
        {"qdrl_min_blue 1e999999", "\"1e999999\" is too large for a float"},
        {"qdrl_min_blue 1e-50", "test:1: qdrl_min_blue: \"1e-50\" is too small for a float (nearest to zero "
                                "1.1754944e-38, or 0)"},
        {"qdrl_min_blue 1e-40", "\"1e-40\" is too small for a float"},
        {"qdrl_min_blue -1e-999999", "\"-1e-999999\" is too small for a float"},
        {"qdrl_min_blue +5", "\"+5\" is not a number"},
        {"qdrl_min_blue 0x10", "\"0x10\" is not a number"},
        {"qdrl_enabled 1e-50", "qdrl_enabled: \"1e-50\" is too small for a float"},
        {"ball 1 2 3 4 5 1e39", "test:1: ball: \"1e39\" is too large for a float"},
        {"ball 1e-45 2 3 4 5 6", "test:1: ball: \"1e-45\" is too small for a float"},
        {"shoot blue 1e300", "test:1: shoot: \"1e300\" is too large for a float"},
        {"shoot blue 1e-50", "test:1: shoot: \"1e-50\" is too small for a float"},
        {"shoot blue fast", "test:1: shoot: \"fast\" is not a number"},
        {"shoot orange 3e37", "test:1: shoot: 3e37 km/h is too fast: the ball's velocity would be too large"},
        {"tick 99999999999", "test:1: tick: 99999999999 frames is too many: at most 1000000 in one line"},
        {"tick nan", "test:1: usage: tick [N]"},
        {"cars inf", "test:1: usage: cars [N], with N from 0 to 8"},
        {"qdrl_min_blue 1 2", "test:1: qdrl_min_blue: takes one value"},
        {"qdrl_min_blue \"150", "test:1: a double quote is not closed"},
        {"qdrl_min_blue 15\"0", "a double quote inside a word"},
        {"no_such_setting 1", "test:1: unknown command or setting \"no_such_setting\""},
        {"tick two", "test:1: usage: tick [N]"},
        {"cars 9", "test:1: usage: cars [N], with N from 0 to 8"},
        {"match lan", "test:1: usage: match local|online|none|missing"},
        {"ball 1 2 3", "test:1: usage: ball [X Y Z VX VY VZ|none]"},
        {"ball 1 2 3 4 5 x", "test:1: ball: \"x\" is not a number"},
        {"shoot green 100", "test:1: usage: shoot blue|orange KMH"},
        {"plugin reload", "test:1: usage: plugin load|unload|recreate"},
        {"plugin load", "test:1: plugin load: the module is already loaded"},
        {"plugin load qdrl", "test:1: plugin load: the module is already loaded"},
        {"plugin unload quendrel", "test:1: plugin unload: no module named \"quendrel\"; this host's module is qdrl"},
        {"plugin recreate qdrl", "test:1: usage: plugin load|unload|recreate [NAME], NAME for load and unload"},
        {"plugin unload qdrl now", "test:1: usage: plugin load|unload|recreate [NAME]"},
        {"qdrl_bleu 1", "test:1: unknown command or setting \"qdrl_bleu\"; did you mean qdrl_blue?"},
        {"help me", "test:1: help: unknown command or setting \"me\"\n"},
        {"help tick now", "test:1: usage: help [COMMAND]"},
        {"quit now", "test:1: usage: quit"},
        {"exit 0", "test:1: usage: exit"},
        {"source", "test:1: usage: source FILE"},
        {"source no-such-file.qdrl", "test:1: source: cannot open no-such-file.qdrl: No such file or directory"},
        {"explode now", "test:1: usage: explode"},
    };
    for (const auto& c : cases) {
        const HostRun run =
            runHost(std::string(c.line) + "\nqdrl_min_blue\nball\n", HostRunOptions{.trace = false});
        EXPECT_TRUE(run.failed) << c.line;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.line << " gave: " << run.err;
        // These are the values a fresh host starts with. A row that set qdrl_min_blue or moved the
        // ball before it was refused would show here.
        EXPECT_EQ(run.out, (Lines{R"(qdrl_min_blue = "100.000000")", "ball at 0 0 93 moving 0 0 0"})) << c.line;
    }
}

// Each line's words are split into the strings the last line's used: no
// word, count or quote of one line may reach the next.
TEST(DevhostRules, ALineKeepsNothingOfTheLineBefore)
{
    const HostRun run = runHost("ball 1 2 3 4 5 6\n"
                                "qdrl_min_blue 150\n"   // fewer words than the line before
                                "qdrl_min_blue\n"       // a query, not a set to a word left over
                                "qdrl_min_blue \"1 2\n" // refused: the quote is not closed
                                "qdrl_min_blue\n"
                                "expect qdrl_max_blue \"220.000000\"\n" // quoted: compared as text
                                "expect qdrl_max_blue 220\n",           // bare: compared as a number
                                HostRunOptions{.trace = false});
    EXPECT_EQ(run.out, (Lines{R"(qdrl_min_blue = "150")", R"(qdrl_min_blue = "150")"}));
    EXPECT_NE(run.err.find("test:4: a double quote is not closed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("test:6"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("test:7"), std::string::npos) << run.err;
}

// The default host variant is same-value=notify, and this is what it means for a value-changed
// callable.
TEST(DevhostRules, EverySetNotifiesEvenToTheSameValue)
{
    // Both sets write the text the setting already holds, "100.000000". The closing `calls` must
    // still list getFloatValue twice, once for each set.
    const HostRun run = runHost("calls\nqdrl_min_blue 100.000000\nqdrl_min_blue 100.000000\ncalls\n");
    EXPECT_EQ(withoutRegistration(run.out).back(), "calls: getFloatValue getFloatValue");
}

TEST(DevhostRules, BlankLinesAndCommentsAreSkippedAndEchoPrintsItsText)
{
    // The two spaces inside "hello,  world" must survive, so echo prints the rest of its line as
    // it stands rather than joining split words. A bare echo prints an empty line; blank lines and
    // comments, indented or not, print nothing.
    const HostRun run =
        runHost("\n   \n# a comment\n  # another\necho hello,  world\necho\n", HostRunOptions{.trace = false});
    EXPECT_FALSE(run.failed) << run.err;
    EXPECT_EQ(run.out, (Lines{"hello,  world", ""}));
}

// Trace lines such as "[hook-post] ..." begin with a bracket. Keeping the host's own messages free
// of one lets a reader or a test tell the two apart.
TEST(DevhostRules, HostMessagesNeverBeginWithABracket)
{
    // The trace stays on here, but qdrl_enabled is only queried, never set, so the lines left
    // after registration are the host's own.
    const HostRun run =
        runHost("help\ncvars\nball\nball none\nball\ncalls\nqdrl_enabled\nshoot blue 300\ntick 200\n");
    for (const std::string& line : withoutRegistration(run.out)) {
        // rfind with position 0 looks at the start of the line only: it gives 0 for a line that
        // begins with a bracket, and a bracket further along does no harm.
        EXPECT_NE(line.rfind('[', 0), 0u) << line;
    }
}

TEST(DevhostRules, CvarsListsEverySettingWithValueDefaultBoundsAndDescription)
{
    // One setting is changed first so that its value and its default differ in the listing: "200"
    // as typed, beside the "220.000000" given at registration.
    const HostRun run = runHost("qdrl_max_blue 200\ncvars\n", HostRunOptions{.trace = false});
    // An ASSERT, because the rows below index up to 13 and must not run on a shorter listing.
    ASSERT_EQ(run.out.size(), 14u);
    EXPECT_EQ(run.out[0], R"(qdrl_enabled = "0" default "0" min 0 max 1 : Enable the Quendrel plugin)");
    EXPECT_EQ(
        run.out[6],
        R"(qdrl_max_blue = "200" default "220.000000" min none max none : maximum shot speed allowed for blue)");
    EXPECT_EQ(run.out[13],
              R"(qdrl_back_wall = "5040" default "5040" min none max none : sets back wall's location)");
}

TEST(DevhostRules, UnloadedSettingsKeepTheirValuesAndReachTheNextLoad)
{
    const HostRun run = runHost("qdrl_max_blue 180\nplugin unload\nqdrl_max_blue 190\nplugin load\n"
                                "qdrl_max_blue\ncalls\nqdrl_enabled 1\nplugin unload\nplugin unload\n");
    EXPECT_TRUE(run.failed);
    EXPECT_NE(run.err.find("test:9: plugin unload: no module is loaded"), std::string::npos) << run.err;
    // The fresh load registers 220 as default and is told the held 190.
    const Lines kept = withoutRegistration(run.out);
    EXPECT_EQ(kept,
              (Lines{R"(qdrl_max_blue = "190")", kept[1], "[hook-post] Function TAGame.Car_TA.SetVehicleInput"}));
    // The new module's callable was run for the held value during the load, so it learns of 190
    // without another set.
    EXPECT_NE(kept[1].find("HookEvent getFloatValue"), std::string::npos) << kept[1];
}

} // namespace

namespace {

// A signal sets devhost::stopSignal; the run stops before its next line and a
// tick before its next frame.
TEST(DevhostRules, AStopRequestEndsTheRunBeforeTheNextLineAndATickBeforeTheNextFrame)
{
    // The host runs inside the test's own process, so the test can set the stop flag between lines
    // and then go on using the same runner.
    InProcessHost host;
    devhost::ScriptRunner& runner = host.runner;
    ASSERT_TRUE(runner.start()) << host.err.str();
    runner.runLine("ball 0 0 93 0 1200 0");
    // The flag is set directly instead of raising a signal, which makes the moment of the stop
    // exact.
    devhost::stopSignal = SIGINT;
    // This is the largest tick one line may ask for. With the flag already set it runs no frame,
    // as the ball's unchanged position on the next line shows.
    runner.runLine("tick 1000000");
    // runLine still carries out a line while the flag is set. The check between lines belongs to
    // run(), and the one between frames to the tick.
    runner.runLine("ball");
    std::istringstream script("echo not run\n");
    runner.run(script, "test");
    // The flag is shared by the whole process. Left set, it would stop the tick below and the runs
    // of later tests.
    devhost::stopSignal = 0;
    runner.runLine("tick 1");
    runner.runLine("ball");
    // The first position shows that the long tick moved nothing. The second is one frame later:
    // 1200 units a second at 120 frames a second is 10 units, with float rounding in the last
    // digit.
    EXPECT_EQ(host.out.str(), "ball at 0 0 93 moving 0 1200 0\nball at 0 10.000001 93 moving 0 1200 0\n");
    // The whole error text is compared: only run() reports the stop, and the interrupted tick
    // writes nothing.
    EXPECT_EQ(host.err.str(),
              "qdrl-host: test:0: stopped by signal " + std::to_string(SIGINT) + "; leaving\n");
}

} // namespace
