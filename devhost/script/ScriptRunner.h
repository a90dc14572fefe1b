#pragma once

// devhost/script/: the script interpreter. ScriptRunner reads lines and
// dispatches them through CommandTable, the one table of commands (dispatch,
// help, completion); Expectations checks the `expect` lines, WhenRule reads
// their `when`; ScriptOptions reads a script's `#> args:` header;
// NearestName suggests the name a typo meant; SettingMeaning says what a
// module setting does, for `help`.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../loader/HostSession.h"
#include "../loader/LoadedPlugin.h"
#include "../sdk/ConsoleLine.h"
#include "../sdk/Host.h"
#include "Expectations.h"

namespace devhost {

// Set from a signal handler to the signal's number: a run stops after the
// line it is on (a long tick after its current frame).
extern volatile std::sig_atomic_t stopSignal;
// Set by Ctrl-C at an interactive console: the line being run stops (a
// tick after its current frame, a sourced script before its next line) and
// the console asks for the next line; the session goes on.
extern volatile std::sig_atomic_t interruptSignal;

class ScriptRunner;

// Opens the script at `path` into `file` for reading as bytes: why it cannot
// be read ("Is a directory", the system's reason), or empty if it can.
std::string openScript(const std::filesystem::path& path, std::ifstream& file);

// One host command: what drives dispatch, `help` and completion. Its
// handler lives in the room of its job; the table binds the two.
struct CommandInfo {
    std::string name;
    std::string usage;              // "plugin load|unload|recreate"
    std::string help;               // one line
    std::vector<std::string> words; // the words that may follow the name
    bool settingNameFollows = false;
    void (*run)(ScriptRunner& runner, const std::vector<std::string>& words) = nullptr;
    std::string example;              // a whole line, for `help NAME`
    std::vector<std::string> details; // more lines for `help NAME`
};

// qdrl-host's line interpreter: reads lines, runs each through the command
// table or as a console line, and reports errors with the script's name and
// line. The host, the module and the config file are its HostSession's.
class ScriptRunner {
public:
    // `out` is the console: every line reaches it through the host.
    ScriptRunner(SessionOptions options, std::ostream& out, std::ostream& err);
    ~ScriptRunner();

    // Every host command, in the order `help` lists them.
    static const std::vector<CommandInfo>& commands();
    // The names of the settings the host holds now.
    std::vector<std::string> settingNames() const;

    // Reads the config file and loads the module; false if the host cannot start
    // (the module cannot be loaded, the settings path is not a file).
    bool start();
    // Runs every line of the script; `scriptName` names it in errors.
    // `file` is the script's file, if it has one: `source` finds relative
    // names beside it.
    void run(std::istream& script, const std::string& scriptName, const std::filesystem::path& file = {});
    void runLine(std::string_view line);
    // The module's name as the real host's console takes it: its file name
    // without the extension (`qdrl`).
    std::string moduleName() const { return session_.moduleName(); }
    // Whether the settings this run changes will be written to a file.
    bool writesConfigFile() const { return session_.writesConfigFile(); }
    // A `quit` or `exit` line was run: no more lines are read.
    bool quitting() const { return quitting_; }
    // The longest script or settings line: a longer one is an error.
    static constexpr std::size_t maxLineBytes = 1 << 20;
    // The most scripts that may be sourced one inside another.
    static constexpr std::size_t maxSourceDepth = 64;
    // Unloads the module and saves settings.
    void finish();
    bool failed() const { return failed_; }
    // An `expect` line of the top script that was checked: the line as it
    // ran, whether it held and, if not, what --accept would write in its place.
    struct FoundLine {
        int line;
        std::string ran;
        std::string written; // its expectation's words without `when`: "logs 5 \"TEXT\""
        bool held;
        FoundExpectation found;        // empty if it held
        std::vector<std::string> when; // the words after its `when`, as written
    };
    const std::vector<FoundLine>& foundLines() const { return foundLines_; }
    // The failing `expect` lines of sourced scripts ("helpers.qdrl:3"), which
    // --accept does not rewrite.
    std::vector<std::string> sourcedFailures() const;
    // "N expectations held" or "K of N expectations failed (lines 12, 30)",
    // then "; 2 other lines failed (lines 4, 9)" if others did, and "; the
    // run failed at start" or "at the end" (the config file); empty if the
    // run checked none.
    std::string expectationSummary() const;
    // What an interactive console's exit says: the last line typed, or the
    // save at the end, went wrong (an earlier typo is forgotten).
    bool lastLineFailed() const { return lastLineFailed_ || finishFailed_; }
    // Where the run is: the line of the top script ("12") or of a sourced
    // one ("drills.qdrl:3"); empty between scripts.
    std::string place() const;
    Host& host() { return session_.host(); }
    LoadedPlugin* plugin() { return session_.plugin(); }
    // Whether a line number could not be written to the progress file, and why.
    bool progressLost() const { return !progressProblem_->empty(); }
    const std::string& progressProblem() const { return *progressProblem_; }

private:
    // The line being run as messages name it: "12", or "helpers.qdrl:3" in a sourced script.
    std::string lineLabel() const;
    using Words = std::vector<std::string>;

    // An error of the line being run: counted, then told, with the command's
    // usage from its table in place of usageError's mark.
    void error(const std::string& message);
    void noteFailure();
    void tell(const std::string& message);
    // A usage error with the word a typo of the line's second word meant.
    std::string withSuggestion(const std::string& message) const;
    // Reports a handler's error, if it has one.
    void report(const std::string& problem);
    // An error or warning about the config file, at a line or none (0).
    void configMessage(int line, const std::string& message, bool warning);

    // Reads and runs lines until the stream ends, a signal stops the run or
    // a line quits; nested for `source`.
    void runLines(std::istream& script, const std::string& scriptName, bool topLevel);
    // The error for a first word that is no command and no setting.
    std::string unknownWordMessage(const std::string& word) const;

    // The interpreter's own commands.
    void helpCommand(const Words& words);
    void quitCommand(const Words& words);
    void sourceCommand(const Words& words);
    // An `expect` line: checked, counted and its line kept if it failed.
    void expectLine();

    SessionOptions options_;
    std::ostream& err_;
    std::function<void(const std::string&)> progress_;
    std::shared_ptr<std::string> progressProblem_ = std::make_shared<std::string>();
    std::string scriptName_ = "-";
    std::vector<ConsoleWord> lineWords_; // the words of the line being run, with their quotes
    std::string_view lineText_;          // the line being run, as written
    // The command being run and its words, so that its usage error can name the word a typo meant.
    const CommandInfo* command_ = nullptr;
    const Words* commandWords_ = nullptr;
    int lineNumber_ = 0;
    std::size_t nesting_ = 0; // scripts sourced inside the top one being run
    bool failed_ = false;
    bool lastWasExpect_ = false;
    bool lastLineFailed_ = false;
    bool startFailed_ = false;
    bool finishFailed_ = false;
    int expectationsChecked_ = 0;
    std::vector<std::string> failedExpectations_; // "12", or "helpers.qdrl:3" in a sourced script
    std::vector<std::string> failedLines_;        // every line that failed, named the same way
    std::vector<FoundLine> foundLines_;
    std::size_t topFiles_ = 0; // 1 if the top script is a file in files_
    bool quitting_ = false;
    bool stopReported_ = false;
    // The script files being run, outermost first: each sourced file, and
    // the top script if it is a file.
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> canonical_; // the same files, each by its canonical path
    // Last: made once the rest is, and gone (the module unloaded) before it.
    HostSession session_;
};

} // namespace devhost
