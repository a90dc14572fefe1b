#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace devhost {

// The text of a config file: one setting a line, NAME "VALUE"; "//"
// starts a comment; lines end in LF, CRLF or a lone CR; a UTF-8 byte-order
// mark may come first. The text is kept as it was read, byte for byte, and
// edited in place: a setting given a value has it replaced on its line, a
// setting that was not there is appended, and every other byte stays.
// ConfigFileKeeper decides what is saved and writes it.
class ConfigFile {
public:
    enum class State {
        missing,    // no file yet: it is created on the first save
        read,       // read whole
        unreadable, // exists but cannot be read: never written
        notAFile,   // a directory or another kind of file: refused
    };

    // The longest line read: a longer one makes the file unreadable.
    static constexpr std::size_t maxLineBytes = 1 << 20;

    struct Setting {
        std::string name;
        std::string value;
        int line = 0;
    };

    // Reads the file. Each line it cannot read, and each name given twice, is
    // reported through `report` with its line number; `problem()` tells why a
    // file could not be read.
    using Report = std::function<void(int line, const std::string& message, bool warning)>;
    static ConfigFile read(const std::string& path, const Report& report);

    State state() const { return state_; }
    const std::string& problem() const { return problem_; }
    // The settings, in file order, with the values given since; for a name
    // given twice, only the last.
    std::vector<Setting> settings() const;
    // One setting, as settings() would give it; none if the file lacks it.
    // A save asks for the few it writes, never building the whole list.
    std::optional<Setting> find(std::string_view name) const;

    // Gives the setting this value: its last line is edited, or a line is
    // appended for a name not in the file.
    void set(const std::string& name, const std::string& value);
    // The whole text as it would be written.
    std::string text() const;

private:
    // A line as places in the text read, so that reading allocates nothing
    // per line; lines appended later hold their own text.
    struct Line {
        std::size_t begin = 0;
        std::size_t end = 0;       // before its ending
        std::string_view ending;   // "\n", "\r\n", "\r" or "" for a last line without one
        std::size_t nameBegin = 0; // nameBegin == nameEnd: not a setting line
        std::size_t nameEnd = 0;
        std::size_t valueBegin = 0;
        std::size_t valueEnd = 0;
        int appended = -1; // index in appended_, or -1
    };

    std::string_view textOf(const Line& line) const;
    std::string_view nameOf(const Line& line) const
    {
        return textOf(line).substr(line.nameBegin, line.nameEnd - line.nameBegin);
    }

    State state_ = State::missing;
    std::string problem_;
    // The file as read, never changed; on the heap, so that views into it survive a move.
    std::unique_ptr<const std::string> content_;
    std::vector<Line> lines_;
    std::deque<std::string> appended_;                           // text of appended lines
    std::unordered_map<std::size_t, std::string> newValues_;     // line index -> value
    std::unordered_map<std::string_view, std::size_t> lastLine_; // name -> index in lines_
    std::string_view newline_ = "\n";
    bool byteOrderMark_ = false;
};

} // namespace devhost
