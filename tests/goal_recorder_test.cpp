// The goal speed recorder: which limits a goal sets, with what text, and
// what it does outside a local match.
#include <gtest/gtest.h>

#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

// The lines after the script's last "echo --", without registration lines.
Lines after(const std::string& script, bool deferred = false)
{
    // Each call hands the whole script to runHost anew, so a case has to set its own switches and
    // ball, and a limit recorded in one case does not show in the next.
    const HostRun run = runHost(script, HostRunOptions{.deferred = deferred});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns Lines.
    EXPECT_FALSE(run.failed) << run.err;
    // Registration lines are stripped first, then everything up to the last marker is cut, so the
    // output of a script's set-up lines never has to be listed in a case.
    return afterLastMarker(withoutRegistration(run.out));
}

struct RecorderCase {
    const char* what;
    const char* script;
    // Compared whole and in order, including the lines that answer a setting's bare name. An empty
    // list therefore demands silence, not merely the absence of an [exec] line.
    Lines expected;
};

// A team's switch records only for a goal in the other team's net: y above 0 is the orange net and
// counts for blue, y below 0 counts for orange. Zero, minus zero and NaN satisfy neither
// comparison, so a team records nothing there. The lobby switches do not depend on y and record
// for both teams, blue first.
TEST(GoalRecorder, RecordsTheLimitsOfTheSwitchThatIsOn)
{
    // The expected speeds fit the length of the velocity times 0.036, plus 0.5: 2500 gives 90 +
    // 0.5, 2000 gives 72 + 0.5, and a ball at rest still gives 0.500000. For 3000 and 4000 the
    // length is 5000, hence 180.5. Endings such as 90.499992 are the single-precision result
    // printed with six decimals, so a reordering of the arithmetic that is harmless on paper can
    // change the text and fail these cases.
    const RecorderCase cases[] = {
        {"blue's minimum from a goal in the orange net",
         "qdrl_update_min_blue 1\necho --\nball 0 5300 93 0 2500 "
         "0\nexplode\nqdrl_min_blue\nqdrl_update_min_blue\n",
         {"[exec] qdrl_min_blue 90.499992", R"(qdrl_min_blue = "90.499992")", R"(qdrl_update_min_blue = "1")"}},
        {"a goal in the wrong net records nothing",
         "qdrl_update_min_blue 1\necho --\nball 0 -5300 93 0 -2500 0\nexplode\nqdrl_min_blue\n",
         {R"(qdrl_min_blue = "0")"}},
        {"blue's maximum",
         "qdrl_update_max_blue 1\necho --\nball 100 5250 300 0 2000 0\nexplode\n",
         {"[exec] qdrl_max_blue 72.500000"}},
        {"orange's minimum from the blue net",
         "qdrl_update_min_orange 1\necho --\nball 0 -5300 93 0 -2500 0\nexplode\n",
         {"[exec] qdrl_min_orange 90.499992"}},
        {"the velocity's direction plays no part",
         "qdrl_update_min_orange 1\necho --\nball 0 -5300 93 3000 4000 0\nexplode\n",
         {"[exec] qdrl_min_orange 180.499985"}},
        {"whole lobby maximum at the orange end",
         "qdrl_update_max_all 1\necho --\nball 0 5300 93 0 2500 0\nexplode\n",
         {"[exec] qdrl_max_blue 90.499992", "[exec] qdrl_max_orange 90.499992"}},
        {"whole lobby maximum at the blue end",
         "qdrl_update_max_all 1\necho --\nball 0 -5300 93 0 -2500 0\nexplode\n",
         {"[exec] qdrl_max_blue 90.499992", "[exec] qdrl_max_orange 90.499992"}},
        {"whole lobby maximum at y = 0",
         "qdrl_update_max_all 1\necho --\nball 0 0 93 0 2000 0\nexplode\n",
         {"[exec] qdrl_max_blue 72.500000", "[exec] qdrl_max_orange 72.500000"}},
        {"whole lobby minimum, blue first",
         "qdrl_update_min_all 1\necho --\nball 0 -5300 93 0 0 0\nexplode\n",
         {"[exec] qdrl_min_blue 0.500000", "[exec] qdrl_min_orange 0.500000"}},
        {"y = 0 records nothing for orange's minimum",
         "qdrl_update_min_orange 1\necho --\nball 0 0 93 0 -2000 0\nexplode\nqdrl_min_orange\n",
         {R"(qdrl_min_orange = "0")"}},
        {"y = 0 records nothing for blue's maximum",
         "qdrl_update_max_blue 1\necho --\nball 0 0 93 0 2000 0\nexplode\nqdrl_max_blue\n",
         {R"(qdrl_max_blue = "220")"}},
        {"y = -0 records nothing for a team either",
         "qdrl_update_max_blue 1\nqdrl_update_min_orange 1\necho --\nball 0 -0 93 0 2000 0\nexplode\n",
         {}},
        {"y = 0 records nothing for a team",
         "qdrl_update_min_blue 1\nqdrl_update_max_orange 1\necho --\n"
         "ball 0 0 93 0 2000 0\nexplode\n",
         {}},
        {"y that is not a number records nothing for a team",
         "qdrl_update_min_blue 1\necho --\nball 0 nan 93 0 2000 0\nexplode\n",
         {}},
        {"y that is not a number records nothing for orange's minimum",
         "qdrl_update_min_orange 1\necho --\nball 0 nan 93 0 -2000 0\nexplode\nqdrl_min_orange\n",
         {R"(qdrl_min_orange = "0")"}},
        {"y that is not a number still records for the lobby",
         "qdrl_update_min_all 1\necho --\nball 0 nan 93 0 2000 0\nexplode\n",
         {"[exec] qdrl_min_blue 72.500000", "[exec] qdrl_min_orange 72.500000"}},
        {"with both teams recording, the net decides",
         "qdrl_update_min_blue 1\nqdrl_update_max_orange 1\necho --\nball 0 -5300 93 0 -2500 0\nexplode\n"
         "ball 0 5300 93 0 2000 0\nexplode\n",
         {"[exec] qdrl_max_orange 90.499992", "[exec] qdrl_min_blue 72.500000"}},
        {"nothing is recorded with every switch off", "echo --\nball 0 5300 93 0 2500 0\nexplode\n", {}},
        {"a recorded minimum above the maximum is issued unchanged",
         "qdrl_update_min_blue 1\necho --\nball 0 5300 93 0 10000 0\nexplode\nqdrl_max_blue\n",
         {"[exec] qdrl_min_blue 360.499969", R"(qdrl_max_blue = "220")"}},
        {"recording does not need the filter on",
         "qdrl_enabled 0\nqdrl_update_max_orange 1\necho --\nball 0 -5300 93 0 -2500 0\nexplode\n",
         {"[exec] qdrl_max_orange 90.499992"}},
        {"every further goal replaces the limit",
         "qdrl_update_min_orange 1\necho --\nball 0 -5300 93 0 -2500 0\nexplode\nball 0 -5300 93 0 -2000 "
         "0\nexplode\n"
         "qdrl_min_orange\nqdrl_update_min_orange\n",
         {"[exec] qdrl_min_orange 90.499992", "[exec] qdrl_min_orange 72.500000",
          R"(qdrl_min_orange = "72.500000")", R"(qdrl_update_min_orange = "1")"}},
        {"online: null server and nothing issued",
         "qdrl_update_min_all 1\nmatch online\necho --\nball 0 5300 93 0 2500 0\nexplode\n",
         {"[log] null server"}},
        {"no match in the game: null server",
         "qdrl_update_min_all 1\nmatch missing\necho --\nexplode\n",
         {"[log] null server"}},
        {"outside a game: silent", "qdrl_update_min_all 1\nmatch none\necho --\nexplode\n", {}},
        {"no ball: null ball", "qdrl_update_min_all 1\nball none\necho --\nexplode\n", {"[log] null ball"}},
    };
    // The same expected lines must hold whether the host runs issued commands at once or later, so
    // the recorder may not rely on a limit having changed by the time it issues the next command.
    for (bool deferred : {false, true}) {
        for (const RecorderCase& c : cases) {
            // EXPECT lets the loop go on after a mismatch; the case's text and the mode are added
            // because the line number is the same for all of them.
            EXPECT_EQ(after(c.script, deferred), c.expected) << c.what << (deferred ? " (deferred)" : "");
        }
    }
}

