#pragma once

// qdrl-host's exit codes, declared here alone. The manual's table of exit
// codes lists them in this order; a test compares the two.

#include <array>
#include <csignal>

namespace devhost::exitCode {

inline constexpr int allWell = 0;
// Something failed (a line, a save, an output) and the host carried on.
inline constexpr int failed = 1;
// The host could not start, or the options do not go together.
inline constexpr int cannotStart = 2;

// The signals that stop a run after its current line, in the manual's order.
#if defined(_WIN32)
inline constexpr std::array stopSignals{SIGINT, SIGTERM};
#else
inline constexpr std::array stopSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif

// Stopped by signal N: 128 + N, as a shell reports a process it stopped.
constexpr int stoppedBy(int signal)
{
    return 128 + signal;
}

} // namespace devhost::exitCode
