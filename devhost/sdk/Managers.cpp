// The SDK's settings manager, settings and game access, over the development host.
#include "../../host/CVarManagerWrapper.h"
#include "../../host/CVarWrapper.h"
#include "../../host/GameWrapper.h"
#include "Host.h"
#include "NumberText.h"

using devhost::Host;
using devhost::ManagerRecord;
using devhost::SdkCall;
using devhost::Setting;

namespace {

// The SDK objects carry their host side as a plain integer, which is the address of a
// ManagerRecord. It is good only until releaseManager frees that record.
ManagerRecord& recordAt(std::uintptr_t address)
{
    return *reinterpret_cast<ManagerRecord*>(address);
}

Host& hostOf(std::uintptr_t address)
{
    return *recordAt(address).host;
}

// The address is dereferenced as it is, so it must be that of a Setting that still exists.
Setting& settingAt(std::uintptr_t address)
{
    return *reinterpret_cast<Setting*>(address);
}

// The bound's number counts only when its flag is set; otherwise the trace shows "none" whatever
// the number holds.
std::string boundText(bool has, float bound)
{
    return has ? devhost::floatText(bound) : "none";
}

} // namespace

CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t hostSide) : hostSide_(hostSide) {}

CVarManagerWrapper::~CVarManagerWrapper()
{
    // The record is freed inside this call, so nothing may use hostSide_ afterwards. The host has
    // to outlive every manager object it gave out, as it is reached through the record here.
    hostOf(hostSide_).releaseManager(recordAt(hostSide_));
}

CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue, std::string description,
                                             bool searchable, bool hasMin, float min, bool hasMax, float max,
                                             bool saveToConfig)
{
    ManagerRecord& record = recordAt(hostSide_);
    Host& host = *record.host;
    host.calls().add(SdkCall::registerCvar);
    if (host.tracing()) {
        // The parts are views, some of them into the temporary strings that boundText returns.
        // Those live until the end of this full statement, so the trace call must use the parts
        // before it returns.
        host.trace({"[register] ", name, " \"", defaultValue, "\" \"", description, "\" min=", boundText(hasMin, min),
                    " max=", boundText(hasMax, max), " searchable=", searchable ? "1" : "0", " save=",
                    saveToConfig ? "1" : "0"});
    }
    // The owner is the session this manager object was made for, not the one whose code is running
    // now.
    Setting& setting = host.registerSetting(record.session, name, defaultValue, description, searchable, hasMin,
                                            min, hasMax, max, saveToConfig);
    // The wrapper holds only the setting's address, not a copy of its value, so later reads
    // through it see the current value.
    return CVarWrapper(reinterpret_cast<std::uintptr_t>(&setting));
}

CVarWrapper CVarManagerWrapper::getCvar(std::string name)
{
    Host& host = hostOf(hostSide_);
    host.calls().add(SdkCall::getCvar);
    return CVarWrapper(reinterpret_cast<std::uintptr_t>(host.settings().find(name)));
}

void CVarManagerWrapper::executeCommand(std::string command, bool log)
{
    Host& host = hostOf(hostSide_);
    host.calls().add(SdkCall::executeCommand);
    if (host.tracing()) {
        host.trace({log ? "[exec] " : "[exec nolog] ", command});
    }
    // The watchers are told first, for two reasons: they hear of the command before any change it
    // makes, and the string is moved away on the next line. The log flag goes no further than the
    // trace and the watchers.
    host.commandIssued(command, log);
    host.executeFromModule(std::move(command));
}

void CVarManagerWrapper::log(std::string text)
{
    Host& host = hostOf(hostSide_);
    host.calls().add(SdkCall::log);
    host.moduleLog(text);
}

// The host is found through the setting itself, so this works without a manager object. When no
// plug-in code is running, the new callable belongs to the setting's own owner.
void CVarWrapper::addOnValueChanged(ValueChanged callback)
{
    Setting& setting = settingAt(memoryAddress_);
    Host& host = *setting.host;
    host.calls().add(SdkCall::addOnValueChanged);
    if (host.tracing()) {
        host.trace({"[listen] ", setting.name});
    }
    // The plug-in whose callback is running owns the new callable.
    devhost::ModuleSession* owner = host.currentSession() != nullptr ? host.currentSession() : setting.owner;
    // Listeners add up: nothing here looks for an earlier one, so adding the same callback twice
    // keeps two entries.
    setting.listeners.push_back(
        devhost::ValueListener{owner, std::make_shared<const ValueChanged>(std::move(callback))});
}

