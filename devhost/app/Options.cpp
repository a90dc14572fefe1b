#include "Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "../script/ExitCodes.h"
#include "../script/NearestName.h"
#include "../script/ScriptOptions.h"
#include "../script/WhenRule.h"

namespace devhost {

const char* const shortUsage = "usage: qdrl-host [OPTION...] [SCRIPT]   (qdrl-host --help lists the options)\n";

namespace {

const char* const description =
    "Loads the plug-in module the way the game's host does, plays a simple match\n"
    "(or, with --arena, one like the game's) and prints the console. Lines come\n"
    "from SCRIPT, else from standard input: on a terminal, a console with a prompt,\n"
    "line editing and history. A SCRIPT may carry its own options in its first\n"
    "lines: #> args: --config saved.cfg (a relative file name there is found beside\n"
    "SCRIPT, and only a copy of the config file is written).";

const char* const footer =
    "At the console, help lists the commands and help COMMAND tells all about one.\n"
    "Ctrl-C stops the line being run or clears the line being typed; Ctrl-D or quit leaves.";

const char* const childGroup = "Given by --variant all to its children";

// An option's value that cannot be taken, said as "--name: why".
[[noreturn]] void refuse(const std::string& name, const std::string& why)
{
    throw CLI::ValidationError(name + ": " + why);
}

// An option a script's header may not give, said as "--name is ...".
[[noreturn]] void refuseInHeader(const std::string& name)
{
    throw CLI::ValidationError(name + " is given by --variant all to its children only");
}

// A host choice, from --variant or its short forms: "--hooks add" is
// "--variant hooks=add". Applied in order, so a later one wins.
void applyChoices(Invocation& run, const std::string& option, const std::string& choices)
{
    std::string problem;
    const auto parsed = parseVariantChoices(choices, problem);
    if (!parsed) {
        refuse(option, problem + choiceSuggestion(choices));
    }
    run.host.variant = parsed->applyTo(run.host.variant);
}

// A file named in a script's header lies beside the script, wherever the
// host was started; on the command line, a name is the user's as given.
std::string besideHeader(const std::string& header, const std::string& file)
{
    const std::filesystem::path path = file;
    if (header.empty() || path.is_absolute()) {
        return file;
    }
    return (std::filesystem::path(header).parent_path() / path).string();
}

// What each declared option's declaration says of children.
using ChildrenDecisions = std::map<const CLI::Option*, ForChildren>;

// Every option, once: its names, its value's name, its help, whether the
// children of --variant all get it, and what it does.
void declareOptions(CLI::App& app, Invocation& run, const std::string& header, ChildrenDecisions& decisions)
{
    using enum ForChildren;
    VariantRunPlan& plan = run.plan;
    const auto flag = [&](const std::string& name, ForChildren children, const std::string& help,
                          std::function<void()> set) {
        CLI::Option* declared = app.add_flag_callback(name, std::move(set), help);
        decisions[declared] = children;
        return declared;
    };
    const auto option = [&](const std::string& name, const std::string& value, ForChildren children,
                            const std::string& help, std::function<void(const std::string&)> set) {
        CLI::Option* declared = app.add_option_function<std::string>(name, std::move(set), help)->type_name(value);
        decisions[declared] = children;
        return declared;
    };

    option("--module", "PATH", passedOn, "the module file (default: the one beside qdrl-host)",
           [&, header](const std::string& file) { run.modulePath = besideHeader(header, file); });
    option("--config", "FILE", eachOwn, "the config file: read at start, written at unload and at the end",
           [&, header](const std::string& file) {
               if (header.empty()) {
                   run.configPath = file;
                   run.scriptConfig.clear();
                   return;
               }
               run.scriptConfig = besideHeader(header, file);
           });
    flag("--trace", passedOn, "print the module's calls to the host in place of its log lines",
         [&] { run.host.trace = true; });
    option("--svg", "FILE", parentOnly, "draw a picture of play into FILE when the run ends",
           [&, header](const std::string& path) { run.svgPath = besideHeader(header, path); });
    flag("--notes", passedOn, "print the host's notes on what the module did (on at the console)",
         [&] { run.notes = true; });
    struct HostChoice {
        const char* name;
        const char* values;
        const char* help;
    };
    for (const HostChoice& choice : {
             HostChoice{"--commands", "now|deferred", "run a command the module issues at once, or after its callback"},
             HostChoice{"--hooks", "replace|add", "a repeated post hook request replaces the module's last, or adds one"},
             HostChoice{"--same-value", "notify|silent", "a set to the value held runs the setting's callables, or not"},
             HostChoice{"--held", "differing|all", "after onLoad, report the settings unlike their default, or all"}}) {
        option(choice.name, choice.values, eachOwn, choice.help,
               [&run, name = std::string(choice.name)](const std::string& value) {
                   applyChoices(run, name, name.substr(2) + "=" + value);
               });
    }
    flag("--arena", passedOn, "play the match in the arena: the game's field, gravity, drag, bounces and speed cap",
         [&] { run.host.arena = true; });
    flag("--deferred", eachOwn, "the same as --commands deferred", [&] { run.host.variant.deferredCommands = true; });
    option("--variant", "CHOICES|all", eachOwn,
           "host choices at once (hooks=add,commands=deferred); all: SCRIPT under each of the 16, in children",
           [&](const std::string& choices) {
               if (choices == "all") {
                   run.everyVariant = true;
                   return;
               }
               // "al", "ALL": the word, not a choice, was meant.
               std::string problem;
               if (!parseVariantChoices(choices, problem) && choices.find_first_of("=,") == std::string::npos) {
                   if (const std::string hint = didYouMean(choices, {"all"}); !hint.empty()) {
                       refuse("--variant", problem + hint);
                   }
               }
               // A later variant wins over "all".
               applyChoices(run, "--variant", choices);
               run.everyVariant = false;
           });
    option("--time-limit", "SECONDS", parentOnly, "with --variant all: stop a child after SECONDS (default 30)",
           [&](const std::string& text) {
               char* end = nullptr;
               const double seconds = std::strtod(text.c_str(), &end);
               if (*end != '\0' || text.find_first_not_of("0123456789.") != std::string::npos ||
                   !(seconds > 0.0 && seconds < 1e6)) {
                   refuse("--time-limit",
                          "\"" + text + "\" is no number of seconds above 0 and below 1000000 (such as 30 or 2.5)");
               }
               run.timeLimitGiven = true;
               plan.timeLimitText = text;
               plan.timeLimitSeconds = seconds;
           });
    flag("--accept", parentOnly,
         "rewrite each failing expect line of SCRIPT to what the run found (under all: per host choice)", [&, header] {
             if (!header.empty()) {
                 refuse("--accept", "a script may not rewrite itself at every run: give it on the command line");
             }
             run.accept = true;
         });
    flag("--diff", parentOnly, "with --variant all: show how each variant's console differs from the first",
         [&] { plan.diff = true; });
    option("--refuse", "COMMAND", passedOn, "do not carry out the command COMMAND when the module issues it (repeatable)",
           [&](const std::string& command) { run.host.refusedCommands.emplace_back(command); });

    // What --variant all gives its children; a script's header may not.
    const auto notInHeader = [header](const std::string& name) {
        if (!header.empty()) {
            refuseInHeader(name);
        }
    };
    option("--progress", "FILE", childOnly, "append each script line's number to FILE before running it",
           [&, notInHeader](const std::string& path) {
               notInHeader("--progress");
               run.progressPath = path;
           })
        ->group(childGroup);
    option("--config-name", "NAME", childOnly, "name the config file NAME in messages",
           [&, notInHeader](const std::string& name) {
               notInHeader("--config-name");
               run.configName = name;
           })
        ->group(childGroup);
    option("--child-of", "PID", childOnly, "stop when process PID, the parent, ends",
           [&, notInHeader](const std::string& pid) {
               notInHeader("--child-of");
               char* end = nullptr;
               run.childOf = std::strtoul(pid.c_str(), &end, 10);
               if (*end != '\0' || pid.find_first_not_of("0123456789") != std::string::npos) {
                   refuse("--child-of", "\"" + pid + "\" is no process number");
               }
           })
        ->group(childGroup);
    option("--found", "FOLDER", childOnly,
           "with --accept: write what each expect line found into FOLDER, for the parent",
           [&, notInHeader](const std::string& folder) {
               notInHeader("--found");
               run.foundFolder = folder;
           })
        ->group(childGroup);
    flag("--check-start", childOnly,
         "only start and stop: load the module, read the settings, save nothing", [&, notInHeader] {
             notInHeader("--check-start");
             run.checkStart = true;
         })
        ->group(childGroup);

    if (header.empty()) {
        decisions[app.add_option("SCRIPT", run.scriptPath, "the script to run (default: standard input)")] = passedOn;
    }
    for (CLI::Option* each : app.get_options()) {
        // Each use is taken in its place on the line, and may come again.
        each->trigger_on_parse()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
}

// The nearest option name to a mistyped one, as "; did you mean --name?".
std::string suggestion(const CLI::App& app, const std::string& word)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return word.starts_with("-") ? didYouMean(word, names) : "";
}

// What CLI11 would take wrongly or word badly, said our way: "---trace" (a
// SCRIPT to CLI11), "--trace=1" (a flag given a value), "--help" in a header.
std::string misshapenArgument(const CLI::App& app, const std::vector<std::string>& args, const std::string& header)
{
    // The option a word names, if it is one: "--svg" and "--svg=a.svg" name --svg.
    const auto named = [&app](const std::string& word) -> const CLI::Option* {
        return word.starts_with("--") && !word.starts_with("---")
                   ? app.get_option_no_throw(word.substr(0, word.find('=')))
                   : nullptr;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            break;
        }
        // The word after an option that takes a value is that value, whatever
        // it looks like ("--svg ---x.svg"), unless it names an option itself.
        const CLI::Option* option = named(word);
        if (option != nullptr && option->get_expected_max() > 0 && word.find('=') == std::string::npos &&
            i + 1 < args.size() && args[i + 1] != "--" && named(args[i + 1]) == nullptr) {
            ++i;
            continue;
        }
        if (word.starts_with("---")) {
            return "unknown or incomplete argument \"" + word + "\"" + suggestion(app, word);
        }
        if (!header.empty() && (word == "--help" || word == "-h")) {
            return word + " lists the options on the command line (qdrl-host --help), not in a script's header";
        }
        const std::size_t equals = word.find('=');
        if (option != nullptr && equals != std::string::npos && option->get_expected_max() == 0) {
            return word.substr(0, equals) + " takes no value: \"" + word + "\"";
        }
    }
    return {};
}

} // namespace

