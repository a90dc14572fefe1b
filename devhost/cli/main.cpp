// qdrl-host: loads a plug-in module the way the game's host does, plays a
// simple match and prints the console.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Completion.h"
#include "Console.h"
#include "FileWrite.h"
#include "PlayRecord.h"
#include "PlaySvg.h"
#include "ScriptOptions.h"
#include "ScriptRunner.h"
#include "VariantRunner.h"

#if defined(_WIN32)
#    include <fcntl.h>
#    include <io.h>
#    include <windows.h>
#else
#    include <poll.h>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace {

const char* const usage =
    "usage: qdrl-host [--module PATH] [--trace] [--notes] [--config FILE] [--svg FILE] [SCRIPT]\n"
    "                 [--commands now|deferred] [--deferred] [--hooks replace|add]\n"
    "                 [--same-value notify|silent] [--held differing|all] [--variant CHOICES|all]\n"
    "                 [--time-limit SECONDS] [--diff] [--refuse COMMAND]...\n";

// Kept word for word in README.md, whose test compares the two.
const char* const fullUsage =
    "usage: qdrl-host [OPTION...] [SCRIPT]\n"
    "\n"
    "Loads the plug-in module the way the game's host does, plays a simple match\n"
    "and prints the console. Lines come from SCRIPT, else from standard input: on\n"
    "a terminal, a console with a prompt, line editing and history. A SCRIPT may\n"
    "carry its own options in its first lines: #> args: --config saved.cfg\n"
    "(a relative --config there is found beside SCRIPT, and only a copy is written).\n"
    "\n"
    "Options:\n"
    "  --module PATH               the module file (default: the one beside qdrl-host)\n"
    "  --config FILE               saved settings: read at start, saved at unload and at the end\n"
    "  --trace                     print the module's calls to the host in place of its log lines\n"
    "  --svg FILE                  draw a picture of play into FILE when the run ends\n"
    "  --notes                     print the host's notes on what the module did (on at the console)\n"
    "  --commands now|deferred     run a command the module issues at once, or after its callback\n"
    "  --deferred                  the same as --commands deferred\n"
    "  --hooks replace|add         a repeated post hook request replaces the module's last, or adds one\n"
    "  --same-value notify|silent  a set to the value held runs the setting's callables, or not\n"
    "  --held differing|all        after onLoad, report the settings unlike their default, or all\n"
    "  --variant CHOICES           several host choices at once: --variant hooks=add,commands=deferred\n"
    "  --variant all               run SCRIPT under each of the 16 host variants, in child processes\n"
    "  --time-limit SECONDS        with --variant all: stop a child after SECONDS (default 30)\n"
    "  --diff                      with --variant all: show how each variant's console differs from the first\n"
    "  --refuse COMMAND            do not carry out the command COMMAND when the module issues it (repeatable)\n"
    "  -h, --help                  print this help\n"
    "\n"
    "Given by --variant all to its children:\n"
    "  --progress FILE             append each script line's number to FILE before running it\n"
    "  --config-name NAME          name the settings file NAME in messages\n"
    "  --child-of PID              stop when process PID, the parent, ends\n"
    "  --check-start               only start and stop: load the module, read the settings, save nothing\n"
    "\n"
    "At the console, help lists the commands and help COMMAND tells all about one.\n"
    "Ctrl-C stops the line being run or clears the line being typed; Ctrl-D or quit leaves.\n";

std::filesystem::path executablePath(const char* argv0)
{
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        return std::filesystem::path(buffer);
    }
#else
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return self;
    }
#endif
    return std::filesystem::absolute(argv0);
}

std::string defaultModulePath(const char* argv0)
{
#if defined(_WIN32)
    const char* name = "qdrl.dll";
#else
    const char* name = "qdrl.so";
#endif
    return (executablePath(argv0).parent_path() / name).string();
}

