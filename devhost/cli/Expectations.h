#pragma once

#include <optional>
#include <string>
#include <vector>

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
ExpectOutcome checkExpectation(Host& host, std::vector<std::string> words);

// The words that may follow "expect".
const std::vector<std::string>& expectationWords();

} // namespace devhost
