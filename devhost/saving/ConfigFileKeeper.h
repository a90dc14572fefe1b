#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ConfigFile.h"

namespace devhost {

class CvarRegistry;

// What one run of qdrl-host keeps in its config file (--config), and when.
//
// A save writes a setting only if this run set it (a line, or a command of
// the module) and its value differs from what the file held when the run
// last read or wrote it; a run that sets nothing writes nothing. The save
// holds the file's lock (FileLock) from its re-read of the file to the
// rename, so every other byte, including what another program wrote
// meanwhile, stays: a file that changed between its re-read and the rename
// (its identity, size or times) is read again and the changes applied anew. Where another program changed a setting this run set
// too, this run's value is written and a warning names the line. A file
// that could not be read at start is never written.
class ConfigFileKeeper {
public:
    using Report = ConfigFile::Report;

    // Reads the config file at `path`; the settings it holds become what
    // writeChangedCvars compares with.
    ConfigFile readConfigFile(const std::string& path, const Report& report);

    // Once a module has registered its settings: a name in the config file that matches
    // one of them only when letter case is ignored is another setting to
    // the host, so the user is told, naming both. Once per read.
    void checkLetterCase(const CvarRegistry& settings, const Report& report);

    // Writes into the config file each cvar this run set whose value differs
    // from the file's; errors and warnings go to `report`. False if it could
    // not (nothing to write, or a file never to be written, is no failure).
    bool writeChangedCvars(const CvarRegistry& cvars, const Report& report);

    // Whether a save may write the config file: one was named and it was read.
    bool canWriteConfigFile() const;

private:
    // Gives the file this run's changed values; a warning (line, message)
    // for each that another program changed during the run.
    std::vector<std::pair<int, std::string>>
    applyChanges(ConfigFile& file, const std::vector<std::pair<std::string, std::string>>& changed) const;

    std::string path_;
    ConfigFile::State state_ = ConfigFile::State::missing;
    std::vector<ConfigFile::Setting> namesToCheck_;
    // Each setting's value in the file when this run last read or wrote it.
    std::unordered_map<std::string, std::string> fileValues_;
};

} // namespace devhost
