#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace devhost {

// This process's id, as the system numbers processes.
unsigned long processId();

// The folder for temporary files (TMPDIR here), or none with `why` naming
// the folder asked for where it can: "no temporary folder at PATH: REASON".
std::optional<std::filesystem::path> temporaryFolder(std::string& why);

// A new folder `in`/STEM-N, with N the first number from 0 whose name is
// free, open to its owner only. A name that exists already, whatever it is (a
// folder, a file, a link), is passed by and left as it is. None if no folder
// can be made, with `why` the system's reason or "every name tried is taken".
std::optional<std::filesystem::path> makeFreshFolder(const std::filesystem::path& in, const std::string& stem,
                                                     std::string& why);

} // namespace devhost