// The picture of play, with qdrl_back_wall as the run left it.
bool writePicture(devhost::ScriptRunner& runner, devhost::PlayRecord& play, const std::string& path)
{
    runner.host().removePlayWatcher(&play);
    const devhost::Setting* backWall = runner.host().settings().find("qdrl_back_wall");
    std::optional<devhost::BackWallSetting> backWallSetting;
    if (backWall != nullptr) {
        backWallSetting = devhost::BackWallSetting{backWall->intValue, backWall->value};
    }
    // Checked again under the lock: the file may have been made during the run.
    devhost::FileLock lock(path);
    std::string problem = lock.problem();
    if (const std::string notOurs = devhost::outputTargetProblem(path, devhost::pictureHead);
        problem.empty() && !notOurs.empty()) {
        problem = path + " " + notOurs + "; it is not replaced";
    }
    std::string warning;
    if (problem.empty()) {
        problem = lock.replace(devhost::playSvg(play, backWallSetting), warning);
    }
    if (!warning.empty()) {
        std::cerr << "qdrl-host: picture of play: warning: " << warning << '\n';
    }
    if (!problem.empty()) {
        std::cerr << "qdrl-host: picture of play: " << problem << '\n';
        return false;
    }
    return true;
}

extern "C" void onStopSignal(int signal)
{
    devhost::stopSignal = signal;
}

extern "C" void onInterruptSignal(int signal)
{
    devhost::interruptSignal = signal;
#if defined(_WIN32)
    // The C runtime resets the handler to the default before calling it.
    std::signal(SIGINT, onInterruptSignal);
#endif
}

// `--variant all`: SIGINT, SIGTERM and SIGHUP stop the running child and the
// run; a closed output pipe is a write error to report, not a signal.
void installVariantStopHandlers()
{
#if defined(_WIN32)
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#else
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// Why standard output could not be written: the error of the failed write
// if it is still known, else a broken pipe if that is what it is now.
int outputErrno(int saved)
{
#if !defined(_WIN32)
    // A pipe whose reader has gone (or a socket whose peer has) reports an error when polled.
    struct stat about {};
    pollfd out{STDOUT_FILENO, 0, 0};
    if (fstat(STDOUT_FILENO, &about) == 0 && (S_ISFIFO(about.st_mode) || S_ISSOCK(about.st_mode)) &&
        poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0) {
        return EPIPE;
    }
#endif
    return saved != 0 ? saved : EIO;
}

// SIGINT, SIGTERM, SIGHUP (a closed terminal) and a closed output pipe stop
// the run after its current line; the settings are saved as at a normal end.
// At a console, SIGINT (Ctrl-C) only interrupts the line being run or typed.
void installStopHandlers(bool console)
{
#if defined(_WIN32)
    // The C runtime maps Ctrl-C to SIGINT; it runs the handler on its own thread.
    std::signal(SIGINT, console ? onInterruptSignal : onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#else
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of standard input that waits is interrupted too.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        action.sa_handler = signal == SIGINT && console ? onInterruptSignal : onStopSignal;
        sigaction(signal, &action, nullptr);
    }
#endif
}

// Why a script cannot be read, or empty if it can.
std::string scriptProblem(const std::string& path, std::ifstream& file)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return std::strerror(EISDIR);
    }
    errno = 0;
    file.open(path, std::ios::binary);
    if (!file) {
        return errno != 0 ? std::strerror(errno) : "cannot be opened";
    }
    return {};
}

// What the command line, and the script's own first lines, ask for.
struct Invocation {
    devhost::RunnerOptions options;
    std::string scriptPath;
    std::string svgPath;
    bool everyVariant = false;
    bool checkStart = false; // start and stop only, saving nothing
    bool timeLimitGiven = false;
    bool notes = false;
    std::optional<unsigned long> childOf;
    devhost::VariantRunPlan plan;
    // A --config from the script's header, found beside the script: the run
    // works on a copy of it.
    std::string scriptConfig;
};