// A host may refuse a command the module issues; the switches then reach
// states that turning them on alone never gives, and the recorder's order of
// rules decides which limits a goal sets.
struct RefusedCase {
    const char* what;
    // The full command with its value, not just the setting's name. Refusing "qdrl_update_min_all
    // 0" still lets the script's own "qdrl_update_min_all 1" through, which is how two switches
    // end up on together.
    const char* refused;
    const char* script;
    Lines expected;
};

// The first rule that applies decides alone: the lobby's minimum comes before its maximum, both
// lobby rules come before blue's, and within a team the minimum comes before the maximum. A later
// rule adds nothing, so two switches on still yield the commands of one.
TEST(GoalRecorder, StatesOnlyARefusingHostReachesFollowTheOrderOfRules)
{
    // In the first case, turning the lobby's maximum on makes the module issue
    // "qdrl_update_min_all 0"; the host refuses it and both switches read "1". Most cases print a
    // switch before the goal to prove that state was reached, since otherwise the result could
    // come from an ordinary single switch. A refused command still appears as an [exec] line, so
    // the last two cases read the limit itself to show that it kept its value.
    const RefusedCase cases[] = {
        {"both lobby switches on: the minimum wins", "qdrl_update_min_all 0",
         "qdrl_update_min_all 1\nqdrl_update_max_all 1\necho --\nqdrl_update_min_all\nqdrl_update_max_all\n"
         "ball 0 5300 93 0 2500 0\nexplode\n",
         {R"(qdrl_update_min_all = "1")", R"(qdrl_update_max_all = "1")", "[exec] qdrl_min_blue 90.499992",
          "[exec] qdrl_min_orange 90.499992"}},
        {"the lobby's maximum before blue's minimum", "qdrl_update_max_all 0",
         "qdrl_update_max_all 1\nqdrl_update_min_blue 1\necho --\nqdrl_update_min_blue\nqdrl_update_max_all\n"
         "ball 0 5300 93 0 2500 0\nexplode\n",
         {R"(qdrl_update_min_blue = "1")", R"(qdrl_update_max_all = "1")", "[exec] qdrl_max_blue 90.499992",
          "[exec] qdrl_max_orange 90.499992"}},
        {"the lobby's minimum before blue's maximum", "qdrl_update_max_blue 0",
         "qdrl_update_max_blue 1\nqdrl_update_min_all 1\necho --\nqdrl_update_max_blue\n"
         "ball 0 5300 93 0 2500 0\nexplode\n",
         {R"(qdrl_update_max_blue = "1")", "[exec] qdrl_min_blue 90.499992", "[exec] qdrl_min_orange 90.499992"}},
        {"blue's minimum before blue's maximum", "qdrl_update_min_blue 0",
         "qdrl_update_min_blue 1\nqdrl_update_max_blue 1\necho --\nqdrl_update_min_blue\n"
         "ball 0 5300 93 0 2500 0\nexplode\n",
         {R"(qdrl_update_min_blue = "1")", "[exec] qdrl_min_blue 90.499992"}},
        {"orange's minimum before orange's maximum", "qdrl_update_max_orange 0",
         "qdrl_update_max_orange 1\nqdrl_update_min_orange 1\necho --\nqdrl_update_max_orange\n"
         "ball 0 -5300 93 0 -2500 0\nexplode\n",
         {R"(qdrl_update_max_orange = "1")", "[exec] qdrl_min_orange 90.499992"}},
        {"both of blue's switches on, a goal in the blue net records nothing", "qdrl_update_min_blue 0",
         "qdrl_update_min_blue 1\nqdrl_update_max_blue 1\necho --\nball 0 -5300 93 0 -2500 0\nexplode\n", {}},
        {"a refused reset leaves the limit", "qdrl_max_blue 220",
         "qdrl_max_blue 150\necho --\nqdrl_update_min_blue 1\nqdrl_max_blue\nqdrl_min_blue\n",
         {"[exec] qdrl_update_min_all 0", "[exec] qdrl_min_blue 0", "[exec] qdrl_max_blue 220",
          "[exec] qdrl_update_max_blue 0", "[exec] qdrl_update_max_all 0", R"(qdrl_max_blue = "150")",
          R"(qdrl_min_blue = "0")"}},
        {"a refused recording leaves the limit", "qdrl_min_blue 90.499992",
         "qdrl_update_min_blue 1\necho --\nball 0 5300 93 0 2500 0\nexplode\nqdrl_min_blue\n",
         {"[exec] qdrl_min_blue 90.499992", R"(qdrl_min_blue = "0")"}},
    };
    for (bool deferred : {false, true}) {
        for (const RefusedCase& c : cases) {
            // Calls runHost directly because after() has no way to pass a refused command.
            const HostRun run = runHost(c.script, HostRunOptions{.deferred = deferred, .refused = {c.refused}});
            EXPECT_FALSE(run.failed) << run.err;
            EXPECT_EQ(afterLastMarker(withoutRegistration(run.out)), c.expected)
                << c.what << (deferred ? " (deferred)" : "");
        }
    }
}

