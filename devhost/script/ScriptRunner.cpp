#include "ScriptRunner.h"

#include <fstream>

#include "../play/PlayCommands.h"
#include "../sdk/ConsoleLine.h"
#include "../sdk/NumberText.h"
#include "Expectations.h"
#include "NearestName.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <unordered_map>

namespace devhost {

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t interruptSignal = 0;

namespace {

// Editors on Windows may begin a UTF-8 file with it.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// One line of a script: it ends at LF, CRLF or a lone CR (old Mac files), so
// that no ending joins two lines into one. The LF of a CRLF is dropped when the
// next line is read, so a line ending in CR is run without waiting for more
// input. False at the end of input (or when reading fails) with nothing read,
// and at a line longer than maxLineBytes, with `tooLong` set: memory stays
// bounded whatever comes in.
bool readScriptLine(std::istream& script, std::string& line, bool& afterCarriageReturn, bool& tooLong)
{
    line.clear();
    std::streambuf& in = *script.rdbuf();
    using Traits = std::char_traits<char>;
    for (auto c = in.sbumpc();; c = in.sbumpc()) {
        if (Traits::eq_int_type(c, Traits::eof())) {
            script.setstate(std::ios::eofbit);
            return !line.empty();
        }
        const bool skip = afterCarriageReturn && line.empty() && c == '\n';
        afterCarriageReturn = false;
        if (skip) {
            continue;
        }
        if (c == '\n' || c == '\r') {
            afterCarriageReturn = c == '\r';
            return true;
        }
        if (line.size() == ScriptRunner::maxLineBytes) {
            tooLong = true;
            return false;
        }
        line += Traits::to_char_type(c);
    }
}

} // namespace

std::string openScript(const std::filesystem::path& path, std::ifstream& file)
{
    // A folder opens as a stream on some systems, and then reads as nothing.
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

std::vector<std::string> ScriptRunner::settingNames() const
{
    std::vector<std::string> names;
    for (const auto& setting : session_.host().settings().all()) {
        names.push_back(setting->name);
    }
    return names;
}

ScriptRunner::ScriptRunner(SessionOptions options, std::ostream& out, std::ostream& err)
    : options_(options), err_(err),
      session_(std::move(options), out, err, [this](const std::string& message) { error(message); },
               [this](int line, const std::string& message, bool warning) { configMessage(line, message, warning); })
{
    if (!options_.progressPath.empty()) {
        errno = 0;
        auto file = std::make_shared<std::ofstream>(options_.progressPath, std::ios::app);
        if (!*file) {
            *progressProblem_ = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        }
        // Flushed at once: a crash on this line must not lose its number.
        progress_ = [file, problem = progressProblem_](const std::string& line) {
            errno = 0;
            *file << line << std::endl;
            if (!*file && problem->empty()) {
                *problem = errno != 0 ? std::strerror(errno) : "it cannot be written";
            }
        };
    }
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::error(const std::string& message)
{
    noteFailure();
    // The command said its words do not fit: its usage is the table's.
    if (const std::size_t mark = message.find(usageMark); command_ != nullptr && mark != std::string::npos) {
        tell(std::string(message).replace(mark, usageMark.size(), "usage: " + command_->usage));
        return;
    }
    tell(message);
}

void ScriptRunner::noteFailure()
{
    failed_ = true;
    lastLineFailed_ = true;
    if (const std::string here = lineLabel(); lineNumber_ > 0 && (failedLines_.empty() || failedLines_.back() != here)) {
        failedLines_.push_back(here);
    }
}

void ScriptRunner::tell(const std::string& message)
{
    err_ << "qdrl-host: " << scriptName_;
    if (lineNumber_ > 0) {
        err_ << ":" << lineNumber_;
    }
    err_ << ": " << withSuggestion(message) << '\n';
}

void ScriptRunner::report(const std::string& problem)
{
    if (!problem.empty()) {
        error(problem);
    }
}

std::string ScriptRunner::withSuggestion(const std::string& message) const
{
    // "match lcoal": the usage, and the word it most likely meant.
    if (command_ == nullptr || commandWords_ == nullptr || !message.starts_with("usage:") ||
        commandWords_->size() < 2 || command_->words.empty()) {
        return message;
    }
    const std::string& word = (*commandWords_)[1];
    if (std::ranges::find(command_->words, word) != command_->words.end()) {
        return message;
    }
    return message + didYouMean(word, command_->words);
}

void ScriptRunner::configMessage(int line, const std::string& message, bool warning)
{
    // A failure of the script line being run (restart), or of the start or
    // the end: the file's own line is only where the message points.
    if (!warning) {
        noteFailure();
    }
    const std::string savedName = scriptName_;
    const int savedLine = lineNumber_;
    scriptName_ = options_.configName.empty() ? options_.configPath : options_.configName;
    lineNumber_ = line;
    if (warning) {
        err_ << "qdrl-host: " << scriptName_ << (line > 0 ? ":" + std::to_string(line) : "") << ": warning: " << message
             << '\n';
    } else {
        tell(message);
    }
    scriptName_ = savedName;
    lineNumber_ = savedLine;
}

bool ScriptRunner::start()
{
    scriptName_ = "start";
    const bool before = failed_;
    failed_ = false;
    const bool started = session_.start();
    startFailed_ = failed_;
    failed_ = failed_ || before;
    return started;
}

void ScriptRunner::run(std::istream& script, const std::string& scriptName, const std::filesystem::path& file)
{
    topFiles_ = file.empty() ? 0 : 1;
    if (!file.empty()) {
        std::error_code ec;
        files_.push_back(file);
        canonical_.push_back(std::filesystem::canonical(file, ec));
    }
    runLines(script, scriptName, true);
    files_.clear();
    canonical_.clear();
}

void ScriptRunner::expectLine()
{
    ExpectChecked checked;
    const std::string problem = expectCommand(host(), lineWords_, &checked);
    if (checked.checked) {
        ++expectationsChecked_;
    }
    if (checked.checked && !checked.held) {
        failedExpectations_.push_back(lineLabel());
    }
    if (checked.checked && files_.size() <= topFiles_) {
        ExpectationParts parts = splitWhen({lineWords_.begin() + 1, lineWords_.end()});
        std::string written;
        for (const ConsoleWord& word : parts.body) {
            written += (written.empty() ? "" : " ") + (word.quoted ? "\"" + word.text + "\"" : word.text);
        }
        FoundLine found{.line = lineNumber_, .ran = std::string(lineText_), .written = std::move(written),
                        .held = checked.held, .found = {}, .when = std::move(parts.when)};
        if (!checked.held) {
            found.found = foundExpectation(host(), parts.body);
        }
        foundLines_.push_back(std::move(found));
    }
    report(problem);
}

std::vector<std::string> ScriptRunner::sourcedFailures() const
{
    std::vector<std::string> sourced;
    std::ranges::copy_if(failedExpectations_, std::back_inserter(sourced),
                         [](const std::string& line) { return line.find(':') != std::string::npos; });
    return sourced;
}

namespace {

// "N expectations held" or "K of N expectations failed (lines 12, 30)", then
// the lines that failed otherwise, from a run's (or a sourced file's) counts.
std::string verdictText(int checkedCount, std::span<const std::string> failedExpectations,
                        std::span<const std::string> failedLines)
{
    const std::string checked = std::to_string(checkedCount) +
                                (checkedCount == 1 ? " expectation" : " expectations");
    const auto listed = [](std::span<const std::string> lines) {
        std::string text = lines.size() == 1 ? "line " : "lines ";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += (i == 0 ? "" : ", ") + lines[i];
        }
        return text;
    };
    std::string summary = failedExpectations.empty() ? checked + " held"
                                                      : std::to_string(failedExpectations.size()) + " of " + checked +
                                                            " failed (" + listed(failedExpectations) + ")";
    // Lines that failed otherwise (a mistyped expect line, an unknown command)
    // are said too, or "held" would read as a pass.
    // Each failed expectation is among the failed lines too: taken out once
    // each, by count, so that 100,000 failures are sorted in time in proportion.
    std::unordered_map<std::string_view, std::size_t> expectationFailures;
    for (const std::string& line : failedExpectations) {
        ++expectationFailures[line];
    }
    std::vector<std::string> others;
    for (const std::string& line : failedLines) {
        const auto found = expectationFailures.find(line);
        if (found != expectationFailures.end() && found->second > 0) {
            --found->second;
        } else {
            others.push_back(line);
        }
    }
    if (!others.empty()) {
        summary += "; " + std::to_string(others.size()) + (others.size() == 1 ? " other line" : " other lines") +
                   " failed (" + listed(others) + ")";
    }
    return summary;
}

} // namespace

std::string ScriptRunner::expectationSummary() const
{
    // A child of --variant all reports to its parent, which speaks for all of them.
    if (expectationsChecked_ == 0 || !options_.progressPath.empty()) {
        return {};
    }
    std::string summary = verdictText(expectationsChecked_, failedExpectations_, failedLines_);
    // Failures at no line of the script: the config file read at start or written at the end.
    if (startFailed_) {
        summary += "; the run failed at start";
    }
    if (finishFailed_) {
        summary += "; the run failed at the end";
    }
    return summary;
}

std::string ScriptRunner::lineLabel() const
{
    return files_.size() > topFiles_ ? scriptName_ + ":" + std::to_string(lineNumber_) : std::to_string(lineNumber_);
}

void ScriptRunner::runLines(std::istream& script, const std::string& scriptName, bool topLevel)
{
    const std::string outerName = scriptName_;
    const int outerLine = lineNumber_;
    scriptName_ = scriptName;
    lineNumber_ = 0;
    nesting_ += topLevel ? 0 : 1;
    const auto leaving = [&] { return stopSignal != 0 || quitting_ || (!topLevel && interruptSignal != 0); };
    std::string line;
    bool afterCarriageReturn = false;
    bool tooLong = false;
    while (!leaving() && readScriptLine(script, line, afterCarriageReturn, tooLong)) {
        ++lineNumber_;
        if (lineNumber_ == 1 && line.starts_with(byteOrderMark)) {
            line.erase(0, byteOrderMark.size());
        }
        if (progress_) {
            progress_(topLevel ? std::to_string(lineNumber_) : scriptName_ + ":" + std::to_string(lineNumber_));
        }
        // A blank line, a comment or `quit` leaves the last line's verdict as it was.
        const bool previousFailed = lastLineFailed_;
        if (topLevel) {
            lastLineFailed_ = false;
        }
        runLine(line);
        const auto first = line.find_first_not_of(" \t\r");
        if (topLevel && !lastLineFailed_ && (quitting_ || first == std::string::npos || line[first] == '#')) {
            lastLineFailed_ = previousFailed;
        }
        if (topLevel) {
            // The console has shown what was interrupted; the next line runs.
            interruptSignal = 0;
        }
    }
    if (stopSignal != 0) {
        // Told once, where the run stopped: in the innermost script.
        if (!stopReported_) {
            err_ << "qdrl-host: " << scriptName_ << ":" << lineNumber_ << ": stopped by signal " << stopSignal
                 << (options_.configPath.empty() || !options_.writeConfig ? "; leaving\n" : "; saving and leaving\n");
            stopReported_ = true;
        }
    } else if (!topLevel && interruptSignal != 0) {
        host().print("interrupted at " + scriptName_ + ":" + std::to_string(lineNumber_));
    } else if (tooLong) {
        ++lineNumber_;
        error("the line is longer than 1 MiB; the rest of " + scriptName_ + " is not run");
    } else if (script.bad()) {
        error("the script cannot be read any further");
    }
    if (!topLevel) {
        scriptName_ = outerName;
        lineNumber_ = outerLine;
        --nesting_;
    }
}

std::string ScriptRunner::place() const
{
    if (lineNumber_ <= 0) {
        return {};
    }
    return nesting_ == 0 ? std::to_string(lineNumber_) : scriptName_ + ":" + std::to_string(lineNumber_);
}

void ScriptRunner::finish()
{
    lineNumber_ = 0;
    const bool before = failed_;
    failed_ = false;
    session_.finish();
    finishFailed_ = failed_;
    failed_ = failed_ || before;
}

void ScriptRunner::runLine(std::string_view line)
{
    lineText_ = line;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') {
        return;
    }
    line = line.substr(first);
    std::optional<Words> words;
    // The words are split into the last line's strings, written over in
    // place: most lines then allocate nothing. Nothing reads them once the
    // line has run, and a line run from within a command (a sourced file)
    // comes after the command has copied its own.
    if (line == "echo" || line.substr(0, 5) == "echo " || line.substr(0, 5) == "echo\t") {
        // The text is printed as written, blanks and quotes included.
        lineWords_.clear();
        const std::string_view text = line.size() > 5 ? line.substr(5) : std::string_view{};
        words = Words{"echo", std::string(text.substr(0, text.find_last_not_of("\r") + 1))};
    } else {
        std::string problem;
        if (!splitWords(line, lineWords_, problem)) {
            error(problem);
            return;
        }
    }
    // A command's words are copied for its handler; a setting's line (most
    // lines) is run from the split words as they are.
    const std::string_view name = words ? std::string_view((*words)[0]) : std::string_view(lineWords_[0].text);
    // An expectation looks at what happened since the last line before the
    // run of expectations it belongs to.
    const bool isExpect = name == "expect";
    if (!isExpect && lastWasExpect_) {
        host().clearSeen();
    }
    lastWasExpect_ = isExpect;
    for (const CommandInfo& command : commands()) {
        if (command.name == name) {
            if (!words) {
                words.emplace();
                words->reserve(lineWords_.size());
                for (const ConsoleWord& word : lineWords_) {
                    words->push_back(word.text);
                }
            }
            const CommandInfo* outerCommand = command_;
            const Words* outerWords = commandWords_;
            command_ = &command;
            commandWords_ = &*words;
            command.run(*this, *words);
            command_ = outerCommand;
            commandWords_ = outerWords;
            return;
        }
    }
    if (host().settings().find(name) == nullptr) {
        error(unknownWordMessage(std::string(name)));
        return;
    }
    if (auto consoleError = host().runConsoleWords(lineWords_)) {
        error(*consoleError);
    }
}

std::string ScriptRunner::unknownWordMessage(const std::string& word) const
{
    std::vector<std::string> names;
    for (const CommandInfo& command : commands()) {
        names.push_back(command.name);
    }
    std::ranges::copy(settingNames(), std::back_inserter(names));
    return "unknown command or setting \"" + word + "\"" + didYouMean(word, names);
}

void ScriptRunner::quitCommand(const Words& words)
{
    if (words.size() != 1) {
        error(usageError());
        return;
    }
    quitting_ = true;
}

void ScriptRunner::sourceCommand(const Words& words)
{
    namespace fs = std::filesystem;
    if (words.size() != 2) {
        error(usageError());
        return;
    }
    fs::path path = pathFromUtf8(words[1]);
    // A script's helpers lie beside it, wherever the host was started.
    if (path.is_relative() && !files_.empty()) {
        path = files_.back().parent_path() / path;
    }
    const std::string name = utf8FromPath(path);
    std::error_code ec;
    // Compared by their canonical paths: the same file under another name
    // (a link, "./a") is found; a cycle through hard links ends at the depth limit.
    fs::path canonical = fs::canonical(path, ec);
    if (ec) {
        canonical = fs::absolute(path, ec);
    }
    if (std::ranges::find(canonical_, canonical) != canonical_.end()) {
        error("source: " + name + " is already running: a script may not source itself, directly or not");
        return;
    }
    if (files_.size() >= maxSourceDepth) {
        error("source: " + name + ": more than " + std::to_string(maxSourceDepth) + " scripts deep");
        return;
    }
    // A child of --variant all reads no input: a pipe or device would give
    // the variants different lines, or none, and each would pass on nothing.
    if (options_.variantChild && !fs::is_regular_file(path, ec) && fs::exists(path, ec)) {
        error("source: " + name + " is not a regular file, and --variant all reads it once for each variant " +
              "(standard input is read by none)");
        return;
    }
    std::ifstream file;
    if (const std::string problem = openScript(path, file); !problem.empty()) {
        error("source: cannot open " + name + ": " + problem);
        return;
    }
    files_.push_back(path);
    canonical_.push_back(canonical);
    const int checkedBefore = expectationsChecked_;
    const std::size_t expectationsBefore = failedExpectations_.size();
    const std::size_t linesBefore = failedLines_.size();
    runLines(file, name, false);
    files_.pop_back();
    canonical_.pop_back();
    // At the console a sourced file ends with its verdict, as a script run alone does.
    if (options_.interactive && files_.empty() && expectationsChecked_ > checkedBefore) {
        err_ << "qdrl-host: " << name << ": "
             << verdictText(expectationsChecked_ - checkedBefore,
                            std::span(failedExpectations_).subspan(expectationsBefore),
                            std::span(failedLines_).subspan(linesBefore))
             << '\n';
    }
}

} // namespace devhost
