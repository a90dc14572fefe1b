#pragma once

// --accept under the host's choices: what each variant found, brought
// together into lines that each hold under the variants their `when` selects.

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../script/ScriptRunner.h"
#include "../script/WhenRule.h"
#include "AcceptFound.h"

namespace devhost {

// What one run of the script found, as a child of `--variant all` writes it
// for its parent (`--found FOLDER`): each checked `expect` line of the top
// script and the failing lines of sourced ones.
struct RunFound {
    std::vector<ScriptRunner::FoundLine> lines;
    std::vector<std::string> sourced;
    std::string script; // scriptDigest of the script's text as it ran
};
// A digest of a script's text, to tell whether two runs ran the same text.
std::string scriptDigest(std::string_view text);
void writeRunFound(std::ostream& out, const RunFound& found);
std::optional<RunFound> readRunFound(std::istream& in);
// The file variant `variant` writes in `folder`.
std::filesystem::path runFoundPath(const std::filesystem::path& folder, const HostVariant& variant);

// The changes of `--accept --variant all`: `byVariant[i]` is what variant i
// found. A line that failed somewhere becomes one line per outcome, each
// with the `when` that selects the variants that had it; one line with no
// new `when` where every variant that checked it agrees.
std::vector<LineChange> changesAcrossVariants(const std::vector<RunFound>& byVariant);

// The changes of `--accept --variant V` (V not the default host), given what
// the default host found: where V's result differs from the default's, the
// line found is written with the `when` that V's own choices imply and the
// old line kept, with the `when` of the others, and a note says so.
std::vector<LineChange> changesOfOneVariant(const RunFound& underVariant, const RunFound& underDefault,
                                            const HostVariant& variant);

// Runs the script's text once more in this process under the default host,
// printing nothing and saving its settings into a copy of its own, for what
// it finds; none if it cannot start.
std::optional<RunFound> runUnderDefaultHost(SessionOptions options, const std::string& scriptPath,
                                            const std::string& text);

} // namespace devhost
