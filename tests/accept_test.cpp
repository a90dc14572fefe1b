// --accept: what a failing expect line becomes, and that it never claims less.
#include <gtest/gtest.h>

#include <bit>
#include <sstream>

#include "../devhost/script/ScriptRunner.h"
#include "../devhost/script/WhenRule.h"
#include "../devhost/variants/OutcomeRule.h"
#include "../devhost/variants/VariantSummary.h"
#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

// Runs a script in this process; what its top script's expect lines found.
std::vector<devhost::ScriptRunner::FoundLine> foundBy(const std::string& script)
{
    devhost::SessionOptions options;
    options.modulePath = modulePath();
    InProcessHost host(options);
    EXPECT_TRUE(host.runner.start()) << host.err.str();
    std::istringstream in(script);
    host.runner.run(in, "test");
    host.runner.finish();
    return host.runner.foundLines();
}

// A blue shot at 150 km/h: "shot taken at orange net 150.499985" five times, a goal in the orange net.
const std::string shot = "qdrl_enabled 1\nqdrl_blue 1\nshoot blue 150\ntick 200\n";
const std::string logged = "shot taken at orange net 150.499985";
// Two shots, two lines that differ only in their numbers.
const std::string twoShots = shot + "shoot blue 120\ntick 200\n";

TEST(Accept, AFailingLineBecomesWhatHappenedAndNeverClaimsLess)
{
    const struct {
        std::string play;
        std::string line; // after "expect"
        Lines found;      // the lines written in its place, after "expect"
        const char* refusal;
    } cases[] = {
        // A count of a text that was logged becomes the count seen.
        {shot, "logs 1 \"" + logged + "\"", {"logs 5 \"" + logged + "\""}, ""},
        {shot, "logs 0 \"" + logged + "\"", {"logs 5 \"" + logged + "\""}, ""},
        // A text never logged becomes the line that differs from it only in its numbers.
        {shot, "logs 1 \"shot taken at orange net 150.5\"", {"logs 5 \"" + logged + "\""}, ""},
        {shot, "log \"shot taken at orange net 150.5\"", {"log \"" + logged + "\""}, ""},
        // ... never a count of 0, when no such line was logged.
        {shot, "logs 1 \"shot taken at blue net 150.499985\"", {}, "no line logged differs from"},
        {shot, "log \"goal at 150\"", {}, "it logged \"shot taken at orange net 150.499985\" 5 times"},
        {"", "logs 2 \"shot taken at orange net 1\"", {}, "it logged nothing"},
        {twoShots, "log \"shot taken at orange net 1\"", {},
         "2 lines logged differ from it only in their numbers (\"shot taken at orange net 120.499992\", "
         "\"shot taken at orange net 150.499985\")"},
        // A no-log that failed becomes each line logged, with its count.
        {shot, "no-log", {"logs 5 \"" + logged + "\""}, ""},
        {twoShots, "no-log",
         {"logs 6 \"shot taken at orange net 120.499992\"", "logs 5 \"shot taken at orange net 150.499985\""}, ""},
        // A tolerance keeps its form: the numbers or the count are updated.
        {shot, "log \"shot taken at orange net 140\" within 0.01", {"log \"" + logged + "\" within 0.01"}, ""},
        {shot, "logs 2 \"shot taken at orange net 150.5\" within 0.01",
         {"logs 5 \"shot taken at orange net 150.5\" within 0.01"}, ""},
        {shot, "logs 2 \"shot taken at orange net 140\" within 1", {"logs 5 \"" + logged + "\" within 1"}, ""},
        // A pattern is never guessed; only the count of lines it matched is updated.
        {shot, "logs 2 \"shot taken at * net *\" (glob)", {"logs 5 \"shot taken at * net *\" (glob)"}, ""},
        {shot, "log \"shot taken at blue*\" (glob)", {}, "a pattern is not guessed"},
        {shot, "logs 1 \"blue.*\" (re)", {}, "a pattern is not guessed"},
        // Settings, ball and goals as they were.
        {"qdrl_max_blue 200\n", "qdrl_max_blue 150", {"qdrl_max_blue 200"}, ""},
        {"", "qdrl_max_blue \"220\"", {"qdrl_max_blue \"220.000000\""}, ""},
        {"", "qdrl_max_blue = \"220\"", {"qdrl_max_blue \"220.000000\""}, ""},
        {shot, "goal none", {"goal orange"}, ""},
        {"", "goal blue", {"goal none"}, ""},
        {"ball 1 2 93 0 0 0\n", "ball 0 0 93 0 0 0", {"ball 1 2 93 0 0 0"}, ""},
        {"ball 1 2 93 0 0 0\n", "ball none", {"ball 1 2 93 0 0 0"}, ""},
        {"ball none\n", "ball at 1 2 93 moving 0 0 0", {"ball none"}, ""},
        {"ball 0 0 93 inf 0 0\ntick 1\n", "ball 0 0 93 0 0 0", {}, "cannot be written as an expect line"},
    };
    for (const auto& c : cases) {
        const std::string script = c.play + "expect " + c.line + "\n";
        const auto found = foundBy(script);
        ASSERT_EQ(found.size(), 1u) << script;
        EXPECT_FALSE(found[0].held) << script;
        EXPECT_EQ(found[0].found.bodies, c.found) << script;
        if (*c.refusal != '\0') {
            EXPECT_NE(found[0].found.refusal.find(c.refusal), std::string::npos) << script << found[0].found.refusal;
            continue;
        }
        // Each line written holds on the same play, and no check is lost.
        std::string accepted = c.play;
        for (const std::string& body : c.found) {
            accepted += "expect " + body + "\n";
        }
        const auto again = foundBy(accepted);
        ASSERT_EQ(again.size(), c.found.size()) << accepted;
        for (const auto& line : again) {
            EXPECT_TRUE(line.held) << accepted << line.ran;
        }
    }
}

