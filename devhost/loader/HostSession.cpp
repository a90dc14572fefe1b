/*
 * Carries a module through a run: a host is made, the config file's values are handed to it, and
 * the module is loaded into it. Settings are saved only after the module is unloaded, and a
 * restart repeats the whole cycle with a new host. The command functions at the end check the
 * typed words and then drive the session, which reports faults through the callbacks it was given.
 * The host has to outlive the module loaded into it, and the order of the steps rests on that.
 */
#include "HostSession.h"

#include <filesystem>

namespace devhost {

HostSession::HostSession(SessionOptions options, std::ostream& out, std::ostream& err, Error error,
                         ConfigMessage configMessage)
    : options_(std::move(options)), out_(out), err_(err), error_(std::move(error)),
      configMessage_(std::move(configMessage))
{
    // Made before makeHost, which registers the notes as the first host's watcher.
    if (options_.notes) {
        notes_ = std::make_unique<HostNotes>(out_);
    }
    makeHost();
}

HostSession::~HostSession()
{
    // Unload before the host goes: the module's last releases reach it.
    plugin_.reset();
}

void HostSession::makeHost()
{
    // A restart keeps the play watchers: the picture and the notes cover the whole run.
    std::vector<PlayWatcher*> watchers;
    // The list is copied out before the old host is destroyed. It already holds the notes on a
    // restart, so they are added only for the first host and never twice.
    if (host_) {
        watchers = host_->playWatchers();
    } else if (notes_) {
        watchers.push_back(notes_.get());
    }
    // Without this reset the new host would be built while the old one still exists. The module
    // must be unloaded by now, as restart does.
    host_.reset();
    host_ = std::make_unique<Host>(out_, options_.host);
    for (PlayWatcher* watcher : watchers) {
        host_->addPlayWatcher(watcher);
    }
    // The sinks hold `this`, which stays valid because a session can be neither copied nor moved.
    host_->setErrorSink([this](const std::string& message) { error_(message); });
    host_->setConfigValueSink(
        [this](int line, const std::string& message) { configMessage_(line, message, false); });
}

bool HostSession::readConfigFile()
{
    const ConfigFile config = configKeeper_.readConfigFile(options_.configPath, configMessage_);
    switch (config.state()) {
    case ConfigFile::State::notAFile:
        err_ << "qdrl-host: " << (options_.configName.empty() ? options_.configPath : options_.configName) << ": "
             << config.problem() << '\n';
        return false;
    case ConfigFile::State::unreadable:
        // Run with the defaults, but never write over what could not be read.
        configMessage_(0, config.problem() + "; the settings start from their defaults and are not saved", false);
        break;
    case ConfigFile::State::missing:
    case ConfigFile::State::read: break;
    }
    // Values are left pending because this runs before the module is loaded, both in start and in
    // restart. The line number goes along with each value.
    for (ConfigFile::Setting& setting : config.settings()) {
        host_->settings().setPendingValue(std::move(setting.name), std::move(setting.value), setting.line);
    }
    return true;
}

void HostSession::checkConfigNamesLetterCase()
{
    configKeeper_.checkLetterCase(host_->settings(), configMessage_);
}

bool HostSession::start()
{
    if (!readConfigFile()) {
        return false;
    }
    std::string problem;
    plugin_ = LoadedPlugin::load(*host_, options_.modulePath, problem);
    if (!plugin_) {
        err_ << "qdrl-host: " << problem << '\n';
        return false;
    }
    checkConfigNamesLetterCase();
    // Every command the module issues sets one of its settings.
    for (const std::string& text : options_.host.refusedCommands) {
        // The setting's name is the text up to the first blank: `some_setting 0` gives
        // `some_setting`, and a text without blanks is taken whole. The lookup works only once the
        // module is loaded.
        const std::string name = text.substr(0, text.find_first_of(" \t"));
        if (host_->settings().find(name) == nullptr) {
            err_ << "qdrl-host: --refuse \"" << text << "\" never matches: every command the module issues sets "
                 << "one of its settings, and it has none named \"" << name << "\"\n";
            return false;
        }
    }
    return true;
}

void HostSession::finish()
{
    unloadModule();
    writeChangesToConfigFile();
}

std::string HostSession::moduleName() const
{
    // `build/qdrl.so` gives `qdrl`.
    return std::filesystem::path(options_.modulePath).stem().string();
}

bool HostSession::loadModule()
{
    std::string problem;
    // Loads into the current host without checking for a loaded module: pluginCommand and restart
    // make sure there is none. Unlike in start, a failure goes to the error callback, so callers
    // need not report it again.
    plugin_ = LoadedPlugin::load(*host_, options_.modulePath, problem);
    if (!plugin_) {
        error_(problem);
        return false;
    }
    return true;
}

void HostSession::unloadModule()
{
    if (plugin_) {
        plugin_->unload();
        plugin_.reset();
    }
}

bool HostSession::writeChangesToConfigFile()
{
    // A run that only reads its config file counts as success here, so a restart goes ahead and
    // takes its settings from the file as it stands.
    return !options_.writeConfig || configKeeper_.writeChangedCvars(host_->settings(), configMessage_);
}

void HostSession::restart()
{
    unloadModule();
    if (!writeChangesToConfigFile()) {
        // A fresh host would read the old file: the run would go on with
        // settings it never chose. This host keeps them; the module comes back.
        if (loadModule()) {
            error_("restart: not done, since the settings could not be saved (above): the module is loaded again "
                   "with every setting as it was");
        }
        return;
    }
    // The order matters: the new host needs the file's values before the module loads, and the
    // letter case check needs the module's settings.
    makeHost();
    readConfigFile();
    if (loadModule()) {
        checkConfigNamesLetterCase();
    }
    if (options_.configPath.empty()) {
        host_->print("restart: no --config keeps the settings: every setting is back at its default");
    }
}

void HostSession::changeField(bool arena)
{
    // Kept in the session's options too, so that a host made by a later restart has the same
    // field.
    options_.host.arena = arena;
    // Starts from the host's current options, so only the field changes. They are set before
    // resetPlay, which starts play again under them.
    Host::Options options = host_->options();
    options.arena = arena;
    host_->setOptions(std::move(options));
    host_->resetPlay();
    // The picture learns that play went on in this field.
    for (PlayWatcher* watcher : host_->playWatchers()) {
        watcher->watching(*host_);
    }
}

void pluginCommand(HostSession& session, const std::vector<std::string>& words)
{
    const auto error = [&](const std::string& message) { session.error(message); };
    const std::string action = words.size() >= 2 ? words[1] : "";
    // The game's host names the module to load or unload: `plugin load qdrl`.
    const bool named = words.size() == 3 && (action == "load" || action == "unload");
    // `plugin load` and `plugin load qdrl` pass; `plugin recreate qdrl` is refused, since only
    // load and unload take a name.
    if (words.size() != 2 && !named) {
        error("usage: plugin load|unload|recreate [NAME], NAME for load and unload only");
        return;
    }
    if (named && words[2] != session.moduleName()) {
        error("plugin " + action + ": no module named \"" + words[2] + "\"; this host's module is " +
              session.moduleName());
        return;
    }
    // The session owns this pointer, and unloadModule destroys what it points to, so it must not
    // be used after that.
    LoadedPlugin* plugin = session.plugin();
    if (action == "load") {
        if (plugin) {
            error("plugin load: the module is already loaded");
            return;
        }
        session.loadModule();
    } else if (action == "unload") {
        if (!plugin) {
            error("plugin unload: no module is loaded");
            return;
        }
        session.unloadModule();
        session.writeChangesToConfigFile();
    } else if (action == "recreate") {
        if (!plugin) {
            error("plugin recreate: no module is loaded");
            return;
        }
        std::string problem;
        // The session keeps the same LoadedPlugin object whether or not this succeeds.
        if (!plugin->recreate(problem)) {
            error(problem);
        }
    } else {
        error("usage: plugin load|unload|recreate [NAME], NAME for load and unload only");
    }
}

void restartCommand(HostSession& session, const std::vector<std::string>& words)
{
    if (words.size() != 1) {
        session.error("usage: restart");
        return;
    }
    session.restart();
}

void arenaCommand(HostSession& session, const std::vector<std::string>& words)
{
    if (words.size() > 2 || (words.size() == 2 && words[1] != "on" && words[1] != "off")) {
        session.error("usage: arena [on|off]");
        return;
    }
    // `arena` alone means on. The size is tested first, so words[1] is read only when it exists.
    session.changeField(words.size() == 1 || words[1] == "on");
}

} // namespace devhost
