// qdrl-host's console as a user meets it: qdrl-host run on a pseudo-terminal,
// typed at like a keyboard.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"

namespace {

// How long a wait for the host may take before the test fails: only a
// failing run waits this long, so it allows for a machine busy with other builds.
constexpr auto patience = std::chrono::seconds(60);

namespace fs = std::filesystem;

// One qdrl-host on a terminal of its own.
class TerminalRun {
public:
    explicit TerminalRun(const std::string& historyPath, std::vector<std::string> args = {})
    {
        std::vector<char*> argv{const_cast<char*>(QDRL_HOST_PATH)};
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("QDRL_HISTORY", historyPath.c_str(), 1);
            setenv("TERM", "vt100", 1);
            execv(QDRL_HOST_PATH, argv.data());
            _exit(127);
        }
    }
    ~TerminalRun()
    {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) {
            close(terminal_);
        }
    }

    bool started() const { return pid_ > 0; }

    void type(const std::string& keys)
    {
        ASSERT_EQ(write(terminal_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Reads what the terminal shows until `text` appears after `from`; false
    // after `patience` or when the terminal closes without it.
    bool waitFor(const std::string& text, std::size_t from = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (screen_.find(text, from) == std::string::npos) {
            if (!readSome(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Waits for the prompt after `from`, and for the line editor to take the
    // terminal out of line mode: keys typed before that would be echoed twice.
    bool waitForPrompt(std::size_t from = 0)
    {
        if (!waitFor("qdrl> ", from)) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + patience;
        termios mode{};
        while (tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & ICANON) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            usleep(1000);
        }
        return true;
    }

    // Ends the input with Ctrl-D (at a prompt), reads to the end and gives
    // the exit code; -1 if the host had to be killed.
    int finish()
    {
        type("\x04");
        return waitForExit();
    }

    // Reads to the end and gives the exit code; -1 if the host had to be killed.
    int waitForExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (readSome(deadline)) {
        }
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(1000);
        }
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& screen() const { return screen_; }
    pid_t pid() const { return pid_; }

private:
    // False at the deadline or when the terminal is closed.
    bool readSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{terminal_, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = read(terminal_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        screen_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int terminal_ = -1;
    bool finished_ = false;
    std::string screen_;
};

class Console : public ::testing::Test {
protected:
    std::string history() const { return (folder_ / "state" / "history").string(); }

    // Types a line and waits for the prompt after it; false if it never came.
    static bool typeLine(TerminalRun& run, const std::string& line)
    {
        const std::size_t from = run.screen().size();
        run.type(line + "\r");
        return run.waitFor("\n", from) && run.waitForPrompt(from);
    }

    // A folder of this test's own, made fresh, so that it cannot be another's.
    const ScratchFolder scratch_;
    const fs::path folder_ = scratch_.path();
};

TEST_F(Console, ShowsAPromptAndRunsWhatIsTyped)
{
    TerminalRun run(history());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForPrompt()) << run.screen();
    std::size_t from = run.screen().size();
    run.type("qdrl_max_blue 150\r");
    ASSERT_TRUE(run.waitForPrompt(from)) << run.screen();
    from = run.screen().size();
    run.type("qdrl_max_blue\r");
    EXPECT_TRUE(run.waitFor("qdrl_max_blue = \"150\"", from)) << run.screen();
    ASSERT_TRUE(run.waitForPrompt(from)) << run.screen();
    EXPECT_EQ(run.finish(), 0) << run.screen();
}

TEST_F(Console, RecallsALineOfAnEarlierRunWithTheUpArrow)
{
    {
        TerminalRun first(history());
        ASSERT_TRUE(first.waitForPrompt()) << first.screen();
        first.type("echo from-the-first-run\r");
        ASSERT_TRUE(first.waitFor("\nfrom-the-first-run")) << first.screen();
        ASSERT_TRUE(first.waitForPrompt(first.screen().find("\nfrom-the-first-run"))) << first.screen();
        EXPECT_EQ(first.finish(), 0);
    }
    ASSERT_TRUE(fs::exists(history())) << "no history file at " << history();
    TerminalRun second(history());
    ASSERT_TRUE(second.waitForPrompt()) << second.screen();
    second.type("\x1b[A\r"); // up arrow, Enter
    // The echo's output line, not the recalled line after the prompt.
    ASSERT_TRUE(second.waitFor("\nfrom-the-first-run")) << second.screen();
    ASSERT_TRUE(second.waitForPrompt(second.screen().find("\nfrom-the-first-run"))) << second.screen();
    EXPECT_EQ(second.finish(), 0);
}

TEST_F(Console, TwoConsolesSharingAHistoryFileKeepEachLineOnce)
{
    TerminalRun first(history());
    TerminalRun second(history());
    ASSERT_TRUE(first.waitForPrompt()) << first.screen();
    ASSERT_TRUE(second.waitForPrompt()) << second.screen();
    // Turn about, each line a name of its own (the file escapes blanks).
    ASSERT_TRUE(typeLine(first, "qdrl_min_blue")) << first.screen();
    ASSERT_TRUE(typeLine(second, "qdrl_max_blue")) << second.screen();
    ASSERT_TRUE(typeLine(first, "qdrl_min_orange")) << first.screen();
    ASSERT_TRUE(typeLine(second, "qdrl_max_orange")) << second.screen();
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);

    std::ifstream file(history());
    std::map<std::string, int> seen;
    for (std::string line; std::getline(file, line);) {
        ++seen[line];
    }
    for (const char* line : {"qdrl_min_blue", "qdrl_max_blue", "qdrl_min_orange", "qdrl_max_orange"}) {
        EXPECT_EQ(seen[line], 1) << line << " in the history file";
    }

    // What the file holds is what the next console recalls: Up goes back
    // through both consoles' lines, newest first.
    TerminalRun third(history());
    ASSERT_TRUE(third.waitForPrompt()) << third.screen();
    third.type("\x1b[A\x1b[A\r"); // up arrow twice, Enter
    EXPECT_TRUE(third.waitFor("qdrl_min_orange = ")) << third.screen();
    ASSERT_TRUE(third.waitForPrompt(third.screen().find("qdrl_min_orange = "))) << third.screen();
    EXPECT_EQ(third.finish(), 0);
}

TEST_F(Console, CompletesSettingNamesCommandsAndTheirWords)
{
    TerminalRun run(history());
    ASSERT_TRUE(run.waitForPrompt()) << run.screen();
    // Each line typed, then its output; the prompt comes back after it.
    const std::pair<const char*, const char*> lines[] = {
        {"qdrl_back_w\t\r", "\nqdrl_back_wall = \"5040\""},
        {"ech\tcompleted-command\r", "\ncompleted-command"},
        {"match onl\t\r", "qdrl> "},
        {"help sou\t\r", "\nusage: source FILE"},
        {"help qdrl_back_w\t\r", "\nusage: qdrl_back_wall [VALUE]"},
        {"qdrl_enabled 1\r", "qdrl> "},
        // Only in an online match does a car event get this answer.
        {"tick\r", "\nnull server"},
    };
    for (const auto& [keys, shown] : lines) {
        const std::size_t from = run.screen().size();
        run.type(keys);
        EXPECT_TRUE(run.waitFor(shown, from)) << keys << "\n" << run.screen();
        ASSERT_TRUE(run.waitForPrompt(from)) << run.screen();
    }
    EXPECT_EQ(run.finish(), 0) << run.screen();
}

TEST_F(Console, ShowsTheHostsNotesWithoutBeingAsked)
{
    TerminalRun run(history());
    ASSERT_TRUE(run.waitForPrompt()) << run.screen();
    const std::size_t from = run.screen().size();
    run.type("qdrl_update_min_orange 1\r");
    EXPECT_TRUE(run.waitFor("\n~ the module ran: qdrl_min_orange 0", from)) << run.screen();
    EXPECT_TRUE(run.waitFor("\n~ qdrl_min_orange changed from \"100.000000\" to \"0\"", from)) << run.screen();
    ASSERT_TRUE(run.waitForPrompt(from)) << run.screen();
    EXPECT_EQ(run.finish(), 0) << run.screen();
}

TEST_F(Console, CtrlCStopsALongTickAndTheSessionGoesOn)
{
    TerminalRun run(history());
    ASSERT_TRUE(run.waitForPrompt()) << run.screen();
    // Eight cars with the filter on: a million frames take a good fraction of a second.
    for (const char* line : {"cars 8", "qdrl_enabled 1", "qdrl_blue 1", "qdrl_max_blue 190"}) {
        ASSERT_TRUE(typeLine(run, line)) << run.screen();
    }
    // Should the tick end before Ctrl-C arrives (a stalled test), try again:
    // that Ctrl-C only gives up an empty line.
    bool interrupted = false;
    for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
        const std::size_t from = run.screen().size();
        run.type("tick 1000000\r");
        ASSERT_TRUE(run.waitFor("tick 1000000\r\n", from)) << run.screen();
        run.type("\x03");
        ASSERT_TRUE(run.waitForPrompt(from)) << run.screen();
        interrupted = run.screen().find("tick interrupted after ", from) != std::string::npos;
    }
    ASSERT_TRUE(interrupted) << run.screen();
    EXPECT_NE(run.screen().find(" of 1000000 frames"), std::string::npos) << run.screen();
    const std::size_t from = run.screen().size();
    ASSERT_TRUE(typeLine(run, "qdrl_blue")) << run.screen();
    ASSERT_TRUE(typeLine(run, "qdrl_max_blue")) << run.screen();
    EXPECT_NE(run.screen().find("qdrl_blue = \"1\"", from), std::string::npos) << run.screen();
    EXPECT_NE(run.screen().find("qdrl_max_blue = \"190\"", from), std::string::npos) << run.screen();
    EXPECT_EQ(run.screen().find("stopped by signal"), std::string::npos) << run.screen();
    EXPECT_EQ(run.finish(), 0) << run.screen();
}

TEST_F(Console, CtrlCWhileTypingClearsTheLine)
{
    TerminalRun run(history());
    ASSERT_TRUE(run.waitForPrompt()) << run.screen();
    std::size_t from = run.screen().size();
    run.type("qdrl_blue 1");
    ASSERT_TRUE(run.waitFor("qdrl_blue 1", from)) << run.screen();
    run.type("\x03");
    ASSERT_TRUE(run.waitFor("^C", from)) << run.screen();
    ASSERT_TRUE(run.waitForPrompt(from)) << run.screen();
    from = run.screen().size();
    ASSERT_TRUE(typeLine(run, "qdrl_blue")) << run.screen();
    EXPECT_NE(run.screen().find("\nqdrl_blue = \"0\"", from), std::string::npos) << run.screen();
    // At an empty prompt too: a fresh prompt, and the session goes on.
    from = run.screen().size();
    run.type("\x03");
    ASSERT_TRUE(run.waitForPrompt(from)) << run.screen();
    ASSERT_TRUE(typeLine(run, "echo still here")) << run.screen();
    EXPECT_NE(run.screen().find("\nstill here", from), std::string::npos) << run.screen();
    EXPECT_EQ(run.finish(), 0) << run.screen();
}

TEST_F(Console, QuitAndExitLeaveWithExitCodeZeroAndSaveTheSettings)
{
    for (const char* word : {"quit", "exit"}) {
        const std::string config = (folder_ / (std::string(word) + ".cfg")).string();
        TerminalRun run(history(), {"--config", config});
        ASSERT_TRUE(run.waitForPrompt()) << run.screen();
        ASSERT_TRUE(typeLine(run, "qdrl_max_blue 190")) << run.screen();
        const std::size_t from = run.screen().size();
        run.type(std::string(word) + "\r");
        EXPECT_EQ(run.waitForExit(), 0) << run.screen();
        EXPECT_EQ(run.screen().find("qdrl> ", from), std::string::npos) << word << ": " << run.screen();
        std::ifstream file(config);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_NE(text.str().find("qdrl_max_blue \"190\"\n"), std::string::npos) << word << ": " << text.str();
    }
}

TEST_F(Console, GreetsWithABannerAndHelpsWithCommandsAndTypos)
{
    TerminalRun run(history(), {"--hooks", "add"});
    ASSERT_TRUE(run.waitForPrompt()) << run.screen();
    const std::string banner = run.screen().substr(0, run.screen().find("qdrl> "));
    for (const std::string& shown :
         {std::string("Quendrel " QDRL_PROJECT_VERSION " loaded as qdrl from "),
          std::string("host variant commands=now,hooks=add,same-value=notify,held=differing\r\n"),
          "history in " + history() + "\r\n", std::string("help lists the commands"),
          std::string("quit or Ctrl-D leaves")}) {
        EXPECT_NE(banner.find(shown), std::string::npos) << "the banner lacks \"" << shown << "\":\n" << banner;
    }
    std::size_t from = run.screen().size();
    ASSERT_TRUE(typeLine(run, "help expect")) << run.screen();
    for (const char* form : {"\nusage: expect WHAT [when CHOICES]", "\n  expect logs N \"TEXT\"", "\n  expect no-log",
                             "\n  expect ball none", "\n  expect goal orange|blue ...", "\n  ... when CHOICES",
                             "\nexample: expect log "}) {
        EXPECT_NE(run.screen().find(form, from), std::string::npos) << "help expect lacks " << form << run.screen();
    }
    from = run.screen().size();
    ASSERT_TRUE(typeLine(run, "qdrl_bleu 1")) << run.screen();
    EXPECT_NE(run.screen().find("unknown command or setting \"qdrl_bleu\"; did you mean qdrl_blue?", from),
              std::string::npos)
        << run.screen();
    from = run.screen().size();
    ASSERT_TRUE(typeLine(run, "tcik 2")) << run.screen();
    EXPECT_NE(run.screen().find("did you mean tick?", from), std::string::npos) << run.screen();
    // Errors make the run's exit code 1, as in a script.
    EXPECT_EQ(run.finish(), 1) << run.screen();
}

// The banner says where the settings will be saved only when they will be.
TEST_F(Console, TheBannerSaysWhereSettingsGoOnlyWhenTheyWillBeSaved)
{
    const std::string fresh = (folder_ / "fresh.cfg").string();
    const std::string unreadable = (folder_ / "long.cfg").string();
    {
        // A line over 1 MiB: the file cannot be read, so it is never written.
        std::ofstream file(unreadable, std::ios::binary);
        file << "qdrl_blue \"" << std::string(std::size_t(1) << 21, '1') << "\"\n";
    }
    struct Case {
        std::vector<std::string> args;
        std::string shown;
        bool saves;
    };
    for (const Case& c : std::vector<Case>{
             {{}, "settings are not saved: --config FILE keeps them\r\n", false},
             {{"--config", fresh}, "settings you change are saved in " + fresh + "\r\n", true},
             {{"--config", unreadable}, "settings are not saved: " + unreadable + " could not be read\r\n", false},
         }) {
        TerminalRun run(history(), c.args);
        ASSERT_TRUE(run.waitForPrompt()) << run.screen();
        const std::string banner = run.screen().substr(0, run.screen().find("qdrl> "));
        EXPECT_NE(banner.find(c.shown), std::string::npos) << "the banner lacks " << c.shown << banner;
        // No other line says they are saved.
        EXPECT_EQ(banner.find("saved in") != std::string::npos, c.saves) << banner;
        run.finish();
    }
}

// At the console an earlier typo, told and fixed, does not make the exit 1:
// only the last line typed before leaving counts.
TEST_F(Console, LeavesWithZeroUnlessTheLastLineFailed)
{
    struct Case {
        std::vector<std::string> lines;
        const char* leave; // "quit" or Ctrl-D
        int exitCode;
    };
    const Case cases[] = {
        {{"tcik 2", "tick 2"}, "quit", 0},
        {{"tcik 2", "tick 2"}, "\x04", 0},
        {{"tick 2", "tcik 2"}, "quit", 1},
        {{"tick 2", "tcik 2", ""}, "\x04", 1},
        {{"expect qdrl_max_blue 200", "echo fixed"}, "quit", 0},
    };
    for (const Case& c : cases) {
        TerminalRun run(history());
        ASSERT_TRUE(run.waitForPrompt()) << run.screen();
        for (const std::string& line : c.lines) {
            ASSERT_TRUE(typeLine(run, line)) << run.screen();
        }
        run.type(c.leave == std::string("quit") ? "quit\r" : c.leave);
        EXPECT_EQ(run.waitForExit(), c.exitCode) << c.lines.back() << ", " << c.leave << ":\n" << run.screen();
    }
}

TEST_F(Console, SigtermStillStopsTheSessionAndSaysWhetherItSaves)
{
    const std::string config = (folder_ / "saved.cfg").string();
    for (const bool saving : {false, true}) {
        TerminalRun run(history(), saving ? std::vector<std::string>{"--config", config} : std::vector<std::string>{});
        ASSERT_TRUE(run.waitForPrompt()) << run.screen();
        ASSERT_TRUE(typeLine(run, "qdrl_max_blue 190")) << run.screen();
        kill(run.pid(), SIGTERM);
        EXPECT_EQ(run.waitForExit(), 128 + SIGTERM) << run.screen();
        EXPECT_NE(run.screen().find(saving ? "stopped by signal 15; saving and leaving\r\n"
                                           : "stopped by signal 15; leaving\r\n"),
                  std::string::npos)
            << run.screen();
    }
    std::ifstream file(config);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("qdrl_max_blue \"190\"\n"), std::string::npos) << text.str();
}

} // namespace
