/*
 * Reads a settings file of NAME "VALUE" lines, changes values in it and saves it with everything
 * else kept as it was: comments, blanks, line endings and lines it cannot parse. Reading splits
 * the content into lines that hold offsets rather than copies, and notes the last line of each
 * name. Changes are kept beside the original text and merged only when the whole file is put
 * together for saving. A save goes through a temporary file that is renamed over the target, and
 * is refused if the earlier read failed.
 */
#include "ConfigFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#    include <io.h>
#else
#    include <unistd.h>
#endif

namespace devhost {

namespace fs = std::filesystem;

namespace {

// Includes the carriage return, so that a stray one at the end of a line counts as blank.
constexpr std::string_view blanks = " \t\r";

std::string reason(int error)
{
    return std::strerror(error);
}

bool validName(std::string_view name)
{
    return !name.empty() && name.find_first_of("\" \t") == std::string_view::npos;
}

// Where a line holds NAME "VALUE" with an optional comment after it: the
// places of the name and the value in the line; false if it is not that.
bool parseSetting(std::string_view text, std::size_t& nameEnd, std::size_t& nameBegin, std::size_t& valueBegin,
                  std::size_t& valueEnd)
{
    // For `  fov "90" // wide` this gives start 2, blank 5, open 6 and close 9, so the name is [2,
    // 5) and the value [7, 9).
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return false;
    }
    const std::size_t blank = text.find_first_of(" \t", start);
    if (blank == std::string_view::npos) {
        return false;
    }
    const std::size_t open = text.find_first_not_of(blanks, blank);
    if (open == std::string_view::npos || text[open] != '"') {
        return false;
    }
    // The next quote ends the value: there is no escape, so a value cannot hold a quote.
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
    // Set only once every check has passed, so a rejected line leaves the caller's offsets
    // untouched.
    nameBegin = start;
    nameEnd = blank;
    valueBegin = open + 1;
    valueEnd = close;
    return true;
}

// The file a path names once symbolic links are followed, so that a save
// replaces the link's target and leaves the link itself in place.
fs::path linkTarget(const fs::path& path)
{
    fs::path target = path;
    // The bound ends a walk round links that point at each other. A dangling link gives the
    // missing path it names, which a save then creates.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) {
            break;
        }
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            break;
        }
        // A relative link counts from the folder of the link: /a/b pointing to c becomes /a/c.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

int openForWriting(const std::string& path)
{
#if defined(_WIN32)
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // Private until the file's own mode is copied onto it.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
}

bool writeAll(int fd, const std::string& text)
{
    // A write may take only part of the text, so the loop goes on from what is done. A signal
    // before anything was written means another try; a result of zero counts as failure, or the
    // loop might never end.
    std::size_t done = 0;
    while (done < text.size()) {
#if defined(_WIN32)
        const int n = _write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
#endif
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes the descriptor even if the flush fails, so the caller must not close it again. On failure
// errno is that of the flush if it failed, else that of the close.
bool flushAndClose(int fd)
{
#if defined(_WIN32)
    const bool flushed = _commit(fd) == 0;
    const int error = errno;
    const bool closed = _close(fd) == 0;
#else
    const bool flushed = fsync(fd) == 0;
    const int error = errno;
    const bool closed = close(fd) == 0;
#endif
    if (!flushed) {
        errno = error;
    }
    return flushed && closed;
}

// A rename is on disk only once its folder is; Windows has no such step.
void flushFolder([[maybe_unused]] const fs::path& folder)
{
#if !defined(_WIN32)
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#endif
}

} // namespace

ConfigFile ConfigFile::read(const std::string& path, const Report& report)
{
    ConfigFile file;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before ec, which a missing file may set too. A missing file is no problem: the result
    // has no lines, and a save can create it.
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
        file.problem_ = "is a directory, not a settings file";
        return file;
    }
    // Checked before opening, since opening a pipe could wait for a writer. Links have been
    // followed, so a link to a regular file passes.
    if (status.type() != fs::file_type::regular) {
        file.state_ = State::notAFile;
        file.problem_ = "is not a regular file";
        return file;
    }

    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        file.state_ = State::unreadable;
        file.problem_ = "cannot be read: " + reason(errno);
        return file;
    }
    std::string content;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        content.append(buffer, n);
    }
    const bool failed = std::ferror(stream) != 0;
    // Kept before fclose, which may change errno.
    const int error = errno;
    std::fclose(stream);
    if (failed) {
        file.state_ = State::unreadable;
        file.problem_ = "cannot be read: " + reason(error);
        return file;
    }
    file.state_ = State::read;
    // Held through a pointer so that the text stays at one address when the ConfigFile is moved:
    // the keys of lastLine_ are views into it.
    file.content_ = std::make_unique<const std::string>(std::move(content));
    const std::string_view all = *file.content_;

    bool newlineSeen = false;
    std::size_t start = 0;
    // A newline at the end of the file starts no further empty line: "a\n" is one line.
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        Line line;
        line.begin = start;
        if (end == std::string_view::npos) {
            line.end = all.size();
            start = all.size();
        } else {
            // The first test keeps an empty line from looking at the character before its own
            // start. For "a\r\n" end is 2, the line's text is [0, 1) and the next line starts at
            // 3.
            const bool crlf = end > start && all[end - 1] == '\r';
            line.end = crlf ? end - 1 : end;
            line.ending = crlf ? "\r\n" : "\n";
            start = end + 1;
            if (!newlineSeen) {
                // Appended lines end the way the file's first line does.
                file.newline_ = line.ending;
                newlineSeen = true;
            }
        }
        const int number = static_cast<int>(file.lines_.size()) + 1;
        // begin and end count from the start of the content, but the name and value offsets count
        // from the start of the line, as they do for appended lines.
        const std::string_view text = all.substr(line.begin, line.end - line.begin);
        const std::size_t first = text.find_first_not_of(blanks);
        if (first != std::string_view::npos && text.substr(first, 2) != "//") {
            if (parseSetting(text, line.nameEnd, line.nameBegin, line.valueBegin, line.valueEnd)) {
                const std::string_view name = text.substr(line.nameBegin, line.nameEnd - line.nameBegin);
                // The line is pushed only further down, so the present size is the index it will
                // get. Indexes start at 0, reported line numbers at 1.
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
                       "not a setting line NAME \"VALUE\", kept as it is: " + std::string(text.substr(first)),
                       false);
            }
        }
        file.lines_.push_back(line);
    }
    return file;
}

