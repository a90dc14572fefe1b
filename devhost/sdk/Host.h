#pragma once

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../../host/CVarManagerWrapper.h"
#include "../../host/GameWrapper.h"
#include "ConsoleLine.h"
#include "CvarRegistry.h"
#include "HostVariant.h"
#include "SdkCalls.h"
#include "World.h"

namespace devhost {

class Host;

// Watches play as it happens, for a record of the match (the picture of
// play); the host tells it what the plug-in and the world do.
class PlayWatcher {
public:
    virtual ~PlayWatcher() = default;
    // The host it now watches: given at addPlayWatcher, again for the new
    // host of a restart. Anything kept from the host is kept from this one.
    virtual void watching(Host& /*host*/) {}
    // It is no longer told of that host's play: nothing kept from it may be used.
    virtual void stoppedWatching() {}
    // A line the plug-in logged.
    virtual void moduleLogged(std::string_view line) = 0;
    // The plug-in wrote the ball's velocity; `before` is what it was.
    virtual void ballVelocityWritten(const Actor& ball, Vector before) = 0;
    // A frame's ball motion starts (after the car input events) and ends.
    virtual void ballMoving(const World& world) = 0;
    virtual void ballMoved(const World& world, Goal goal) = 0;
    // The plug-in issued a console command, with its log flag.
    virtual void moduleIssued(std::string_view /*command*/, bool /*log*/) {}
    // A command the plug-in issued changed a setting's value.
    virtual void settingChangedByModule(const Setting& /*setting*/, const std::string& /*before*/) {}
};

// One loaded plug-in as the host knows it: the owner of the callables and
// settings it registered.
struct ModuleSession {
    Host* host = nullptr;
    std::vector<Setting*> registeredInLastLoad;
};

// The host side of one settings manager or game access object, kept while
// the plug-in holds the object.
struct ManagerRecord {
    Host* host = nullptr;
    ModuleSession* session = nullptr; // null once that plug-in is gone
    std::string label;                // "CVarManagerWrapper#1"
};

// The development host's runtime: the settings, the console, the event
// hooks and the game world that the SDK operations act on.
class Host {
public:
    struct Options {
        bool trace = false;
        HostVariant variant;
        // Commands a plug-in may issue that this host does not carry out, by
        // their whole text: a real host may decline any of them.
        std::vector<std::string> refusedCommands;
        // The match in the arena (the game's field, gravity, drag, bounces,
        // the speed cap and the goal's mouth) in place of the simple field.
        bool arena = false;
    };

    // What the module logged and the goals scored since `clearSeen`, for
    // scripts that check themselves: a count per distinct line, so a long
    // run of play costs no memory per line.
    struct Seen {
        std::size_t logCount = 0;
        std::map<std::string, std::size_t, std::less<>> logCounts;
        std::vector<std::string> firstLogged; // the first few lines, in order
        std::vector<Goal> goals;
    };
    static constexpr std::size_t firstLoggedKept = 4;