// Reads options into `run`; the exit code if the host must stop now. `header`
// names the script whose `#> args:` line they come from (empty: the command line).
std::optional<int> readArguments(const std::vector<std::string>& args, Invocation& run, const std::string& header)
{
    devhost::RunnerOptions& options = run.options;
    devhost::VariantRunPlan& plan = run.plan;
    const std::string where = header.empty() ? "" : header + ": #> args: ";
    if (const std::string problem = devhost::emptyFileName(args); !problem.empty()) {
        std::cerr << "qdrl-host: " << where << problem << '\n';
        return 2;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (!header.empty() &&
            (arg == "--progress" || arg == "--config-name" || arg == "--child-of" || arg == "--check-start")) {
            std::cerr << "qdrl-host: " << where << arg << " is given by --variant all to its children only\n";
            return 2;
        }
        if (arg == "--trace" || arg == "--deferred" || arg == "--notes") {
            plan.options.push_back(arg);
        }
        if (arg == "--trace") {
            options.host.trace = true;
        } else if (arg == "--notes") {
            run.notes = true;
        } else if (arg == "--deferred") {
            options.host.variant.deferredCommands = true;
        } else if (arg == "--variant" && hasValue && args[i + 1] == "all") {
            run.everyVariant = true;
            ++i;
        } else if (arg == "--time-limit" && hasValue) {
            char* end = nullptr;
            plan.timeLimitText = args[i + 1];
            run.timeLimitGiven = true;
            plan.timeLimitSeconds = std::strtod(args[++i].c_str(), &end);
            if (*end != '\0' || args[i].find_first_not_of("0123456789.") != std::string::npos ||
                !(plan.timeLimitSeconds > 0.0 && plan.timeLimitSeconds < 1e6)) {
                std::cerr << "qdrl-host: " << where << "--time-limit: \"" << args[i]
                          << "\" is no number of seconds above 0 and below 1000000 (such as 30 or 2.5)\n";
                return 2;
            }
        } else if (arg == "--progress" && hasValue) {
            // The options from here to --check-start are those --variant all gives its children.
            options.progressPath = args[++i];
        } else if (arg == "--config-name" && hasValue) {
            options.configName = args[++i];
        } else if (arg == "--child-of" && hasValue) {
            char* end = nullptr;
            run.childOf = std::strtoul(args[++i].c_str(), &end, 10);
            if (*end != '\0' || args[i].find_first_not_of("0123456789") != std::string::npos) {
                std::cerr << "qdrl-host: --child-of: \"" << args[i] << "\" is no process number\n";
                return 2;
            }
        } else if (arg == "--check-start") {
            run.checkStart = true;
        } else if ((arg == "--commands" || arg == "--hooks" || arg == "--same-value" || arg == "--held" ||
                    arg == "--variant") &&
                   hasValue) {
            // "--hooks add" is "--variant hooks=add"; a later variant wins over "all".
            const std::string choices = arg == "--variant" ? args[++i] : arg.substr(2) + "=" + args[++i];
            std::string problem;
            const auto parsed = devhost::parseVariantChoices(choices, problem);
            if (!parsed) {
                std::cerr << "qdrl-host: " << where << arg << ": " << problem << '\n';
                return 2;
            }
            options.host.variant = parsed->applyTo(options.host.variant);
            run.everyVariant = run.everyVariant && arg != "--variant";
        } else if (arg == "--module" && hasValue) {
            options.modulePath = args[++i];
            plan.options.insert(plan.options.end(), {arg, args[i]});
        } else if (arg == "--config" && hasValue) {
            if (header.empty()) {
                options.configPath = args[++i];
                run.scriptConfig.clear();
            } else {
                const std::filesystem::path path = args[++i];
                run.scriptConfig =
                    (path.is_relative() ? std::filesystem::path(header).parent_path() / path : path).string();
            }
        } else if (arg == "--refuse" && hasValue) {
            options.host.refusedCommands.emplace_back(args[++i]);
            plan.options.insert(plan.options.end(), {arg, args[i]});
        } else if (arg == "--diff") {
            plan.diff = true;
        } else if (arg == "--svg" && hasValue) {
            run.svgPath = args[++i];
        } else if ((arg == "--help" || arg == "-h") && header.empty()) {
            std::cout << fullUsage;
            return 0;
        } else if (arg.starts_with("--") || !header.empty() || !run.scriptPath.empty()) {
            std::cerr << "qdrl-host: " << where << "unknown or incomplete argument \"" << arg << "\"\n" << usage;
            return 2;
        } else {
            run.scriptPath = arg;
        }
    }
    return std::nullopt;
}

