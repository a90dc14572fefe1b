// The workbench at the size of a real practice session: output that
// summarises, verdicts that can be pasted back, suggestions for every word.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <memory>
#include <sstream>

#include "../devhost/console/Completion.h"
#include "../devhost/script/NearestName.h"
#include "../devhost/script/WhenRule.h"
#include "../devhost/sdk/SdkCalls.h"
#include "../devhost/sdk/HostVariant.h"
#include "../devhost/variants/SharedMessages.h"
#include "support/HostRun.h"
#include "support/ScratchFolder.h"

namespace {

using Lines = std::vector<std::string>;

std::string joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// A host driven line by line, as a person at the console (or not).
struct Session {
    explicit Session(bool interactive)
    {
        devhost::SessionOptions options;
        options.modulePath = modulePath();
        options.interactive = interactive;
        host = std::make_unique<InProcessHost>(options);
        EXPECT_TRUE(host->runner.start()) << host->err.str();
        host->out.str("");
    }
    ~Session() { host->runner.finish(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    std::string run(const std::string& line)
    {
        host->out.str("");
        host->err.str("");
        host->runner.runLine(line);
        return host->out.str();
    }
    std::unique_ptr<InProcessHost> host;
};

TEST(Calls, FoldRepeatsIntoOneLineEachAtTheConsole)
{
    devhost::CallRecord record;
    for (int frame = 0; frame < 180; ++frame) {
        record.add(devhost::SdkCall::GetBall);
    }
    record.add(devhost::SdkCall::log);
    for (int frame = 0; frame < 3; ++frame) {
        record.add(devhost::SdkCall::IsInGame);
        record.add(devhost::SdkCall::GetBall);
    }
    EXPECT_EQ(joined(record.folded(0)), "GetBall \u00d7180\nlog\n\u00d73:\n  IsInGame\n  GetBall\n");
    // A screenful at most, then the count of the rest.
    EXPECT_EQ(joined(record.folded(2)), "GetBall \u00d7180\nlog\n... and 6 more calls (calls all shows them)\n");
}

TEST(Calls, AGroupThatWouldRunPastTheScreenfulIsCountedInTheRest)
{
    devhost::CallRecord record;
    // 39 calls that fold into nothing: the 18 kinds in turn repeat no group of 16 or fewer.
    for (int i = 0; i < 39; ++i) {
        record.add(static_cast<devhost::SdkCall>(i % 18));
    }
    // Then a group of 16 calls, twice: 17 lines.
    for (int times = 0; times < 2; ++times) {
        for (int kind = 16; kind >= 1; --kind) {
            record.add(static_cast<devhost::SdkCall>(kind));
        }
    }
    EXPECT_EQ(record.folded(0).size(), 39u + 17u);
    const Lines screen = record.folded(40);
    ASSERT_EQ(screen.size(), 40u) << joined(screen);
    EXPECT_EQ(screen[38], "addOnValueChanged");
    EXPECT_EQ(screen.back(), "... and 32 more calls (calls all shows them)");
}

TEST(Calls, ALongTickIsAScreenfulAtTheConsoleAndWholeWithAll)
{
    {
        Session console(true);
        console.run("qdrl_enabled 1");
        console.run("cars 1");
        console.run("calls");
        const std::string screen = console.run("tick 180");
        const std::string calls = console.run("calls");
        const Lines lines = [&] {
            Lines out;
            std::istringstream in(calls);
            for (std::string line; std::getline(in, line);) {
                out.push_back(line);
            }
            return out;
        }();
        ASSERT_FALSE(lines.empty()) << calls;
        EXPECT_EQ(lines[0], "calls:");
        EXPECT_LE(lines.size(), 42u) << calls;
        // One frame's calls, once, under the number of frames.
        EXPECT_NE(calls.find("  \u00d7180:\n"), std::string::npos) << calls;
        EXPECT_NE(calls.find("\n    GetBall\n"), std::string::npos) << calls;
        // Asked again, nothing since.
        EXPECT_EQ(console.run("calls"), "calls: none\n");
        // A million frames: the count of what was not kept, and no line a screen wide.
        console.run("tick 1000000");
        const std::string all = console.run("calls all");
        EXPECT_NE(all.find("more calls (only the first 4096 are kept)\n"), std::string::npos) << all.substr(0, 2000);
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);) {
            EXPECT_LT(line.size(), 120u) << line;
        }
        console.run("calls twice");
        EXPECT_NE(console.host->err.str().find("usage: calls [all]"), std::string::npos);
    }
    // One module loaded at a time: a script's session after the console's.
    // A script keeps the one line its tests compare.
    Session script(false);
    script.run("qdrl_enabled 1");
    script.run("cars 1");
    script.run("calls");
    script.run("tick 2");
    EXPECT_EQ(script.run("calls").substr(0, 7), "calls: ");
    EXPECT_EQ(script.run("calls"), "calls: none\n");
}

TEST(Console, CarsAloneTellsTheCountAsBallAloneTellsTheBall)
{
    Session console(false);
    EXPECT_EQ(console.run("cars"), "cars: 1\n");
    console.run("cars 3");
    EXPECT_EQ(console.run("cars"), "cars: 3\n");
    EXPECT_EQ(console.host->err.str(), "");
}

TEST(Console, HelpListsInOneColumnAndTellsWhatASettingDoes)
{
    Session console(false);
    const std::string help = console.run("help");
    std::istringstream in(help);
    std::size_t column = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "Commands:") {
            continue;
        }
        // Where the description starts: after the usage and at least two blanks.
        const std::size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        const std::size_t start = line.find_first_not_of(' ', gap);
        if (column == 0) {
            column = start;
        }
        EXPECT_EQ(start, column) << line;
    }
    const std::string blue = console.run("help qdrl_blue");
    EXPECT_NE(blue.find("  makes the blue team take fast shots\n"), std::string::npos) << blue;
    EXPECT_NE(blue.find("orange net (y > 0)"), std::string::npos) << blue;
    EXPECT_NE(blue.find("km/h"), std::string::npos) << blue;
    EXPECT_NE(console.run("help qdrl_back_wall").find("1 = 1 cm"), std::string::npos);
    const std::string expect = console.run("help expect");
    EXPECT_NE(expect.find("words: log logs no-log ball goal when, or a setting's name\n"), std::string::npos) << expect;
    EXPECT_NE(expect.find("when A and B"), std::string::npos) << expect;
}

