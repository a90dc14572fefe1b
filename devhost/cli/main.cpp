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
#include <string>

#include "Completion.h"
#include "Console.h"
#include "FileWrite.h"
#include "PlayRecord.h"
#include "PlaySvg.h"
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
    const std::string problem = devhost::writeFileCarefully(path, devhost::playSvg(play, backWallSetting));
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

// SIGINT and SIGTERM (and a closed output pipe) stop the run after its
// current line; the settings are saved as at a normal end.
void installStopHandlers()
{
#if defined(_WIN32)
    // The C runtime maps Ctrl-C to SIGINT; it runs the handler on its own thread.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#else
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of standard input that waits is interrupted too.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) {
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

} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    // Lines end in "\n" alone on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    devhost::RunnerOptions options;
    std::string scriptPath;
    std::string svgPath;
    bool everyVariant = false;
    bool checkStart = false; // start and stop only, saving nothing
    bool notes = false;
    devhost::VariantRunPlan plan;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace" || arg == "--deferred" || arg == "--notes") {
            plan.options.push_back(arg);
        }
        if (arg == "--trace") {
            options.host.trace = true;
        } else if (arg == "--notes") {
            notes = true;
        } else if (arg == "--deferred") {
            options.host.variant.deferredCommands = true;
        } else if (arg == "--variant" && i + 1 < argc && std::string(argv[i + 1]) == "all") {
            everyVariant = true;
            ++i;
        } else if (arg == "--time-limit" && i + 1 < argc) {
            char* end = nullptr;
            plan.timeLimitText = argv[i + 1];
            plan.timeLimitSeconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(plan.timeLimitSeconds > 0.0 && plan.timeLimitSeconds < 1e6)) {
                std::cerr << "qdrl-host: --time-limit: \"" << argv[i] << "\" is no number of seconds\n";
                return 2;
            }
        } else if (arg == "--refuse" && i + 1 < argc) {
            options.host.refusedCommands.emplace_back(argv[++i]);
            plan.options.insert(plan.options.end(), {arg, argv[i]});
        } else if (arg == "--progress" && i + 1 < argc) {
            // The options from here to --check-start are those --variant all gives its children.
            options.progressPath = argv[++i];
        } else if (arg == "--config-name" && i + 1 < argc) {
            options.configName = argv[++i];
        } else if (arg == "--child-of" && i + 1 < argc) {
            devhost::stopWithParent(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--check-start") {
            checkStart = true;
        } else if ((arg == "--commands" || arg == "--hooks" || arg == "--same-value" || arg == "--held" ||
                    arg == "--variant") &&
                   i + 1 < argc) {
            // "--hooks add" is "--variant hooks=add".
            const std::string choices = arg == "--variant" ? argv[++i] : arg.substr(2) + "=" + argv[++i];
            std::string problem;
            const auto parsed = devhost::parseVariantChoices(choices, problem);
            if (!parsed) {
                std::cerr << "qdrl-host: " << arg << ": " << problem << '\n';
                return 2;
            }
            options.host.variant = parsed->applyTo(options.host.variant);
        } else if ((arg == "--module" || arg == "--config") && i + 1 < argc) {
            (arg == "--module" ? options.modulePath : options.configPath) = argv[++i];
            if (arg == "--module") {
                plan.options.insert(plan.options.end(), {arg, argv[i]});
            }
        } else if (arg == "--diff") {
            plan.diff = true;
        } else if (arg == "--svg" && i + 1 < argc) {
            svgPath = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg.starts_with("--") || !scriptPath.empty()) {
            std::cerr << "qdrl-host: unknown or incomplete argument \"" << arg << "\"\n" << usage;
            return 2;
        } else {
            scriptPath = arg;
        }
    }
    if (options.modulePath.empty()) {
        options.modulePath = defaultModulePath(argv[0]);
    }
    if (plan.diff && !everyVariant) {
        std::cerr << "qdrl-host: --diff compares the variants of --variant all; give both\n";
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
        plan.configPath = options.configPath;
        installVariantStopHandlers();
        const int code = devhost::runEveryVariant(plan, std::cout, std::cerr);
        std::cerr.flush();
        return code;
    }
    if (checkStart) {
        options.saveSettings = false;
        devhost::ScriptRunner runner(options, std::cout, std::cerr);
        if (!runner.start()) {
            return 2;
        }
        runner.finish();
        return runner.failed() ? 1 : 0;
    }

    // The picture never replaces a file it did not make: the script, or
    // anything that is not a picture of play.
    if (!svgPath.empty()) {
        const std::string problem = devhost::outputTargetProblem(svgPath, "<svg", scriptPath);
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

    // At the console the host's notes are on; a script shows them only with --notes.
    const bool onTerminal = scriptPath.empty() && devhost::Console::interactive();
    options.notes = notes || onTerminal;

    installStopHandlers();
    devhost::ScriptRunner runner(options, std::cout, std::cerr);
    devhost::PlayRecord play;
    if (!svgPath.empty()) {
        runner.host().addPlayWatcher(&play);
    }
    if (!runner.start()) {
        return 2;
    }
    if (onTerminal) {
        devhost::Console console(devhost::Console::defaultHistoryPath(),
                                 [&runner](const std::vector<std::string>& before, std::string_view prefix) {
                                     return devhost::completionWords(runner, before, prefix);
                                 });
        runner.run(console.lines(), "stdin");
    } else if (scriptPath.empty()) {
        runner.run(std::cin, "stdin");
    } else {
        runner.run(scriptFile, scriptPath);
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