    Host(std::ostream& console, Options options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const Options& options() const { return options_; }
    // New choices for a host that is kept for another run while its plug-in
    // stays loaded (the module fuzzer runs many inputs in one host).
    void setOptions(Options options) { options_ = std::move(options); }
    // The game world, the record of SDK calls and what was seen, as a new
    // host has them; the settings, the hooks and the plug-in stay.
    void resetPlay();
    std::size_t eventHookCount() const { return eventHooks_.size(); }
    std::size_t postHookCount() const { return postHooks_.size(); }
    World& world() { return world_; }
    CvarRegistry& settings() { return settings_; }
    CallRecord& calls() { return calls_; }
    const Seen& seen() const { return seen_; }
    void clearSeen() { seen_ = {}; }

    // Host messages and console lines, on standard output.
    void print(std::string_view line);
    // The same, written in parts: nothing is allocated for the line.
    void print(std::initializer_list<std::string_view> parts);
    // A line of the trace of SDK calls; nothing unless tracing.
    void trace(std::string_view line);
    // The same, written in parts: nothing is allocated for the line.
    void trace(std::initializer_list<std::string_view> parts);
    // Whether SDK calls are traced: a caller builds a trace line only then.
    bool tracing() const { return options_.trace; }
    // A line the plug-in logged: printed, kept for `seen()`, and told to the play watcher.
    void moduleLog(std::string_view line);
    // Tells the play watchers that the plug-in wrote an actor's velocity.
    void velocityWritten(const Actor& actor, Vector before);
    // Tells the play watchers that the plug-in issued a console command.
    void commandIssued(std::string_view command, bool log);
    // Who watches play (the picture, the host's notes); none by default.
    void addPlayWatcher(PlayWatcher* watcher)
    {
        watchers_.push_back(watcher);
        watcher->watching(*this);
    }
    void removePlayWatcher(PlayWatcher* watcher)
    {
        std::erase(watchers_, watcher);
        watcher->stoppedWatching();
    }
    const std::vector<PlayWatcher*>& playWatchers() const { return watchers_; }
    // Where errors of commands that a plug-in issued go.
    void setErrorSink(std::function<void(const std::string&)> sink) { errorSink_ = std::move(sink); }
    // Where a refused value of the config file is reported, with the line it was read from.
    void setConfigValueSink(std::function<void(int line, const std::string&)> sink)
    {
        configValueSink_ = std::move(sink);
    }

    // Plug-in sessions and the manager objects the host gives them. A session
    // lives from a plug-in's load to its unload; a manager record as long as
    // the plug-in holds the object.
    ModuleSession& newSession();
    void endSession(ModuleSession& session);
    std::shared_ptr<CVarManagerWrapper> makeCvarManager(ModuleSession& session);
    std::shared_ptr<GameWrapper> makeGameWrapper(ModuleSession& session);
    // Labels of the last manager objects destroyed, oldest first: at most
    // `releasedLogSize`, so that a long run keeps no growing record.
    static constexpr std::size_t releasedLogSize = 64;
    std::vector<std::string> releasedManagers() const;
    // Called as a manager object is destroyed: logs it and frees its record.
    void releaseManager(const ManagerRecord& record);
    std::size_t liveSessions() const { return sessions_.size(); }
    std::size_t liveManagers() const { return managers_.size(); }

    // Runs plug-in code: the owner is known to SDK calls made inside, and
    // with deferred commands on, the queue runs once the outermost call ends.
    template <typename Call>
    void callModule(ModuleSession* session, Call&& call)
    {
        ModuleSession* const previous = current_;
        current_ = session;
        ++depth_;
        call();
        --depth_;
        current_ = previous;
        if (depth_ == 0) {
            if (!draining_ && !deferred_.empty()) {
                drainDeferred();
            }
            retired_.clear();
        }
    }
    ModuleSession* currentSession() const { return current_; }
    // Forgets every callable the session gave the host.
    void dropCallables(const ModuleSession& session);

    // Settings.
    Setting& registerSetting(ModuleSession* owner, std::string_view name, std::string_view defaultValue,
                             std::string_view description, bool searchable, bool hasMin, float min, bool hasMax,
                             float max, bool saveToConfig);
    // Sets and notifies (a set to the value held notifies unless the variant
    // is same-value=silent); the error text if refused.
    std::optional<std::string> setSetting(Setting& setting, std::string_view text);
    // Runs every value-changed callable of the setting.
    void notify(Setting& setting, const std::string& oldValue);
    // Notifies each setting the session registered in its last load whose
    // value differs from its default (every one with held=all).
    void reportHeldValues(ModuleSession& session);

    // The console: `NAME VALUE` sets, `NAME` prints. The error text if the
    // line cannot be carried out.
    std::optional<std::string> runConsoleLine(std::string_view line);
    // The same, for a line already split into words.
    std::optional<std::string> runConsoleWords(const std::vector<ConsoleWord>& words);
    // A command issued by a plug-in: run now, queued with deferred commands,
    // or, if it is one of the refused commands, left undone.
    void executeFromModule(std::string command);

    // Event hooks.
    void hookEvent(ModuleSession* owner, std::string event, GameWrapper::EventCallback callback);
    void hookEventPost(ModuleSession* owner, std::string event, GameWrapper::CallerCallback callback);
    void unhookEventPost(const ModuleSession* owner, std::string_view event);
    void fireEvent(std::string_view event);
    void firePostEvent(std::string_view event, std::uintptr_t caller);

    // One frame of play: car input events, then the ball moves.
    void tick();

private:
    // The event's name and the callable. A target removed or replaced while
    // plug-in code runs is retired, not destroyed, until the outermost
    // callback returns: the running callable and the name it was lent stay.
    template <typename Callback>
    struct HookTarget {
        std::string event;
        Callback callback;
    };
    template <typename Callback>
    struct Hook {
        ModuleSession* owner;
        std::shared_ptr<const HookTarget<Callback>> target;
    };
    using EventHook = Hook<GameWrapper::EventCallback>;
    using PostHook = Hook<GameWrapper::CallerCallback>;

    // A console line of `count` words, the first two given: a query or a set.
    std::optional<std::string> runSettingWords(std::size_t count, std::string_view name, std::string_view value);
    void drainDeferred();
    // Carries out a command the plug-in issued, reporting its error.
    void runModuleCommand(const std::string& command);
    template <typename Entry, typename Select>
    void removeHooks(std::vector<Entry>& hooks, Select select);
    std::uintptr_t newManagerRecord(ModuleSession& session, const char* kind);
    void reportError(const std::string& error);

    std::ostream& console_;
    Options options_;
    std::function<void(const std::string&)> errorSink_;
    std::vector<PlayWatcher*> watchers_;
    CvarRegistry settings_;
    World world_;
    CallRecord calls_;
    std::vector<EventHook> eventHooks_;
    std::vector<PostHook> postHooks_;
    std::vector<std::shared_ptr<const void>> retired_;
    std::function<void(int, const std::string&)> configValueSink_;
    std::unordered_map<const ModuleSession*, std::unique_ptr<ModuleSession>> sessions_;
    std::unordered_map<const ManagerRecord*, std::unique_ptr<ManagerRecord>> managers_;
    std::size_t managersMade_ = 0;
    // A ring: a release overwrites the oldest label in place, so a long run
    // allocates nothing for it once the ring is full.
    std::array<std::string, releasedLogSize> released_;
    std::size_t releasedCount_ = 0;
    ModuleSession* current_ = nullptr;
    int depth_ = 0;
    bool draining_ = false;
    int moduleCommandDepth_ = 0; // > 0 while a command the plug-in issued runs
    std::deque<std::string> deferred_;
    Seen seen_;
};

} // namespace devhost