TEST(Suggestions, EveryWordOfALineGetsTheNameItMeant)
{
    struct Case {
        const char* line;
        const char* said;
    };
    const Case cases[] = {
        {"QDRL_BLUE 1", "did you mean qdrl_blue?"},
        {"match lcoal", "usage: match local|online|none|missing; did you mean local?"},
        {"shoot blu 150", "did you mean blue?"},
        {"plugin unlaod", "did you mean unload?"},
        {"expect qdrl_max_orang 200", "\"qdrl_max_orang\" is no setting nor kind of expectation; did you mean qdrl_max_orange?"},
        {"expect QDRL_MAX_ORANGE 220", "did you mean qdrl_max_orange?"},
        {"expect no-lg", "did you mean no-log?"},
        // A number beyond a float is said so, not taken for text to quote.
        {"expect qdrl_max_orange 1e400", "expect: qdrl_max_orange: \"1e400\" is too large for a float (largest"},
        {"expect qdrl_max_orange -1e-50", "expect: qdrl_max_orange: \"-1e-50\" is too small for a float"},
        {"expect goal orang", "goal orange|blue|none ... [when CHOICES]; did you mean orange?"},
        {"expect goal blue bleu", "; did you mean blue?"},
        {"expect ball nnoe", "; did you mean none?"},
        {"expect qdrl_max_orange 200km/h",
         "200km/h is not a number; to compare the setting as text, quote it: qdrl_max_orange \"200km/h\""},
        {"expect goal none when hooks=add, same-value=notify",
         "\"hooks=add,\" has a comma with no choice beside it; choices are joined by commas with no spaces "
         "(hooks=add,same-value=notify)"},
        {"expect goal none when same-value=notfy", "is no host choice (commands=now|deferred, hooks=replace|add, "
                                                   "same-value=notify|silent, held=differing|all); did you mean same-value=notify?"},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost(std::string(c.line) + "\n", {.trace = false});
        EXPECT_TRUE(run.failed) << c.line;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.line << ":\n" << run.err;
    }
    // Quoted, the text compares as text; a number compares as a number.
    const HostRun quoted = runHost("expect qdrl_max_orange \"220.000000\"\nexpect qdrl_max_orange 220\n", {.trace = false});
    EXPECT_EQ(quoted.err, "");
}

