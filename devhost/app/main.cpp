// qdrl-host: loads a plug-in module the way the game's host does, plays a
// simple match and prints the console.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../console/Completion.h"
#include "../console/Console.h"
#include "../saving/FileWrite.h"
#include "../picture/PlayRecord.h"
#include "../picture/PlaySvg.h"
#include "../script/ExitCodes.h"
#include "../script/ScriptOptions.h"
#include "../saving/FreshFolder.h"
#include "AcceptFound.h"
#include "AcceptVariants.h"
#include "Options.h"
#include "../script/ScriptRunner.h"
#include "../variants/VariantRunner.h"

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
    for (int signal : devhost::exitCode::stopSignals) {
        action.sa_handler = signal == SIGINT && console ? onInterruptSignal : onStopSignal;
        sigaction(signal, &action, nullptr);
    }
#endif
}

#if !defined(_WIN32)
// Whether PATH, or a link on the way to its file, is one of this process's
// open descriptors (/dev/stdin, /dev/fd/0, /proc/self/fd/0): a child, which
// has other descriptors, would find another file there, or none.
bool namesAnOpenDescriptor(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path hop = fs::absolute(path, ec).lexically_normal();
    for (int hops = 0; hops < 40 && !ec; ++hops) {
        const std::string name = hop.generic_string();
        if (name == "/dev/stdin" || name.starts_with("/dev/fd/") ||
            (name.starts_with("/proc/") && name.find("/fd/") != std::string::npos)) {
            return true;
        }
        if (!fs::is_symlink(fs::symlink_status(hop, ec))) {
            return false;
        }
        const fs::path next = fs::read_symlink(hop, ec);
        hop = (next.is_absolute() ? next : hop.parent_path() / next).lexically_normal();
    }
    return false;
}
#endif

// Opens the script, or says why it cannot be read and gives false. With
// `readAgain` it must be a regular file, which can be opened once more.
bool openScriptOrSay(const std::string& path, std::ifstream& file, bool readAgain)
{
    std::string problem = devhost::openScript(path, file);
    if (problem.empty() && readAgain && !std::filesystem::is_regular_file(path)) {
        problem = "not a regular file, and --variant all reads it once for each variant";
    }
#if !defined(_WIN32)
    if (problem.empty() && readAgain && namesAnOpenDescriptor(path)) {
        problem = "it names a file this run was handed open, which --variant all cannot hand its children; "
                  "name the file itself";
    }
#endif
    if (!problem.empty()) {
        std::cerr << "qdrl-host: cannot open script " << path << ": " << problem << '\n';
        return false;
    }
    return true;
}

// Who is listening at a terminal: what was loaded, how the host behaves,
// where the history goes and how to get help or leave.
void printBanner(devhost::ScriptRunner& runner, const devhost::SessionOptions& options, const std::string& history)
{
    const PluginDescriptor& module = runner.plugin()->library().descriptor();
    std::cout << "qdrl-host: " << module.displayName << " " << module.versionText << " loaded as "
              << runner.moduleName() << " from " << options.modulePath << '\n'
              << "host variant " << options.host.variant.text() << '\n'
              << "field: " << (options.host.arena ? "the arena" : "the simple field") << '\n';
    if (devhost::Console::editing()) {
        std::cout << "history in " << history << '\n';
    }
    // Where settings go is said only when they will go there.
    const std::string& config = options.configName.empty() ? options.configPath : options.configName;
    if (runner.writesConfigFile()) {
        std::cout << "settings you change are saved in " << config << '\n';
    } else if (!config.empty()) {
        std::cout << "settings are not saved: " << config << " could not be read\n";
    } else {
        std::cout << "settings are not saved: --config FILE keeps them\n";
    }
    std::cout << "help lists the commands, help COMMAND tells about one; quit or Ctrl-D leaves\n";
}

