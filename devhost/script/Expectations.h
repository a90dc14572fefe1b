#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../sdk/ConsoleLine.h"
#include "../sdk/Host.h"

namespace devhost {

// A script's own checks: `expect` lines compared with what the host saw.
struct ExpectOutcome {
    bool usageError = false; // the line itself is wrong
    bool skipped = false;    // its `when` does not hold for this host variant
    std::string failure;     // what was expected and what happened; empty if it held
};

// Largest difference allowed per number in `expect ball`.
constexpr float ballTolerance = 0.01f;

// Checks `expect ...` (the words after "expect") against the host's settings,
// ball, and the lines logged and goals scored since the host last cleared them.
// A setting's value written without quotes that reads as a number compares as
// a number; a quoted one compares as text. The host's own output lines are
// expectations too: `ball at X Y Z moving VX VY VZ`, `no ball`, `NAME = "VALUE"`.
ExpectOutcome checkExpectation(Host& host, std::vector<ConsoleWord> words);

// The `expect` command: its line's words with their quotes, "expect" first.
// Returns the error to report (a wrong line, or a failed expectation naming
// the host variant); empty if it held or does not apply.
// `checked`, if given, tells whether the line was checked (not skipped by its
// `when`, not wrong) and whether it held.
struct ExpectChecked {
    bool checked = false;
    bool held = false;
};
std::string expectCommand(Host& host, const std::vector<ConsoleWord>& lineWords, ExpectChecked* checked = nullptr);

// An expect line's words after "expect": the expectation and the words
// after its `when` (none if it has no `when`).
struct ExpectationParts {
    std::vector<ConsoleWord> body;
    std::vector<std::string> when;
};
ExpectationParts splitWhen(const std::vector<ConsoleWord>& words);

// For a failed expectation (its words after "expect", with their quotes,
// without `when`), what `--accept` writes in its place: the lines after
// "expect" that hold on this run and claim what happened ("logs 10 \"TEXT\"";
// several for a no-log that failed), or why it is left as it was. A line
// that was expected to be logged never becomes a count of 0.
struct FoundExpectation {
    std::vector<std::string> bodies;
    std::string refusal;
};
FoundExpectation foundExpectation(Host& host, const std::vector<ConsoleWord>& body);

// The words that may follow "expect".
const std::vector<std::string>& expectationWords();
// Every form of `expect` with what makes it hold, one line each, for `help expect`.
const std::vector<std::string>& expectationForms();

} // namespace devhost
