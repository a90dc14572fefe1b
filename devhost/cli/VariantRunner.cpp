/*
 * Runs a script once per host variant, one child process after another, and turns how each child
 * ended into a verdict line. runEveryVariant builds a child's arguments, hands them to runChild,
 * which has a Windows and a POSIX form, and reads the child's progress file to say which script
 * line it had reached. The ChildEnd that comes back picks the verdict. With diff set, the
 * children's outputs collect in one folder and are compared after the last child has ended, so
 * that folder must outlive the loop.
 */
#include "VariantRunner.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "../sdk/HostVariant.h"
#include "LineDiff.h"
#include "VariantSummary.h"

#if defined(_WIN32)
#    include <windows.h>
#else
#    include <csignal>
#    include <cstring>
#    include <fcntl.h>
#    include <spawn.h>
#    include <sys/wait.h>
#    include <unistd.h>
// POSIX leaves this declaration to the program; runChild passes it on so that a child gets this
// process's environment.
extern char** environ;
#endif

namespace devhost {

namespace {

// What every child of a --diff run is given besides the run's own options:
// the console output then holds what is compared.
const std::vector<std::string> diffChildOptions = {};

// How a child ended.
struct ChildEnd {
    // Starting as notStarted lets runChild report any failure before the child runs with a plain
    // `return {}`.
    enum Kind { exited, crashed, timedOut, notStarted } kind = notStarted;
    // Stays 0 for timedOut and notStarted, so read it only together with kind.
    unsigned long code = 0; // exit code, signal or exception code
};

#if defined(_WIN32)

// One argument as the Windows C runtime reads it back.
std::string quoteArgument(const std::string& arg)
{
    // Backslashes alone need no quoting: C:\dir\x passes unchanged. An empty argument does need
    // quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        return arg;
    }
    std::string quoted = "\"";
    // Backslashes are held back and counted, because how they are written depends on the character
    // that follows the run.
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more added to escape the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before any other character
        // the run is written as it was.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // A run at the end stands before the closing quote, so it is doubled; otherwise its last
    // backslash would escape that quote.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

ChildEnd runChild(const std::vector<std::string>& args, const std::string& outputPath, double timeLimitSeconds)
{
    std::string commandLine;
    for (const std::string& arg : args) {
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);
    }
    // TRUE makes the output handle inheritable, which the child needs to use it as its standard
    // output.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Without a path the output is discarded. With one, CREATE_NEW fails if the file already
    // exists, and the child then counts as not started.
    HANDLE output = outputPath.empty() ? CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     &inherit, OPEN_EXISTING, 0, nullptr)
                                       : CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        return {};
    }
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(args[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The child holds its own inherited handle by now, so this copy is closed whether or not the
    // start succeeded.
    CloseHandle(output);
    if (!started) {
        return {};
    }
    CloseHandle(process.hThread);
    ChildEnd end;
    // Whole milliseconds: 2.5 seconds become 2500.
    const DWORD limit = static_cast<DWORD>(timeLimitSeconds * 1000.0);
    if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only requests the end. Waiting here makes sure the child is gone before
        // the caller reads and removes its files.
        WaitForSingleObject(process.hProcess, INFINITE);
        end.kind = ChildEnd::timedOut;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        // Exception codes (0xC0000005, an access violation) mark a crash.
        end.kind = code >= 0xC0000000u ? ChildEnd::crashed : ChildEnd::exited;
        end.code = code;
    }
    CloseHandle(process.hProcess);
    return end;
}

std::string crashText(unsigned long code)
{
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", code);
    return text;
}

unsigned long processId()
{
    return GetCurrentProcessId();
}

#else

// The pointers in argv refer to the strings in args, which must stay unchanged until posix_spawn
// returns. args[0] is used as a path as it stands, with no search through PATH.
ChildEnd runChild(const std::vector<std::string>& args, const std::string& outputPath, double timeLimitSeconds)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        // A new file of this run's own: O_EXCL refuses one put there by someone else.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    }
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return {};
    }
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    int status = 0;
    // With WNOHANG, 0 means the child is still running. The child is asked about before the clock,
    // so one that ends during the last sleep still counts as ended, not as timed out.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie while the other
            // variants run.
            waitpid(pid, &status, 0);
            end.kind = ChildEnd::timedOut;
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    // The abbreviation comes without its SIG prefix, and is null for an unknown number: 11 gives
    // "signal 11 (SIGSEGV)" on Linux.
    const char* name = sigabbrev_np(static_cast<int>(code));
    return "signal " + std::to_string(code) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
}

unsigned long processId()
{
    return static_cast<unsigned long>(getpid());
}

#endif

// The last line number the child wrote before it ended; 0 if none.
int lastLineReached(const std::filesystem::path& progress)
{
    std::ifstream file(progress);
    int line = 0;
    for (int number = 0; file >> number;) {
        line = number;
    }
    return line;
}

