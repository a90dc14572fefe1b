/*
 * Runs plug-in modules against a small simulated world. A session owns what a module registers:
 * its hooks, its setting listeners and its manager records. Console lines, typed or issued by a
 * module, end in setSetting, which stores the value and then calls the listeners; tick fires the
 * car hooks, moves the ball and reports goals. Module code may call back into the host at any of
 * these points, so replaced or removed hooks are parked in retired_ until depth_ is 0, and
 * commands can be queued for drainDeferred.
 */
#include "Host.h"

#include <algorithm>

#include "ConsoleLine.h"
#include "NumberText.h"

namespace devhost {

Host::Host(std::ostream& console, Options options) : console_(console), options_(std::move(options))
{
    resetPlay();
}

// Starts play afresh: world, call counts and what was seen are reset, while settings, sessions and
// hooks stay. The new world's server, ball and cars need their host pointer set again, since the
// SDK handles reach the host through it.
void Host::resetPlay()
{
    world_ = World{};
    world_.inArena = options_.arena;
    world_.server.host = this;
    world_.ball.host = this;
    for (Actor& car : world_.cars) {
        car.host = this;
    }
    world_.placeBallAtCentre();
    calls_.reset();
    seen_ = {};
}

Host::~Host() = default;

void Host::print(std::string_view line)
{
    console_ << line << '\n';
}

void Host::print(std::initializer_list<std::string_view> parts)
{
    for (std::string_view part : parts) {
        console_ << part;
    }
    console_ << '\n';
}

void Host::moduleLog(std::string_view line)
{
    if (options_.trace) {
        trace({"[log] ", line});
    } else {
        print(line);
    }
    ++seen_.logCount;
    // Looked up by view, so a string is built just for the first occurrence of a line.
    if (const auto found = seen_.logCounts.find(line); found != seen_.logCounts.end()) {
        ++found->second;
    } else {
        seen_.logCounts.emplace(std::string(line), 1);
    }
    if (seen_.firstLogged.size() < firstLoggedKept) {
        seen_.firstLogged.emplace_back(line);
    }
    for (PlayWatcher* watcher : watchers_) {
        watcher->moduleLogged(line);
    }
}

void Host::velocityWritten(const Actor& actor, Vector before)
{
    // Watchers hear of the ball's velocity alone; a write to a car ends here.
    if (&actor == &world_.ball) {
        for (PlayWatcher* watcher : watchers_) {
            watcher->ballVelocityWritten(actor, before);
        }
    }
}

void Host::commandIssued(std::string_view command, bool log)
{
    for (PlayWatcher* watcher : watchers_) {
        watcher->moduleIssued(command, log);
    }
}

void Host::trace(std::string_view line)
{
    if (options_.trace) {
        print(line);
    }
}

void Host::trace(std::initializer_list<std::string_view> parts)
{
    if (options_.trace) {
        print(parts);
    }
}

ModuleSession& Host::newSession()
{
    auto session = std::make_unique<ModuleSession>();
    session->host = this;
    session->registeredInLastLoad.reserve(16); // a module registers a few settings: one allocation
    // The reference is taken before the pointer moves into the map. The session itself stays where
    // it is, and its address is its key.
    ModuleSession& made = *session;
    sessions_.emplace(&made, std::move(session));
    return made;
}

// Ends a session in an order that matters: its callables go first, then the pointers to it are
// cleared, and the session is destroyed last, since all the earlier steps compare against its
// address.
void Host::endSession(ModuleSession& session)
{
    dropCallables(session);
    // What outlives the plug-in (its settings, a manager object the module
    // still holds) forgets it.
    for (const auto& setting : settings_.all()) {
        if (setting->owner == &session) {
            setting->owner = nullptr;
        }
    }
    for (const auto& [address, record] : managers_) {
        if (record->session == &session) {
            record->session = nullptr;
        }
    }
    if (current_ == &session) {
        current_ = nullptr;
    }
    sessions_.erase(&session);
}

std::uintptr_t Host::newManagerRecord(ModuleSession& session, const char* kind)
{
    std::string label = kind;
    label.append("#").append(std::to_string(++managersMade_));
    auto record = std::make_unique<ManagerRecord>(ManagerRecord{this, &session, label});
    // The record's address serves as the wrapper's handle and as the map's key, so the record must
    // stay at this address until it is released.
    const auto address = reinterpret_cast<std::uintptr_t>(record.get());
    managers_.emplace(record.get(), std::move(record));
    return address;
}

void Host::releaseManager(const ManagerRecord& record)
{
    // The label is copied into the ring before the erase below destroys the record. Once the ring
    // is full, the oldest label is overwritten.
    released_[releasedCount_ % releasedLogSize] = record.label;
    ++releasedCount_;
    managers_.erase(&record);
}

std::vector<std::string> Host::releasedManagers() const
{
    const std::size_t kept = std::min(releasedCount_, releasedLogSize);
    std::vector<std::string> labels;
    labels.reserve(kept);
    // Goes from the oldest kept label to the newest. With a ring of 4 and 6 releases, i runs from
    // 2 to 5 and reads slots 2, 3, 0, 1.
    for (std::size_t i = releasedCount_ - kept; i < releasedCount_; ++i) {
        labels.push_back(released_[i % releasedLogSize]);
    }
    return labels;
}

std::shared_ptr<CVarManagerWrapper> Host::makeCvarManager(ModuleSession& session)
{
    return std::make_shared<CVarManagerWrapper>(newManagerRecord(session, "CVarManagerWrapper"));
}

std::shared_ptr<GameWrapper> Host::makeGameWrapper(ModuleSession& session)
{
    return std::make_shared<GameWrapper>(newManagerRecord(session, "GameWrapper"));
}

void Host::drainDeferred()
{
    draining_ = true;
    while (!deferred_.empty()) {
        // Taken off the queue before it runs, because running it may queue more commands; the loop
        // then picks those up in order.
        const std::string command = std::move(deferred_.front());
        deferred_.pop_front();
        runModuleCommand(command);
    }
    draining_ = false;
}

void Host::runModuleCommand(const std::string& command)
{
    // A count and not a flag: a listener called by this command may issue another one. While it is
    // above 0, setSetting reports changes to the watchers as the module's.
    ++moduleCommandDepth_;
    const std::optional<std::string> error = runConsoleLine(command);
    --moduleCommandDepth_;
    if (error) {
        reportError("command \"" + command + "\" issued by the plug-in: " + *error);
    }
}

void Host::reportError(const std::string& error)
{
    if (errorSink_) {
        errorSink_(error);
    }
}

template <typename Entry, typename Select>
void Host::removeHooks(std::vector<Entry>& hooks, Select select)
{
    // Works in two passes. Moving a target out leaves a null pointer, which marks the hook for the
    // erase below. The targets live on in retired_ while depth_ is above 0, as one of them may be
    // running.
    for (Entry& hook : hooks) {
        if (select(hook)) {
            retired_.push_back(std::move(hook.target));
        }
    }
    std::erase_if(hooks, [](const Entry& hook) { return hook.target == nullptr; });
    if (depth_ == 0) {
        retired_.clear();
    }
}

// Listeners can be erased outright, because notify calls them through a copy that shares the
// callable. Hooks are called through a plain pointer and have to be retired.
void Host::dropCallables(const ModuleSession& session)
{
    for (const auto& setting : settings_.all()) {
        std::erase_if(setting->listeners, [&](const ValueListener& l) { return l.owner == &session; });
    }
    removeHooks(eventHooks_, [&](const EventHook& h) { return h.owner == &session; });
    removeHooks(postHooks_, [&](const PostHook& h) { return h.owner == &session; });
}

// Registers a setting or registers it again, then picks its value: the config file's first, else
// the one held from before, else the default. No listener is called here; reportHeldValues does
// that later from the session's list.
Setting& Host::registerSetting(ModuleSession* owner, std::string_view name, std::string_view defaultValue,
                               std::string_view description, bool searchable, bool hasMin, float min, bool hasMax,
                               float max, bool saveToConfig)
{
    bool isNew = false;
    Setting& setting = settings_.add(name, isNew);
    setting.defaultValue.assign(defaultValue);
    setting.description.assign(description);
    setting.searchable = searchable;
    setting.hasMin = hasMin;
    setting.min = min;
    setting.hasMax = hasMax;
    setting.max = max;
    setting.saveToConfig = saveToConfig;
    setting.host = this;
    setting.owner = owner;

    // A value held from before (an earlier load, or the config file) is kept
    // if the setting can still hold it.
    const std::optional<CvarRegistry::Pending> saved = settings_.takePendingValue(name);
    std::optional<std::string> held = saved ? std::optional<std::string>(saved->value) : std::nullopt;
    if (!held && !isNew) {
        held = setting.value;
    }
    std::string error;
    // The new default and bounds must be in place by now, since accept goes by them: a held "7"
    // under a new max of 5 becomes the text of 5.
    std::optional<std::string> accepted = held ? setting.accept(*held, error) : std::nullopt;
    if (saved && !accepted) {
        const std::string message =
            "the value of " + setting.name + " in the config file is refused (" + error + "); the setting keeps its default";
        // The config sink is also given the line the value was read from; without that sink the
        // message goes out as an ordinary error.
        if (configValueSink_) {
            configValueSink_(saved->line, message);
        } else {
            reportError(message);
        }
    } else if (held && !accepted) {
        reportError("the held value of " + setting.name + " is dropped: " + error);
    }
    setting.store(accepted ? *accepted : setting.defaultValue);
    if (owner != nullptr) {
        owner->registeredInLastLoad.push_back(&setting);
    }
    return setting;
}

// Sets a value from text and returns an error, or nothing on success. The setting is left
// untouched when the text is refused.
std::optional<std::string> Host::setSetting(Setting& setting, std::string_view text)
{
    std::string error;
    std::optional<std::string> accepted = setting.accept(text, error);
    if (!accepted) {
        return setting.name + ": " + error;
    }
    std::string oldValue = setting.value;
    // Compared as text, after clamping: "1.0" over "1" is a change, although both read as the same
    // number.
    const bool same = *accepted == oldValue;
    setting.store(std::move(*accepted));
    // Marked even if the value stays the same.
    setting.setByRun = true;
    if (!same && moduleCommandDepth_ > 0) {
        for (PlayWatcher* watcher : watchers_) {
            watcher->settingChangedByModule(setting, oldValue);
        }
    }
    if (!same || !options_.variant.silentSameValue) {
        notify(setting, oldValue);
    }
    return std::nullopt;
}

void Host::notify(Setting& setting, const std::string& oldValue)
{
    // By index, holding each callable: a callable may add listeners.
    for (std::size_t i = 0; i < setting.listeners.size(); ++i) {
        const ValueListener listener = setting.listeners[i];
        const CVarWrapper handle(reinterpret_cast<std::uintptr_t>(&setting));
        callModule(listener.owner, [&] { (*listener.callback)(oldValue, handle); });
    }
}

void Host::reportHeldValues(ModuleSession& session)
{
    // The list is taken out of the session first, so a listener that registers settings adds to a
    // fresh list and not to the one being walked.
    const std::vector<Setting*> registered = std::move(session.registeredInLastLoad);
    session.registeredInLastLoad.clear();
    for (Setting* setting : registered) {
        if (setting->value != setting->defaultValue || options_.variant.reportAllHeld) {
            // The default is passed as the old value, so the listener sees a change from the
            // default to the held value.
            notify(*setting, setting->defaultValue);
        }
    }
}

std::optional<std::string> Host::runConsoleLine(std::string_view line)
{
    if (line.find('"') == std::string_view::npos) {
        // No quotes: the words are read in place (the module's own commands,
        // on every recording, take this way).
        std::string_view words[2];
        const std::size_t count = splitPlainWords(line, words);
        // The count may exceed the two views: "name 1 2" gives 3, which is refused there. Views
        // that were not filled stay empty.
        return runSettingWords(count, words[0], words[1]);
    }
    std::string error;
    const auto words = splitWords(line, error);
    if (!words) {
        return error;
    }
    return runConsoleWords(*words);
}

std::optional<std::string> Host::runConsoleWords(const std::vector<ConsoleWord>& words)
{
    return runSettingWords(words.size(), words.empty() ? std::string_view{} : words[0].text,
                           words.size() > 1 ? std::string_view(words[1].text) : std::string_view{});
}

// Both ways of splitting end here. An empty line does nothing, a name alone prints the value, and
// a name with one value sets it.
std::optional<std::string> Host::runSettingWords(std::size_t count, std::string_view name, std::string_view value)
{
    if (count == 0) {
        return std::nullopt;
    }
    Setting* setting = settings_.find(name);
    if (setting == nullptr) {
        return "unknown command or setting \"" + std::string(name) + "\"";
    }
    if (count == 1) {
        print({setting->name, " = \"", setting->value, "\""});
        return std::nullopt;
    }
    if (count > 2) {
        return setting->name + ": takes one value (put a value with blanks in double quotes)";
    }
    return setSetting(*setting, value);
}

void Host::executeFromModule(std::string command)
{
    // The whole command text must match an entry exactly. A refused command is dropped without an
    // error.
    if (std::find(options_.refusedCommands.begin(), options_.refusedCommands.end(), command) !=
        options_.refusedCommands.end()) {
        return;
    }
    // With this variant, a command issued while depth_ is above 0 waits in the queue; otherwise it
    // runs before this call returns.
    if (options_.variant.deferredCommands && depth_ > 0) {
        deferred_.push_back(std::move(command));
        return;
    }
    runModuleCommand(command);
}

namespace {

// A module's repeated request for an event replaces its earlier callable,
// which is retired: it may be the one running; unless the host adds every
// callable it is given.
template <typename Hooks, typename Callback>
void replaceOrAdd(Hooks& hooks, ModuleSession* owner, std::string event, Callback callback, bool add,
                  std::vector<std::shared_ptr<const void>>& retired)
{
    using Target = typename decltype(hooks.front().target)::element_type;
    // Built before the search, which compares against target->event because event has been moved
    // from.
    auto target = std::make_shared<Target>(Target{std::move(event), std::move(callback)});
    for (auto& hook : hooks) {
        if (!add && hook.owner == owner && hook.target->event == target->event) {
            retired.push_back(std::move(hook.target));
            // The new callable takes over the old one's place, so the firing order of the hooks
            // does not change.
            hook.target = std::move(target);
            return;
        }
    }
    hooks.push_back({owner, std::move(target)});
}

} // namespace

void Host::hookEvent(ModuleSession* owner, std::string event, GameWrapper::EventCallback callback)
{
    // A plain event hook replaces the owner's earlier one for that event; for post hooks the
    // addHooks variant decides.
    replaceOrAdd(eventHooks_, owner, std::move(event), std::move(callback), false, retired_);
    if (depth_ == 0) {
        retired_.clear();
    }
}

void Host::hookEventPost(ModuleSession* owner, std::string event, GameWrapper::CallerCallback callback)
{
    replaceOrAdd(postHooks_, owner, std::move(event), std::move(callback), options_.variant.addHooks, retired_);
    if (depth_ == 0) {
        retired_.clear();
    }
}

void Host::unhookEventPost(const ModuleSession* owner, std::string_view event)
{
    // Removes every match, as the addHooks variant can leave an owner with several hooks for one
    // event.
    removeHooks(postHooks_, [&](const PostHook& h) { return h.owner == owner && h.target->event == event; });
}

void Host::fireEvent(std::string_view event)
{
    for (std::size_t i = 0; i < eventHooks_.size(); ++i) {
        if (eventHooks_[i].target->event != event) {
            continue;
        }
        // Points at the target and not at the hook: a callback that adds hooks may make the vector
        // reallocate, but the target stays put, and if it is replaced or removed, retired_ holds
        // it.
        const auto* target = eventHooks_[i].target.get();
        callModule(eventHooks_[i].owner, [&] { target->callback(target->event); });
    }
}

void Host::firePostEvent(std::string_view event, std::uintptr_t caller)
{
    for (std::size_t i = 0; i < postHooks_.size(); ++i) {
        if (postHooks_[i].target->event != event) {
            continue;
        }
        // As in fireEvent, the target is held by its own address, which survives changes to the
        // vector.
        const auto* target = postHooks_[i].target.get();
        callModule(postHooks_[i].owner, [&] { target->callback(caller, nullptr, target->event); });
    }
}

// Advances the world by one step. The car hooks run before the ball moves, so a velocity they
// write counts in this same step. They fire once per car, so with two cars a hook is called twice,
// with a different caller address.
void Host::tick()
{
    for (int i = 0; i < world_.carCount; ++i) {
        firePostEvent("Function TAGame.Car_TA.SetVehicleInput",
                      reinterpret_cast<std::uintptr_t>(&world_.cars[static_cast<std::size_t>(i)]));
    }
    for (PlayWatcher* watcher : watchers_) {
        watcher->ballMoving(world_);
    }
    const Goal goal = world_.moveBall();
    // The goal's line comes before what the watchers print about it.
    if (goal != Goal::none) {
        seen_.goals.push_back(goal);
        print(goal == Goal::orangeNet ? "goal in the orange net" : "goal in the blue net");
    }
    for (PlayWatcher* watcher : watchers_) {
        watcher->ballMoved(world_, goal);
    }
    if (goal == Goal::none) {
        return;
    }
    // The event fires before the ball is put back, so its hooks still find the ball where the goal
    // left it.
    fireEvent("Function TAGame.Ball_TA.Explode");
    world_.placeBallAtCentre();
}

} // namespace devhost
