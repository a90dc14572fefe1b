#pragma once

// devhost/console/: the terminal. Console reads lines with libedit (prompt,
// editing, history, Ctrl-C); Completion offers the words that may stand at
// the cursor.

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace devhost {

// The words that may stand at the cursor of a line being typed: `before`
// holds the line's complete words before it, `prefix` the start of the word
// being typed. Any word that does not start with `prefix` is ignored.
using Completer =
    std::function<std::vector<std::string>(const std::vector<std::string>& before, std::string_view prefix)>;

// qdrl-host's console on a terminal: a prompt, line editing, history kept
// in a file between runs and tab completion (libedit). Where the host is
// built without libedit, the console is standard input read line by line.
class Console {
public:
    Console(std::string historyPath, Completer completer);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The typed lines as a stream, for the script runner.
    std::istream& lines();

    // Built with libedit: editing, history and completion are there.
    static bool editing();
    // Standard input is a terminal.
    static bool interactive();
    // $QDRL_HISTORY, else qdrl_history in $XDG_STATE_HOME, else ~/.qdrl_history.
    static std::string defaultHistoryPath();

private:
    class LineBuffer;
    std::unique_ptr<LineBuffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};

} // namespace devhost