// Follows one recorded speed past the [exec] lines: from the two commands into the settings, and
// from there into the defaults that a recreated plug-in registers.
TEST(GoalRecorder, BothLobbyCommandsCarryTheSameTextAndReachTheLimits)
{
    // The second marker separates the goal's commands from the output of the recreation, which has
    // lines of its own.
    const HostRun run = runHost("qdrl_update_min_all 1\necho --\nball 0 5300 93 3000 4000 0\nexplode\n"
                                "echo ==\nplugin recreate\n");
    // The raw output is searched instead of using after(), which would strip the registration
    // lines needed further down.
    const auto dash = std::find(run.out.begin(), run.out.end(), "--");
    const auto equals = std::find(dash, run.out.end(), "==");
    EXPECT_EQ(Lines(dash + 1, equals),
              (Lines{"[exec] qdrl_min_blue 180.499985", "[exec] qdrl_min_orange 180.499985"}));
    // The limits' handlers stored the speed: the new object's defaults show it.
    const Lines registered = linesStartingWith(Lines(equals, run.out.end()), "[register] qdrl_min_");
    // Adjacent raw strings join into one, so these are two expected lines and not four. The
    // default must be the text the goal issued, character for character.
    EXPECT_EQ(registered,
              (Lines{R"([register] qdrl_min_blue "180.499985" "minimum shot speed allowed for blue" )"
                     R"(min=none max=none searchable=1 save=1)",
                     R"([register] qdrl_min_orange "180.499985" "minimum shot speed allowed for orange" )"
                     R"(min=none max=none searchable=1 save=1)"}));
}