// `--accept --variant all`: the variants' verdicts as usual, each child
// writing what it found into a folder of this run's own; then the script
// rewritten from all sixteen, or nothing if any did not finish.
int acceptAcrossVariants(devhost::Invocation& run, std::ostream& out, std::ostream& err)
{
    const devhost::VariantRunPlan& plan = run.plan;
    std::string why;
    const std::optional<std::filesystem::path> base = devhost::temporaryFolder(why);
    const std::optional<std::filesystem::path> folder =
        base ? devhost::makeFreshFolder(*base, "qdrl-host-accept", why) : std::nullopt;
    if (!folder) {
        err << "qdrl-host: --accept --variant all: " << why << '\n';
        return devhost::exitCode::cannotStart;
    }
    run.childrenFoundFolder = folder->string();
    const std::string asStarted = devhost::scriptText(plan.scriptPath);
    const int code = devhost::runEveryVariant(plan, out, err);
    std::vector<devhost::RunFound> found;
    std::string missing;
    std::string edited; // the variants that ran a text other than the script's at the start
    for (int i = 0; i < devhost::HostVariant::count; ++i) {
        const devhost::HostVariant variant = devhost::HostVariant::fromIndex(i);
        std::ifstream file(devhost::runFoundPath(*folder, variant), std::ios::binary);
        std::optional<devhost::RunFound> one = file ? devhost::readRunFound(file) : std::nullopt;
        if (!one) {
            missing += (missing.empty() ? "" : ", ") + variant.text();
            continue;
        }
        if (one->script != devhost::scriptDigest(asStarted)) {
            edited += (edited.empty() ? "" : ", ") + variant.text();
        }
        found.push_back(std::move(*one));
    }
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
    if (devhost::stopSignal != 0 || code == 2 || code > 128) {
        return code; // stopped, or no variant ran: said above
    }
    if (!missing.empty()) {
        err << "qdrl-host: --accept: nothing is accepted, since these variants did not finish: " << missing << '\n';
        return devhost::exitCode::failed;
    }
    if (!edited.empty()) {
        err << "qdrl-host: --accept: nothing is accepted, since the script was edited while the variants ran (under "
            << edited << ")\n";
        return devhost::exitCode::failed;
    }
    std::vector<std::string> sourced;
    for (const devhost::RunFound& variantFound : found) {
        for (const std::string& label : variantFound.sourced) {
            if (std::ranges::find(sourced, label) == sourced.end()) {
                sourced.push_back(label);
            }
        }
    }
    const bool accepted =
        devhost::acceptFoundLines(plan.scriptPath, asStarted, devhost::changesAcrossVariants(found), sourced, err, err);
    err.flush();
    return accepted ? code : 1;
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
    devhost::Invocation run;
    if (const auto code = devhost::readArguments(commandLine, run, "")) {
        return *code;
    }
    // The script's own options first: the command line's win. A child of
    // --variant all is given them by its parent, which read them.
    if (!run.scriptPath.empty() && !run.childOf) {
        const devhost::ScriptHeader header = devhost::readScriptHeader(run.scriptPath);
        if (!header.problem.empty()) {
            std::cerr << "qdrl-host: " << header.problem << '\n';
            return devhost::exitCode::cannotStart;
        }
        if (!header.args.empty()) {
            devhost::Invocation withHeader;
            if (const auto code = devhost::readArguments(header.args, withHeader, run.scriptPath)) {
                return *code;
            }
            if (const auto code = devhost::readArguments(commandLine, withHeader, "")) {
                return *code;
            }
            run = std::move(withHeader);
        }
    }
    if (run.childOf) {
        run.variantChild = true;
        devhost::stopWithParent(*run.childOf);
        // Each line reaches the parent's file at once: a crash loses none.
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    devhost::SessionOptions& options = run;
    const std::string& scriptPath = run.scriptPath;
    const std::string& svgPath = run.svgPath;
    const bool everyVariant = run.everyVariant;
    devhost::VariantRunPlan& plan = run.plan;
    if (options.modulePath.empty()) {
        options.modulePath = defaultModulePath(argv[0]);
    }
    if (run.accept && scriptPath.empty()) {
        std::cerr << "qdrl-host: --accept rewrites a SCRIPT file: give one\n";
        return devhost::exitCode::cannotStart;
    }
    // Read once by the run, a pipe cannot be read again and replaced.
    if (std::error_code ec; run.accept && !std::filesystem::is_regular_file(scriptPath, ec) &&
                            std::filesystem::exists(scriptPath, ec)) {
        std::cerr << "qdrl-host: --accept rewrites a SCRIPT file: " << scriptPath << " is not a regular file\n";
        return devhost::exitCode::cannotStart;
    }
    if (plan.diff && !everyVariant) {
        std::cerr << "qdrl-host: --diff compares the variants of --variant all; give both\n";
        return devhost::exitCode::cannotStart;
    }
    if (run.timeLimitGiven && !everyVariant) {
        std::cerr << "qdrl-host: --time-limit limits each variant of --variant all; give both\n";
        return devhost::exitCode::cannotStart;
    }
    if (const std::string problem = devhost::filesNamedTwice(
            {{"--config", run.scriptConfig.empty() ? options.configPath : run.scriptConfig},
             {"--svg", svgPath},
             {"--progress", options.progressPath},
             {"--module", options.modulePath},
             {"the script", scriptPath}});
        !problem.empty()) {
        std::cerr << "qdrl-host: " << problem << '\n';
        return devhost::exitCode::cannotStart;
    }

    if (everyVariant) {
        if (scriptPath.empty()) {
            std::cerr << "qdrl-host: --variant all needs a SCRIPT file\n" << devhost::shortUsage;
            return devhost::exitCode::cannotStart;
        }
        if (!svgPath.empty()) {
            std::cerr << "qdrl-host: --svg cannot be used with --variant all: draw the picture of one variant "
                         "(--variant CHOICES --svg FILE)\n";
            return devhost::exitCode::cannotStart;
        }
        if (std::ifstream script; !openScriptOrSay(scriptPath, script, true)) {
            return devhost::exitCode::cannotStart;
        }
        plan.self = executablePath(argv[0]).string();
        plan.scriptPath = scriptPath;
        // Each child starts from its own copy: the script's file stays as it is.
        plan.configPath = run.scriptConfig.empty() ? options.configPath : run.scriptConfig;
        plan.childArguments = [&run](const devhost::ChildStart& child) { return devhost::childArguments(run, child); };
        installVariantStopHandlers();
        if (run.accept) {
            return acceptAcrossVariants(run, std::cout, std::cerr);
        }
        const int code = devhost::runEveryVariant(plan, std::cout, std::cerr);
        std::cerr.flush();
        return code;
    }
    if (run.checkStart) {
        options.writeConfig = false;
        devhost::ScriptRunner runner(options, std::cout, std::cerr);
        if (!runner.start()) {
            return devhost::exitCode::cannotStart;
        }
        runner.finish();
        return runner.failed() ? devhost::exitCode::failed : devhost::exitCode::allWell;
    }

    // The picture never replaces a file it did not make.
    if (!svgPath.empty()) {
        const std::string problem = devhost::outputTargetProblem(svgPath, devhost::pictureHead);
        if (!problem.empty()) {
            std::cerr << "qdrl-host: --svg " << svgPath << ": " << problem << "; it is not replaced\n";
            return devhost::exitCode::cannotStart;
        }
    }

    std::ifstream scriptFile;
    if (!scriptPath.empty() && !openScriptOrSay(scriptPath, scriptFile, false)) {
        return devhost::exitCode::cannotStart;
    }

    std::unique_ptr<devhost::ConfigCopy> configCopy;
    if (!run.scriptConfig.empty()) {
        std::string problem;
        configCopy = devhost::ConfigCopy::make(run.scriptConfig, problem);
        if (!configCopy) {
            std::cerr << "qdrl-host: " << problem << '\n';
            return devhost::exitCode::cannotStart;
        }
        options.configPath = configCopy->path().string();
        options.configName = run.scriptConfig;
    }

    // With --accept (or for its parent, --found) the script is read once,
    // whole, and that text is run: its lines' results are the results of
    // that very text, which --accept then finds in the file, or accepts nothing.
    const bool runsAsRead = run.accept || !run.foundFolder.empty();
    const std::string asStarted = runsAsRead ? devhost::scriptText(scriptPath) : std::string();
    std::istringstream scriptAsRead(asStarted);
    // What the default host finds, for a variant's result to be compared with.
    std::optional<devhost::RunFound> underDefault;
    if (run.accept && !(options.host.variant == devhost::HostVariant{})) {
        underDefault = devhost::runUnderDefaultHost(options, scriptPath, asStarted);
        if (!underDefault) {
            std::cerr << "qdrl-host: --accept: the script cannot run under the default host, to compare with; "
                         "nothing is accepted\n";
            return devhost::exitCode::cannotStart;
        }
    }

    const bool console = scriptPath.empty() && devhost::Console::interactive();
    // At the console the host's notes are on; a script shows them only with --notes.
    options.notes = options.notes || console;
    options.interactive = console;
    installStopHandlers(console);
    devhost::ScriptRunner runner(options, std::cout, std::cerr);
    devhost::PlayRecord play;
    if (!svgPath.empty()) {
        runner.host().addPlayWatcher(&play);
        play.placeFrom([&runner] { return runner.place(); });
    }
    if (!runner.start()) {
        return devhost::exitCode::cannotStart;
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
        runner.run(runsAsRead ? static_cast<std::istream&>(scriptAsRead) : scriptFile, scriptPath, scriptPath);
    }
    runner.finish();
    // A script's verdict in one line, beside its messages: a passing script is not silent.
    if (const std::string summary = runner.expectationSummary(); !summary.empty() && !console) {
        std::cerr << "qdrl-host: " << (scriptPath.empty() ? "stdin" : scriptPath) << ": " << summary << '\n';
    }

    // Output that could not be written is a failure, reported where possible.
    errno = 0;
    std::cout.flush();
    const bool outFailed = !std::cout || std::ferror(stdout) != 0 || std::fflush(stdout) != 0;
    if (outFailed) {
        std::cerr << "qdrl-host: cannot write standard output: " << std::strerror(outputErrno(errno)) << '\n';
    }
    // Outside --variant all nobody else reads the file: the user is told.
    if (!run.childOf && runner.progressLost()) {
        std::cerr << "qdrl-host: --progress " << options.progressPath << ": cannot write the line numbers ("
                  << runner.progressProblem() << ")\n";
    }
    const bool pictureFailed = !svgPath.empty() && !writePicture(runner, play, svgPath);
    bool foundFailed = false;
    if (!run.foundFolder.empty()) {
        // For the parent of --accept --variant all, in a new file of the
        // parent's fresh folder: nothing there already is written through.
        std::ostringstream found;
        devhost::writeRunFound(found, {runner.foundLines(), runner.sourcedFailures(), devhost::scriptDigest(asStarted)});
        const std::string path = devhost::runFoundPath(run.foundFolder, options.host.variant).string();
        if (const std::string problem = devhost::writeNewFile(path, found.str()); !problem.empty()) {
            std::cerr << "qdrl-host: --found " << run.foundFolder << ": cannot write " << path << ": " << problem << '\n';
            foundFailed = true;
        }
    }
    const devhost::RunFound thisRun{runner.foundLines(), runner.sourcedFailures(), devhost::scriptDigest(asStarted)};
    const bool acceptFailed =
        run.accept && devhost::stopSignal == 0 &&
        !devhost::acceptFoundLines(scriptPath, asStarted,
                                   underDefault ? devhost::changesOfOneVariant(thisRun, *underDefault, options.host.variant)
                                                : devhost::changesOfOneRun(thisRun.lines),
                                   thisRun.sourced, std::cerr, std::cerr);
    std::cerr.flush();
    const bool errFailed = !std::cerr || std::ferror(stderr) != 0;
    if (devhost::stopSignal != 0) {
        return devhost::exitCode::stoppedBy(devhost::stopSignal);
    }
    // The parent of a child of --variant all judges by what it printed: if
    // that is not all there, the child has no verdict to give.
    if (run.childOf && (outFailed || errFailed || runner.progressLost())) {
        return devhost::childOutputLostCode;
    }
    // At the console a typo long before `quit` was told and fixed: only the
    // last line (or the save) decides; a script fails if any line did.
    const bool failed = console ? runner.lastLineFailed() : runner.failed();
    return failed || outFailed || errFailed || pictureFailed || acceptFailed || foundFailed || runner.progressLost()
               ? devhost::exitCode::failed
                                                                             : devhost::exitCode::allWell;
}
