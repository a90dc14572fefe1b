/*
 * Runs a script through a ScriptRunner inside the test process and hands back what it printed as
 * separate lines, with the error text and a failure flag. Unless a caller names a module, the path
 * is built from the running program's own folder. The line filters each return a new vector in the
 * original order, so tests can chain them on a run's output.
 */
#include "HostRun.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "../../devhost/script/ScriptRunner.h"

#if defined(_WIN32)
#    include <windows.h>
#endif

std::string testProgramDir()
{
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH];
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::filesystem::path(buffer).parent_path().string();
#else
    // The link names the running executable, so the result does not depend on the working
    // directory.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

std::string modulePath()
{
#if defined(_WIN32)
    return (std::filesystem::path(testProgramDir()) / "qdrl.dll").string();
#else
    return (std::filesystem::path(testProgramDir()) / "qdrl.so").string();
#endif
}

HostRun runHost(const std::string& script, const HostRunOptions& options)
{
    devhost::SessionOptions sessionOptions;
    sessionOptions.modulePath = options.module.empty() ? modulePath() : options.module;
    sessionOptions.configPath = options.config;
    sessionOptions.host.trace = options.trace;
    sessionOptions.notes = options.notes;
    sessionOptions.host.variant = options.variant;
    // Must follow the copy of the variant, which would overwrite it; either switch alone turns
    // deferral on.
    sessionOptions.host.variant.deferredCommands = options.deferred || options.variant.deferredCommands;
    sessionOptions.host.refusedCommands = options.refused;

    std::ostringstream out;
    std::ostringstream err;
    HostRun run;
    {
        devhost::ScriptRunner runner(sessionOptions, out, err);
        if (runner.start()) {
            std::istringstream input(script);
            runner.run(input, "test");
            runner.finish();
        }
        // Any error text counts as failure, even if the runner itself reports none. Read here
        // because the runner ends with this block.
        run.failed = runner.failed() || !err.str().empty();
    }
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        run.out.push_back(line);
    }
    run.err = err.str();
    return run;
}

std::vector<std::string> withoutRegistration(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the line's start.
        if (line.rfind("[register] ", 0) != 0 && line.rfind("[listen] ", 0) != 0 &&
            line != "[hook] Function TAGame.Ball_TA.Explode") {
            kept.push_back(line);
        }
    }
    return kept;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

std::vector<std::string> afterLastMarker(const std::vector<std::string>& lines, const std::string& marker)
{
    const auto last = std::find(lines.rbegin(), lines.rend(), marker);
    // The base of a reverse iterator is the element after its match: in a, --, b it points at b.
    // With no match it is the beginning, so every line is kept.
    return std::vector<std::string>(last.base(), lines.end());
}

namespace {

devhost::SessionOptions withModule(devhost::SessionOptions options)
{
    if (options.modulePath.empty()) {
        options.modulePath = modulePath();
    }
    return options;
}

} // namespace

// The struct declares both streams before the runner, so they are constructed first and outlive
// it.
InProcessHost::InProcessHost(devhost::SessionOptions options) : runner(withModule(std::move(options)), out, err) {}
