// The host's notes ("~ ..."): what they say about the module's doings, that
// they only add lines, and the status command.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

#include "../devhost/play/HostNotes.h"
#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

// Drops the lines that start with "~ " and keeps the others in their order, so a run with notes
// can be compared line by line with one without.
Lines withoutNotes(const Lines& lines)
{
    Lines kept;
    for (const std::string& line : lines) {
        // With a start position of 0, rfind can match only at the beginning, so a line that has "~
        // " further in is kept.
        if (line.rfind("~ ", 0) != 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

// The ball starts at y 5100, past the default qdrl_back_wall of 5040, and the module reads its
// speed as 150.499985. That is over the maximum of 120, so one tick is enough to turn it back.
const std::string turnedBack = "qdrl_enabled 1\nqdrl_blue 1\nqdrl_max_blue 120\nball 0 5100 93 0 4166.6665 0\ntick\n";
// Sets no filter itself, so the outcome depends on what ran before it: alone it scores, while
// after turnedBack the speed of 150 is over the maximum of 120.
const std::string goal = "shoot blue 150\ntick 200\n";
// The minimum is typed before the switch goes on, because the switch makes the module write both
// of blue's limits. The note can then show "120" giving way to "0".
const std::string recordingSwitch = "qdrl_min_blue 120\nqdrl_update_min_blue 1\n";

TEST(Notes, SayWhatTheModuleDidInOrderBesideItsLines)
{
    // A change is told by the setting's text, not its number: "220.000000" to "220" counts as one.
    // A command that leaves the text as it was gets only its "ran" line, as qdrl_update_min_all 0
    // does.
    const struct {
        const char* what;
        std::string script;
        bool deferred;
        Lines expected; // the whole console after onLoad
    } cases[] = {
        {"a shot turned back",
         turnedBack,
         false,
         {"shot taken at orange net 150.499985", "~ the module turned the ball back at y 5100: vy 4166.7 -> -4166.7"}},
        {"a goal, the shot filter off, nothing recorded",
         goal,
         false,
         {"goal in the orange net", "~ goal in the orange net, |v| 150.0 km/h"}},
        {"a recording switch: each command, and each value it changed",
         recordingSwitch,
         false,
         {"~ the module ran: qdrl_update_min_all 0", "~ the module ran: qdrl_min_blue 0",
          "~ qdrl_min_blue changed from \"120\" to \"0\"", "~ the module ran: qdrl_max_blue 220",
          "~ qdrl_max_blue changed from \"220.000000\" to \"220\"", "~ the module ran: qdrl_update_max_blue 0",
          "~ the module ran: qdrl_update_max_all 0"}},
        {"deferred commands: issued first, carried out when the handler returns",
         recordingSwitch,
         true,
         {"~ the module ran: qdrl_update_min_all 0", "~ the module ran: qdrl_min_blue 0",
          "~ the module ran: qdrl_max_blue 220", "~ the module ran: qdrl_update_max_blue 0",
          "~ the module ran: qdrl_update_max_all 0", "~ qdrl_min_blue changed from \"120\" to \"0\"",
          "~ qdrl_max_blue changed from \"220.000000\" to \"220\""}},
        {"a goal recorded by the switch",
         "qdrl_update_max_orange 1\nshoot orange 200\ntick 200\n",
         false,
         {"~ the module ran: qdrl_update_min_orange 0", "~ the module ran: qdrl_update_min_all 0",
          "~ the module ran: qdrl_min_orange 0", "~ qdrl_min_orange changed from \"100.000000\" to \"0\"",
          "~ the module ran: qdrl_max_orange 220", "~ qdrl_max_orange changed from \"220.000000\" to \"220\"",
          "~ the module ran: qdrl_update_max_all 0", "goal in the blue net",
          "~ goal in the blue net, |v| 200.0 km/h", "~ the module ran: qdrl_max_orange 200.500000",
          "~ qdrl_max_orange changed from \"220\" to \"200.500000\""}},
        {"what the user types is no note", "qdrl_min_blue 50\nqdrl_update_min_blue 0\nqdrl_min_blue\n", false,
         {"qdrl_min_blue = \"50\""}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh run, so no setting carries over: the goal case relies on the
        // filter enabled by the case before it being off again.
        const HostRun run =
            runHost(c.script, HostRunOptions{.trace = false, .deferred = c.deferred, .notes = true});
        EXPECT_FALSE(run.failed) << c.what << ": " << run.err;
        // Comparing the whole list also fails on an extra or misplaced line, which is how the
        // deferred case differs from the immediate one: same lines, other order.
        EXPECT_EQ(run.out, c.expected) << c.what;
    }
}

// The script plays the same shot of 150 twice. The first time the maximum is 120; by the second
// the recording switch has set the limits to 0 and 220, so the two shots meet different limits.
TEST(Notes, OnlyAddLinesToThePlainOutput)
{
    // Every kind of note, with and without the trace, with commands now and deferred.
    const std::string script = turnedBack + goal + recordingSwitch + goal + "qdrl_update_max_all 1\nexplode\n" +
                               "restart\nqdrl_update_min_orange 1\nball\n";
    for (const bool trace : {false, true}) {
        for (const bool deferred : {false, true}) {
            // The two runs differ only in the notes option, so any other difference in their
            // output comes from the notes.
            const HostRun plain = runHost(script, HostRunOptions{.trace = trace, .deferred = deferred});
            const HostRun noted =
                runHost(script, HostRunOptions{.trace = trace, .deferred = deferred, .notes = true});
            EXPECT_FALSE(plain.failed) << plain.err;
            // Notes belong to the console alone; the error text must be identical with and without
            // them.
            EXPECT_EQ(plain.err, noted.err);
            EXPECT_EQ(withoutNotes(noted.out), plain.out) << "trace " << trace << ", deferred " << deferred;
            // The plain run has no line starting with "~ ", so what the helper strips from the
            // other run is there only because notes are on.
            EXPECT_EQ(withoutNotes(plain.out), plain.out);
            // After the restart the notes go on: the new host tells them too.
            EXPECT_EQ(noted.out.back(), "ball at 0 0 93 moving 0 0 0");
            EXPECT_NE(std::find(noted.out.begin(), noted.out.end(), "~ the module ran: qdrl_min_orange 0"),
                      noted.out.end());
        }
    }
}

// Calls HostNotes directly, with no module or script, to reach inputs that are awkward to bring
// about in play.
TEST(Notes, ACommandWithoutTheLogFlagAndAVelocityThatTurnsNothingAreToldAsSuch)
{
    std::ostringstream out;
    devhost::HostNotes notes(out);
    // The second argument is the log flag; when it is false the command leaves no note at all.
    notes.moduleIssued("qdrl_min_blue 0", false);
    EXPECT_EQ(out.str(), "");
    devhost::Actor ball;
    ball.location = Vector{0.0f, -5100.0f, 93.0f};
    // The ball carries the velocity after the write, and the last argument is the one before it.
    // Here vy stays -2000 and only x changes from 0 to 10, so the note says "set moving", not
    // "turned back".
    ball.velocity = Vector{10.0f, -2000.0f, 0.0f};
    notes.ballVelocityWritten(ball, Vector{0.0f, -2000.0f, 0.0f});
    // Now vy goes from -2000 to 2000; the change of sign is what makes it a turn.
    ball.velocity = Vector{0.0f, 2000.0f, 0.0f};
    notes.ballVelocityWritten(ball, Vector{0.0f, -2000.0f, 0.0f});
    // The stream gathers both notes, so this one comparison checks their wording and their order.
    EXPECT_EQ(out.str(), "~ the module set the ball moving 10 -2000 0 at y -5100\n"
                         "~ the module turned the ball back at y -5100: vy -2000 -> 2000\n");
}

TEST(Notes, NumbersHaveOneDecimalAndNoTrailingZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Rounding comes before trimming: 0.04 becomes 0.0 and then "0", and -0.04 must also lose its
    // minus sign, while -0.05001 lies just past the half and gives "-0.1". The 3e38 case needs 39
    // digits, written out in full without an exponent.
    const std::pair<float, const char*> cases[] = {
        {5100.0f, "5100"}, {4166.6665f, "4166.7"}, {-4166.6665f, "-4166.7"}, {0.04f, "0"},
        {-0.04f, "0"},     {-0.05001f, "-0.1"},    {72.5f, "72.5"},         {nan, "nan"},
        {inf, "inf"},      {-inf, "-inf"},         {3e38f, "300000000549775575777803994281145270272"},
    };
    for (const auto& [value, text] : cases) {
        // Only texts are compared, so the nan case works although nan never equals itself.
        EXPECT_EQ(devhost::noteNumber(value), text) << value;
    }
}

TEST(Status, ShowsTheFiltersLimitsBackWallAndRecordingSwitches)
{
    // Limits and back wall appear as the settings' own text, hence "100.000000" beside "1e30" and
    // "-1e38". In the second case qdrl_max_orange is typed after the switches, since turning one
    // on rewrites limits. The third shows that limits and switches outlive the unloaded module,
    // with a first line saying they act on nothing.
    const struct {
        const char* script;
        Lines expected;
    } cases[] = {
        {"status\n",
         {"filters: qdrl_enabled off, qdrl_blue off, qdrl_orange off",
          "limits: blue 100.000000 to 220.000000, orange 100.000000 to 220.000000", "qdrl_back_wall: 5040",
          "recording: none", "field: the simple field"}},
        {"qdrl_enabled 1\nqdrl_orange 1\nqdrl_back_wall -1e38\nqdrl_update_max_blue 1\nqdrl_update_min_orange "
         "1\nqdrl_max_orange 1e30\nstatus\n",
         {"filters: qdrl_enabled on, qdrl_blue off, qdrl_orange on", "limits: blue 0 to 220, orange 0 to 1e30",
          "qdrl_back_wall: -1e38", "recording: qdrl_update_max_blue, qdrl_update_min_orange", "field: the simple field"}},
        {"qdrl_update_min_all 1\nplugin unload\nstatus\n",
         {"the module is not loaded: these settings act on nothing",
          "filters: qdrl_enabled off, qdrl_blue off, qdrl_orange off", "limits: blue 0 to 220, orange 0 to 220",
          "qdrl_back_wall: 5040", "recording: qdrl_update_min_all", "field: the simple field"}},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(c.script, HostRunOptions{.trace = false});
        EXPECT_FALSE(run.failed) << c.script << run.err;
        // The list holds the status lines alone, so the commands before it must print nothing.
        EXPECT_EQ(run.out, c.expected) << c.script;
    }
    // status takes no argument: an extra word gets the usage line, prefixed with the script's name
    // and line number.
    const HostRun wrong = runHost("status now\n", HostRunOptions{.trace = false});
    EXPECT_EQ(wrong.err, "qdrl-host: test:1: usage: status\n");
}

} // namespace
