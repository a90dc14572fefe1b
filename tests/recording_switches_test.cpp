// The six recording switches: from every recording state, turning each switch
// on or off reaches the state the exclusion rules give, issuing exactly its
// list of commands, whether the host runs them at once or deferred.
#include <gtest/gtest.h>

#include <array>

#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

enum Switch { minBlue, minOrange, minAll, maxBlue, maxOrange, maxAll, switchCount };
using Flags = std::array<bool, switchCount>;

const char* const switchNames[switchCount] = {"qdrl_update_min_blue",   "qdrl_update_min_orange",
                                              "qdrl_update_min_all",    "qdrl_update_max_blue",
                                              "qdrl_update_max_orange", "qdrl_update_max_all"};

// What turning each switch on issues, in order.
const Lines commands[switchCount] = {
    {"qdrl_update_min_all 0", "qdrl_min_blue 0", "qdrl_max_blue 220", "qdrl_update_max_blue 0",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_all 0", "qdrl_min_orange 0", "qdrl_max_orange 220", "qdrl_update_max_orange 0",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_blue 0", "qdrl_update_min_orange 0", "qdrl_min_blue 0", "qdrl_max_blue 220",
     "qdrl_min_orange 0", "qdrl_max_orange 220", "qdrl_update_max_blue 0", "qdrl_update_max_orange 0",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_blue 0", "qdrl_update_min_all 0", "qdrl_min_blue 0", "qdrl_max_blue 220",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_orange 0", "qdrl_update_min_all 0", "qdrl_min_orange 0", "qdrl_max_orange 220",
     "qdrl_update_max_all 0"},
    {"qdrl_update_min_blue 0", "qdrl_update_min_orange 0", "qdrl_update_min_all 0", "qdrl_min_blue 0",
     "qdrl_max_blue 220", "qdrl_min_orange 0", "qdrl_max_orange 220", "qdrl_update_max_blue 0",
     "qdrl_update_max_orange 0"},
};

// The exclusion rules: the switches each one turns off, and whose limits it resets.
const std::vector<Switch> excludes[switchCount] = {
    {minAll, maxBlue, maxAll}, {minAll, maxOrange, maxAll}, {minBlue, minOrange, maxBlue, maxOrange, maxAll},
    {minBlue, minAll, maxAll}, {minOrange, minAll, maxAll}, {minBlue, minOrange, minAll, maxBlue, maxOrange},
};
const bool resetsBlue[switchCount] = {true, false, true, true, false, true};
const bool resetsOrange[switchCount] = {false, true, true, false, true, true};

// The eleven states the switches can be in, each reached by turning on its
// switches in this order.
const std::vector<std::vector<Switch>> states = {
    {},
    {minBlue},
    {maxBlue},
    {minOrange},
    {maxOrange},
    {minBlue, minOrange},
    {minBlue, maxOrange},
    {maxBlue, minOrange},
    {maxBlue, maxOrange},
    {minAll},
    {maxAll},
};

std::string registeredDefault(const Lines& lines, const std::string& name)
{
    for (const std::string& line : lines) {
        if (line.rfind("[register] " + name + " \"", 0) == 0) {
            const auto start = line.find('"') + 1;
            return line.substr(start, line.find('"', start) - start);
        }
    }
    return "(not registered)";
}

