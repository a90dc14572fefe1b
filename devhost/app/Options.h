#pragma once

// devhost/app/: qdrl-host itself. main.cpp wires the rooms together;
// Options declares the command line's and a script header's options.

// The options of qdrl-host, declared once for the command line and for a
// script's `#> args:` lines: CLI11 parses them and writes --help from the
// same declaration. To add an option, add one entry in Options.cpp's
// `declareOptions`; its callback stores what it means in `Invocation`.

#include <optional>
#include <string>
#include <vector>

#include "../script/ScriptRunner.h"
#include "../variants/VariantRunner.h"

namespace devhost {

// What the command line, and the script's own first lines, ask for.
struct Invocation {
    RunnerOptions options;
    std::string scriptPath;
    std::string svgPath;
    bool everyVariant = false;
    bool checkStart = false; // start and stop only, saving nothing
    bool timeLimitGiven = false;
    bool notes = false;
    bool accept = false; // rewrite the script's failing expect lines to what the run found
    std::optional<unsigned long> childOf;
    std::string foundFolder; // a child of --accept --variant all: where it writes what it found
    VariantRunPlan plan;
    // A --config from the script's header, found beside the script: the run
    // works on a copy of it.
    std::string scriptConfig;
};

// The short usage printed after an error.
extern const char* const shortUsage;

// Reads options into `run`, in their order; the exit code if the host must
// stop now (after --help, or an error said on standard error). `header`
// names the script whose `#> args:` line they come from (empty: the
// command line, where --help and SCRIPT are taken too).
std::optional<int> readArguments(const std::vector<std::string>& args, Invocation& run, const std::string& header);

} // namespace devhost