std::optional<int> readArguments(const std::vector<std::string>& args, Invocation& run, const std::string& header)
{
    CLI::App app(description, "qdrl-host");
    app.footer(footer);
    app.allow_extras();
    // A path such as /tmp/a.qdrl is a SCRIPT, never a Windows-style /option.
    app.allow_windows_style_options(false);
    app.get_formatter()->column_width(30);
    if (header.empty()) {
        app.set_help_flag("-h,--help", "print this help");
    } else {
        app.set_help_flag();
    }
    ChildrenDecisions decisions;
    declareOptions(app, run, header, decisions);
    const std::string where = "qdrl-host: " + (header.empty() ? "" : header + ": #> args: ");
    std::string problem = emptyFileName(args);
    if (problem.empty()) {
        problem = misshapenArgument(app, args, header);
    }
    if (!problem.empty()) {
        std::cerr << where << problem << '\n';
        return exitCode::cannotStart;
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return exitCode::allWell;
    } catch (const CLI::ParseError& e) {
        std::cerr << where << e.what() << '\n';
        return exitCode::cannotStart;
    }
    std::vector<std::string> left = app.remaining();
    if (header.empty() && !left.empty() && left.front() == "--") {
        // CLI11 keeps the "--" that made the words after it positional; on
        // the command line it is how a SCRIPT named "-x" is given.
        left.erase(left.begin());
    }
    if (!left.empty()) {
        const std::string word = left.front();
        std::cerr << where << "unknown or incomplete argument \"" << word << "\"" << suggestion(app, word) << '\n'
                  << shortUsage;
        return exitCode::cannotStart;
    }
    return std::nullopt;
}

