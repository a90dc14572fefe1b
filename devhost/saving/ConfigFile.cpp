/*
 * Loads a config file into one heap string and describes each line by offsets into it, so that an
 * edit touches only the quoted value. read() fills the lines and a map from each name to its last
 * line; settings(), find() and set() all go through that map, whose keys are views into the heap
 * string or into appended text. set() changes no text already there: it stores a new value by line
 * index or appends a line, and text() joins the pieces when asked.
 */
#include "ConfigFile.h"

#include "../sdk/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>


namespace devhost {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view blanks = " \t";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Copied into a string at once, because a later strerror call may overwrite the buffer.
std::string reason(int error)
{
    return std::strerror(error);
}

// parseSetting cuts the name at the first blank, so what this catches there is a quote inside the
// name, as in a"b "1".
bool validName(std::string_view name)
{
    return !name.empty() && name.find_first_of("\" \t") == std::string_view::npos;
}

// Where a line holds NAME "VALUE" with an optional comment after it: the
// places of the name and the value in the line; false if it is not that.
bool parseSetting(std::string_view text, std::size_t& nameEnd, std::size_t& nameBegin, std::size_t& valueBegin,
                  std::size_t& valueEnd)
{
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return false;
    }
    // A blank must part name and value: a"1" is not a setting line.
    const std::size_t blank = text.find_first_of(" \t", start);
    if (blank == std::string_view::npos) {
        return false;
    }
    const std::size_t open = text.find_first_not_of(blanks, blank);
    if (open == std::string_view::npos || text[open] != '"') {
        return false;
    }
    // The value ends at the next quote, as there are no escapes; it may be empty.
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    const std::size_t after = text.find_first_not_of(blanks, close + 1);
    if (after != std::string_view::npos && text.substr(after, 2) != "//") {
        return false;
    }
    if (!validName(text.substr(start, blank - start))) {
        return false;
    }
    // The places are set only on success, so a line that fails keeps nameBegin == nameEnd, the
    // mark of a line without a setting.
    nameBegin = start;
    nameEnd = blank;
    valueBegin = open + 1;
    valueEnd = close;
    return true;
}

} // namespace

ConfigFile ConfigFile::read(const std::string& path, const Report& report)
{
    ConfigFile file;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Must come before the test of ec, which may also be set for a missing path; a missing file is
    // no error and keeps the default state.
    if (status.type() == fs::file_type::not_found) {
        return file;
    }
    if (ec) {
        file.state_ = State::unreadable;
        file.problem_ = "cannot be read: " + ec.message();
        return file;
    }
    if (status.type() == fs::file_type::directory) {
        file.state_ = State::notAFile;
        file.problem_ = "is a directory, not a config file";
        return file;
    }
    // Refused before fopen, which would wait for a writer if the path named a FIFO.
    if (status.type() != fs::file_type::regular) {
        file.state_ = State::notAFile;
        file.problem_ = "is not a regular file";
        return file;
    }

    // Binary mode, so that no platform translates line endings and the text can be given back byte
    // for byte.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        file.state_ = State::unreadable;
        file.problem_ = "cannot be read: " + reason(errno);
        return file;
    }
    // If file_size fails it returns the largest value; adding 1 wraps to 0, so the reserve asks
    // for nothing and append grows the string.
    std::string content;
    // Read into its final size at once: a config file of megabytes is not copied as it grows.
    content.reserve(static_cast<std::size_t>(fs::file_size(path, ec)) + 1);
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        content.append(buffer, n);
    }
    const bool failed = std::ferror(stream) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(stream);
    if (failed) {
        file.state_ = State::unreadable;
        file.problem_ = "cannot be read: " + reason(error);
        return file;
    }
    file.state_ = State::read;
    file.content_ = std::make_unique<const std::string>(std::move(content));
    const std::string_view all = *file.content_;

    bool newlineSeen = false;
    // Only an estimate for the reserves: lines ending in a lone CR are not counted.
    const std::size_t lineCount = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
    file.lines_.reserve(lineCount);
    file.lastLine_.reserve(lineCount);
    // A UTF-8 byte-order mark is no part of the first line; it is kept as it is.
    file.byteOrderMark_ = all.starts_with(byteOrderMark);
    std::size_t start = file.byteOrderMark_ ? byteOrderMark.size() : 0;
    while (start < all.size()) {
        // A line ends in LF, CRLF or a lone CR.
        const std::size_t end = all.find_first_of("\r\n", start);
        Line line;
        line.begin = start;
        // The last line has no ending, and its empty `ending` is what set() looks for before
        // appending.
        if (end == std::string_view::npos) {
            line.end = all.size();
            start = all.size();
        } else {
            // For "a\r\nb", end is 1 and the ending takes two bytes, so the next line starts at 3.
            const bool crlf = all[end] == '\r' && all.substr(end, 2) == "\r\n";
            line.end = end;
            line.ending = crlf ? "\r\n" : all[end] == '\r' ? "\r" : "\n";
            start = end + line.ending.size();
            if (!newlineSeen) {
                // Appended lines end the way the file's first line does.
                file.newline_ = line.ending;
                newlineSeen = true;
            }
        }
        const int number = static_cast<int>(file.lines_.size()) + 1;
        const std::string_view text = all.substr(line.begin, line.end - line.begin);
        if (text.size() > maxLineBytes) {
            report(number, "the line is longer than 1 MiB", false);
            file.state_ = State::unreadable;
            file.problem_ = "has a line longer than 1 MiB (line " + std::to_string(number) + ")";
            // Dropped together, since the map holds indexes into lines_; settings() and find()
            // then give nothing for this file.
            file.lines_.clear();
            file.lastLine_.clear();
            return file;
        }
        const std::size_t first = text.find_first_not_of(blanks);
        if (first != std::string_view::npos && text.substr(first, 2) != "//") {
            // The name's end is passed before its beginning, as parseSetting declares them; all
            // four have one type, so the compiler would not notice a swap.
            if (parseSetting(text, line.nameEnd, line.nameBegin, line.valueBegin, line.valueEnd)) {
                const std::string_view name = text.substr(line.nameBegin, line.nameEnd - line.nameBegin);
                const auto [it, isNew] = file.lastLine_.try_emplace(name, file.lines_.size());
                if (!isNew) {
                    report(number,
                           std::string(name) + " is also on line " + std::to_string(it->second + 1) +
                               "; this line counts",
                           true);
                    it->second = file.lines_.size();
                }
            } else {
                report(number,
                       "not a setting line NAME \"VALUE\", kept as it is: " + cutText(text.substr(first)),
                       false);
            }
        }
        file.lines_.push_back(line);
    }
    return file;
}

