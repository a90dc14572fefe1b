/*
 * Remembers what the settings file held when this run read it, and writes back only the values
 * this run has changed since. read() records the path, the file's state and its values, so it has
 * to come first: until then the path is empty and save() does nothing. save() picks the changed
 * settings, takes the file's lock, reads the file again and edits that fresh copy, then replaces
 * the file and makes its contents the new basis for comparison.
 */
#include "SavedSettings.h"

#include <cctype>
#include <utility>

#include "../sdk/NumberText.h"
#include "../sdk/CvarRegistry.h"
#include "FileWrite.h"

namespace devhost {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for a negative value other than EOF, and a
        // char above 127 is negative where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::unordered_map<std::string, ConfigFile::Setting> byName(const ConfigFile& file)
{
    std::unordered_map<std::string, ConfigFile::Setting> settings;
    for (ConfigFile::Setting& setting : file.settings()) {
        // The name is copied out first because the whole setting is moved into the map by the next
        // call.
        std::string name = setting.name;
        settings.emplace(std::move(name), std::move(setting));
    }
    return settings;
}

} // namespace

ConfigFile SavedSettings::read(const std::string& path, const Report& report)
{
    path_ = path;
    namesToCheck_.clear();
    fileValues_.clear();
    ConfigFile file = path.empty() ? ConfigFile{} : ConfigFile::read(path, report);
    state_ = file.state();
    namesToCheck_ = file.settings();
    for (const ConfigFile::Setting& setting : namesToCheck_) {
        fileValues_[setting.name] = setting.value;
    }
    return file;
}

void SavedSettings::checkLetterCase(const CvarRegistry& settings, const Report& report)
{
    for (const ConfigFile::Setting& saved : namesToCheck_) {
        for (const auto& setting : settings.all()) {
            if (setting->name != saved.name && sameIgnoringCase(setting->name, saved.name)) {
                report(saved.line,
                       saved.name + " is not the setting " + setting->name +
                           " (letter case differs): the line is kept as another module's",
                       true);
            }
        }
    }
    namesToCheck_.clear();
}

bool SavedSettings::canSave() const
{
    // A missing file does not stop a save, which may create it; an empty path does.
    return !path_.empty() && state_ != ConfigFile::State::unreadable && state_ != ConfigFile::State::notAFile;
}

void SavedSettings::save(const CvarRegistry& settings, const Report& report)
{
    if (!canSave()) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> changed;
    for (const auto& setting : settings.all()) {
        const auto held = fileValues_.find(setting->name);
        // A setting the file lacks counts as changed, but one without setByRun is skipped even if
        // its value differs from the file's.
        if (setting->saveToConfig && setting->setByRun &&
            (held == fileValues_.end() || held->second != setting->value)) {
            changed.emplace_back(setting->name, setting->value);
        }
    }
    // Leaves before the lock is taken, so a run with nothing to write creates no lock file.
    if (changed.empty()) {
        return;
    }
    // The file as it is now, which another program may have changed; the
    // lock keeps other runs of qdrl-host out until it is replaced.
    FileLock lock(path_);
    if (!lock.problem().empty()) {
        report(0, lock.problem(), false);
        return;
    }
    ConfigFile file = ConfigFile::read(path_, [](int, const std::string&, bool) {});
    if (file.state() == ConfigFile::State::unreadable || file.state() == ConfigFile::State::notAFile) {
        report(0, "not saved: the file " + file.problem(), false);
        return;
    }
    const auto now = byName(file);
    for (const auto& [name, value] : changed) {
        const auto before = fileValues_.find(name);
        const auto after = now.find(name);
        // Example: read as 200, set to 220 by this run. If the file now says 250, that is another
        // edit and is warned about; if it now says 220, both agree and nothing is said.
        const bool otherEdit = after != now.end() &&
                               (before == fileValues_.end() || before->second != after->second.value);
        if (otherEdit && after->second.value != value) {
            report(after->second.line,
                   name + " was changed by another program during this run (to " + quotedText(after->second.value) +
                       "); this run's value " + quotedText(value) + " is written over it",
                   true);
        }
        file.set(name, value);
    }
    std::string warning;
    // On failure fileValues_ keeps its old contents, so the next save finds the same changes and
    // tries again.
    if (const std::string problem = lock.replace(file.text(), warning); !problem.empty()) {
        report(0, problem, false);
        return;
    }
    if (!warning.empty()) {
        report(0, warning, true);
    }
    fileValues_.clear();
    for (const ConfigFile::Setting& setting : file.settings()) {
        fileValues_[setting.name] = setting.value;
    }
}

} // namespace devhost
