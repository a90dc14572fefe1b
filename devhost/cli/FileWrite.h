#pragma once

#include <string>
#include <string_view>

namespace devhost {

// Writes a whole file to PATH.tmp beside it, flushes it to disk and renames
// it into place, so a failure never leaves a half file. Empty on success,
// otherwise what went wrong.
std::string writeFileAtomically(const std::string& path, std::string_view text);

} // namespace devhost