// Who is listening at a terminal: what was loaded, how the host behaves,
// where the history goes and how to get help or leave.
void printBanner(devhost::ScriptRunner& runner, const devhost::RunnerOptions& options, const std::string& history)
{
    const PluginDescriptor& module = runner.plugin()->library().descriptor();
    std::cout << "qdrl-host: " << module.displayName << " " << module.versionText << " loaded as "
              << runner.moduleName() << " from " << options.modulePath << '\n'
              << "host variant " << options.host.variant.text() << '\n';
    if (devhost::Console::editing()) {
        std::cout << "history in " << history << '\n';
    }
    if (!options.configPath.empty()) {
        std::cout << "settings saved in " << options.configPath << '\n';
    }
    std::cout << "help lists the commands, help COMMAND tells about one; quit or Ctrl-D leaves\n";
}

} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    // Lines end in "\n" alone on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    Invocation run;
    if (const auto code = readArguments(commandLine, run, "")) {
        return *code;
    }
    // The script's own options first: the command line's win. A child of
    // --variant all is given them by its parent, which read them.
    if (!run.scriptPath.empty() && !run.childOf) {
        const devhost::ScriptHeader header = devhost::readScriptHeader(run.scriptPath);
        if (!header.problem.empty()) {
            std::cerr << "qdrl-host: " << header.problem << '\n';
            return 2;
        }
        if (!header.args.empty()) {
            Invocation withHeader;
            if (const auto code = readArguments(header.args, withHeader, run.scriptPath)) {
                return *code;
            }
            if (const auto code = readArguments(commandLine, withHeader, "")) {
                return *code;
            }
            run = std::move(withHeader);
        }
    }
    if (run.childOf) {
        devhost::stopWithParent(*run.childOf);
        // Each line reaches the parent's file at once: a crash loses none.
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    devhost::RunnerOptions& options = run.options;
    const std::string& scriptPath = run.scriptPath;
    const std::string& svgPath = run.svgPath;
    const bool everyVariant = run.everyVariant;
    devhost::VariantRunPlan& plan = run.plan;
    if (options.modulePath.empty()) {
        options.modulePath = defaultModulePath(argv[0]);
    }
    if (plan.diff && !everyVariant) {
        std::cerr << "qdrl-host: --diff compares the variants of --variant all; give both\n";
        return 2;
    }
    if (run.timeLimitGiven && !everyVariant) {
        std::cerr << "qdrl-host: --time-limit limits each variant of --variant all; give both\n";
        return 2;
    }
    if (const std::string problem = devhost::filesNamedTwice(
            {{"--config", run.scriptConfig.empty() ? options.configPath : run.scriptConfig},
             {"--svg", svgPath},
             {"the script", scriptPath}});
        !problem.empty()) {
        std::cerr << "qdrl-host: " << problem << '\n';
        return 2;
    }

    if (everyVariant) {
        if (scriptPath.empty()) {
            std::cerr << "qdrl-host: --variant all needs a SCRIPT file\n" << usage;
            return 2;
        }
        if (!svgPath.empty()) {
            std::cerr << "qdrl-host: --svg cannot be used with --variant all: draw the picture of one variant "
                         "(--variant CHOICES --svg FILE)\n";
            return 2;
        }
        std::ifstream script;
        std::string problem = scriptProblem(scriptPath, script);
        if (problem.empty() && !std::filesystem::is_regular_file(scriptPath)) {
            problem = "not a regular file, and --variant all reads it once for each variant";
        }
        if (!problem.empty()) {
            std::cerr << "qdrl-host: cannot open script " << scriptPath << ": " << problem << '\n';
            return 2;
        }
        script.close();
        plan.self = executablePath(argv[0]).string();
        plan.scriptPath = scriptPath;
        // Each child starts from its own copy: the script's file stays as it is.
        plan.configPath = run.scriptConfig.empty() ? options.configPath : run.scriptConfig;
        installVariantStopHandlers();
        const int code = devhost::runEveryVariant(plan, std::cout, std::cerr);
        std::cerr.flush();
        return code;
    }
    if (run.checkStart) {
        options.saveSettings = false;
        devhost::ScriptRunner runner(options, std::cout, std::cerr);
        if (!runner.start()) {
            return 2;
        }
        runner.finish();
        return runner.failed() ? 1 : 0;
    }

    // The picture never replaces a file it did not make.
    if (!svgPath.empty()) {
        const std::string problem = devhost::outputTargetProblem(svgPath, devhost::pictureHead);
        if (!problem.empty()) {
            std::cerr << "qdrl-host: --svg " << svgPath << ": " << problem << "; it is not replaced\n";
            return 2;
        }
    }

    std::ifstream scriptFile;
    if (!scriptPath.empty()) {
        const std::string problem = scriptProblem(scriptPath, scriptFile);
        if (!problem.empty()) {
            std::cerr << "qdrl-host: cannot open script " << scriptPath << ": " << problem << '\n';
            return 2;
        }
    }

    std::unique_ptr<devhost::SettingsCopy> settingsCopy;
    if (!run.scriptConfig.empty()) {
        std::string problem;
        settingsCopy = devhost::SettingsCopy::make(run.scriptConfig, problem);
        if (!settingsCopy) {
            std::cerr << "qdrl-host: " << problem << '\n';
            return 2;
        }
        options.configPath = settingsCopy->path().string();
        options.configName = run.scriptConfig;
    }

    const bool console = scriptPath.empty() && devhost::Console::interactive();
    // At the console the host's notes are on; a script shows them only with --notes.
    options.notes = run.notes || console;
    installStopHandlers(console);
    devhost::ScriptRunner runner(options, std::cout, std::cerr);
    devhost::PlayRecord play;
    if (!svgPath.empty()) {
        runner.host().addPlayWatcher(&play);
    }
    if (!runner.start()) {
        return 2;
    }
    if (console) {
        const std::string history = devhost::Console::defaultHistoryPath();
        printBanner(runner, options, history);
        devhost::Console terminal(history, [&runner](const std::vector<std::string>& before, std::string_view prefix) {
            return devhost::completionWords(runner, before, prefix);
        });
        runner.run(terminal.lines(), "stdin");
    } else if (scriptPath.empty()) {
        runner.run(std::cin, "stdin");
    } else {
        runner.run(scriptFile, scriptPath, scriptPath);
    }
    runner.finish();

    // Output that could not be written is a failure, reported where possible.
    errno = 0;
    std::cout.flush();
    const bool outFailed = !std::cout || std::ferror(stdout) != 0 || std::fflush(stdout) != 0;
    if (outFailed) {
        std::cerr << "qdrl-host: cannot write standard output: " << std::strerror(outputErrno(errno)) << '\n';
    }
    const bool pictureFailed = !svgPath.empty() && !writePicture(runner, play, svgPath);
    std::cerr.flush();
    const bool errFailed = !std::cerr || std::ferror(stderr) != 0;
    if (devhost::stopSignal != 0) {
        return 128 + devhost::stopSignal;
    }
    return runner.failed() || outFailed || errFailed || pictureFailed ? 1 : 0;
}
