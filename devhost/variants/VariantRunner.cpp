#include "VariantRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

#include "../saving/FreshFolder.h"
#include "../script/ExitCodes.h"
#include "../sdk/HostVariant.h"
#include "LineDiff.h"
#include "../script/ScriptRunner.h"
#include "SharedMessages.h"
#include "VariantSummary.h"

#if defined(_WIN32)
#    include <windows.h>
#else
#    include <csignal>
#    include <fcntl.h>
#    include <spawn.h>
#    include <sys/wait.h>
#    include <unistd.h>
#    if defined(__linux__)
#        include <sys/prctl.h>
#    endif
extern char** environ;
#endif

namespace devhost {

namespace fs = std::filesystem;

namespace {

// How a child ended.
struct ChildEnd {
    enum Kind { exited, crashed, timedOut, stopped, notStarted } kind = notStarted;
    unsigned long code = 0; // exit code, signal or exception code; why it did not start (errno, Windows error)
};

// How long a wait for a child sleeps before it looks at the clock and the stop flag again.
constexpr auto pollInterval = std::chrono::milliseconds(5);

#if defined(_WIN32)

// One argument as the Windows C runtime reads it back.
std::string quoteArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        return arg;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// Every child is put in this job; the system ends them all when the job's
// last handle closes, which it does when this process ends, however it ends.
HANDLE childrenJob()
{
    static const HANDLE job = [] {
        const HANDLE made = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made != nullptr) {
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

ChildEnd runChild(const std::vector<std::string>& args, const std::string& outputPath, double timeLimitSeconds,
                  const std::string& errorsPath = {})
{
    std::string commandLine;
    for (const std::string& arg : args) {
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = outputPath.empty() ? CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     &inherit, OPEN_EXISTING, 0, nullptr)
                                       : CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        return {ChildEnd::notStarted, GetLastError()};
    }
    HANDLE errors = errorsPath.empty() ? GetStdHandle(STD_ERROR_HANDLE)
                                       : CreateFileA(errorsPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errors == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        CloseHandle(output);
        return {ChildEnd::notStarted, error};
    }
    SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // A child reads nothing of this run's input: one variant must not take what the next would see.
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    // Started suspended, so that it is in the job before it runs a line.
    const BOOL started = CreateProcessA(args[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) {
        CloseHandle(input);
    }
    if (!errorsPath.empty()) {
        CloseHandle(errors);
    }
    if (!started) {
        return {ChildEnd::notStarted, GetLastError()};
    }
    if (childrenJob() != nullptr) {
        AssignProcessToJobObject(childrenJob(), process.hProcess);
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    const auto slice = static_cast<DWORD>(pollInterval.count());
    while (WaitForSingleObject(process.hProcess, slice) == WAIT_TIMEOUT) {
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (late || stopSignal != 0) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hProcess);
            end.kind = late ? ChildEnd::timedOut : ChildEnd::stopped;
            return end;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // Exception codes (0xC0000005, an access violation) mark a crash.
    end.kind = code >= 0xC0000000u ? ChildEnd::crashed : ChildEnd::exited;
    end.code = code;
    CloseHandle(process.hProcess);
    return end;
}

std::string crashText(unsigned long code)
{
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", code);
    return text;
}

#else

ChildEnd runChild(const std::vector<std::string>& args, const std::string& outputPath, double timeLimitSeconds,
                  const std::string& errorsPath = {})
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child reads nothing of this run's input: one variant must not take what the next would see.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        // A new file of this run's own: O_EXCL refuses one put there by someone else.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    }
    if (!errorsPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    }
    // The parent ignores SIGPIPE to see write errors; the child starts with
    // every signal as a program normally does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return {ChildEnd::notStarted, static_cast<unsigned long>(failed)};
    }
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (late || stopSignal != 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            end.kind = late ? ChildEnd::timedOut : ChildEnd::stopped;
            return end;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    if (WIFSIGNALED(status)) {
        end.kind = ChildEnd::crashed;
        end.code = static_cast<unsigned long>(WTERMSIG(status));
    } else {
        end.kind = ChildEnd::exited;
        end.code = static_cast<unsigned long>(WEXITSTATUS(status));
    }
    return end;
}

std::string crashText(unsigned long code)
{
    const char* name = sigabbrev_np(static_cast<int>(code));
    return "signal " + std::to_string(code) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
}

#endif

// A folder of this run's own for the children's progress files and copies
// of the config file, made so that it cannot be another's.
std::optional<fs::path> makeRunFolder(std::string& problem)
{
    std::string why;
    const std::optional<fs::path> base = temporaryFolder(why);
    if (!base) {
        problem = why;
        return std::nullopt;
    }
    std::optional<fs::path> folder = makeFreshFolder(*base, "qdrl-host-" + std::to_string(processId()), why);
    if (!folder) {
        problem = "cannot make a folder in " + base->string() + ": " + why;
    }
    return folder;
}

// The last line the child wrote before it ended: a line number of the
// script, or FILE:LINE in a sourced file; empty if none.
std::string lastLineReached(const fs::path& progress)
{
    std::ifstream file(progress, std::ios::binary);
    std::string last;
    for (std::string line; std::getline(file, line);) {
        last = line;
    }
    return last;
}

std::string readWhole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Everything of one `--variant all` run: its temporary folder goes when it does.
class VariantRun {
public:
    VariantRun(const VariantRunPlan& plan, std::ostream& out, std::ostream& err) : plan_(plan), out_(out), err_(err)
    {
    }
    ~VariantRun()
    {
        if (folder_) {
            std::error_code ec;
            fs::remove_all(*folder_, ec);
        }
    }

    int run()
    {
        const int startCode = checkStart();
        if (startCode != 0) {
            return startCode;
        }
        std::string problem;
        folder_ = makeRunFolder(problem);
        if (!folder_) {
            err_ << "qdrl-host: --variant all: " << problem << '\n';
            return exitCode::cannotStart;
        }
        if (!readConfigFile()) {
            return exitCode::failed;
        }
        int passed = 0;
        int ran = 0;
        std::vector<bool> failed;
        finished_.clear();
        for (; ran < HostVariant::count && stopSignal == 0; ++ran) {
            const std::optional<bool> ok = runVariant(ran);
            if (!ok) {
                break; // stopped by a signal, or this variant could have no verdict (stopProblem_)
            }
            passed += *ok ? 1 : 0;
            failed.push_back(!*ok);
            if (writeFailed_) {
                return reportWriteError();
            }
        }
        sayMessages(ran);
        if (stopSignal != 0) {
            say("stopped by signal " + std::to_string(stopSignal) + " after " + std::to_string(ran) + " of " +
                std::to_string(HostVariant::count) + " variants");
            return writeFailed_ ? reportWriteError() : exitCode::stoppedBy(stopSignal);
        }
        if (!stopProblem_.empty()) {
            // A variant started from a cut copy would be judged on settings it never had, and one
            // whose output was cut on what it never said: no verdict, no rule, no diff.
            err_ << "qdrl-host: --variant all: " << stopProblem_ << "; stopped after " << ran << " of "
                 << HostVariant::count << " variants\n";
            return writeFailed_ ? reportWriteError() : exitCode::cannotStart;
        }
        say((passed == HostVariant::count ? "all " : "") + std::to_string(passed) + " of " +
            std::to_string(HostVariant::count) + " variants passed");
        const std::string explanation = explainFailures(failed);
        if (!explanation.empty()) {
            say(explanation);
        }
        if (plan_.diff) {
            sayDifferences();
        }
        if (writeFailed_) {
            return reportWriteError();
        }
        return passed == HostVariant::count ? exitCode::allWell : exitCode::failed;
    }

private:
    // Where variant `index` writes its messages, said once for all variants at the end.
    fs::path errorsPath(int index) const { return *folder_ / (std::to_string(index) + ".err"); }

    // The variants' messages, each once with the variants that gave it.
    void sayMessages(int ran)
    {
        std::vector<std::string> errors;
        for (int i = 0; i < ran; ++i) {
            errors.push_back(readWhole(errorsPath(i)));
        }
        for (const std::string& line : sharedMessages(errors)) {
            err_ << line << '\n';
        }
        err_.flush();
    }

    // Where variant `index` writes its console under --diff; empty: nowhere.
    fs::path outputPath(int index) const
    {
        return plan_.diff ? *folder_ / (std::to_string(index) + ".out") : fs::path();
    }

    // Each variant's console against the first variant's; only variants
    // that finished are counted as the same. A diff several variants share
    // is shown once, with the rule that picks them out (or their names).
    void sayDifferences()
    {
        const std::string firstName = HostVariant::fromIndex(0).text();
        const std::string first = readWhole(outputPath(0));
        struct SharedDiff {
            std::string text; // with the first of its variants in the header
            std::string body; // without the header's two lines
            std::vector<int> variants;
        };
        std::vector<SharedDiff> diffs;
        int same = 0;
        int finished = 0;
        for (int i = 1; i < HostVariant::count; ++i) {
            const std::string diff =
                unifiedDiff(first, readWhole(outputPath(i)), firstName, HostVariant::fromIndex(i).text());
            if (!diff.empty()) {
                const std::size_t headerEnd = diff.find('\n', diff.find('\n') + 1);
                const std::string body = headerEnd == std::string::npos ? diff : diff.substr(headerEnd + 1);
                const auto shared = std::ranges::find(diffs, body, &SharedDiff::body);
                if (shared == diffs.end()) {
                    diffs.push_back({diff, body, {i}});
                } else {
                    shared->variants.push_back(i);
                }
            }
            if (finished_[0] && finished_[static_cast<std::size_t>(i)]) {
                ++finished;
                same += diff.empty() ? 1 : 0;
            }
        }
        for (const SharedDiff& diff : diffs) {
            // The diff ends with its own newline; say() adds one.
            say(diff.text.substr(0, diff.text.size() - 1));
            if (diff.variants.size() > 1) {
                say("the same diff for " + std::to_string(diff.variants.size()) + " variants: " +
                    variantsText(diff.variants));
            }
        }
        if (!finished_[0]) {
            say(firstName + " did not finish: no variant is compared with its cut output");
            return;
        }
        say(std::to_string(same) + " of the " + std::to_string(finished) +
            " other variants that finished print the same console output as " + firstName);
    }

    std::vector<std::string> childArgs(ChildStart child) const
    {
        child.parent = processId();
        std::vector<std::string> args{plan_.self};
        const std::vector<std::string> given = plan_.childArguments(child);
        args.insert(args.end(), given.begin(), given.end());
        return args;
    }

    // A plain run's start, once: the module loaded and the user's own saved
    // settings read (never written) under the default variant. A start that a
    // single run would refuse or fail stops the whole run with its exit code;
    // the child's messages have already come through.
    int checkStart()
    {
        ChildStart child;
        child.checkStart = true;
        child.configPath = plan_.configPath;
        const std::vector<std::string> args = childArgs(child);
        out_.flush();
        const ChildEnd end = runChild(args, std::string(), plan_.timeLimitSeconds);
        if (end.kind == ChildEnd::stopped || stopSignal != 0) {
            return 0; // reported as a stop with no variant run
        }
        if (end.kind != ChildEnd::exited || end.code == 0) {
            // A crash or a hang is each variant's to report, with its line.
            return 0;
        }
        err_ << "qdrl-host: --variant all: no variant was run, since a plain run of the script fails at its start (above)\n";
        return static_cast<int>(end.code);
    }

    // The config file as it is now, for every variant to start from.
    bool readConfigFile()
    {
        if (plan_.configPath.empty()) {
            return true;
        }
        std::error_code ec;
        if (!fs::exists(plan_.configPath, ec)) {
            return true; // each child starts without, as a first run does
        }
        std::ifstream file(plan_.configPath, std::ios::binary);
        if (!file) {
            err_ << "qdrl-host: " << plan_.configPath << ": cannot be read; no variant was run\n";
            return false;
        }
        configText_.emplace(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return true;
    }

    // Runs variant `index` and prints its verdict; whether it passed, or
    // nothing if a signal stopped it.
    std::optional<bool> runVariant(int index)
    {
        const std::string variant = HostVariant::fromIndex(index).text();
        const fs::path progress = *folder_ / (std::to_string(index) + ".line");
        // A folder per child: its saves write their temporaries beside the copy.
        const fs::path own = *folder_ / std::to_string(index);
        const fs::path config = own / "saved.cfg";
        ChildStart child;
        child.variant = variant;
        child.progressPath = progress.string();
        if (!plan_.configPath.empty()) {
            stopProblem_ = writeOwnCopy(own, config);
            if (!stopProblem_.empty()) {
                return std::nullopt;
            }
            child.configPath = config.string();
            child.configName = plan_.configPath;
        }
        const std::vector<std::string> args = childArgs(child);

        out_.flush();
        const ChildEnd end =
            runChild(args, outputPath(index).string(), plan_.timeLimitSeconds, errorsPath(index).string());
        // Ctrl-C reaches the child too, which may end before this process
        // sees the signal: an interrupted variant has no verdict.
        if (end.kind == ChildEnd::stopped || stopSignal != 0) {
            return std::nullopt;
        }
        if (const std::string lost = outputLost(end); !lost.empty()) {
            say("variant " + variant + ": no verdict: " + lost);
            stopProblem_ = "variant " + variant + ": " + lost;
            return std::nullopt;
        }
        const std::string line = lastLineReached(progress);
        const std::string where =
            line.empty() ? " before the script's first line"
                         : " at " + (line.find(':') == std::string::npos ? plan_.scriptPath + ":" + line : line);
        std::string verdict;
        switch (end.kind) {
        case ChildEnd::notStarted: break; // told by outputLost
        case ChildEnd::crashed: verdict = "CRASHED with " + crashText(end.code) + where; break;
        case ChildEnd::timedOut: verdict = "HUNG: stopped after " + plan_.timeLimitText + " s" + where; break;
        case ChildEnd::stopped:
        case ChildEnd::exited:
            verdict = end.code == 0 ? "passed" : "FAILED with exit code " + std::to_string(end.code);
            break;
        }
        say("variant " + variant + ": " + verdict);
        finished_.push_back(end.kind == ChildEnd::exited);
        std::error_code ec;
        fs::remove(progress, ec);
        fs::remove_all(own, ec);
        return end.kind == ChildEnd::exited && end.code == 0;
    }

    // Why what a child printed, or would have, is not all there, or empty:
    // it could not be started with its files, or it said (by its exit code)
    // that it could not write its console, messages or progress.
    std::string outputLost(const ChildEnd& end) const
    {
        if (end.kind == ChildEnd::notStarted) {
            return "could not start " + plan_.self + " with its files in " + folder_->string() + ": " +
                   std::system_category().message(static_cast<int>(end.code));
        }
        if (end.kind == ChildEnd::exited && end.code == childOutputLostCode) {
            return "what it printed could not all be kept in " + folder_->parent_path().string() +
                   " (is its disk full?)";
        }
        return {};
    }

    // The config file as the run found it, in the folder `own` of one
    // child, to start from and save into; empty, or why it cannot be made.
    std::string writeOwnCopy(const fs::path& own, const fs::path& config) const
    {
        std::error_code ec;
        fs::create_directory(own, ec);
        if (!ec && configText_) {
            errno = 0;
            std::ofstream file(config, std::ios::binary);
            file << *configText_;
            file.close();
            if (!file) {
                ec.assign(errno != 0 ? errno : EIO, std::generic_category());
            }
        }
        if (!ec) {
            return {};
        }
        return "cannot copy " + plan_.configPath + " into " + folder_->parent_path().string() + ": " + ec.message();
    }

    // One line of the verdicts; a write that fails is remembered with its reason.
    void say(const std::string& line)
    {
        if (writeFailed_) {
            return;
        }
        errno = 0;
        out_ << line << '\n';
        out_.flush();
        if (!out_) {
            writeFailed_ = true;
            writeErrno_ = errno != 0 ? errno : EIO;
        }
    }

    int reportWriteError()
    {
        err_ << "qdrl-host: cannot write standard output: " << std::strerror(writeErrno_) << '\n';
        return exitCode::failed;
    }

    const VariantRunPlan& plan_;
    std::ostream& out_;
    std::ostream& err_;
    std::optional<fs::path> folder_;
    std::optional<std::string> configText_;
    // Why the run stopped before a verdict: a variant's copy of the saved
    // settings could not be made, or what a variant printed could not be kept.
    std::string stopProblem_;
    std::vector<bool> finished_; // by variant: it ended by itself, not by a crash or the time limit
    bool writeFailed_ = false;
    int writeErrno_ = 0;
};

} // namespace

int runEveryVariant(const VariantRunPlan& plan, std::ostream& out, std::ostream& err)
{
    VariantRun run(plan, out, err);
    return run.run();
}

void stopWithParent([[maybe_unused]] unsigned long parent)
{
#if defined(__linux__)
    // The kernel sends SIGKILL when the parent ends; if it ended before this
    // line ran, this process now has another parent and ends at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (static_cast<unsigned long>(getppid()) != parent) {
        raise(SIGKILL);
    }
#endif
}

} // namespace devhost
