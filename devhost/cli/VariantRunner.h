#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace devhost {

// `--variant all`: runs a script once under each of the sixteen host
// variants, each in a child process of qdrl-host, as plug-in validators do:
// a child that crashes or hangs fails its own variant only.
struct VariantRunPlan {
    std::string self;                 // this program's file
    std::vector<std::string> options; // passed on to every child, before its own
    std::string scriptPath;
    std::string configPath; // empty: none; else each child starts from a copy of it
    double timeLimitSeconds = 30.0;
    bool diff = false; // also print how each variant's console output differs from the first one's
};

// Prints one line per variant, how many passed and which host choices make
// the script fail, then with `diff` the console differences; 0 if every
// variant passed, 1 otherwise, 2 if the outputs have nowhere to go.
int runEveryVariant(const VariantRunPlan& plan, std::ostream& out);

} // namespace devhost
