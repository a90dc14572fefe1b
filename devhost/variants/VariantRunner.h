#pragma once

// devhost/variants/: a script under every host variant. VariantRunner runs
// each in a child process; VariantSummary names the host choices that
// separate failing from passing; LineDiff writes the consoles' unified diff.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace devhost {

// What the run tells one child of `--variant all` of its own, for the
// child's arguments to be written from.
struct ChildStart {
    unsigned long parent = 0; // this process, which the child ends with
    bool checkStart = false;  // only the start and stop of a plain run, under the default host
    std::string variant;      // the host's choices, as HostVariant::text() writes them
    std::string progressPath; // where it appends each line's number; empty: nowhere
    std::string configPath;   // the config file it starts from; empty: none
    std::string configName;   // how its messages name that file; empty: configPath
};

// `--variant all`: runs a script once under each of the sixteen host
// variants, each in a child process of qdrl-host, as plug-in validators do:
// a child that crashes or hangs fails its own variant only.
struct VariantRunPlan {
    std::string self; // this program's file
    // Every argument a child is given after the program's name, the script
    // included: written in one place, from the options this run was given.
    std::function<std::vector<std::string>(const ChildStart&)> childArguments;
    std::string scriptPath;
    std::string configPath; // empty: none; else each child starts from a copy of it
    double timeLimitSeconds = 30.0;
    std::string timeLimitText = "30"; // the limit as the user wrote it, for messages
    bool diff = false; // also print how each variant's console output differs from the first one's
};

// First checks, in one child, that the host starts as a plain run of the
// script would (the module loads, the config file is a readable file whose
// every line and value is taken): if not, that child's messages stand and its
// exit code is returned, and no variant runs. Then prints one line per variant,
// a summary line, which host choices make the script fail and, with `diff`,
// the console differences. Returns (see ExitCodes.h):
// - 0 if every variant passed;
// - 1 if a variant failed, the config file could not be read, or `out`
//   cannot be written (with a message on `err`);
// - 2 if the run's folder cannot be made, or a variant's copy of the saved
//   settings cannot be written (the run stops there: no variant starts from
//   a cut copy);
// - 128 + N for a stop signal N (see stopSignal), which ends the running
//   child and runs no more.
int runEveryVariant(const VariantRunPlan& plan, std::ostream& out, std::ostream& err);

// The exit code of a child of `--variant all` that could not write all it
// printed (its console, its messages, its progress: a full disk): its run
// gives no verdict then, since it would judge on output that is not there.
constexpr int childOutputLostCode = 75;

// In a child of `--variant all`, given its parent's process id: this process
// ends when the parent does, so that no child outlives a killed parent (on
// Linux; on Windows the parent's job object ends its children).
void stopWithParent(unsigned long parent);

} // namespace devhost
