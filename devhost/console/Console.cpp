#include "Console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

#include "../script/ScriptRunner.h"

#if defined(_WIN32)
#    include <io.h>
#else
#    include <cerrno>
#    include <unistd.h>
#endif

#if defined(QDRL_HAVE_LIBEDIT)
#    include <editline/readline.h>
#endif

namespace devhost {

namespace {

const char* const prompt = "qdrl> ";
constexpr int historyLines = 1000;

#if defined(QDRL_HAVE_LIBEDIT)

// libedit calls back through plain functions: the one console's completer
// and the candidates of the completion under way live here.
Completer activeCompleter;
std::vector<std::string> candidates;

// A line as libedit's history file holds it: blanks, backslashes and bytes
// that are not printable as \ooo escapes, which read_history turns back.
std::string historyFileLine(std::string_view line)
{
    std::string out;
    for (const unsigned char c : line) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c > ' ' && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
            out += octal;
        }
    }
    return out + '\n';
}

std::vector<std::string> wordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) {
            return words;
        }
        const std::size_t end = text.find_first_of(" \t", at);
        words.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        at = end;
    }
}

char* nextCandidate(const char* /*text*/, int state)
{
    static std::size_t index;
    if (state == 0) {
        index = 0;
    }
    if (index >= candidates.size()) {
        return nullptr;
    }
    // libedit frees what it is given, with free().
    const std::string& word = candidates[index++];
    char* copy = static_cast<char*>(std::malloc(word.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, word.c_str(), word.size() + 1);
    }
    return copy;
}

// Ctrl-C while a line is typed: the line is given up. The editor is sent to
// the end of the line (Ctrl-E), "^C" shown there, and the line ended, so the
// next prompt starts on a fresh line; `lineGivenUp` tells the reader to drop it.
enum class GiveUp { no, movedToEnd } giveUp = GiveUp::no;
bool lineGivenUp = false;

int readKey(FILE* stream)
{
    if (giveUp == GiveUp::movedToEnd) {
        giveUp = GiveUp::no;
        std::fputs("^C", stdout);
        std::fflush(stdout);
        return '\n';
    }
    while (true) {
        if (interruptSignal != 0) {
            interruptSignal = 0;
            lineGivenUp = true;
            giveUp = GiveUp::movedToEnd;
            return 0x05;
        }
        if (stopSignal != 0) {
            return EOF;
        }
        unsigned char key = 0;
        const ssize_t got = read(fileno(stream), &key, 1);
        if (got == 1) {
            // Ctrl-C as a key, where the terminal does not turn it into a signal.
            if (key == 0x03) {
                interruptSignal = SIGINT;
                continue;
            }
            return key;
        }
        if (got == 0 || errno != EINTR) {
            return EOF;
        }
    }
}

char** complete(const char* text, int start, int /*end*/)
{
    rl_attempted_completion_over = 1; // never fall back to file names
    const std::string_view prefix = text;
    candidates.clear();
    if (activeCompleter) {
        for (std::string& word : activeCompleter(wordsOf(std::string_view(rl_line_buffer, start)), prefix)) {
            if (word.starts_with(prefix)) {
                candidates.push_back(std::move(word));
            }
        }
    }
    return candidates.empty() ? nullptr : rl_completion_matches(text, nextCandidate);
}

#endif

} // namespace

// Hands the script runner one typed line at a time.
class Console::LineBuffer : public std::streambuf {
public:
    explicit LineBuffer(std::string historyPath) : historyPath_(std::move(historyPath)) {}

protected:
    int_type underflow() override
    {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        std::cout.flush();
#if defined(QDRL_HAVE_LIBEDIT)
        while (true) {
            lineGivenUp = false;
            char* typed = readline(prompt);
            if (typed == nullptr || stopSignal != 0) {
                std::free(typed);
                std::fputs("\n", stdout); // leave the terminal on a fresh line
                return traits_type::eof();
            }
            line_ = typed;
            std::free(typed);
            if (!lineGivenUp) {
                break;
            }
        }
        if (line_.find_first_not_of(" \t") != std::string::npos) {
            add_history(line_.c_str());
            writeHistoryFile();
        }
#else
        // Ctrl-C ends a wait for input with an error: the console reads on.
        while (!std::getline(std::cin, line_)) {
            if (interruptSignal == 0 || stopSignal != 0) {
                return traits_type::eof();
            }
            interruptSignal = 0;
            std::cin.clear();
        }
#endif
        line_ += '\n';
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    void writeHistoryFile()
    {
#if defined(QDRL_HAVE_LIBEDIT)
        // After every line, so a run that is killed keeps what it typed.
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(historyPath_).parent_path();
        if (!parent.empty()) {
            std::filesystem::create_directories(parent, ec);
        }
        // Appended, so that two consoles sharing the file keep both's lines.
        // Not by append_history: libedit's writes the line before it too.
        std::string text = historyFileLine(line_);
        if (std::filesystem::file_size(historyPath_, ec) == 0 || ec) {
            text = "_HiStOrY_V2_\n" + text;
        }
        std::ofstream(historyPath_, std::ios::app | std::ios::binary) << text;
        history_truncate_file(historyPath_.c_str(), historyLines);
#endif
    }

    std::string historyPath_;
    std::string line_;
};

Console::Console(std::string historyPath, Completer completer)
{
#if defined(QDRL_HAVE_LIBEDIT)
    activeCompleter = std::move(completer);
    // Keys are read here, so that Ctrl-C gives up the line instead of the
    // session; the editor installs no signal handlers of its own.
    rl_getc_function = readKey;
    rl_catch_signals = 0;
    rl_readline_name = "qdrl-host";
    rl_attempted_completion_function = complete;
    stifle_history(historyLines);
    read_history(historyPath.c_str()); // none yet is fine
#else
    (void)completer;
#endif
    buffer_ = std::make_unique<LineBuffer>(std::move(historyPath));
    stream_ = std::make_unique<std::istream>(buffer_.get());
}

Console::~Console()
{
#if defined(QDRL_HAVE_LIBEDIT)
    activeCompleter = nullptr;
#endif
}

std::istream& Console::lines()
{
    return *stream_;
}

bool Console::editing()
{
#if defined(QDRL_HAVE_LIBEDIT)
    return true;
#else
    return false;
#endif
}

bool Console::interactive()
{
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(fileno(stdin)) != 0;
#endif
}

std::string Console::defaultHistoryPath()
{
    if (const char* path = std::getenv("QDRL_HISTORY"); path != nullptr && *path != '\0') {
        return path;
    }
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        return (std::filesystem::path(state) / "qdrl_history").string();
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return (std::filesystem::path(home) / ".qdrl_history").string();
    }
    return ".qdrl_history";
}

} // namespace devhost
