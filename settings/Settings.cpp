/*
 * Tells the host about the plug-in's settings from one table and keeps filterState in step with
 * their values. registerSettings walks the table and gives each setting a handler bound to its
 * row; on a change, onSettingChanged picks the action by the row's kind. Team filters, limits and
 * recording switches are written through the member pointer in their row, while the enabled
 * setting stores nothing and puts in or takes out the car input hook. Turning a recording switch
 * on also issues console commands, which change other settings through the host.
 */
#include "Settings.h"

#include <array>
#include <span>
#include <string>

#include "../events/GameEvents.h"
#include "../events/SpeedText.h"
#include "../plugin/Pellorin.h"
#include "FilterState.h"

FilterState filterState;

namespace {

// The kind decides the registered default, the allowed range and the action on a change. A kind
// added without its own branches would register as "0" with no range, and its changes would be
// ignored.
enum class SettingKind { enabled, teamFilter, limit, recordSwitch, backWall };

// The kind fixes which pointer must be set: team filters and recording switches are dereferenced
// through flag, limits through limit. A null pointer there would be undefined behaviour, while the
// enabled and back wall rows may leave both null because their branches never read them.
struct SettingRow {
    const char* name;
    const char* description;
    SettingKind kind;
    bool FilterState::*flag = nullptr;          // team filter or recording flag
    float FilterState::*limit = nullptr;        // speed limit
    // A span only views its commands, so the lists have to live as long as the table does.
    std::span<const char* const> commands = {}; // recording switch: issued when turned on
};

// What turning a recording switch on issues: the switches it excludes are
// turned off and its team's or teams' limits reset to 0 and 220.
constexpr const char* minBlueCommands[] = {"qdrl_update_min_all 0", "qdrl_min_blue 0", "qdrl_max_blue 220",
                                           "qdrl_update_max_blue 0", "qdrl_update_max_all 0"};
// No blue switch is named here, nor an orange one in the blue lists, so the two teams can record
// side by side.
constexpr const char* minOrangeCommands[] = {"qdrl_update_min_all 0", "qdrl_min_orange 0", "qdrl_max_orange 220",
                                             "qdrl_update_max_orange 0", "qdrl_update_max_all 0"};
constexpr const char* minAllCommands[] = {
    "qdrl_update_min_blue 0", "qdrl_update_min_orange 0", "qdrl_min_blue 0",
    "qdrl_max_blue 220",      "qdrl_min_orange 0",        "qdrl_max_orange 220",
    "qdrl_update_max_blue 0", "qdrl_update_max_orange 0", "qdrl_update_max_all 0"};
constexpr const char* maxBlueCommands[] = {"qdrl_update_min_blue 0", "qdrl_update_min_all 0", "qdrl_min_blue 0",
                                           "qdrl_max_blue 220", "qdrl_update_max_all 0"};
constexpr const char* maxOrangeCommands[] = {"qdrl_update_min_orange 0", "qdrl_update_min_all 0",
                                             "qdrl_min_orange 0", "qdrl_max_orange 220", "qdrl_update_max_all 0"};
// A switch for both teams turns off the other five switches and resets all four limits, hence nine
// commands.
constexpr const char* maxAllCommands[] = {
    "qdrl_update_min_blue 0", "qdrl_update_min_orange 0", "qdrl_update_min_all 0",
    "qdrl_min_blue 0",        "qdrl_max_blue 220",        "qdrl_min_orange 0",
    "qdrl_max_orange 220",    "qdrl_update_max_blue 0",   "qdrl_update_max_orange 0"};

using K = SettingKind;
using F = FilterState;

// The order of registration; it is part of what the host shows.
constexpr std::array<SettingRow, 14> settingRows{{
    {"qdrl_enabled", "Enable the Quendrel plugin", K::enabled},
    {"qdrl_blue", "makes the blue team take fast shots", K::teamFilter, &F::blueFilterOn},
    {"qdrl_min_blue", "minimum shot speed allowed for blue", K::limit, nullptr, &F::minBlue},
    {"qdrl_orange", "makes the orange team take fast shots", K::teamFilter, &F::orangeFilterOn},
    {"qdrl_min_orange", "minimum shot speed allowed for orange", K::limit, nullptr, &F::minOrange},
    {"qdrl_max_orange", "maximum shot speed allowed for orange", K::limit, nullptr, &F::maxOrange},
    {"qdrl_max_blue", "maximum shot speed allowed for blue", K::limit, nullptr, &F::maxBlue},
    {"qdrl_update_min_blue", "updates the blue team's min shot speed", K::recordSwitch, &F::recordMinBlue, nullptr,
     minBlueCommands},
    {"qdrl_update_min_orange", "updates the orange team's min shot speed", K::recordSwitch, &F::recordMinOrange,
     nullptr, minOrangeCommands},
    {"qdrl_update_min_all", "updates the whole lobby's min shot speed", K::recordSwitch, &F::recordMinAll, nullptr,
     minAllCommands},
    {"qdrl_update_max_blue", "updates the blue team's max shot speed", K::recordSwitch, &F::recordMaxBlue, nullptr,
     maxBlueCommands},
    {"qdrl_update_max_orange", "updates the orange team's max shot speed", K::recordSwitch, &F::recordMaxOrange,
     nullptr, maxOrangeCommands},
    {"qdrl_update_max_all", "updates the whole lobby's max shot speed", K::recordSwitch, &F::recordMaxAll, nullptr,
     maxAllCommands},
    {"qdrl_back_wall", "sets back wall's location", K::backWall},
}};

// Computed from filterState as it stands, so a plug-in object made later in
// the same load registers the values the earlier one left.
std::string defaultText(const SettingRow& row)
{
    switch (row.kind) {
    // The dot binds tighter than .*, so row.limit is read first and then applied to filterState.
    case K::limit: return speedText(filterState.*row.limit);
    case K::recordSwitch: return filterState.*row.flag ? "1" : "0";
    case K::backWall: return std::to_string(filterState.backWall);
    case K::enabled:
    case K::teamFilter: break;
    }
    // Reached by qdrl_enabled and the two team filters, which register as off whatever filterState
    // holds.
    return "0";
}

void onEnabledChanged(Pellorin& plugin, CVarWrapper setting)
{
    const bool enabled = setting.getBoolValue();
    GameWrapper& game = *plugin.gameHost;
    if (enabled) {
        // The callback keeps a reference to the plug-in, so the object must outlive the hook.
        game.HookEventWithCallerPost<CarWrapper>(
            carInputEvent, [&plugin](CarWrapper car, void*, const std::string&) { plugin.filterShot(car); });
    } else {
        game.UnhookEventPost(carInputEvent);
    }
}

// The flag is stored before any command is issued, and no list names its own
// switch, so the outcome is the same whether the host runs the commands at
// once or after this handler returns.
void onRecordSwitchChanged(Pellorin& plugin, const SettingRow& row, CVarWrapper setting)
{
    const bool on = setting.getBoolValue();
    filterState.*row.flag = on;
    // Turning a switch off issues nothing, so the "... 0" commands in the lists do not set off
    // further lists.
    if (!on) {
        return;
    }
    // Going through the console changes the host's values as well; writing filterState directly
    // would leave the two apart. For qdrl_update_min_blue the blue limits go to 0 and 220.
    for (const char* command : row.commands) {
        plugin.cvarHost->executeCommand(command, true);
    }
}

void onSettingChanged(Pellorin& plugin, const SettingRow& row, CVarWrapper setting)
{
    switch (row.kind) {
    case K::enabled: onEnabledChanged(plugin, setting); break;
    case K::teamFilter: filterState.*row.flag = setting.getBoolValue(); break;
    case K::limit: filterState.*row.limit = setting.getFloatValue(); break;
    case K::backWall: filterState.backWall = setting.getIntValue(); break;
    case K::recordSwitch: onRecordSwitchChanged(plugin, row, setting); break;
    }
}

} // namespace

void registerSettings(Pellorin& plugin)
{
    for (const SettingRow& row : settingRows) {
        const bool onOff = row.kind == K::enabled || row.kind == K::teamFilter || row.kind == K::recordSwitch;
        // Without the on/off range this 0 is no upper bound: limits and the back wall are
        // registered with both range flags false.
        const float max = onOff ? 1.0f : 0.0f;
        CVarWrapper setting = plugin.cvarHost->registerCvar(row.name, defaultText(row), row.description, true,
                                                            onOff, 0.0f, onOff, max, true);
        // Since row is itself a reference, the capture refers to the table's entry, which has
        // static storage, and stays valid after the loop.
        setting.addOnValueChanged(
            [&plugin, &row](std::string, CVarWrapper changed) { onSettingChanged(plugin, row, changed); });
    }
}
