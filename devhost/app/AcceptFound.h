#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "../script/ScriptRunner.h"

namespace devhost {

// What `--accept` does to one line of the script: the line as it ran, and
// the whole lines written in its place ("expect logs 5 \"TEXT\"", one or
// several), or why it is left as it was. `note`, if any, is told beside the
// change ("under hooks=add only: the default host logs it 5 times").
struct LineChange {
    int line = 0;
    std::string ran;
    std::vector<std::string> lines;
    std::string refusal;
    std::string note;
};

// The changes one run makes: each failing `expect` line of the top script
// becomes what the run found, its `when` kept.
std::vector<LineChange> changesOfOneRun(const std::vector<ScriptRunner::FoundLine>& found);

// `--accept`: rewrites each changed line of the script, through the careful
// writer; every other byte of the script (its line endings, a byte-order
// mark, the line's indentation) is kept, and several lines in place of one
// take its indentation and line ending. Each change is told on `report`;
// false if the script could not be rewritten or a line could not be accepted
// (said on `err`), such as a failing line of a sourced script (`sourced`:
// "helpers.qdrl:3"). `asStarted` is the script as it was when the run
// started: if it was edited since, nothing is accepted, since a line's
// result may not hold for the play the script now holds.
bool acceptFoundLines(const std::string& scriptPath, const std::string& asStarted, const std::vector<LineChange>& changes,
                      const std::vector<std::string>& sourced, std::ostream& report, std::ostream& err);

// The script's bytes as they are now, to be given to acceptFoundLines; empty
// if it cannot be read.
std::string scriptText(const std::string& scriptPath);

} // namespace devhost
