#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ConfigFile.h"

namespace devhost {

class SettingsRegistry;

// What one run of qdrl-host keeps in its saved settings file, and when.
//
// A save writes only the settings whose value this run changed since it
// last read or wrote the file, onto the file as it is at that moment: every
// other byte, including what another program wrote meanwhile, stays. Where
// another program changed the line of a setting this run changed too, this
// run's value is written and a warning names the line. A file that could
// not be read at start is never written.
class SavedSettings {
public:
    using Report = ConfigFile::Report;

    // Reads the file (first finishing a save a kill interrupted); the
    // settings it holds become what later saves compare with.
    ConfigFile read(const std::string& path, const Report& report);

    // Once a module has registered its settings: a saved name that matches
    // one of them only when letter case is ignored is another setting to
    // the host, so the user is told, naming both. Once per read.
    void checkLetterCase(const SettingsRegistry& settings, const Report& report);

    // Saves what this run changed; errors and warnings go to `report`.
    void save(const SettingsRegistry& settings, const Report& report);

private:
    std::string path_;
    ConfigFile::State state_ = ConfigFile::State::missing;
    std::vector<ConfigFile::Setting> namesToCheck_;
    // Each setting's value in the file when this run last read or wrote it.
    std::unordered_map<std::string, std::string> fileValues_;
    // The value this run last wrote for a setting: a later save writes the
    // setting again only if it differs.
    std::unordered_map<std::string, std::string> writtenValues_;
};

} // namespace devhost
