#include "Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>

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
    "SCRIPT, and only a copy of the settings file is written).";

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
    run.options.host.variant = parsed->applyTo(run.options.host.variant);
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

// Every option, once: its names, its value's name, its help and what it does.
void declareOptions(CLI::App& app, Invocation& run, const std::string& header)
{
    RunnerOptions& options = run.options;
    VariantRunPlan& plan = run.plan;
    const auto flag = [&](const std::string& name, const std::string& help, std::function<void()> set) {
        return app.add_flag_callback(name, std::move(set), help);
    };
    const auto option = [&](const std::string& name, const std::string& value, const std::string& help,
                            std::function<void(const std::string&)> set) {
        return app
            .add_option_function<std::string>(name, std::move(set), help)
            ->type_name(value);
    };

    option("--module", "PATH", "the module file (default: the one beside qdrl-host)",
           [&, header](const std::string& file) {
               const std::string path = besideHeader(header, file);
               options.modulePath = path;
               plan.options.insert(plan.options.end(), {"--module", path});
           });
    option("--config", "FILE", "saved settings: read at start, saved at unload and at the end",
           [&, header](const std::string& file) {
               if (header.empty()) {
                   options.configPath = file;
                   run.scriptConfig.clear();
                   return;
               }
               run.scriptConfig = besideHeader(header, file);
           });
    flag("--trace", "print the module's calls to the host in place of its log lines", [&] {
        options.host.trace = true;
        plan.options.push_back("--trace");
    });
    option("--svg", "FILE", "draw a picture of play into FILE when the run ends",
           [&, header](const std::string& path) { run.svgPath = besideHeader(header, path); });
    flag("--notes", "print the host's notes on what the module did (on at the console)", [&] {
        run.notes = true;
        plan.options.push_back("--notes");
    });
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
        option(choice.name, choice.values, choice.help, [&run, name = std::string(choice.name)](const std::string& value) {
            applyChoices(run, name, name.substr(2) + "=" + value);
        });
    }
    flag("--arena", "play the match in the arena: the game's field, gravity, drag, bounces and speed cap", [&] {
        options.host.arena = true;
        plan.options.push_back("--arena");
    });
    flag("--deferred", "the same as --commands deferred", [&] {
        options.host.variant.deferredCommands = true;
        plan.options.push_back("--deferred");
    });
    option("--variant", "CHOICES|all",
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
    option("--time-limit", "SECONDS", "with --variant all: stop a child after SECONDS (default 30)",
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
    flag("--accept", "rewrite each failing expect line of SCRIPT to what the run found (under all: per host choice)",
         [&, header] {
             if (!header.empty()) {
                 refuse("--accept", "a script may not rewrite itself at every run: give it on the command line");
             }
             run.accept = true;
         });
    flag("--diff", "with --variant all: show how each variant's console differs from the first",
         [&] { plan.diff = true; });
    option("--refuse", "COMMAND", "do not carry out the command COMMAND when the module issues it (repeatable)",
           [&](const std::string& command) {
               options.host.refusedCommands.emplace_back(command);
               plan.options.insert(plan.options.end(), {"--refuse", command});
           });

    // What --variant all gives its children; a script's header may not.
    const auto childOnly = [header](const std::string& name) {
        if (!header.empty()) {
            refuseInHeader(name);
        }
    };
    option("--progress", "FILE", "append each script line's number to FILE before running it",
           [&, childOnly](const std::string& path) {
               childOnly("--progress");
               options.progressPath = path;
           })
        ->group(childGroup);
    option("--config-name", "NAME", "name the settings file NAME in messages", [&, childOnly](const std::string& name) {
        childOnly("--config-name");
        options.configName = name;
    })->group(childGroup);
    option("--child-of", "PID", "stop when process PID, the parent, ends", [&, childOnly](const std::string& pid) {
        childOnly("--child-of");
        char* end = nullptr;
        run.childOf = std::strtoul(pid.c_str(), &end, 10);
        if (*end != '\0' || pid.find_first_not_of("0123456789") != std::string::npos) {
            refuse("--child-of", "\"" + pid + "\" is no process number");
        }
    })->group(childGroup);
    option("--found", "FOLDER", "with --accept: write what each expect line found into FOLDER, for the parent",
           [&, childOnly](const std::string& folder) {
               childOnly("--found");
               run.foundFolder = folder;
           })
        ->group(childGroup);
    flag("--check-start", "only start and stop: load the module, read the settings, save nothing", [&, childOnly] {
        childOnly("--check-start");
        run.checkStart = true;
    })->group(childGroup);

    if (header.empty()) {
        app.add_option("SCRIPT", run.scriptPath, "the script to run (default: standard input)");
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
    declareOptions(app, run, header);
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

} // namespace devhost
