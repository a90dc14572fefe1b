#include "ConfigFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "FileWrite.h"

namespace devhost {

namespace {

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool validName(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (c == '"' || c == ' ' || c == '\t') {
            return false;
        }
    }
    return true;
}

// NAME "VALUE" with an optional comment after it; false if it is not that.
bool parseLine(std::string_view line, SavedSetting& setting)
{
    const auto blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) {
        return false;
    }
    const std::string_view name = line.substr(0, blank);
    std::string_view rest = trim(line.substr(blank));
    if (!validName(name) || rest.size() < 2 || rest.front() != '"') {
        return false;
    }
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) {
        return false;
    }
    const std::string_view after = trim(rest.substr(close + 1));
    if (!after.empty() && after.substr(0, 2) != "//") {
        return false;
    }
    setting.name = std::string(name);
    setting.value = std::string(rest.substr(1, close - 1));
    return true;
}

} // namespace

std::vector<SavedSetting> readConfig(const std::string& path,
                                     const std::function<void(int line, const std::string& message)>& error)
{
    std::vector<SavedSetting> settings;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return settings;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error(0, "cannot be read");
        return settings;
    }
    std::string text;
    int number = 0;
    while (std::getline(file, text)) {
        ++number;
        const std::string_view line = trim(text);
        if (line.empty() || line.substr(0, 2) == "//") {
            continue;
        }
        SavedSetting setting;
        if (!parseLine(line, setting)) {
            error(number, "not a setting line NAME \"VALUE\": " + std::string(line));
            continue;
        }
        settings.push_back(std::move(setting));
    }
    return settings;
}

std::string writeConfig(const std::string& path, const std::vector<SavedSetting>& settings)
{
    std::string text = "// Saved settings of qdrl-host\n";
    for (const SavedSetting& setting : settings) {
        text += setting.name + " \"" + setting.value + "\"\n";
    }
    return writeFileAtomically(path, text);
}

} // namespace devhost
