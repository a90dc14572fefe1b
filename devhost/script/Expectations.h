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

// For a failed expectation (its words after "expect", with their quotes and
// any `when`), the line as the run would have made it hold: "expect logs 10
// \"TEXT\" when hooks=add"; none if the run's result cannot be written so.
std::optional<std::string> foundExpectation(Host& host, const std::vector<ConsoleWord>& words);

// The words that may follow "expect".
const std::vector<std::string>& expectationWords();
// Every form of `expect` with what makes it hold, one line each, for `help expect`.
const std::vector<std::string>& expectationForms();

} // namespace devhost