std::vector<std::string> childArguments(const Invocation& run, const ChildStart& child)
{
    std::vector<std::string> args;
    // The options declared passedOn, as the header and the command line left them.
    if (!run.modulePath.empty()) {
        args.insert(args.end(), {"--module", run.modulePath});
    }
    if (run.host.trace) {
        args.push_back("--trace");
    }
    // Under --diff a variant's notes show what the module did differently.
    if (run.notes || (run.plan.diff && !child.checkStart)) {
        args.push_back("--notes");
    }
    if (run.host.arena) {
        args.push_back("--arena");
    }
    for (const std::string& command : run.host.refusedCommands) {
        args.insert(args.end(), {"--refuse", command});
    }
    // What this child has of its own (eachOwn), and what only children get.
    args.insert(args.end(), {"--child-of", std::to_string(child.parent)});
    if (child.checkStart) {
        args.push_back("--check-start");
    } else {
        args.insert(args.end(), {"--variant", child.variant});
    }
    if (!child.progressPath.empty()) {
        args.insert(args.end(), {"--progress", child.progressPath});
    }
    if (!child.configPath.empty()) {
        args.insert(args.end(), {"--config", child.configPath});
    }
    if (!child.configName.empty()) {
        args.insert(args.end(), {"--config-name", child.configName});
    }
    if (!run.childrenFoundFolder.empty() && !child.checkStart) {
        args.insert(args.end(), {"--found", run.childrenFoundFolder});
    }
    // The check of the start runs no script. After "--", a script named
    // "-x" is still the script.
    if (!child.checkStart) {
        args.insert(args.end(), {"--", run.scriptPath});
    }
    return args;
}

std::vector<std::pair<std::string, std::optional<ForChildren>>> childrenOfEachOption()
{
    CLI::App app;
    Invocation unused;
    ChildrenDecisions decisions;
    declareOptions(app, unused, "", decisions);
    std::vector<std::pair<std::string, std::optional<ForChildren>>> each;
    for (const CLI::Option* option : app.get_options()) {
        if (option == app.get_help_ptr()) {
            continue; // --help stops the run: there is nothing to pass on
        }
        const auto decided = decisions.find(option);
        const std::string name = option->get_lnames().empty() ? option->get_name() : "--" + option->get_lnames().front();
        each.emplace_back(name, decided == decisions.end() ? std::nullopt : std::optional(decided->second));
    }
    return each;
}

} // namespace devhost
