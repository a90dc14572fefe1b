#include "ConfigFileKeeper.h"

#include <cctype>
#include <optional>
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
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// How often a save reads the file again when another program wrote it meanwhile.
constexpr int maxSaveAttempts = 10;

} // namespace

std::vector<std::pair<int, std::string>>
ConfigFileKeeper::applyChanges(ConfigFile& file, const std::vector<std::pair<std::string, std::string>>& changed) const
{
    std::vector<std::pair<int, std::string>> warnings;
    for (const auto& [name, value] : changed) {
        const auto before = fileValues_.find(name);
        const std::optional<ConfigFile::Setting> after = file.find(name);
        const bool otherEdit = after && (before == fileValues_.end() || before->second != after->value);
        if (otherEdit && after->value != value) {
            warnings.emplace_back(after->line, name + " was changed by another program during this run (to " +
                                                   quotedText(after->value) + "); this run's value " +
                                                   quotedText(value) + " is written over it");
        }
        file.set(name, value);
    }
    return warnings;
}

ConfigFile ConfigFileKeeper::readConfigFile(const std::string& path, const Report& report)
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

void ConfigFileKeeper::checkLetterCase(const CvarRegistry& settings, const Report& report)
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

bool ConfigFileKeeper::canWriteConfigFile() const
{
    return !path_.empty() && state_ != ConfigFile::State::unreadable && state_ != ConfigFile::State::notAFile;
}

bool ConfigFileKeeper::writeChangedCvars(const CvarRegistry& cvars, const Report& report)
{
    if (!canWriteConfigFile()) {
        return true;
    }
    std::vector<std::pair<std::string, std::string>> changed;
    for (const auto& setting : cvars.all()) {
        const auto held = fileValues_.find(setting->name);
        if (setting->saveToConfig && setting->setByRun &&
            (held == fileValues_.end() || held->second != setting->value)) {
            changed.emplace_back(setting->name, setting->value);
        }
    }
    if (changed.empty()) {
        return true;
    }
    // The file as it is now, which another program may have changed; the
    // lock keeps other runs of qdrl-host out until it is replaced.
    FileLock lock(path_);
    if (!lock.problem().empty()) {
        report(0, lock.problem(), false);
        return false;
    }
    std::optional<ConfigFile> written;
    std::vector<std::pair<int, std::string>> warnings;
    for (int attempt = 0; attempt < maxSaveAttempts && !written; ++attempt) {
        const FileStamp before = fileStamp(lock.target());
        ConfigFile file = ConfigFile::read(path_, [](int, const std::string&, bool) {});
        if (file.state() == ConfigFile::State::unreadable || file.state() == ConfigFile::State::notAFile) {
            report(0, "not saved: the file " + file.problem(), false);
            return false;
        }
        warnings = applyChanges(file, changed);
        if (const std::string problem = lock.write(file.text()); !problem.empty()) {
            report(0, problem, false);
            return false;
        }
        // Another program that wrote the file since it was read would lose
        // its text to the rename: read it again and write the changes onto it.
        // (A device or FIFO is written in place: nothing is renamed over it.)
        if (lock.writesInPlace() || fileStamp(lock.target()) == before) {
            written = std::move(file);
        }
    }
    if (!written) {
        report(0,
               "not saved: " + path_ + " was changed by another program each of " + std::to_string(maxSaveAttempts) +
                   " times it was read; it is left as it was",
               false);
        return false;
    }
    std::string warning;
    if (const std::string problem = lock.commit(warning); !problem.empty()) {
        report(0, problem, false);
        return false;
    }
    if (!warning.empty()) {
        report(0, warning, true);
    }
    for (const auto& [line, message] : warnings) {
        report(line, message, true);
    }
    // What the file now holds for each setting a later save may write; the
    // thousands of lines of other modules are never copied.
    for (const auto& setting : cvars.all()) {
        if (const std::optional<ConfigFile::Setting> saved = written->find(setting->name)) {
            fileValues_[setting->name] = saved->value;
        } else {
            fileValues_.erase(setting->name);
        }
    }
    return true;
}

} // namespace devhost