// Gives the line without its ending and, for an edited line, still with the old value: the offsets
// fit only that text.
std::string_view ConfigFile::textOf(const Line& line) const
{
    if (line.appended >= 0) {
        return appended_[static_cast<std::size_t>(line.appended)];
    }
    return std::string_view(*content_).substr(line.begin, line.end - line.begin);
}

std::vector<ConfigFile::Setting> ConfigFile::settings() const
{
    std::vector<Setting> settings;
    settings.reserve(lastLine_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        // The name test comes first, because at() throws for a name not in the map, such as the
        // empty one of a comment line.
        if (line.nameBegin != line.nameEnd && lastLine_.at(nameOf(line)) == i) {
            const auto newValue = newValues_.find(i);
            const std::string_view value = newValue != newValues_.end()
                                               ? std::string_view(newValue->second)
                                               : textOf(line).substr(line.valueBegin, line.valueEnd - line.valueBegin);
            settings.push_back(Setting{std::string(nameOf(line)), std::string(value), static_cast<int>(i) + 1});
        }
    }
    return settings;
}

std::optional<ConfigFile::Setting> ConfigFile::find(std::string_view name) const
{
    const auto last = lastLine_.find(name);
    if (last == lastLine_.end()) {
        return std::nullopt;
    }
    const std::size_t i = last->second;
    const Line& line = lines_[i];
    const auto newValue = newValues_.find(i);
    const std::string_view value = newValue != newValues_.end()
                                       ? std::string_view(newValue->second)
                                       : textOf(line).substr(line.valueBegin, line.valueEnd - line.valueBegin);
    return Setting{std::string(name), std::string(value), static_cast<int>(i) + 1};
}

void ConfigFile::set(const std::string& name, const std::string& value)
{
    // Works for appended lines too; setting a name again replaces the pending value.
    if (const auto it = lastLine_.find(name); it != lastLine_.end()) {
        newValues_[it->second] = value;
        return;
    }
    if (lines_.empty()) {
        appended_.push_back("// Config file of qdrl-host");
        Line header;
        header.ending = newline_;
        header.appended = static_cast<int>(appended_.size()) - 1;
        lines_.push_back(header);
    }
    // For name ab and value 5 the text is ab "5": the name ends at 2 and the value runs from 4 to
    // 5.
    appended_.push_back(name + " \"" + value + "\"");
    Line line;
    line.ending = newline_;
    line.nameEnd = name.size();
    line.valueBegin = name.size() + 2;
    line.valueEnd = line.valueBegin + value.size();
    line.appended = static_cast<int>(appended_.size()) - 1;
    // A last line without an end keeps that: the new line becomes the last.
    if (lines_.back().ending.empty()) {
        lines_.back().ending = newline_;
        line.ending = {};
    }
    lines_.push_back(line);
    // The key must view the text in appended_, not the caller's `name`, which may be gone after
    // the call; a deque keeps its elements in place as it grows.
    lastLine_[nameOf(lines_.back())] = lines_.size() - 1;
}

std::string ConfigFile::text() const
{
    std::string text;
    text.reserve(content_ ? content_->size() : 0);
    if (byteOrderMark_) {
        text += byteOrderMark;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const std::string_view lineText = textOf(line);
        if (const auto it = newValues_.find(i); it != newValues_.end()) {
            // Both quotes stay with the old text: for fps "30" // x set to 60, the pieces are fps
            // " then 60 then " // x.
            text += lineText.substr(0, line.valueBegin);
            text += it->second;
            text += lineText.substr(line.valueEnd);
        } else {
            text += lineText;
        }
        text += line.ending;
    }
    return text;
}

} // namespace devhost