TEST(When, TheVariantSummaryRuleCanBePastedAfterWhen)
{
    struct Case {
        std::vector<std::string> words;
        int variants; // how many of the 16 it selects; -1: an error
    };
    const Case cases[] = {
        {{"hooks=add"}, 8},
        {{"hooks=add,same-value=notify"}, 4},
        {{"hooks=add", "and", "same-value=notify"}, 4},
        {{"hooks=add", "or", "same-value=silent"}, 12},
        {{"not", "hooks=add"}, 8},
        {{"not", "not", "hooks=add"}, 8},
        {{"hooks=add", "and", "not", "same-value=notify"}, 4},
        // "and" before "or": (a and b) or c.
        {{"hooks=add", "and", "same-value=notify", "or", "held=all"}, 10},
        {{"hooks=add", "and", "hooks=replace"}, 0},
        {{}, -1},
        {{"and"}, -1},
        {{"hooks=add", "and"}, -1},
        {{"hooks=add", "same-value=notify"}, -1},
        {{"not"}, -1},
        {{"hooks=addd"}, -1},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto set = devhost::parseWhenRule(c.words, error);
        std::string shown;
        for (const std::string& word : c.words) {
            shown += word + " ";
        }
        if (c.variants < 0) {
            EXPECT_FALSE(set) << shown;
            EXPECT_NE(error, "") << shown;
            continue;
        }
        ASSERT_TRUE(set) << shown << error;
        EXPECT_EQ(std::popcount(*set), c.variants) << shown;
    }
    // Through the host: checked only under the variants the rule selects.
    const std::string line = "expect goal orange when hooks=add and not same-value=silent\n";
    const HostRun selected = runHost(line, {.trace = false, .variant = {.addHooks = true}});
    EXPECT_NE(selected.err.find("expectation failed under"), std::string::npos) << selected.err;
    const HostRun other = runHost(line, {.trace = false, .variant = {.addHooks = true, .silentSameValue = true}});
    EXPECT_EQ(other.err, "");
    const HostRun never = runHost("expect goal none when hooks=add and not hooks=add\n", {.trace = false});
    EXPECT_NE(never.err.find("no host variant makes it hold"), std::string::npos) << never.err;
    const HostRun dangling = runHost("expect goal none when hooks=add and\n", {.trace = false});
    EXPECT_NE(dangling.err.find("a host choice must follow \"and\""), std::string::npos) << dangling.err;
}

TEST(Completion, SourceCompletesFileNames)
{
    const ScratchFolder folder;
    folder.write("practice.qdrl", "echo hi\n");
    folder.write("pre/inner.qdrl", "echo hi\n");
    folder.write(".hidden.qdrl", "echo hi\n");
    InProcessHost host;
    const std::string base = folder.path().string() + "/";
    const Lines words = devhost::completionWords(host.runner, {"source"}, base + "pr");
    EXPECT_EQ(words, (Lines{base + "practice.qdrl", base + "pre/"}));
    EXPECT_EQ(devhost::completionWords(host.runner, {"source"}, base + ".h"), Lines{base + ".hidden.qdrl"});
    EXPECT_EQ(devhost::completionWords(host.runner, {"source"}, base + "nothing"), Lines{});
}

} // namespace

namespace {

TEST(SharedMessages, ThousandsOfFailingLinesAreSaidOnceEachInTimeInProportion)
{
    // A long generated script failing on every line, under all 16 variants:
    // each line is looked up once, not compared with every line before it.
    constexpr int failingLines = 30000;
    std::vector<std::string> errors;
    for (int variant = 0; variant < devhost::HostVariant::count; ++variant) {
        std::string text;
        for (int line = 1; line <= failingLines; ++line) {
            text += "qdrl-host: s.qdrl:" + std::to_string(line) + ": expectation failed under " +
                    devhost::HostVariant::fromIndex(variant).text() + ": expected qdrl_max_blue = " +
                    std::to_string(line) + " (as a number); it holds \"220.000000\"\n";
        }
        errors.push_back(std::move(text));
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = devhost::sharedMessages(errors);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(failingLines));
    EXPECT_EQ(lines[41], "qdrl-host: s.qdrl:42: expectation failed under every variant: expected qdrl_max_blue = 42 "
                         "(as a number); it holds \"220.000000\"");
    // Comparing each line with all before it took 25 s here; one lookup each, under a second.
    EXPECT_LT(seconds, 8.0);
}

} // namespace

namespace {

TEST(Suggestions, AWordAsLongAsALineIsNoTypoAndIsToldAtOnce)
{
    // A line of a megabyte (a pasted file, a runaway generator) as a first word.
    std::vector<std::string> names = {"qdrl_blue", "qdrl_max_orange", "match", "shoot", "expect"};
    const std::string huge(1 << 20, 'q');
    const auto start = std::chrono::steady_clock::now();
    for (int line = 0; line < 20; ++line) {
        EXPECT_EQ(devhost::nearestName(huge, names), std::nullopt);
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Measuring its distance to every name took 4 s here; a length too far off is no typo.
    EXPECT_LT(seconds, 1.0);
    // Near words are still found, however the lengths differ within the edits allowed.
    EXPECT_EQ(devhost::nearestName("qdrl_max_orang", names), "qdrl_max_orange");
    EXPECT_EQ(devhost::nearestName("qdrl_max_orangeee", names), "qdrl_max_orange");
    EXPECT_EQ(devhost::nearestName("QDRL_BLUE", names), "qdrl_blue");
    EXPECT_EQ(devhost::nearestName("shot", names), "shoot");
}

} // namespace
