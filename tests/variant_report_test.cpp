// What qdrl-host --variant all prints beyond the verdicts: the rule that
// separates failing from passing variants, and the console differences.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../devhost/variants/LineDiff.h"
#include "../devhost/variants/SharedMessages.h"
#include "../devhost/variants/VariantSummary.h"
#include "../devhost/sdk/HostVariant.h"

namespace {

using devhost::HostVariant;

// The verdicts a script gets when it fails exactly under the variants `fails` picks.
template <typename Pick>
std::vector<bool> verdicts(Pick fails)
{
    std::vector<bool> failed;
    for (int i = 0; i < HostVariant::count; ++i) {
        failed.push_back(fails(HostVariant::fromIndex(i)));
    }
    return failed;
}

TEST(VariantSummary, NamesTheFewestChoicesThatSeparateFailuresFromPasses)
{
    using V = const HostVariant&;
    const struct {
        std::vector<bool> failed;
        std::string expected;
    } cases[] = {
        {verdicts([](V) { return false; }), ""},
        {verdicts([](V) { return true; }), "fails under every variant: no host choice matters"},
        {verdicts([](V v) { return v.addHooks; }), "fails exactly when hooks=add"},
        {verdicts([](V v) { return !v.silentSameValue; }), "fails exactly when same-value=notify"},
        {verdicts([](V v) { return v.addHooks && !v.silentSameValue; }),
         "fails exactly when hooks=add and same-value=notify"},
        {verdicts([](V v) { return v.deferredCommands || v.reportAllHeld; }),
         "fails exactly when commands=deferred or held=all"},
        {verdicts([](V v) { return v.deferredCommands && v.addHooks && v.silentSameValue && !v.reportAllHeld; }),
         "fails exactly when commands=deferred and hooks=add and same-value=silent and held=differing"},
        // Neither an "and" nor an "or" of choices: said plainly.
        {verdicts([](V v) { return v.deferredCommands != v.addHooks; }),
         "no rule of the host's choices joined only by \"and\" or only by \"or\" separates the 8 failing "
         "variants from the 8 that pass"},
        {verdicts(
             [](V v) { return (v.addHooks && v.silentSameValue) || (v.deferredCommands && v.reportAllHeld); }),
         "no rule of the host's choices joined only by \"and\" or only by \"or\" separates the 7 failing "
         "variants from the 9 that pass"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devhost::explainFailures(c.failed), c.expected);
    }
}

// What each variant wrote to standard error, by index, for the first `ran` variants.
template <typename Write>
std::vector<std::string> errorsOf(int ran, Write write)
{
    std::vector<std::string> errors;
    for (int i = 0; i < ran; ++i) {
        errors.push_back(write(i, HostVariant::fromIndex(i)));
    }
    return errors;
}

TEST(SharedMessages, SaysEachMessageOnceWithTheVariantsThatGaveIt)
{
    using V = const HostVariant&;
    const std::string variant5 = HostVariant::fromIndex(5).text();
    const struct {
        const char* what;
        std::vector<std::string> errors;
        std::vector<std::string> expected;
    } cases[] = {
        {"every variant", errorsOf(16, [](int, V) { return "late\n"; }), {"late"}},
        {"a rule", errorsOf(16, [](int, V v) { return v.addHooks ? "twice\n" : ""; }),
         {"twice (under variants where hooks=add)"}},
        {"the variant's name in the line",
         errorsOf(16, [](int, V v) { return v.addHooks ? "failed under " + v.text() + "\n" : ""; }),
         {"failed under variants where hooks=add"}},
        // A variant that says a line twice is still one of the variants that said it.
        {"said twice by one variant",
         errorsOf(16, [](int i, V) { return i == 5 ? "again\nagain\n" : ""; }), {"again (under " + variant5 + ")"}},
        {"said twice by each of some",
         errorsOf(16, [](int, V v) { return v.addHooks ? "again\nother\nagain\n" : ""; }),
         {"again (under variants where hooks=add)", "other (under variants where hooks=add)"}},
        // Any byte of a line comes back as it was.
        {"a control byte", errorsOf(16, [](int, V) { return "a \x01 b \x02\n"; }), {"a \x01 b \x02"}},
        // A stopped run: what the variants that never ran would have said is unknown.
        {"every one of those that ran", errorsOf(3, [](int, V) { return "late\n"; }),
         {"late (under every variant that ran (3 of 16))"}},
        {"a rule over those that ran", errorsOf(4, [](int, V v) { return v.addHooks ? "twice\n" : ""; }),
         {"twice (under variants where hooks=add (of the 4 variants that ran))"}},
        {"the name in the line, stopped",
         errorsOf(2, [](int, V v) { return "failed under " + v.text() + "\n"; }),
         {"failed under every variant that ran (2 of 16)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devhost::sharedMessages(c.errors), c.expected) << c.what;
    }
}

TEST(LineDiff, WritesHunksAsDiffDoes)
{
    const struct {
        std::string before, after, expected;
    } cases[] = {
        {"a\nb\n", "a\nb\n", ""},
        // A line doubled in the middle: three lines of context around it.
        {"1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\n4\n5\n6\n7\n8\n",
         "--- A\n+++ B\n@@ -2,6 +2,7 @@\n 2\n 3\n 4\n+4\n 5\n 6\n 7\n"},
        // At the very start, and a range of one line written without its count.
        {"x\n", "y\nx\n", "--- A\n+++ B\n@@ -1 +1,2 @@\n+y\n x\n"},
        // Into an empty text: the empty range names the line before it.
        {"", "a\n", "--- A\n+++ B\n@@ -0,0 +1 @@\n+a\n"},
        // A last line without its end differs from the same line with one.
        {"a\nb", "a\nb\n", "--- A\n+++ B\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        // Changes seven lines apart get a hunk each; six apart share one.
        {"c\n1\n2\n3\n4\n5\n6\n7\nc\n", "C\n1\n2\n3\n4\n5\n6\n7\nC\n",
         "--- A\n+++ B\n@@ -1,4 +1,4 @@\n-c\n+C\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-c\n+C\n"},
        {"c\n1\n2\n3\n4\n5\n6\nc\n", "C\n1\n2\n3\n4\n5\n6\nC\n",
         "--- A\n+++ B\n@@ -1,8 +1,8 @@\n-c\n+C\n 1\n 2\n 3\n 4\n 5\n 6\n-c\n+C\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devhost::unifiedDiff(c.before, c.after, "A", "B"), c.expected) << c.before << "=>" << c.after;
    }
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Applies a unified diff of texts whose lines all end in "\n"; fails the test on a mismatch.
std::string patched(const std::string& before, const std::string& diff, std::size_t& changedLines)
{
    const std::vector<std::string> a = linesOf(before), d = linesOf(diff);
    std::vector<std::string> b;
    std::size_t next = 0; // next line of a not yet copied
    changedLines = 0;
    for (std::size_t i = 2; i < d.size(); ++i) {
        const std::string& line = d[i];
        if (line.starts_with("@@ -")) {
            std::size_t start = std::stoul(line.substr(4));
            std::size_t count = 1;
            const std::size_t comma = line.find(',');
            if (comma < line.find(' ', 4)) {
                count = std::stoul(line.substr(comma + 1));
            }
            const std::size_t from = count == 0 ? start : start - 1;
            EXPECT_GE(from, next);
            while (next < from) {
                b.push_back(a.at(next++));
            }
            continue;
        }
        if (line[0] == ' ' || line[0] == '-') {
            EXPECT_EQ(a.at(next), line.substr(1));
            ++next;
        }
        if (line[0] == ' ' || line[0] == '+') {
            b.push_back(line.substr(1));
        }
        changedLines += line[0] != ' ' ? 1 : 0;
    }
    while (next < a.size()) {
        b.push_back(a[next++]);
    }
    std::string out;
    for (const std::string& line : b) {
        out += line + "\n";
    }
    return out;
}

std::size_t longestCommon(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
        }
    }
    return table[0][0];
}

TEST(LineDiff, RandomTextsPatchBackWithTheFewestChangedLines)
{
    std::mt19937 random(20261216);
    for (int round = 0; round < 400; ++round) {
        // Few distinct lines, so that matches are many and ambiguous.
        std::string before, after;
        for (int i = static_cast<int>(random() % 30); i > 0; --i) {
            before += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
        }
        for (int i = static_cast<int>(random() % 30); i > 0; --i) {
            after += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
        }
        const std::string diff = devhost::unifiedDiff(before, after, "A", "B");
        if (before == after) {
            EXPECT_EQ(diff, "");
            continue;
        }
        std::size_t changed = 0;
        EXPECT_EQ(patched(before, diff, changed), after) << before << "=>" << after << "\n" << diff;
        const auto a = linesOf(before), b = linesOf(after);
        EXPECT_EQ(changed, a.size() + b.size() - 2 * longestCommon(a, b)) << diff;
    }
}

TEST(LineDiff, TextsTooDifferentForTheSearchAreStillACorrectDiff)
{
    std::string before, after;
    for (int i = 0; i < 5000; ++i) {
        before += "old " + std::to_string(i) + "\n";
        after += "new " + std::to_string(i) + "\n";
    }
    before = "same\n" + before + "end\n";
    after = "same\n" + after + "end\n";
    std::size_t changed = 0;
    const std::string diff = devhost::unifiedDiff(before, after, "A", "B");
    EXPECT_EQ(patched(before, diff, changed), after);
    EXPECT_EQ(changed, 10000u);
}

} // namespace
