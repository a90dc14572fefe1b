#pragma once

// devhost/app/: qdrl-host itself. main.cpp wires the rooms together;
// Options declares the command line's and a script header's options.

// The options of qdrl-host, declared once for the command line and for a
// script's `#> args:` lines: CLI11 parses them and writes --help from the
// same declaration. To add an option, add one entry in Options.cpp's
// `declareOptions`: its callback stores what it means in `Invocation`, and
// it says whether the children of --variant all get it (`childArguments`).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../loader/HostSession.h"
#include "../variants/VariantRunner.h"

namespace devhost {

// What the command line, and the script's own first lines, ask for: the
// session's options and what qdrl-host does around the session.
struct Invocation : SessionOptions {
    std::string scriptPath;
    std::string svgPath;
    bool everyVariant = false;
    bool checkStart = false; // start and stop only, saving nothing
    bool timeLimitGiven = false;
    bool accept = false; // rewrite the script's failing expect lines to what the run found
    std::optional<unsigned long> childOf;
    std::string foundFolder; // a child of --accept --variant all: where it writes what it found
    std::string childrenFoundFolder; // --accept --variant all: where each child writes what it found
    VariantRunPlan plan;
    // A --config from the script's header, found beside the script: the run
    // works on a copy of it.
    std::string scriptConfig;
};

// Whether the children of --variant all get an option: each declaration says.
enum class ForChildren {
    passedOn,   // every child gets it as this run holds it, from the header or the command line
    eachOwn,    // each child gets its own: its variant, its copy of the config file
    parentOnly, // the run of every variant uses it; no child gets it
    childOnly,  // --variant all gives it to each child; never a user, never a header
};

// The short usage printed after an error.
extern const char* const shortUsage;

// Reads options into `run`, in their order; the exit code if the host must
// stop now (after --help, or an error said on standard error). `header`
// names the script whose `#> args:` line they come from (empty: the
// command line, where --help and SCRIPT are taken too).
std::optional<int> readArguments(const std::vector<std::string>& args, Invocation& run, const std::string& header);

// Every argument a child of --variant all gets after the program's name:
// the options declared `passedOn` as `run` holds them, then what the
// runner tells this child (`child`), then the script.
std::vector<std::string> childArguments(const Invocation& run, const ChildStart& child);

// Each declared option's name ("--trace"; "SCRIPT" for the script) with
// what its declaration says of children, or nothing if it says nothing.
std::vector<std::pair<std::string, std::optional<ForChildren>>> childrenOfEachOption();

} // namespace devhost
