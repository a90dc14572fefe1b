// The one table of host commands, which drives dispatch, `help` and
// completion: each row binds a command to its handler in the room of its job.
#include "ScriptRunner.h"
#include "SettingMeaning.h"

#include <algorithm>

#include "../play/PlayCommands.h"
#include "../sdk/NumberText.h"
#include "Expectations.h"

namespace devhost {

// Each row is filled by position: name, usage, one-line help, the words that may follow, whether a
// setting's name may follow too, the handler, an example and further lines of detail. The strings
// and lists are easy to swap without the compiler noticing, so keep this order in a new row.
// helpCommand() prints these same fields, which makes the texts here what the user reads.
const std::vector<CommandInfo>& ScriptRunner::commands()
{
    using R = ScriptRunner;
    // Built once, on the first call, and shared by every runner: the handlers capture nothing and
    // get their runner as R, and being written inside a member function they may use its private
    // members. Handlers whose command returns a result hand it to r.report(); plugin, restart and
    // arena work on the session instead, and the rest call the runner or its host directly. The
    // expect row takes its words and forms from Expectations.cpp, so a new kind of check is added
    // there and not here.
    static const std::vector<CommandInfo> table = {
        {"cvars",
         "cvars",
         "list every setting with its value, default, bounds and description",
         {},
         false,
         [](R& r, const Words& w) { r.report(cvarsCommand(r.host(), w)); },
         "cvars",
         {"each line: NAME = \"VALUE\" default \"DEFAULT\" min V max V : DESCRIPTION (none: no bound)"}},
        {"plugin",
         "plugin load|unload|recreate [NAME]",
         "load or unload the module, or make a new plug-in object",
         {"load", "unload", "recreate"},
         false,
         [](R& r, const Words& w) { pluginCommand(r.session_, w); },
         "plugin unload qdrl",
         {"NAME, as the game's host's console takes it, is the module file's name without its extension",
          "(plugin load qdrl); another name is an error",
          "unload saves the settings (with --config); a save that fails fails the line, the settings",
          "staying in the host for the next plugin load",
          "recreate deletes the plug-in object and makes a new one with getPlugin and onLoad, the library",
          "staying loaded"}},
        {"restart",
         "restart",
         "quit and start again: unload, save, forget every setting, read the config file, load",
         {},
         false,
         [](R& r, const Words& w) {
             // Cleared before restartCommand() runs, so code reached from it already sees false.
             // In this table only restart and arena write this flag directly.
             r.lastWasExpect_ = false;
             restartCommand(r.session_, w);
         },
         "restart",
         {"with --config, the settings are saved and read back as at a new start; without it, one line",
          "says that every setting is back at its default",
          "if the save fails (a lock left by another run, a read-only file), nothing restarts: the module",
          "is loaded again into the same host with every setting as it was, and the line fails"}},
        {"match",
         "match local|online|none|missing",
         "the kind of game the host is in",
         {"local", "online", "none", "missing"},
         false,
         [](R& r, const Words& w) { r.report(matchCommand(r.host(), w)); },
         "match online",
         {"local: a local match (the start state); online: an online match; none: not in any game;",
          "missing: in a game, but the host gives no match"}},
        {"ball",
         "ball [X Y Z VX VY VZ|none]",
         "put the ball there moving so, take it away, or print it",
         {"none"},
         false,
         [](R& r, const Words& w) { r.report(ballCommand(r.host(), w)); },
         "ball 0 5000 93 0 4000 0",
         {"X Y Z VX VY VZ: the ball there with that velocity; in the arena a speed above the cap",
          "(6000 units/s) is held to it, an infinite velocity along its infinite parts, and a place",
          "outside the field is taken to the nearest point inside it (any finite coordinates)",
          "none: no ball, a match without one; alone: prints ball at X Y Z moving VX VY VZ, or no ball",
          "the blue net is at y -5120, the orange net at y 5120; speeds in units per second"}},
        {"cars", "cars [N]", "how many cars play (0 to 8); alone, print it", {}, false, [](R& r, const Words& w) { r.report(carsCommand(r.host(), w)); }, "cars 2",
         {"one car at the start; alone, it prints cars: N", "each frame raises one car input event per car"}},
        {"tick",
         "tick [N]",
         "play N frames of 1/120 s (default 1)",
         {},
         false,
         [](R& r, const Words& w) {
             // The two signals are passed as functions, not as values, so that tickCommand() can
             // look at them again while it plays. A value read here would stay as it was when the
             // line began, and the longest line allowed, 1000000 frames of 1/120 s, is about 8333
             // seconds of play.
             r.report(tickCommand(
                 r.host(), w, [] { return stopSignal != 0; }, [] { return interruptSignal != 0; }));
         },
         "tick 120",
         {"at most 1000000 frames in one line; Ctrl-C at the console stops it after its current frame"}},
        {"shoot",
         "shoot blue|orange KMH [from X Y Z] [at X Z]",
         "shoot toward the other team's net, from the centre or a point of the arena",
         {"blue", "orange", "from", "at"},
         false,
         [](R& r, const Words& w) { r.report(shootCommand(r.host(), w)); },
         "shoot blue 150 from 0 -2000 91.25 at 600 800",
         {"blue shoots at the orange net (+y), orange at the blue net (-y)",
          "KMH is a finite number above 0, in both fields",
          "in the simple field the ball runs along the ground from 0 0 93 at KMH / 0.036 units per second;",
          "from and at are refused",
          "in the arena the ball is put at X Y Z (default: the centre spot, on the ground, 0 0 91.25) and",
          "launched on the lower of the two paths that take its centre to the point X Z of the goal line",
          "the team attacks (X across, Z the centre's height; default: 0 91.25, the middle, on the ground)",
          "a speed above the cap (216 km/h) is held to it; a point out of reach is an error naming the",
          "speed needed (it needs at least 68.5 km/h); a point outside the mouth is reached in free",
          "flight, so the ball meets the end wall there"}},
        {"arena",
         "arena [on|off]",
         "a new match in the arena (the game's field and ball), or with off in the simple field",
         {"on", "off"},
         false,
         [](R& r, const Words& w) {
             // Cleared first, as for restart. The handler passes the session, not just the host,
             // to the command that changes the field.
             r.lastWasExpect_ = false;
             arenaCommand(r.session_, w);
         },
         "arena",
         {"a change of field, as in the game: the module stays loaded and every setting keeps its value",
          "arena off is the way back to the simple field; --arena starts the run in the arena"}},
        {"explode", "explode", "raise the ball's explode event where the ball is", {}, false, [](R& r, const Words& w) { r.report(explodeCommand(r.host(), w)); },
         "explode",
         {"the event is Function TAGame.Ball_TA.Explode; the goal speed recorder hooks it"}},
        {"calls", "calls [all]", "print the SDK calls made since the last calls", {"all"}, false, [](R& r, const Words& w) { r.report(callsCommand(r.host(), w, r.options_.interactive)); }, "calls",
         {"each call as the module made it, in order; none if it made none",
          "in a script: calls: and the calls on one line, as tests compare them",
          "at the console: one call a line, a run of one call folded (GetBall ×180), a repeated group of",
          "calls once under ×180:, at most 40 lines and then ... and N more calls",
          "all: one call a line and folded, in a script too, with no limit of lines; the host keeps the",
          "first 4096 calls since the last calls and says how many more there were"}},
        {"expect", "expect WHAT [when CHOICES]",
         "check the module's log, a setting, the ball or the goals; a failure makes the run fail",
         expectationWords(), true, [](R& r, const Words&) { r.expectLine(); }, "expect log \"shot taken at orange net 150.499985\"",
         expectationForms()},
        {"status",
         "status",
         "print the filters, the limits, qdrl_back_wall, the recording switches that are on and the field",
         {},
         false,
         [](R& r, const Words& w) { r.report(statusCommand(r.host(), w, r.plugin() != nullptr)); },
         "status",
         {"five lines: the filters (qdrl_enabled, qdrl_blue, qdrl_orange, each on or off as the module",
          "reads it), each team's limits as their settings hold them, qdrl_back_wall, the recording",
          "switches that are on (none if none) and the field (field: the simple field, or field: the",
          "arena); first a line saying so if the module is not loaded"}},
        {"echo", "echo TEXT", "print TEXT", {}, false, [](R& r, const Words& w) { r.host().print(w.size() > 1 ? w[1] : ""); }, "echo == blue's shots",
         {"TEXT is printed as written, blanks and quotes included"}},
        {"source",
         "source FILE",
         "run the lines of a script file",
         {},
         false,
         [](R& r, const Words& w) { r.sourceCommand(w); },
         "source scenarios/typical_use.qdrl",
         {"a relative FILE is found beside the script that sources it (at the console: in the working folder);",
          "its errors name FILE and its line; its #> args: lines are only comments",
          "a script that is running already (it would source itself, directly or through others) is",
          "refused, and so is a chain of more than 64",
          "under --variant all a FILE that is not a regular file (/dev/stdin, a pipe) is refused: the",
          "variants read no input"}},
        {"help", "help [COMMAND]", "print this list, or all about one command or setting", {}, true,
         [](R& r, const Words& w) { r.helpCommand(w); }, "help expect",
         {"COMMAND: its usage, more lines, the words that may follow and an example",
          "a setting's name: its usage, the module's description, a line of the host's saying what it does",
          "(team, net, unit), and what it holds; another name is an error"}},
        {"quit", "quit", "leave (saving the settings with --config)", {}, false, [](R& r, const Words& w) { r.quitCommand(w); }, "quit",
         {"stops reading lines, from any depth of source: the run ends as at the end of its input",
          "at the console, Ctrl-D on an empty line does the same, and the exit code is 0 unless the last",
          "line typed (or the save at the end) failed; a script exits 1 if any line failed"}},
        {"exit", "exit", "the same as quit", {}, false, [](R& r, const Words& w) { r.quitCommand(w); }, "exit", {}},
    };
    // The table lives until the program ends, so callers may keep references and iterators into
    // it, as helpCommand() does. Its rows are constant once built.
    return table;
}

// Answers in one of three ways: the whole list for help alone, the details of one command, or
// those of one setting. Commands are looked up before settings, so a setting that shared a
// command's name could not be shown here. Mistakes go through error(), while the help itself is
// printed by the host.
void ScriptRunner::helpCommand(const Words& words)
{
    // words[0] is the command itself, so two words mean one name to explain; "help expect log" has
    // three and is refused.
    if (words.size() > 2) {
        error(usageError());
        return;
    }
    if (words.size() == 2) {
        const auto& table = commands();
        // The search compares the name member of each row with the word exactly, letter case
        // included. Both find and the end() below must use the same table, which is why it is
        // bound by reference and not copied.
        const auto command = std::ranges::find(table, words[1], &CommandInfo::name);
        if (command != table.end()) {
            host().print("usage: " + command->usage);
            host().print("  " + command->help);
            for (const std::string& detail : command->details) {
                host().print("  " + detail);
            }
            // The line is left out for a command that lists no words, such as restart. Each word
            // brings its own leading blank, so the match row gives "words: local online none
            // missing", and the expect row ends with ", or a setting's name" after its last word.
            if (!command->words.empty()) {
                std::string list;
                for (const std::string& word : command->words) {
                    list += " " + word;
                }
                // A comma ends the list: "and" must not read as one of its words.
                host().print("words:" + list + (command->settingNameFollows ? ", or a setting's name" : ""));
            }
            host().print("example: " + command->example);
            return;
        }
        // Reached only when no command has this name. find() gives a null pointer for an unknown
        // setting, and the code then falls through to the error below.
        if (const Setting* setting = host().settings().find(words[1])) {
            host().print("usage: " + setting->name + " [VALUE]");
            host().print("  " + setting->description);
            // A setting the host has no meaning for gets no "host:" line, rather than an empty
            // one.
            if (const std::string meaning = settingMeaning(setting->name); !meaning.empty()) {
                host().print("  host: " + meaning);
            }
            // The flags decide whether a bound exists, not its value: a minimum of 0 is printed as
            // a number, and "none" appears only where hasMin or hasMax is false.
            host().print("  holds \"" + setting->value + "\", default \"" + setting->defaultValue + "\", min " +
                         (setting->hasMin ? floatText(setting->min) : "none") + ", max " +
                         (setting->hasMax ? floatText(setting->max) : "none"));
            return;
        }
        error("help: " + unknownWordMessage(words[1]));
        // Without this return the full command list would follow the error.
        return;
    }
    // One column for every usage, as wide as the widest and two blanks more.
    std::size_t width = std::string("NAME VALUE").size();
    // The width starts at the 10 characters of "NAME VALUE", a row that is printed but is not in
    // the table. The longest usage here is that of shoot, with 43.
    for (const CommandInfo& command : commands()) {
        width = std::max(width, command.usage.size());
    }
    // Pads each usage to width + 2, so with a width of 43 "quit" is followed by 41 blanks and the
    // shoot usage by 2. The subtraction is unsigned: a usage longer than width + 2 would wrap
    // round to a huge count, so any row printed through this must have been counted in the width
    // first.
    const auto row = [this, width](const std::string& usage, const std::string& help) {
        host().print("  " + usage + std::string(width + 2 - usage.size(), ' ') + help);
    };
    host().print("Commands:");
    // These two forms are typed without a command word, so they have no row in the table and are
    // written out here. "NAME" is shorter than "NAME VALUE" and needs no measuring of its own.
    row("NAME VALUE", "set a setting (a value in double quotes may hold blanks)");
    row("NAME", "print a setting: NAME = \"VALUE\"");
    // The list follows the order of the table, so where a row stands in it decides where the user
    // sees it.
    for (const CommandInfo& command : commands()) {
        row(command.usage, command.help);
    }
}

} // namespace devhost
