#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../../host/CVarWrapper.h"

namespace devhost {

class Host;
struct ModuleSession;

struct ValueListener {
    ModuleSession* owner;
    std::shared_ptr<const CVarWrapper::ValueChanged> callback;
};

// One console variable (cvar), as a plug-in registers it. Its value is kept
// as text, with the number it reads as parsed once when it is set, so the
// getters cost nothing.
struct Setting {
    std::string name;
    std::string value;
    std::string defaultValue;
    std::string description;
    bool searchable = true;
    bool saveToConfig = true; // as registered: whether a save may write it
    bool hasMin = false;
    float min = 0.0f;
    bool hasMax = false;
    float max = 0.0f;
    Host* host = nullptr;
    ModuleSession* owner = nullptr; // null once that plug-in is gone
    std::vector<ValueListener> listeners;
    // Set by a line of this run or a command of the module: only such a
    // setting is ever saved.
    bool setByRun = false;

    float floatValue = 0.0f;
    int intValue = 0;

    // A setting whose default text is a number takes only numbers.
    bool numeric() const;
    // The text the setting would hold after a set to `text`, clamped to its
    // bounds; empty with `error` filled if the text is refused.
    std::optional<std::string> accept(std::string_view text, std::string& error) const;
    // Stores an accepted text and the numbers it reads as.
    void store(std::string text);
};

// The host's console variables, by name: every setting a plug-in registered,
// and the config file's values waiting for a plug-in to register theirs.
class CvarRegistry {
public:
    Setting* find(std::string_view name);
    const std::vector<std::unique_ptr<Setting>>& all() const { return settings_; }
    // A new setting, or the existing one of that name, keeping its value.
    Setting& add(std::string_view name, bool& isNew);

    // Values read from the config file before their setting is registered,
    // with the line they were read from.
    struct Pending {
        std::string value;
        int line = 0;
    };
    void setPendingValue(std::string name, std::string value, int line = 0);
    std::optional<Pending> takePendingValue(std::string_view name);

private:
    std::vector<std::unique_ptr<Setting>> settings_;
    std::unordered_map<std::string, Pending> pending_;
};

} // namespace devhost