// A new folder of this run's own for the children's outputs; empty if none could be made.
std::filesystem::path makeOwnFolder(const std::filesystem::path& parent, const std::string& stem)
{
    namespace fs = std::filesystem;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = parent / (stem + "out-" + std::to_string(attempt));
        std::error_code ec;
        // create_directory returns false for a folder that already exists, so an existing one is
        // passed over and the next number tried, from out-0 up to out-99.
        if (fs::create_directory(folder, ec)) {
            fs::permissions(folder, fs::perms::owner_all, ec);
            return folder;
        }
    }
    return {};
}

// Binary mode keeps line endings as the child wrote them. A file that cannot be opened reads as
// empty, so a child that never started compares as one that printed nothing.
std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

int runEveryVariant(const VariantRunPlan& plan, std::ostream& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    // The process number keeps runs going on at the same time apart: process 4242 uses names such
    // as qdrl-host-4242-3.line.
    const std::string stem = "qdrl-host-" + std::to_string(processId()) + "-";
    fs::path outputs;
    if (plan.diff) {
        outputs = makeOwnFolder(folder, stem);
        if (outputs.empty()) {
            std::cerr << "qdrl-host: --diff: cannot make a folder for the outputs in " << folder.string() << '\n';
            return 2;
        }
    }
    const auto outputPath = [&](int i) { return outputs / (std::to_string(i) + ".out"); };
    int passed = 0;
    // Entry i belongs to variant i; explainFailures relies on this order, so each pass of the loop
    // must add exactly one entry.
    std::vector<bool> failed;
    for (int i = 0; i < HostVariant::count; ++i) {
        const std::string variant = HostVariant::fromIndex(i).text();
        const fs::path progress = folder / (stem + std::to_string(i) + ".line");
        const fs::path config = folder / (stem + std::to_string(i) + ".cfg");
        // Files left under the same names by an earlier process would give a wrong last line or
        // foreign settings.
        fs::remove(progress, ec);
        fs::remove(config, ec);
        std::vector<std::string> args{plan.self};
        args.insert(args.end(), plan.options.begin(), plan.options.end());
        if (plan.diff) {
            args.insert(args.end(), diffChildOptions.begin(), diffChildOptions.end());
        }
        args.insert(args.end(), {"--variant", variant, "--progress", progress.string()});
        if (!plan.configPath.empty()) {
            // Every variant starts from the same saved settings.
            if (fs::exists(plan.configPath, ec)) {
                fs::copy_file(plan.configPath, config, ec);
            }
            args.insert(args.end(), {"--config", config.string()});
        }
        args.push_back(plan.scriptPath);

        // Shows the verdicts so far before a wait that can last the whole time limit.
        out.flush();
        const ChildEnd end =
            runChild(args, plan.diff ? outputPath(i).string() : std::string(), plan.timeLimitSeconds);
        const int line = lastLineReached(progress);
        const std::string where =
            line > 0 ? " at " + plan.scriptPath + ":" + std::to_string(line) : " before the script's first line";
        std::string verdict;
        switch (end.kind) {
        case ChildEnd::notStarted: verdict = "FAILED: could not start " + plan.self; break;
        case ChildEnd::crashed: verdict = "CRASHED with " + crashText(end.code) + where; break;
        case ChildEnd::timedOut:
            verdict =
                "HUNG: stopped after " + std::to_string(static_cast<int>(plan.timeLimitSeconds)) + " s" + where;
            break;
        case ChildEnd::exited:
            verdict = end.code == 0 ? "passed" : "FAILED with exit code " + std::to_string(end.code);
            break;
        }
        // Only a normal exit with code 0 passes. The kind has to be checked too, since a child
        // that hung or never started also has code 0.
        const bool pass = end.kind == ChildEnd::exited && end.code == 0;
        passed += pass ? 1 : 0;
        failed.push_back(!pass);
        out << "variant " << variant << ": " << verdict << '\n';
        fs::remove(progress, ec);
        fs::remove(config, ec);
        fs::remove(config.string() + ".tmp", ec);
    }
    out << (passed == HostVariant::count ? "all " : "") << passed << " of " << HostVariant::count
        << " variants passed\n";
    const std::string explanation = explainFailures(failed);
    if (!explanation.empty()) {
        out << explanation << '\n';
    }
    if (plan.diff) {
        // Each variant's console against the first variant's.
        const std::string firstName = HostVariant::fromIndex(0).text();
        const std::string first = readWhole(outputPath(0));
        // Counts the variants after the first, so the total is one less than the number of
        // variants; an empty diff means equal output.
        int same = 0;
        for (int i = 1; i < HostVariant::count; ++i) {
            const std::string diff =
                unifiedDiff(first, readWhole(outputPath(i)), firstName, HostVariant::fromIndex(i).text());
            out << diff;
            same += diff.empty() ? 1 : 0;
        }
        out << same << " of " << HostVariant::count - 1 << " variants print the same console output as "
            << firstName << '\n';
        fs::remove_all(outputs, ec);
    }
    out.flush();
    // Differences in console output do not affect the result; only the verdicts do.
    return passed == HostVariant::count ? 0 : 1;
}

} // namespace devhost
