#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace devhost {

// Saved settings: one setting a line, NAME "VALUE"; "//" starts a comment.
struct SavedSetting {
    std::string name;
    std::string value;
};

// Reads the file; each line it cannot read is reported through `error` with
// its line number and skipped. A missing file holds nothing.
std::vector<SavedSetting> readConfig(const std::string& path,
                                     const std::function<void(int line, const std::string& message)>& error);

// Writes the file whole to a temporary file beside it, then renames it into
// place, so a crash never leaves it half-written. The error text, or empty.
std::string writeConfig(const std::string& path, const std::vector<SavedSetting>& settings);

} // namespace devhost
