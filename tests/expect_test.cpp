// Scripts that check themselves: what each kind of `expect` compares, which
// stretch of play it looks at, how a failure reads, and the command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "../devhost/script/ScriptRunner.h"
#include "support/HostRun.h"

namespace {

using Lines = std::vector<std::string>;

// A blue shot at 60 km/h, turned back by blue's filter before the orange net.
const std::string slowShot = "qdrl_enabled 1\nqdrl_blue 1\nshoot blue 60\ntick 400\n";

// Each row starts with the slow shot, then runs its own lines in the same script under the default
// host variant. A row with a failure text must give that text in full, because a script's author
// has only this message to see what went wrong.
TEST(Expect, EachKindHoldsOrFailsWithWhatWasExpectedAndWhatHappened)
{
    // The blue shot at 60 is below qdrl_min_blue's 100 and is turned back; one at 150 lies between
    // 100 and 220 and scores. Goals are named by the net the ball entered, in scoring order. Ball
    // numbers may each differ by 0.01: 4527.77 against 4527.778 is 0.008 off and holds, 4527.75 is
    // 0.028 off and fails. The row with hooks=add holds although qdrl_blue is "1", because the
    // default variant has hooks=replace and skips it.
    const struct {
        // May be several script lines; the newline after the last one is added when the script is
        // put together.
        std::string lines;
        const char* failure; // empty: holds
    } cases[] = {
        {R"(expect log "shot taken at orange net 60.499996")", ""},
        {R"(expect logs 1 "shot taken at orange net 60.499996")", ""},
        {R"(expect logs 2 "shot taken at orange net 60.499996")",
         R"(expected the log line "shot taken at orange net 60.499996" 2 times; it was logged 1 time)"},
        {R"(expect logs 1 "shot taken at orange net 60.5")",
         R"(expected the log line "shot taken at orange net 60.5" 1 time; it was logged 0 times)"},
        {R"(expect log "shot taken at orange net 60.5")",
         R"(expected the log line "shot taken at orange net 60.5"; it logged 1 line: "shot taken at orange net 60.499996")"},
        {"expect no-log", R"(expected no log line; it logged 1 line: "shot taken at orange net 60.499996")"},
        {"expect goal none\ntick\nexpect no-log", ""},
        {R"(expect qdrl_blue "1")", ""},
        {R"(expect qdrl_max_blue "220")", R"(expected qdrl_max_blue = "220"; it holds "220.000000")"},
        {"expect ball 0 4527.778 93 0 -1666.6666 0", ""},
        {"expect ball 0.009 4527.77 93 0 -1666.66 0", ""},
        {"expect ball 0 4527.75 93 0 -1666.6666 0",
         "expected ball at 0 4527.75 93 moving 0 -1666.6666 0 (each within 0.01); it is ball at 0 4527.778 93 "
         "moving 0 -1666.6666 0"},
        {"expect ball none", "expected no ball; there is a ball at 0 4527.778 93 moving 0 -1666.6666 0"},
        {"ball none\nexpect ball none", ""},
        {"ball none\nexpect ball 0 0 93 0 0 0",
         "expected ball at 0 0 93 moving 0 0 0 (each within 0.01); there is no ball"},
        {"expect goal none", ""},
        {"expect goal orange", "expected goals: orange; goals scored: none"},
        {"shoot blue 150\ntick 200\nexpect goal orange", ""},
        {"shoot blue 150\ntick 200\nshoot orange 150\ntick 200\nexpect goal orange blue", ""},
        {"shoot blue 150\ntick 200\nexpect goal none", "expected goals: none; goals scored: orange"},
        {R"(expect qdrl_blue "0" when hooks=add)", ""},
        {R"(expect qdrl_blue "0" when hooks=replace,held=differing)", R"(expected qdrl_blue = "0"; it holds "1")"},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(slowShot + c.lines + "\n", HostRunOptions{.trace = false});
        // An empty failure text marks a row that must hold, and the message checks below are
        // skipped for it.
        if (*c.failure == '\0') {
            EXPECT_FALSE(run.failed) << c.lines << ": " << run.err;
            continue;
        }
        EXPECT_TRUE(run.failed) << c.lines;
        // The message begins with the full choice of host variant, so a failure seen under one
        // variant can be run again under the same one.
        const std::string message = "expectation failed under commands=now,hooks=replace,same-value=notify,"
                                    "held=differing: " +
                                    std::string(c.failure);
        EXPECT_NE(run.err.find(message), std::string::npos) << c.lines << "\n" << run.err;
        // The error output must start with the program name and the script's name, not merely
        // contain them somewhere.
        EXPECT_EQ(run.err.rfind("qdrl-host: test:", 0), 0u) << run.err;
    }
}

// With `within`, the words must be equal and each number may be off by the tolerance. With (glob)
// or (re), the pattern must cover the whole line. Every row is compared with the one line the slow
// shot logs.
TEST(Expect, LogLinesCanBeWrittenAheadWithATolerancePerNumberOrAPattern)
{
    // The slow shot logs "shot taken at orange net 60.499996" once.
    const struct {
        // 60.5 is 0.000004 from 60.499996: inside 0.01, outside 0.000001. 60 is 0.499996 away:
        // inside 0.5, outside 0.4. In a glob, ? stands for exactly one character, so six of them
        // match "orange" and five do not; a backslash makes the next character literal, so `60\*`
        // asks for a real star.
        const char* line;
        // Whether the expectation is met. A false row must fail as a comparison, not as a line
        // that could not be read.
        bool holds;
    } cases[] = {
        {R"(expect log "shot taken at orange net 60.5" within 0.01)", true},
        {R"(expect logs 1 "shot taken at orange net 60.5" within 0.01)", true},
        {R"(expect log "shot taken at orange net 60.5" within 0.000001)", false},
        {R"(expect log "shot taken at orange net 60.499996" within 0)", true},
        {R"(expect log "shot taken at orange net 60" within 0.4)", false},
        {R"(expect log "shot taken at orange net 60" within 0.5)", true},
        {R"(expect log "shot taken at blue net 60.5" within 0.01)", false},     // a word differs
        {R"(expect log "shot taken at orange net 60.5 0" within 1)", false},    // a number more
        {R"(expect log "shot taken at orange net -60.5" within 0.01)", false},  // the sign counts
        {R"(expect logs 2 "shot taken at orange net 60.5" within 0.01)", false},
        {R"(expect log "shot taken at * net 60.*" (glob))", true},
        {R"(expect log "shot taken at ?????? net *" (glob))", true},
        {R"(expect log "shot taken at ????? net *" (glob))", false},
        {R"(expect log "shot taken at orange net" (glob))", false}, // the whole line
        {R"(expect log "shot taken at orange net 60\.4*" (glob))", true},
        {R"(expect log "shot taken at orange net 60\*" (glob))", false},
        {R"(expect logs 1 "*" (glob))", true},
        {R"(expect logs 0 "*blue*" (glob))", true},
        {R"(expect log "shot taken at (orange|blue) net [0-9]+\.[0-9]{6}" (re))", true},
        {R"(expect log "shot taken at blue net .*" (re))", false},
        {R"(expect log "taken at orange" (re))", false}, // the whole line, not a part
        {R"(expect logs 2 ".*" (re))", false},
        // A pattern that backtracks without end elsewhere is matched in time
        // that grows with the line, not without bound.
        {R"(expect log "(.*)*x" (re))", false},
        {R"(expect log "(.?.?)*(s|s)*hot taken at orange net 60\.499996" (re))", true},
        {R"(expect log "shot taken at orange net 60.5" within 0.01 when hooks=replace)", true},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(slowShot + c.line + "\n", HostRunOptions{.trace = false});
        EXPECT_EQ(run.failed, !c.holds) << c.line << "\n" << run.err;
        if (!c.holds) {
            EXPECT_NE(run.err.find("test:5: expectation failed"), std::string::npos) << c.line << "\n" << run.err;
        }
    }
    // A failure says which form it compared.
    const HostRun within = runHost(slowShot + R"(expect log "shot taken at orange net 61" within 0.1)" + "\n",
                                   HostRunOptions{.trace = false});
    // The tolerance is repeated in the message; without it, 61 against 60.499996 would read like
    // an exact comparison.
    EXPECT_NE(within.err.find(R"(expected a log line "shot taken at orange net 61" within 0.1 (each number); )"),
              std::string::npos)
        << within.err;
    // The pattern does match the line, but once and not twice, so the message must give both the
    // form of the pattern and the count.
    const HostRun pattern = runHost(slowShot + R"(expect logs 2 "shot*" (glob))" + "\n", HostRunOptions{.trace = false});
    EXPECT_NE(pattern.err.find(R"(expected a log line matching "shot*" (glob) 2 times; it was logged 1 time)"),
              std::string::npos)
        << pattern.err;
}

// A tolerance or pattern that makes no sense must be reported as a mistake in the script. Were it
// treated as an expectation that fails, the author would look for the fault in the play instead of
// in the line.
TEST(Expect, ABadToleranceOrPatternNamesTheLineAndTheFault)
{
    // `within` is refused when the text has no number, since there is nothing for the tolerance to
    // apply to. Back-references are refused in (re). The raw string with the x delimiter is needed
    // because its text contains a parenthesis followed by a quote, which would end a plain raw
    // string early.
    const struct {
        const char* line;
        const char* fault;
    } cases[] = {
        {R"(expect log "net 60.5" within)", "within takes one tolerance"},
        {R"(expect log "net 60.5" within -1)", "within -1: a tolerance is a number, 0 or more"},
        {R"(expect log "net 60.5" within nan)", "within nan: a tolerance is a number"},
        {R"(expect log "net 60.5" within 1e999)", "within 1e999: a tolerance is a number"},
        {R"(expect log "net 60.5" within 0.1x)", "within 0.1x: a tolerance"},
        {R"(expect log "net 60.5" within 0.1 0.2)", "within takes one tolerance"},
        {R"(expect log "no numbers" within 0.1)", R"("no numbers" has no number to compare within it)"},
        {R"(expect log "net [0-9" (re))", R"(the pattern "net [0-9" (re) is no regular expression)"},
        {R"(expect logs 2 "a(b" (re))", "is no regular expression"},
        {R"(expect log "(shot) taken at orange net 60\.499996 \1" (re))", "a back-reference is not taken"},
        {R"(expect log "net 60\" (glob))", R"(ends in a lone \)"},
        {R"(expect log "net 60" (regex))", R"x("(regex)" after the text: it may be followed by within TOLERANCE, (glob) or (re))x"},
        {R"(expect log "net 60" glob)", "after the text"},
        {R"(expect logs 1 "net 60" (glob) (re))", "after the text"},
    };
    // A pattern longer than a log line needs, which the regular expression
    // reader would go too deep for, is refused, not a crash.
    const std::string longPattern = "expect log \"" + std::string(200000, 'a') + "\" (re)";
    // The pattern is 200000 characters against a limit of 1000. The length has to be checked
    // before the pattern is compiled, or the limit would not protect the reader of regular
    // expressions.
    const HostRun tooLong = runHost(slowShot + longPattern + "\n", HostRunOptions{.trace = false});
    EXPECT_NE(tooLong.err.find("test:5: expect log: the pattern (re) is 200000 characters long; a pattern may have at most 1000"),
              std::string::npos)
        << tooLong.err.substr(0, 300);
    for (const auto& c : cases) {
        // Wrong under every variant, so also where its `when` does not select it.
        for (const char* when : {"", " when hooks=add"}) {
            // The default variant has hooks=replace, so the clause hooks=add does not select the
            // line. The fault must be reported all the same: a check made only on selected lines
            // would hide the mistake until another variant was run.
            const std::string line = c.line + std::string(when);
            const HostRun run = runHost(slowShot + line + "\n", HostRunOptions{.trace = false});
            EXPECT_TRUE(run.failed) << line;
            // Matches errors of both `expect log` and `expect logs`, as one is the beginning of
            // the other.
            EXPECT_NE(run.err.find("test:5: expect log"), std::string::npos) << line << "\n" << run.err;
            EXPECT_NE(run.err.find(c.fault), std::string::npos) << line << "\n" << run.err;
            // The line must be refused before anything is compared, so no message about a failed
            // expectation may appear beside the fault.
            EXPECT_EQ(run.err.find("expectation failed"), std::string::npos) << line << "\n" << run.err;
        }
    }
}

// Expectations that follow each other directly share one stretch of play. The first other command
// after them starts a new stretch, so the same log line can hold in one group and fail in the
// next.
TEST(Expect, ARunOfExpectationsLooksAtThePlaySinceTheLastOne)
{
    // Both expectations of the first run see the shot; the next run sees only
    // the tick between them, in which nothing is logged.
    const HostRun run =
        runHost(slowShot + "expect log \"shot taken at orange net 60.499996\"\nexpect goal none\n"
                           "tick\nexpect no-log\nexpect log \"shot taken at orange net 60.499996\"\n",
                HostRunOptions{.trace = false});
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.err.find("test:5:"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("test:6:"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("test:8:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("test:9: expectation failed"), std::string::npos) << run.err;
}

// Each expectation runs against two texts of the same number, so a comparison by number gives the
// same answer in both columns and a comparison by text does not.
TEST(Expect, AnUnquotedNumberComparesAsANumberAQuotedValueAsText)
{
    // qdrl_max_blue holds "220.000000" from registration; a recording switch
    // makes it "220"; each line runs against both.
    const struct {
        // Floats near 220 are about 0.000015 apart, so 220.000001 rounds to 220 and holds, while
        // 220.0001 is several steps away and fails. In quotes, "220.0" matches neither text
        // although its number is equal.
        const char* expectation;
        bool holdsForRegistered; // "220.000000"
        bool holdsForReset;      // "220"
    } cases[] = {
        {"expect qdrl_max_blue 220", true, true},
        {"expect qdrl_max_blue 220.0", true, true},
        {"expect qdrl_max_blue 220.000000", true, true},
        {"expect qdrl_max_blue 2.2e2", true, true},
        {"expect qdrl_max_blue 220.000001", true, true}, // the same 32-bit float
        {"expect qdrl_max_blue 220.0001", false, false},
        {"expect qdrl_max_blue 221", false, false},
        {"expect qdrl_max_blue -220", false, false},
        {"expect qdrl_max_blue nan", false, false},
        {R"(expect qdrl_max_blue "220.000000")", true, false},
        {R"(expect qdrl_max_blue "220")", false, true},
        {R"(expect qdrl_max_blue "220.0")", false, false},
    };
    for (const auto& c : cases) {
        for (const bool reset : {false, true}) {
            const std::string script = std::string(reset ? "qdrl_update_max_blue 1\n" : "") + c.expectation + "\n";
            const HostRun run = runHost(script, HostRunOptions{.trace = false});
            const bool holds = reset ? c.holdsForReset : c.holdsForRegistered;
            EXPECT_EQ(run.failed, !holds) << script << run.err;
            if (!holds) {
                // A row that does not hold must fail by comparison; a line refused as unreadable
                // would also set run.failed.
                EXPECT_NE(run.err.find("expectation failed"), std::string::npos) << script << run.err;
            }
        }
    }
    // No number and no quotes: an error that says to quote it, never a text comparison by accident.
    const HostRun unquoted = runHost("expect qdrl_max_blue 220abc\n", HostRunOptions{.trace = false});
    EXPECT_TRUE(unquoted.failed);
    // The error tells the author how to ask for a text comparison, since a bare word that is not a
    // number may have been meant as one.
    EXPECT_NE(unquoted.err.find("220abc is not a number; to compare the setting as text, quote it"), std::string::npos)
        << unquoted.err;
    // A failure says how it compared.
    const HostRun number = runHost("expect qdrl_max_blue 221\n", HostRunOptions{.trace = false});
    // "(as a number)" explains why the expected value stands without quotes while the held one is
    // shown as text.
    EXPECT_NE(number.err.find(R"(expected qdrl_max_blue = 221 (as a number); it holds "220.000000")"),
              std::string::npos)
        << number.err;
    // Not-a-number and infinities are values like the others.
    const HostRun special = runHost("qdrl_min_blue nan\nqdrl_max_blue -inf\nexpect qdrl_min_blue nan\n"
                                    "expect qdrl_max_blue -inf\nexpect qdrl_min_blue \"nan\"\n",
                                    HostRunOptions{.trace = false});
    // By the usual float rules nan is not equal to itself, so `expect qdrl_min_blue nan` holds
    // only because the host treats two nans as a match. The quoted "nan" takes the text path and
    // holds as well.
    EXPECT_FALSE(special.failed) << special.err;
    const HostRun notANumber = runHost("qdrl_min_blue nan\nexpect qdrl_min_blue 0\n", HostRunOptions{.trace = false});
    // The match for nan goes no further: a held nan is not equal to 0 or to another ordinary
    // number.
    EXPECT_TRUE(notANumber.failed);
}

// What the host prints can be copied into a script as an expectation, with "at", "moving" and "="
// left in. Each row is run twice: right after its setup, and again with a change in between, to
// show that the pasted form really compares.
TEST(Expect, TheHostsOwnOutputLinesAreExpectations)
{
    // Each printed line pasted after "expect": it holds right after, and fails once things change.
    const struct {
        const char* setup;
        const char* pasted;
        // A command that makes the pasted line untrue. Some changes are small on purpose: "180.0"
        // is the same number as "180" but another text, and a quoted value is compared as text.
        const char* change;
    } cases[] = {
        {"ball 1 2 3 4 5 6", "expect ball at 1 2 3 moving 4 5 6", "ball 1 2 3 4 5 7"},
        {"ball 0 4527.778 93 0 -1666.6666 0", "expect ball at 0 4527.778 93 moving 0 -1666.6666 0", "tick"},
        {"ball none", "expect no ball", "ball 0 0 93 0 0 0"},
        {"qdrl_max_blue 180", R"(expect qdrl_max_blue = "180")", "qdrl_max_blue 180.0"},
        {"qdrl_max_blue 180", R"(expect qdrl_max_blue = "180" when commands=now)", "qdrl_max_blue 181"},
    };
    for (const auto& c : cases) {
        const std::string holds = std::string(c.setup) + "\n" + c.pasted + "\n";
        const HostRun run = runHost(holds, HostRunOptions{.trace = false});
        EXPECT_FALSE(run.failed) << holds << run.err;
        const std::string fails = std::string(c.setup) + "\n" + c.change + "\n" + c.pasted + "\n";
        const HostRun changed = runHost(fails, HostRunOptions{.trace = false});
        EXPECT_NE(changed.err.find("test:3: expectation failed"), std::string::npos) << fails << changed.err;
    }
    // Pasting needs the printed words where they stand.
    for (const char* line :
         {"expect ball at 1 2 3 4 5 6", "expect ball 1 2 3 moving 4 5 6", "expect ball at 1 2 3 moving 4 5",
          "expect no", "expect no ball now", "expect qdrl_max_blue = \"1\" \"2\"",
          "expect log = \"x\"", "expect ball \"at\" 1 2 3 moving 4 5 6"}) {
        const HostRun run = runHost(std::string(line) + "\n", HostRunOptions{.trace = false});
        EXPECT_TRUE(run.failed) << line;
        // Several of these lines give numbers that are also wrong for the ball, so a failed run
        // alone would prove little. The missing "expectation failed" shows that the wording was
        // refused and no values were compared.
        EXPECT_EQ(run.err.find("expectation failed"), std::string::npos) << line << ": " << run.err;
    }
}

// A malformed expectation must never count as one that holds or fails. The rows cover missing and
// extra words, a nan for the ball, unknown names, and clauses the default variant does not select.
TEST(Expect, WrongExpectationLinesAreUsageErrors)
{
    for (const char* line :
         {"expect", "expect log", "expect logs x \"a\"", "expect no-log now", "expect ball 1 2",
          "expect ball 1 2 3 4 5 nan", "expect goal", "expect goal none orange", "expect goal green",
          "expect no_such_setting \"1\"", "expect qdrl_blue", "expect qdrl_blue \"1\" when hooks=twice",
          // Wrong whatever the variant, so wrong in every run, even where the `when` does not select it.
          "expect when hooks=add", "expect log when hooks=add", "expect ball 1 2 when same-value=silent",
          "expect goal green when held=all", "expect no_such_setting \"1\" when hooks=add"}) {
        const HostRun run = runHost(std::string(line) + "\n", HostRunOptions{.trace = false});
        EXPECT_TRUE(run.failed) << line;
        EXPECT_EQ(run.err.find("expectation failed"), std::string::npos) << line << ": " << run.err;
        EXPECT_NE(run.err.find("test:1: "), std::string::npos) << line << ": " << run.err;
    }
}

// A clause that asks for two values of one key would select no variant, and its expectation would
// pass unseen in every run. It is therefore an error wherever it is read.
TEST(Expect, AWhenNoVariantCanSatisfyIsAnErrorUnderEveryVariant)
{
    // In the second line the two values of `held` are kept apart by another key, so the conflict
    // must be found among all the choices and not only between neighbours.
    for (const char* line : {"expect goal orange when hooks=add,hooks=replace",
                             "expect qdrl_blue \"1\" when held=all,commands=now,held=differing"}) {
        // Going through every index shows that the error does not depend on the variant in use.
        for (int i = 0; i < devhost::HostVariant::count; ++i) {
            const devhost::HostVariant variant = devhost::HostVariant::fromIndex(i);
            const HostRun run = runHost(std::string(line) + "\n", HostRunOptions{.trace = false, .variant = variant});
            EXPECT_TRUE(run.failed) << line << " under " << variant.text();
            EXPECT_NE(run.err.find("test:1: expect ... when: "), std::string::npos) << line << ": " << run.err;
            EXPECT_NE(run.err.find("no host makes both"), std::string::npos) << line << ": " << run.err;
        }
    }
    // Choices that differ in different keys can all hold together.
    const HostRun run = runHost("expect qdrl_blue \"1\" when hooks=add,held=all\n",
                                HostRunOptions{.trace = false, .variant = devhost::HostVariant::fromIndex(15)});
    // Under variant 15 both choices are true, so the line is selected and compared. It fails
    // because qdrl_blue was never set to "1", and that failure is the proof that the clause was
    // accepted.
    EXPECT_TRUE(run.failed);
    EXPECT_NE(run.err.find("expectation failed"), std::string::npos) << run.err;
}

// LF, CRLF and a lone CR each end one line, in any mixture, and line numbers count accordingly. A
// wrong count would send the reader of an error to the wrong line.
TEST(Script, LinesEndAtLfCrlfOrALoneCrAndAByteOrderMarkAtTheStartIsSkipped)
{
    // The three bytes of U+FEFF in UTF-8. Left in place at the start, they would become part of
    // the first command's name.
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string script;
        Lines out;         // what the echo lines print
        const char* error; // the error expected, with its line; empty: none
    } cases[] = {
        {"LF", "echo a\necho b\n", {"a", "b"}, ""},
        {"CRLF", "echo a\r\necho b\r\n", {"a", "b"}, ""},
        {"lone CR", "echo a\recho b\r", {"a", "b"}, ""},
        {"mixed, no final ending", "echo a\recho b\r\necho c\necho d", {"a", "b", "c", "d"}, ""},
        {"blank lines of each kind count", "\r\n\r\n\nno_such_command\n", {}, "test:4: "},
        {"CR after CRLF is a blank line", "echo a\r\n\rno_such_command\r", {"a"}, "test:3: "},
        // A comment ends at its CR: the expectations after it are checked.
        {"comment then CR", "# a story\rqdrl_blue 1\rexpect qdrl_blue \"0\"\r", {}, "test:3: expectation failed"},
        {"byte-order mark", bom + "echo a\nno_such_command\n", {"a"}, "test:2: "},
        {"byte-order mark before a setting", bom + "qdrl_blue 1\nexpect qdrl_blue \"1\"\n", {}, ""},
        // Only at the very start: elsewhere it is text of the line.
        {"byte-order mark on line 2", "echo a\n" + bom + "qdrl_blue 1\n", {"a"}, "test:2: "},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(c.script, HostRunOptions{.trace = false});
        EXPECT_EQ(run.out, c.out) << c.name;
        if (*c.error == '\0') {
            EXPECT_FALSE(run.failed) << c.name << ": " << run.err;
        } else {
            EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
            // Exactly one line of errors: the expected one must not be followed by others caused
            // by a badly split line.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        }
    }
}

// The table from commands() is the source for both checks, so a command added there is covered
// without a change here.
TEST(CommandTable, HelpListsEveryCommandOnOneLineAndEachNameDispatches)
{
    const HostRun help = runHost("help\n", HostRunOptions{.trace = false});
    for (const devhost::CommandInfo& command : devhost::ScriptRunner::commands()) {
        // Looks for two spaces, the full usage and one more space, so the help text has to stand
        // on the same line as the usage. A count of one rules out a command listed twice.
        EXPECT_EQ(linesStartingWith(help.out, "  " + command.usage + " ").size(), 1u) << command.name;
        EXPECT_FALSE(command.help.empty()) << command.name;
        // Every name reaches a handler: none falls through to the console as an unknown setting.
        const HostRun run = runHost(command.name + " x y z w\n", HostRunOptions{.trace = false});
        EXPECT_EQ(run.err.find("unknown command or setting"), std::string::npos)
            << command.name << ": " << run.err;
    }
}

// The names must come in the order in which the module registered them, the order in which `cvars`
// also prints its 14 settings.
TEST(CommandTable, SettingNamesAreTheHostsInRegistrationOrder)
{
    InProcessHost host;
    devhost::ScriptRunner& runner = host.runner;
    // Stops the test with the host's own errors when the module cannot be started, as the checks
    // below would then say nothing useful.
    ASSERT_TRUE(runner.start()) << host.err.str();
    const std::vector<std::string> names = runner.settingNames();
    // The size is asserted first because front(), back() and names[2] need a filled list.
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names.front(), "qdrl_enabled");
    EXPECT_EQ(names[2], "qdrl_min_blue");
    EXPECT_EQ(names.back(), "qdrl_back_wall");
    runner.finish();
}

} // namespace
