#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace devhost {

// The options a script carries in its own first lines, so that it runs the
// same however it is started: `#> args: --config saved.cfg` among the
// comments and blank lines at its top. They are read before the command
// line's options, which win.
struct ScriptHeader {
    std::vector<std::string> args;
    std::string problem; // "FILE:LINE: why" when an args line cannot be read
};

// The header of the script at `path`; none if the file cannot be read
// (opening the script reports that).
ScriptHeader readScriptHeader(const std::string& path);

// Why the options cannot be taken: an empty argument, or an option given an
// empty value with "=" (an empty file name would be read as none); empty if
// there is none.
std::string emptyFileName(const std::vector<std::string>& args);

// Each file qdrl-host reads or writes is a file of its own: the config file,
// the picture, the progress file, the module and the script, given as (what
// names it, path), each compared with every other by what they are. Why two
// are one, or empty. Empty paths are not given.
std::string filesNamedTwice(const std::vector<std::pair<std::string, std::string>>& files);

// The config file a script's header names belongs to the script: a run
// works on a copy in a temporary folder of its own, removed with this
// object, so the script's file is never written.
class ConfigCopy {
public:
    // Copies `source` if it exists (a missing file gives a missing copy: the
    // settings start from their defaults). Null with `problem` filled if
    // `source` is no regular file or the copy cannot be made.
    static std::unique_ptr<ConfigCopy> make(const std::filesystem::path& source, std::string& problem);
    ~ConfigCopy();
    ConfigCopy(const ConfigCopy&) = delete;
    ConfigCopy& operator=(const ConfigCopy&) = delete;

    const std::filesystem::path& path() const { return file_; }

private:
    ConfigCopy(std::filesystem::path folder, std::filesystem::path file);

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

} // namespace devhost