TEST(Accept, ItsLinesRememberTheirWhenAndWhatWasWritten)
{
    const auto found = foundBy(shot + "expect logs 1 \"" + logged + "\" when hooks=replace or held=all\n" +
                               "expect goal orange\nexpect qdrl_blue 1 when hooks=add\n");
    // The line its `when` leaves out is not checked here.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].when, (Lines{"hooks=replace", "or", "held=all"}));
    EXPECT_EQ(found[0].written, "logs 1 \"" + logged + "\"");
    EXPECT_TRUE(found[1].held);
    EXPECT_EQ(found[1].written, "goal orange");
}

// Every rule the summary can print, read back by `when`, and its negation in brackets.
TEST(Accept, EveryVerdictTheSummaryPrintsReadsBackAsWhenAndNegatedInBrackets)
{
    const auto& info = devhost::variantChoiceInfo();
    int shapes = 0;
    for (int which = 1; which < 16; ++which) {
        for (int sides = 0; sides < 16; ++sides) {
            if ((sides & ~which) != 0) {
                continue;
            }
            for (const char* join : {" and ", " or "}) {
                std::string rule;
                for (int c = 0; c < 4; ++c) {
                    if ((which >> c & 1) != 0) {
                        const bool second = (sides >> c & 1) != 0;
                        rule += (rule.empty() ? "" : join) + std::string(info[static_cast<std::size_t>(c)].key) + "=" +
                                (second ? info[static_cast<std::size_t>(c)].second : info[static_cast<std::size_t>(c)].first);
                    }
                }
                std::string error;
                std::istringstream words(rule);
                Lines ruleWords{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
                const auto set = devhost::parseWhenRule(ruleWords, error);
                ASSERT_TRUE(set) << rule << ": " << error;
                // The summary says this very rule for the variants it selects ...
                std::vector<bool> failed;
                for (int v = 0; v < devhost::HostVariant::count; ++v) {
                    failed.push_back((*set >> v & 1) != 0);
                }
                EXPECT_EQ(devhost::explainFailures(failed), "fails exactly when " + rule);
                // ... and its negation in brackets, as pasted, selects the others.
                Lines negated{"not", "(" + ruleWords.front()};
                negated.insert(negated.end(), ruleWords.begin() + 1, ruleWords.end());
                negated.back() += ")";
                const auto others = devhost::parseWhenRule(negated, error);
                ASSERT_TRUE(others) << rule << ": " << error;
                EXPECT_EQ(*others, devhost::everyVariant & ~*set) << rule;
                ++shapes;
            }
        }
    }
    EXPECT_EQ(shapes, 2 * 80); // each choice absent, first or second, joined both ways
}

TEST(Accept, EverySetOfVariantsHasAWhenRuleWorded)
{
    // The rule --accept writes for the variants of one outcome selects exactly them.
    const struct {
        devhost::VariantSet set;
        const char* rule;
    } worded[] = {
        // Variant i makes the second choice of commands, hooks, same-value and held by its bits 0 to 3.
        {0b1100110011001100, "hooks=add"},
        {0b0000110000001100, "hooks=add and same-value=notify"},
        {static_cast<devhost::VariantSet>(devhost::everyVariant & ~0b0000110000001100u),
         "not (hooks=add and same-value=notify)"},
        // The negation of the summary's rule of the other variants, before an "or".
        {0b1111111111001100, "not (hooks=replace and held=differing)"},
        {0b0000000000001001, "(commands=now and hooks=replace and same-value=notify and held=differing) or "
                             "(commands=deferred and hooks=add and same-value=notify and held=differing)"},
    };
    for (const auto& w : worded) {
        EXPECT_EQ(devhost::whenRuleFor(w.set), w.rule);
    }
    // Every set, one in 37 of them: read back, the rule is the set.
    for (devhost::VariantSet set = 1; set < devhost::everyVariant; set += 37) {
        const std::string rule = devhost::whenRuleFor(set);
        ASSERT_FALSE(rule.empty()) << set;
        std::istringstream words(rule);
        std::string error;
        const auto read = devhost::parseWhenRule({std::istream_iterator<std::string>(words), {}}, error);
        ASSERT_TRUE(read) << rule << ": " << error;
        EXPECT_EQ(*read, set) << rule;
    }
}

TEST(When, BracketsGroupAndAWrongBracketIsSaid)
{
    const struct {
        Lines words;
        int variants;      // how many of the 16 it selects; -1: an error
        const char* error; // part of the error
    } cases[] = {
        {{"not", "(hooks=add", "and", "same-value=notify)"}, 12, ""},
        {{"not(hooks=add", "and", "same-value=notify)"}, 12, ""},
        {{"(", "hooks=add", "or", "held=all", ")", "and", "commands=now"}, 6, ""},
        {{"hooks=add", "or", "held=all", "and", "commands=now"}, 10, ""},
        {{"((hooks=add))"}, 8, ""},
        {{"not", "not", "(not", "hooks=add)"}, 8, ""},
        {{"(hooks=add"}, -1, "a \"(\" is not closed by a \")\""},
        {{"hooks=add)"}, -1, "\")\" with no \"(\" before it"},
        {{"()"}, -1, "\")\" where a host choice should be"},
        {{"(hooks=add", "held=all)"}, -1, "\"held=all\" where \"and\", \"or\" or \")\" should be"},
        {{std::string(40, '(') + "hooks=add" + std::string(40, ')')}, -1, "more than 32 deep"},
        {{"(hooks=ad)"}, -1, "did you mean hooks=add?"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto set = devhost::parseWhenRule(c.words, error);
        const std::string shown = c.words.front() + "...";
        if (c.variants < 0) {
            EXPECT_FALSE(set) << shown;
            EXPECT_NE(error.find(c.error), std::string::npos) << shown << ": " << error;
            continue;
        }
        ASSERT_TRUE(set) << shown << ": " << error;
        EXPECT_EQ(std::popcount(*set), c.variants) << shown;
    }
    // Through the host, pasted as --variant all words its verdict.
    const std::string line = "expect goal orange when not (hooks=add and same-value=notify)\n";
    const HostRun selected = runHost(line, {.trace = false});
    EXPECT_NE(selected.err.find("expectation failed under"), std::string::npos) << selected.err;
    const HostRun other = runHost(line, {.trace = false, .variant = {.addHooks = true}});
    EXPECT_EQ(other.err, "");
}

TEST(Console, SourceEndsWithTheSourcedFilesVerdict)
{
    const std::string folder = ::testing::TempDir() + "accept-source-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/drill.qdrl";
    std::ofstream(file) << "qdrl_blue 1\nexpect qdrl_blue 1\nexpect qdrl_blue 0\nbogus\n";
    devhost::SessionOptions options;
    options.modulePath = modulePath();
    options.interactive = true;
    InProcessHost host(options);
    ASSERT_TRUE(host.runner.start()) << host.err.str();
    host.runner.runLine("source " + file);
    const std::string err = host.err.str();
    EXPECT_NE(err.find("qdrl-host: " + file + ": 1 of 2 expectations failed (line " + file +
                       ":3); 1 other line failed (line " + file + ":4)\n"),
              std::string::npos)
        << err;
    host.runner.finish();
    std::filesystem::remove_all(folder);
}

} // namespace