bool CVarWrapper::getBoolValue() const
{
    const Setting& setting = settingAt(memoryAddress_);
    setting.host->calls().add(SdkCall::getBoolValue);
    // Tests the integer form, so a negative value is true as well; the float form plays no part.
    return setting.intValue != 0;
}

int CVarWrapper::getIntValue() const
{
    const Setting& setting = settingAt(memoryAddress_);
    setting.host->calls().add(SdkCall::getIntValue);
    return setting.intValue;
}

float CVarWrapper::getFloatValue() const
{
    const Setting& setting = settingAt(memoryAddress_);
    setting.host->calls().add(SdkCall::getFloatValue);
    return setting.floatValue;
}

GameWrapper::GameWrapper(std::uintptr_t hostSide) : hostSide_(hostSide) {}

GameWrapper::~GameWrapper()
{
    // The same ending as the settings manager's: this call frees the record that hostSide_ points
    // to.
    hostOf(hostSide_).releaseManager(recordAt(hostSide_));
}

bool GameWrapper::IsInOnlineGame()
{
    Host& host = hostOf(hostSide_);
    host.calls().add(SdkCall::IsInOnlineGame);
    return host.world().match == devhost::MatchKind::online;
}

bool GameWrapper::IsInGame()
{
    Host& host = hostOf(hostSide_);
    host.calls().add(SdkCall::IsInGame);
    // Wider than the test in GetGameEventAsServer: every kind except none counts here, while the
    // server is given only for local and online.
    return host.world().match != devhost::MatchKind::none;
}

ServerWrapper GameWrapper::GetGameEventAsServer()
{
    Host& host = hostOf(hostSide_);
    host.calls().add(SdkCall::GetGameEventAsServer);
    devhost::World& world = host.world();
    const bool hasMatch = world.match == devhost::MatchKind::local || world.match == devhost::MatchKind::online;
    // Outside a local or online match the wrapper gets address 0. Otherwise it points at the
    // server inside the host's own world, so changes made through it act on that world.
    return ServerWrapper(hasMatch ? reinterpret_cast<std::uintptr_t>(&world.server) : 0);
}

void GameWrapper::HookEvent(std::string eventName, EventCallback callback)
{
    ManagerRecord& record = recordAt(hostSide_);
    Host& host = *record.host;
    // Counted and traced before the session check, so a request made after the plug-in has gone
    // still shows in the record although it hooks nothing.
    host.calls().add(SdkCall::HookEvent);
    if (host.tracing()) {
        host.trace({"[hook] ", eventName});
    }
    if (record.session == nullptr) {
        return; // the plug-in that was given this object is gone
    }
    // The name is moved only now because the trace above still reads it.
    host.hookEvent(record.session, std::move(eventName), std::move(callback));
}

void GameWrapper::HookEventWithCallerAddressPost(std::string eventName, CallerCallback callback)
{
    ManagerRecord& record = recordAt(hostSide_);
    Host& host = *record.host;
    host.calls().add(SdkCall::HookEventWithCallerPost);
    if (host.tracing()) {
        host.trace({"[hook-post] ", eventName});
    }
    if (record.session == nullptr) {
        return;
    }
    // The record's session, not the running one, owns the hook, as in HookEvent.
    host.hookEventPost(record.session, std::move(eventName), std::move(callback));
}

void GameWrapper::UnhookEventPost(std::string eventName)
{
    ManagerRecord& record = recordAt(hostSide_);
    Host& host = *record.host;
    host.calls().add(SdkCall::UnhookEventPost);
    if (host.tracing()) {
        host.trace({"[unhook-post] ", eventName});
    }
    // The host takes the name as a view, so the string stays in this call instead of being moved
    // as the hook calls do.
    host.unhookEventPost(record.session, eventName);
}
