// The shot filter on car input events, in matches played by the development host.
#include <gtest/gtest.h>

#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

// What a script shows after the filter was switched on: the lines without
// registration and hook requests, and only those after the last "echo --"
// line where the script has one.
Lines played(const std::string& script)
{
    // The enabling command comes first so that the car hook is in place before the script's first
    // tick. The failure check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    const HostRun run = runHost("qdrl_enabled 1\n" + script);
    EXPECT_FALSE(run.failed) << run.err;
    Lines lines;
    for (const std::string& line : afterLastMarker(withoutRegistration(run.out))) {
        // The enabling command writes a hook request of its own, which would otherwise head the
        // result of every script without a marker.
        if (line.rfind("[hook-post] ", 0) != 0 && line.rfind("[unhook-post] ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// One script and the exact lines it must leave, in order. An empty list asserts that the script
// stays silent. The first member only labels a failure.
struct FilterCase {
    const char* what;
    const char* script;
    Lines expected;
};

// The logged speed is the length of the whole velocity times 0.036, plus 0.5, as the finite speeds
// in these tests bear out: 2000 gives 72 + 0.5 = 72.5, and (3000, 4000, 0) has length 5000 and
// gives about 180.5. The limits are compared with this raised figure.
const char* const orangeNet72 = "[log] shot taken at orange net 72.500000";
const char* const blueNet72 = "[log] shot taken at blue net 72.500000";

TEST(ShotFilter, JudgesShotsByEndDirectionAndTheAttackersLimits)
{
    // Blue attacks the orange net at positive y, so blue's switch and limits judge shots there,
    // and orange's judge the other end. The ball must be strictly past the line and moving
    // outward. The event sees the ball before that tick moves it, so a ball at 5040 is not judged.
    // Limits are inclusive: 72.5 passes a minimum or maximum of 72.5. A NaN speed or limit makes
    // both comparisons false, so nothing is turned. With a minimum of 200 and a maximum of 100,
    // 150 breaks both limits and 288.5 the maximum.
    const FilterCase cases[] = {
        {"too slow for blue: turned back, once",
         "qdrl_blue 1\nball 0 5100 93 0 2000 0\ntick\ntick\n",
         {orangeNet72, "[velocity] 0 -2000 0"}},
        {"blue's filter off: logged on every event, never turned",
         "ball 0 5100 93 0 2000 0\ntick\ntick\nball\n",
         {orangeNet72, orangeNet72, "ball at 0 5133.333 93 moving 0 2000 0"}},
        {"within the limits",
         "qdrl_blue 1\nball 0 5100 93 3000 4000 0\ntick\n",
         {"[log] shot taken at orange net 180.499985"}},
        {"blue net, orange's filter",
         "qdrl_orange 1\nball 0 -5100 93 0 -2000 0\ntick\n",
         {blueNet72, "[velocity] 0 2000 0"}},
        {"blue's filter does not judge the blue net",
         "qdrl_blue 1\nball 0 -5100 93 0 -2000 0\ntick\n",
         {blueNet72}},
        {"orange's filter does not judge the orange net",
         "qdrl_orange 1\nball 0 5100 93 0 2000 0\ntick\n",
         {orangeNet72}},
        {"orange's limits",
         "qdrl_orange 1\nqdrl_min_orange 50\nqdrl_max_orange 70\nball 0 -5100 93 0 -2000 0\ntick\n",
         {blueNet72, "[velocity] 0 2000 0"}},
        {"only y is reversed",
         "qdrl_blue 1\nball 10 5100 200 -300 2000 40\ntick\n",
         {"[log] shot taken at orange net 73.319733", "[velocity] -300 -2000 40"}},
        {"moving toward the centre", "qdrl_blue 1\nball 0 5100 93 0 -2000 0\ntick\n", {}},
        {"on the line", "qdrl_blue 1\nball 0 5040 93 0 2000 0\ntick\n", {}},
        {"on the blue line", "qdrl_orange 1\nball 0 -5040 93 0 -2000 0\ntick\n", {}},
        {"not moving along y", "qdrl_blue 1\nball 0 5100 93 500 0 300\ntick\n", {}},
        {"not moving along y at the blue end", "qdrl_orange 1\nball 0 -5100 93 500 0 300\ntick\n", {}},
        {"a speed equal to the maximum is inside",
         "qdrl_blue 1\nqdrl_min_blue 0\nqdrl_max_blue 72.5\nball 0 5100 93 0 2000 0\ntick\n",
         {orangeNet72}},
        {"a speed equal to the minimum is inside",
         "qdrl_blue 1\nqdrl_min_blue 72.5\nball 0 5100 93 0 2000 0\ntick\n",
         {orangeNet72}},
        {"above the maximum",
         "qdrl_blue 1\nqdrl_max_blue 72.49\nball 0 5100 93 0 2000 0\ntick\n",
         {orangeNet72, "[velocity] 0 -2000 0"}},
        {"minimum above maximum turns back every shot",
         "qdrl_blue 1\nqdrl_min_blue 200\nqdrl_max_blue 100\nball 0 5100 93 0 4152.7778 0\ntick\n"
         "ball 0 5100 93 0 8000 0\ntick\n",
         {"[log] shot taken at orange net 150.000000", "[velocity] 0 -4152.778 0",
          "[log] shot taken at orange net 288.500000", "[velocity] 0 -8000 0"}},
        {"a speed that is not a number is logged and never turned",
         "qdrl_blue 1\nball 0 5100 93 nan 2000 0\ntick\n",
         {"[log] shot taken at orange net nan"}},
        {"an infinite speed is above any maximum",
         "qdrl_blue 1\nball 0 5100 93 0 inf 0\ntick\n",
         {"[log] shot taken at orange net inf", "[velocity] 0 -inf 0", "goal in the blue net"}},
        {"a limit that is not a number never turns a shot back",
         "qdrl_blue 1\nqdrl_min_blue nan\nqdrl_max_blue nan\nball 0 5100 93 0 2000 0\ntick\n",
         {orangeNet72}},
        {"changed limits count from the next event",
         "qdrl_blue 1\nball 0 5100 93 0 2000 0\nqdrl_min_blue 50\ntick\nqdrl_min_blue 100\ntick\n",
         {orangeNet72, orangeNet72, "[velocity] 0 -2000 0"}},
        {"turning blue off mid-shot stops the turning, not the lines",
         "qdrl_blue 1\nqdrl_blue 0\nball 0 5100 93 0 2000 0\ntick\n",
         {orangeNet72}},
    };
    // Rows depend on starting from the default settings: the second expects blue's filter to be
    // off although the first turned it on. EXPECT lets the remaining rows run after a mismatch.
    for (const FilterCase& c : cases) {
        EXPECT_EQ(played(c.script), c.expected) << c.what;
    }
}

TEST(ShotFilter, TheBackWallSettingMovesTheLine)
{
    // With a wall of W, a shot at orange counts when y > W and one at blue when y < -W. For W =
    // -100 the two zones overlap: y = 0 is above -100 and below 100, so direction alone picks the
    // net, while y = -150 moving toward orange is not above -100. Negating -2147483648 does not
    // fit a 32-bit int, so that row fails if the blue line wraps around. No team filter is on,
    // hence log lines without velocities.
    const FilterCase cases[] = {
        {"a negative wall judges a ball at the centre toward either net",
         "qdrl_back_wall -100\nball 0 0 93 0 2000 0\ntick\nball 0 0 93 0 -2000 0\ntick\nball 0 -50 93 0 2000 "
         "0\ntick\n",
         {orangeNet72, blueNet72, orangeNet72}},
        {"a ball behind a negative wall is not judged",
         "qdrl_back_wall -100\nball 0 -150 93 0 2000 0\ntick\n",
         {}},
        {"the lowest wall: its negation is well defined",
         "qdrl_back_wall -2147483648\nball 0 0 93 0 2000 0\ntick\nball 0 0 93 0 -2000 0\ntick\n",
         {orangeNet72, blueNet72}},
        {"the highest wall judges nothing on the field",
         "qdrl_back_wall 2147483647\nball 0 5100 93 0 2000 0\ntick\nball 0 -5100 93 0 -2000 0\ntick\n",
         {}},
        {"a wall of 5200", "qdrl_back_wall 5200\nball 0 5100 93 0 2000 0\ntick\n", {}},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(played(c.script), c.expected) << c.what;
    }
}

TEST(ShotFilter, OutsideALocalMatchOnlyTheMatchIsReported)
{
    // The calls lists pin the order of the checks and where each one stops: online first, then in
    // a game, then the match, then the ball. Being online or having no match writes a line; having
    // no game or no ball does not. Three cars give three events in a tick, so the online row
    // repeats its line three times. The calls command before the marker discards the calls made
    // during setup.
    const FilterCase cases[] = {
        {"online: every event writes null server and nothing else",
         "qdrl_blue 1\ncars 3\nmatch online\nball 0 5100 93 0 2000 0\ncalls\necho --\ntick\ncalls\n",
         {"[log] null server", "[log] null server", "[log] null server",
          "calls: IsInOnlineGame log IsInOnlineGame log IsInOnlineGame log"}},
        {"in a game without a match",
         "qdrl_blue 1\nmatch missing\nball 0 5100 93 0 2000 0\ncalls\necho --\ntick\ncalls\n",
         {"[log] null server", "calls: IsInOnlineGame IsInGame GetGameEventAsServer log"}},
        {"not in a game: silent",
         "qdrl_blue 1\nmatch none\nball 0 5100 93 0 2000 0\ncalls\necho --\ntick\ncalls\n",
         {"calls: IsInOnlineGame IsInGame"}},
        {"a match without a ball: silent",
         "qdrl_blue 1\nball none\ncalls\necho --\ntick\ncalls\n",
         {"calls: IsInOnlineGame IsInGame GetGameEventAsServer GetBall"}},
        {"back in a local match",
         "qdrl_blue 1\nmatch online\nmatch local\nball 0 5100 93 0 2000 0\ntick\n",
         {orangeNet72, "[velocity] 0 -2000 0"}},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(played(c.script), c.expected) << c.what;
    }
}

TEST(ShotFilter, AnEventQueriesTheBallOnceAndWritesAtMostOneLineAndOneVelocity)
{
    // The first tick reads location and velocity once, then logs and turns the ball. The second
    // still reads both, since direction can only be judged from them, but finds the ball heading
    // for the centre and stops there.
    const Lines lines = played("qdrl_blue 1\nball 0 5100 93 0 2000 0\ncalls\necho --\ntick\ncalls\ntick\ncalls\n");
    EXPECT_EQ(lines, (Lines{
                         orangeNet72,
                         "[velocity] 0 -2000 0",
                         "calls: IsInOnlineGame IsInGame GetGameEventAsServer GetBall GetLocation GetVelocity log "
                         "SetVelocity",
                         "calls: IsInOnlineGame IsInGame GetGameEventAsServer GetBall GetLocation GetVelocity",
                     }));
}

TEST(ShotFilter, EveryCarsEventRunsTheFilter)
{
    // Blue's filter is off, so nothing turns the ball and each of the three events in the single
    // tick logs the same shot.
    EXPECT_EQ(played("cars 3\nball 0 5100 93 0 2000 0\ntick\n"), (Lines{orangeNet72, orangeNet72, orangeNet72}));
    // The first car's event turns the ball; the others find it moving away.
    EXPECT_EQ(played("qdrl_blue 1\ncars 8\nball 0 5100 93 0 2000 0\ntick\n"),
              (Lines{orangeNet72, "[velocity] 0 -2000 0"}));
    // The filter runs only on car events, so without cars five ticks pass unseen even with the
    // ball past the line.
    EXPECT_EQ(played("cars 0\nball 0 5100 93 0 2000 0\ntick 5\n"), Lines{});
}

TEST(ShotFilter, TurningTheFilterOffRemovesItsHook)
{
    // Silence alone would not prove the hook is gone, because a tick outside a game is silent too
    // yet still queries the host. An empty call list shows that the handler did not run.
    EXPECT_EQ(played("qdrl_enabled 0\nball 0 5100 93 0 2000 0\ncalls\necho --\ntick\ncalls\n"),
              (Lines{"calls: none"}));
}

TEST(ShotFilter, PlainOutputIsTheModulesLines)
{
    // This calls the host directly because played() keeps tracing on. Without it the log line
    // loses its [log] prefix and the velocity line disappears, so the turn shows only in the
    // ball's state: one tick at 2000 moves it 2000 / 120 = 16.67 from -5100 toward the centre.
    const HostRun run = runHost("qdrl_enabled 1\nqdrl_orange 1\nball 0 -5100 93 0 -2000 0\ntick\nball\n",
                                HostRunOptions{.trace = false});
    EXPECT_EQ(run.out, (Lines{"shot taken at blue net 72.500000", "ball at 0 -5083.3335 93 moving 0 2000 0"}));
}

// A match as a user plays it: blue's limits are 100 and 220 km/h.
TEST(ShotFilter, ShotsBelowWithinAndAboveBluesLimitsPlayedToTheirEnd)
{
    const std::string setup = "qdrl_enabled 1\nqdrl_blue 1\n";
    // The closing ball command makes the last line of every result the ball's final state, which
    // the checks below read through back().
    const auto play = [&](const std::string& shot, int frames) {
        return runHost(setup + shot + "\ntick " + std::to_string(frames) + "\nball\n",
                       HostRunOptions{.trace = false})
            .out;
    };

    // Turned back at the first event past the line, then back across the centre.
    const Lines slow = play("shoot blue 60", 600);
    // 60 km/h is logged as about 60.5, under the minimum of 100.
    EXPECT_EQ(slow.front(), "shot taken at orange net 60.499996");
    // A single line in 600 frames means the ball was turned at its first judged event and did not
    // come back past the line toward orange.
    EXPECT_EQ(std::count(slow.begin(), slow.end(), "shot taken at orange net 60.499996"), 1);
    EXPECT_EQ(std::count(slow.begin(), slow.end(), "goal in the orange net"), 0);
    // Only the velocity is matched, not the position. Its size is still 60 / 0.036 = 1666.67 with
    // y reversed, so turning a shot costs it no speed.
    EXPECT_NE(slow.back().find("moving 0 -1666.6666 0"), std::string::npos) << slow.back();

    const Lines within = play("shoot blue 150", 200);
    // A shot within the limits is logged at every event between the line and the goal. At 150 /
    // 0.036 = 4166.67 the ball covers about 34.7 per tick, which gives five events here. The goal
    // then puts it at rest in the centre, so no more lines follow.
    Lines scored(5, "shot taken at orange net 150.499985");
    scored.push_back("goal in the orange net");
    scored.push_back("ball at 0 0 93 moving 0 0 0");
    EXPECT_EQ(within, scored);

    const Lines fast = play("shoot blue 250", 200);
    EXPECT_EQ(fast.front(), "shot taken at orange net 250.499985");
    // At 250.5 the shot is over the maximum of 220 and is turned at its first event past the line.
    // A second line would mean it had kept going toward the goal.
    EXPECT_EQ(std::count(fast.begin(), fast.end(), fast.front()), 1);
    EXPECT_EQ(std::count(fast.begin(), fast.end(), "goal in the orange net"), 0);
    EXPECT_NE(fast.back().find("moving 0 -6944.4443 0"), std::string::npos) << fast.back();
}

} // namespace