// Although a lobby goal issues two commands, the ball, its location and its velocity are fetched
// once, so both limits come from the same reading.
TEST(GoalRecorder, AnExplosionQueriesTheBallOnceAndIssuesOnlyItsCommands)
{
    // The first "calls" stands before the marker and starts the record afresh: the list expected
    // below holds none of the calls made by the set-up.
    const Lines lines = after("qdrl_update_max_all 1\nball 0 5300 93 0 2500 0\ncalls\necho --\nexplode\ncalls\n");
    // The record is the last line, after the two [exec] lines. Each getFloatValue is a limit's
    // handler reading its new value, and it falls between the two executeCommand calls because
    // this run does not defer commands.
    EXPECT_EQ(lines.back(), "calls: IsInOnlineGame IsInGame GetGameEventAsServer GetBall GetLocation GetVelocity "
                            "executeCommand getFloatValue executeCommand getFloatValue");
}

TEST(GoalRecorder, TheTraceOfLearningBluesMinimum)
{
    // The marker comes first here, so the commands issued by turning the switch on are part of the
    // trace too.
    const Lines lines =
        after("echo --\nqdrl_update_min_blue 1\nball 0 5300 93 0 2500 0\nexplode\nqdrl_min_blue\n");
    // Turning the switch on resets blue's limits to 0 and 220 and turns the competing switches
    // off, all before the goal. The 90.499992 is thus recorded over a reset limit, not over an
    // earlier one.
    EXPECT_EQ(lines, (Lines{"[exec] qdrl_update_min_all 0", "[exec] qdrl_min_blue 0", "[exec] qdrl_max_blue 220",
                            "[exec] qdrl_update_max_blue 0", "[exec] qdrl_update_max_all 0",
                            "[exec] qdrl_min_blue 90.499992", R"(qdrl_min_blue = "90.499992")"}));
}

// A user learns blue's minimum from a goal, then plays with the filter on.
TEST(GoalRecorder, ALearntMinimumFiltersTheNextShots)
{
    // The 130 km/h shot records 130.5. Recording is switched off again before the filter goes on;
    // otherwise the goal of the 135 km/h shot would replace the limit under test. With trace off,
    // the module's own commands stay out of the output.
    const HostRun run = runHost("qdrl_update_min_blue 1\nshoot blue 130\ntick 200\nqdrl_min_blue\n"
                                "qdrl_update_min_blue 0\nqdrl_enabled 1\nqdrl_blue 1\n"
                                "echo -- slower\nshoot blue 125\ntick 200\nball\n"
                                "echo -- faster\nshoot blue 135\ntick 200\n",
                                HostRunOptions{.trace = false});
    EXPECT_FALSE(run.failed) << run.err;
    // The shot at 125 reads as 125.499992, below 130.5, and is turned back at full speed: 125 /
    // 0.036 is 3472.2222, now with a negative y. It is reported once, as it then moves away from
    // the net. The shot at 135 reads as 135.5, passes, and is reported repeatedly until it scores.
    const Lines expected = {
        "goal in the orange net",
        R"(qdrl_min_blue = "130.500000")",
        "-- slower",
        "shot taken at orange net 125.499992",
        "ball at 0 4340.2847 93 moving 0 -3472.2222 0",
        "-- faster",
        "shot taken at orange net 135.500000",
        "shot taken at orange net 135.500000",
        "shot taken at orange net 135.500000",
        "shot taken at orange net 135.500000",
        "shot taken at orange net 135.500000",
        "goal in the orange net",
    };
    EXPECT_EQ(run.out, expected);
}

} // namespace