std::string_view ConfigFile::textOf(const Line& line) const
{
    // An appended line has its text in appended_ and not in the content, which may not exist if no
    // file was read.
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
        // Comments, blank lines and rejected lines have no name and must be skipped before at(),
        // which throws for an unknown one. Of a repeated name only the last line is given. Values
        // come from the lines' own text, not from newValues_.
        if (line.nameBegin != line.nameEnd && lastLine_.at(nameOf(line)) == i) {
            const std::string_view text = textOf(line);
            settings.push_back(Setting{std::string(nameOf(line)),
                                       std::string(text.substr(line.valueBegin, line.valueEnd - line.valueBegin)),
                                       static_cast<int>(i) + 1});
        }
    }
    return settings;
}

void ConfigFile::set(const std::string& name, const std::string& value)
{
    if (const auto it = lastLine_.find(name); it != lastLine_.end()) {
        // The line itself stays unchanged; text() puts the new value between its quotes. Setting
        // the name again replaces the pending value.
        newValues_[it->second] = value;
        return;
    }
    if (lines_.empty()) {
        appended_.push_back("// Saved settings of qdrl-host");
        Line header;
        header.ending = newline_;
        header.appended = static_cast<int>(appended_.size()) - 1;
        lines_.push_back(header);
    }
    appended_.push_back(name + " \"" + value + "\"");
    Line line;
    line.ending = newline_;
    line.nameEnd = name.size();
    // Skips the blank and the opening quote: `ab "5"` has nameEnd 2, valueBegin 4 and valueEnd 5.
    line.valueBegin = name.size() + 2;
    line.valueEnd = line.valueBegin + value.size();
    line.appended = static_cast<int>(appended_.size()) - 1;
    // A last line without an end keeps that: the new line becomes the last.
    if (lines_.back().ending.empty()) {
        lines_.back().ending = newline_;
        line.ending = {};
    }
    lines_.push_back(line);
    // The key is taken from the stored line and not from the argument, which need not outlive this
    // call.
    lastLine_[nameOf(lines_.back())] = lines_.size() - 1;
}

std::string ConfigFile::text() const
{
    std::string text;
    text.reserve(content_ ? content_->size() : 0);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const std::string_view lineText = textOf(line);
        // Only what is between the quotes changes: with 2 as the new value, `a "1" // x` becomes
        // `a "2" // x`.
        if (const auto it = newValues_.find(i); it != newValues_.end()) {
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

std::string ConfigFile::write(const std::string& path) const
{
    // Without the file's lines in memory, a save would replace content that was never read.
    if (state_ == State::unreadable || state_ == State::notAFile) {
        return "not saved: the file " + problem_;
    }
    const fs::path target = linkTarget(path);
    // In the target's own folder, so that the rename stays within one file system.
    const std::string temporary = target.string() + ".tmp";

    // The file's POSIX mode is copied below; on Windows its attributes are not.
    std::error_code ec;
    [[maybe_unused]] const fs::file_status status = fs::status(target, ec);
    [[maybe_unused]] const bool exists = !ec && fs::exists(status);

    const int fd = openForWriting(temporary);
    if (fd < 0) {
        return "cannot write " + temporary + ": " + reason(errno);
    }
    bool ok = writeAll(fd, text());
    int error = errno;
#if !defined(_WIN32)
    // The saved file keeps its mode; a new one gets the usual mode for new files.
    mode_t mode = 0;
    if (exists) {
        mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (ok && fchmod(fd, mode) != 0) {
        ok = false;
        error = errno;
    }
#endif
    // The data is flushed before the rename, so that the target's name does not come to stand for
    // content not yet on disk. flushAndClose has closed the descriptor even when it fails; the
    // other branch closes it only after an earlier step failed.
    if (ok && !flushAndClose(fd)) {
        ok = false;
        error = errno;
    } else if (!ok) {
#if defined(_WIN32)
        _close(fd);
#else
        close(fd);
#endif
    }
    if (!ok) {
        std::remove(temporary.c_str());
        return "cannot write " + temporary + ": " + reason(error);
    }
    // Until this succeeds the old file is untouched; a failure before or here removes the
    // temporary file.
    fs::rename(temporary, target, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return "cannot replace " + target.string() + ": " + ec.message();
    }
    flushFolder(target.parent_path());
    return {};
}

} // namespace devhost
