#include "VariantRunner.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../sdk/HostVariant.h"

#if defined(_WIN32)
#    include <windows.h>
#else
#    include <csignal>
#    include <cstring>
#    include <fcntl.h>
#    include <spawn.h>
#    include <sys/wait.h>
#    include <unistd.h>
extern char** environ;
#endif

namespace devhost {

namespace {

// How a child ended.
struct ChildEnd {
    enum Kind { exited, crashed, timedOut, notStarted } kind = notStarted;
    unsigned long code = 0; // exit code, signal or exception code
};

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

ChildEnd runChild(const std::vector<std::string>& args, double timeLimitSeconds)
{
    std::string commandLine;
    for (const std::string& arg : args) {
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nul;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(args[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(nul);
    if (!started) {
        return {};
    }
    CloseHandle(process.hThread);
    ChildEnd end;
    const DWORD limit = static_cast<DWORD>(timeLimitSeconds * 1000.0);
    if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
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

ChildEnd runChild(const std::vector<std::string>& args, double timeLimitSeconds)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return {};
    }
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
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

} // namespace

int runEveryVariant(const VariantRunPlan& plan, std::ostream& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    const std::string stem = "qdrl-host-" + std::to_string(processId()) + "-";
    int passed = 0;
    for (int i = 0; i < HostVariant::count; ++i) {
        const std::string variant = HostVariant::fromIndex(i).text();
        const fs::path progress = folder / (stem + std::to_string(i) + ".line");
        const fs::path config = folder / (stem + std::to_string(i) + ".cfg");
        fs::remove(progress, ec);
        fs::remove(config, ec);
        std::vector<std::string> args{plan.self};
        args.insert(args.end(), plan.options.begin(), plan.options.end());
        args.insert(args.end(), {"--variant", variant, "--progress", progress.string()});
        if (!plan.configPath.empty()) {
            // Every variant starts from the same saved settings.
            if (fs::exists(plan.configPath, ec)) {
                fs::copy_file(plan.configPath, config, ec);
            }
            args.insert(args.end(), {"--config", config.string()});
        }
        args.push_back(plan.scriptPath);

        out.flush();
        const ChildEnd end = runChild(args, plan.timeLimitSeconds);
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
        if (end.kind == ChildEnd::exited && end.code == 0) {
            ++passed;
        }
        out << "variant " << variant << ": " << verdict << '\n';
        fs::remove(progress, ec);
        fs::remove(config, ec);
        fs::remove(config.string() + ".tmp", ec);
    }
    out << (passed == HostVariant::count ? "all " : "") << passed << " of " << HostVariant::count
        << " variants passed\n";
    out.flush();
    return passed == HostVariant::count ? 0 : 1;
}

} // namespace devhost
