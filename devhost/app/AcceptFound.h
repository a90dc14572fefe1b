#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "../script/ScriptRunner.h"

namespace devhost {

// `--accept`: rewrites each failing `expect` line of the script to what the
// run found, through the careful writer; every other byte of the script (its
// line endings, a byte-order mark, the line's indentation) is kept. Each
// change is told on `report`; false if the script could not be rewritten or a
// line could not be accepted (said on `err`), such as a failing line of a
// sourced script (`sourced`: "helpers.qdrl:3").
bool acceptFoundLines(const std::string& scriptPath, const std::vector<ScriptRunner::FoundLine>& found,
                      const std::vector<std::string>& sourced, std::ostream& report, std::ostream& err);

} // namespace devhost