void checkTransitions(bool deferred)
{
    const char* limits = "qdrl_min_blue 111\nqdrl_max_blue 122\nqdrl_min_orange 133\nqdrl_max_orange 144\n";
    for (const auto& state : states) {
        for (int s = 0; s < switchCount; ++s) {
            for (bool on : {true, false}) {
                std::string script;
                Flags expected{};
                for (Switch initial : state) {
                    script += std::string(switchNames[initial]) + " 1\n";
                    expected[initial] = true;
                }
                script += limits;
                script += "echo --\n" + std::string(switchNames[s]) + (on ? " 1\n" : " 0\n");
                // A new plug-in object registers the switches' and limits' defaults
                // from the module's state: they show what the handlers stored.
                script += "echo ==\ncalls\nplugin recreate\necho end\ncalls\n";

                expected[s] = on;
                Lines expectedCommands;
                if (on) {
                    for (Switch excluded : excludes[s]) {
                        expected[excluded] = false;
                    }
                    for (const std::string& command : commands[s]) {
                        expectedCommands.push_back("[exec] " + command);
                    }
                }

                std::string what = std::string(switchNames[s]) + (on ? " on" : " off") + " from {";
                for (Switch initial : state) {
                    what += std::string(" ") + switchNames[initial];
                }
                what += deferred ? " } deferred" : " }";

                const HostRun run = runHost(script, HostRunOptions{.deferred = deferred});
                ASSERT_FALSE(run.failed) << what << ": " << run.err;
                const auto dash = std::find(run.out.begin(), run.out.end(), "--");
                const auto equals = std::find(dash, run.out.end(), "==");
                const auto end = std::find(equals, run.out.end(), "end");
                ASSERT_NE(end, run.out.end()) << what;
                ASSERT_EQ(end + 2, run.out.end()) << what;
                EXPECT_EQ(Lines(dash + 1, equals), expectedCommands) << what;

                const Lines registered(equals + 1, end);
                for (int other = 0; other < switchCount; ++other) {
                    EXPECT_EQ(registeredDefault(registered, switchNames[other]), expected[other] ? "1" : "0")
                        << what << ": " << switchNames[other];
                }
                const bool blueReset = on && resetsBlue[s];
                const bool orangeReset = on && resetsOrange[s];
                EXPECT_EQ(registeredDefault(registered, "qdrl_min_blue"), blueReset ? "0.000000" : "111.000000")
                    << what;
                EXPECT_EQ(registeredDefault(registered, "qdrl_max_blue"), blueReset ? "220.000000" : "122.000000")
                    << what;
                EXPECT_EQ(registeredDefault(registered, "qdrl_min_orange"),
                          orangeReset ? "0.000000" : "133.000000")
                    << what;
                EXPECT_EQ(registeredDefault(registered, "qdrl_max_orange"),
                          orangeReset ? "220.000000" : "144.000000")
                    << what;
                // After onLoad the host reports each held value whose text differs
                // from the default just registered. The four limits are reported
                // ("111" or "0" held against "111.000000" or "0.000000") and read
                // back to the same numbers; no switch is, since each one's held "0"
                // or "1" equals the default the module computed from its flag: the
                // settings agree with the module's state, and nothing is issued.
                EXPECT_EQ(registered.back(), "[hook] Function TAGame.Ball_TA.Explode") << what;
                std::string onLoadCalls = "calls:";
                for (int i = 0; i < 14; ++i) {
                    onLoadCalls += " registerCvar addOnValueChanged";
                }
                onLoadCalls += " HookEvent getFloatValue getFloatValue getFloatValue getFloatValue";
                EXPECT_EQ(*(end + 1), onLoadCalls) << what;
            }
        }
    }
}

TEST(RecordingSwitches, EveryStateAndSwitchWithCommandsRunAtOnce)
{
    checkTransitions(false);
}

TEST(RecordingSwitches, EveryStateAndSwitchWithCommandsDeferred)
{
    checkTransitions(true);
}

TEST(RecordingSwitches, DeferredCommandsRunAfterTheHandlerReturns)
{
    const HostRun run = runHost("qdrl_update_max_orange 1\necho --\ncalls\nqdrl_update_min_blue 1\ncalls\n",
                                HostRunOptions{.deferred = true});
    const Lines tail(std::find(run.out.begin(), run.out.end(), "--") + 1, run.out.end());
    ASSERT_EQ(tail.size(), 7u);
    // The handler issues all five before the host runs any: the first
    // handler that runs a command's change comes only after them.
    EXPECT_EQ(tail.back(), "calls: getBoolValue executeCommand executeCommand executeCommand executeCommand "
                           "executeCommand getBoolValue getFloatValue getFloatValue getBoolValue getBoolValue");
}

TEST(RecordingSwitches, ImmediateCommandsNestOneLevel)
{
    const HostRun run = runHost("calls\necho --\nqdrl_update_min_blue 1\ncalls\n");
    EXPECT_EQ(run.out.back(),
              "calls: getBoolValue executeCommand getBoolValue executeCommand getFloatValue "
              "executeCommand getFloatValue executeCommand getBoolValue executeCommand getBoolValue");
}

TEST(RecordingSwitches, ASwitchReportedOnAgainResetsItsLimitsAgain)
{
    const HostRun run = runHost("qdrl_update_min_blue 1\nqdrl_min_blue 90\nqdrl_update_min_blue 1\n"
                                "qdrl_min_blue\nqdrl_max_blue\nqdrl_update_min_blue\n",
                                HostRunOptions{.trace = false});
    EXPECT_EQ(run.out,
              (Lines{R"(qdrl_min_blue = "0")", R"(qdrl_max_blue = "220")", R"(qdrl_update_min_blue = "1")"}));
}

TEST(RecordingSwitches, TurningASwitchOffIssuesNothingAndKeepsTheLimits)
{
    const HostRun run = runHost("qdrl_update_max_all 1\nqdrl_max_orange 150\necho --\nqdrl_update_max_all 0\n"
                                "qdrl_max_orange\nqdrl_update_max_all\n");
    const Lines tail(std::find(run.out.begin(), run.out.end(), "--") + 1, run.out.end());
    EXPECT_EQ(tail, (Lines{R"(qdrl_max_orange = "150")", R"(qdrl_update_max_all = "0")"}));
}

} // namespace
