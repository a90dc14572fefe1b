#include "FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#    include <io.h>
#    include <process.h>
#    include <windows.h>
#else
#    include <csignal>
#    include <unistd.h>
#endif

namespace devhost {

namespace fs = std::filesystem;

namespace {

// PATH.qdrl-host-PID-N.tmp: a temporary of ours, and which process made it.
constexpr std::string_view temporaryInfix = ".qdrl-host-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::string_view journalSuffix = ".qdrl-host-journal";

std::string reason(int error)
{
    return std::strerror(error);
}

int currentProcess()
{
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

bool processIsGone(int pid)
{
#if defined(_WIN32)
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    const bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
#else
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// The file PATH names once symbolic links are followed; false (with the
// reason) for a loop.
bool followLinks(const std::string& path, fs::path& target, std::string& problem)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) {
            return true;
        }
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            problem = ec.message();
            return false;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    problem = reason(ELOOP);
    return false;
}

bool writeAll(int fd, std::string_view text)
{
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
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool flushToDisk(int fd)
{
#if defined(_WIN32)
    return _commit(fd) == 0;
#else
    return fsync(fd) == 0;
#endif
}

// Closes FD; false with errno set to the first failure if OK was already false or closing fails.
bool closeFile(int fd, bool ok)
{
    const int error = errno;
#if defined(_WIN32)
    const bool closed = _close(fd) == 0;
#else
    const bool closed = close(fd) == 0;
#endif
    if (!ok) {
        errno = error;
    }
    return ok && closed;
}

// A rename is on disk only once its folder is; Windows has no such step.
void flushFolder([[maybe_unused]] const fs::path& file)
{
#if !defined(_WIN32)
    const fs::path folder = file.parent_path();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#endif
}

// A fresh temporary beside TARGET, made by this call alone: created
// exclusively, so neither an existing file nor a link is ever opened.
int createTemporary(const fs::path& target, std::string& name)
{
    static unsigned counter = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        name = target.string() + std::string(temporaryInfix) + std::to_string(currentProcess()) + "-" +
               std::to_string(++counter) + std::string(temporarySuffix);
#if defined(_WIN32)
        const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Temporaries beside TARGET left by runs of ours that were killed while
// writing: their process is gone, so nothing will ever finish them.
void removeStaleTemporaries(const fs::path& target)
{
    const std::string prefix = target.filename().string() + std::string(temporaryInfix);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + temporarySuffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(temporarySuffix)) {
            continue;
        }
        // PID-N between the two.
        const std::string middle =
            name.substr(prefix.size(), name.size() - prefix.size() - temporarySuffix.size());
        const std::size_t dash = middle.find('-');
        if (dash == 0 || dash == std::string::npos || dash > 9 ||
            middle.find_first_not_of("0123456789-") != std::string::npos ||
            middle.find('-', dash + 1) != std::string::npos) {
            continue;
        }
        const int pid = std::stoi(middle.substr(0, dash));
        std::error_code typeError;
        // Only files: a folder or link of that name is not something we made.
        const bool plainFile = fs::is_regular_file(it->symlink_status(typeError)) && !typeError;
        if (plainFile && pid > 0 && pid != currentProcess() && processIsGone(pid)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

#if !defined(_WIN32)

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether the user may write the file. The superuser passes every permission
// check, so a file nobody may write (mode 444) is refused by its bits alone.
bool mayWrite(const fs::path& target, const struct stat& status)
{
    if (geteuid() == 0) {
        return (status.st_mode & 0222) != 0;
    }
    return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes TEXT over the whole of an existing file, keeping the file itself.
bool copyOver(const fs::path& target, std::string_view text)
{
    const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = writeAll(fd, text) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && flushToDisk(fd);
    return closeFile(fd, ok);
}

#endif

// The new text in a temporary beside TARGET, renamed over it. EXISTING is the
// file it replaces (its owner, group and mode are kept), or null for a new
// file. Sets KEEPSFILE instead when the temporary cannot take the file's owner.
std::string replaceWhole(const std::string& path, const fs::path& target, std::string_view text,
                         [[maybe_unused]] const struct stat* existing, [[maybe_unused]] bool& keepsFile)
{
    std::string temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0) {
        return "cannot write " + path + ": " + reason(errno);
    }
    bool ok = writeAll(fd, text);
#if !defined(_WIN32)
    struct stat made {};
    if (ok && existing != nullptr && fstat(fd, &made) == 0 &&
        (made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
        fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        closeFile(fd, false);
        std::remove(temporary.c_str());
        keepsFile = true;
        return {};
    }
    mode_t mode = 0;
    if (existing != nullptr) {
        mode = existing->st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    ok = ok && fchmod(fd, mode) == 0;
#endif
    ok = ok && flushToDisk(fd);
    if (!closeFile(fd, ok)) {
        const int error = errno;
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + reason(error);
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return "cannot replace " + path + ": " + ec.message();
    }
    flushFolder(target);
    return {};
}

#if !defined(_WIN32)

// Every name of a multiply linked file sees the new text: the whole text is
// put on disk as the journal first, then copied over the file, then the
// journal goes. A kill in between leaves the journal for the next start.
std::string updateInPlace(const std::string& path, const fs::path& target, std::string_view text)
{
    const std::string journal = target.string() + std::string(journalSuffix);
    std::string temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0) {
        return "cannot write " + path + ": " + reason(errno);
    }
    const bool ok = writeAll(fd, text) && flushToDisk(fd);
    if (!closeFile(fd, ok) || std::rename(temporary.c_str(), journal.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + reason(error);
    }
    flushFolder(target);
    if (!copyOver(target, text)) {
        return "cannot write " + path + ": " + reason(errno) + "; the whole new text is kept in " + journal;
    }
    std::remove(journal.c_str());
    flushFolder(target);
    return {};
}

std::string writeDirectly(const std::string& path, const fs::path& target, std::string_view text)
{
    const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return "cannot write " + path + ": " + reason(errno);
    }
    if (!closeFile(fd, writeAll(fd, text))) {
        return "cannot write " + path + ": " + reason(errno);
    }
    return {};
}

#endif

} // namespace

std::string writeFileCarefully(const std::string& path, std::string_view text)
{
    fs::path target;
    std::string problem;
    if (!followLinks(path, target, problem)) {
        return "cannot write " + path + ": " + problem;
    }
    removeStaleTemporaries(target);
    bool keepsFile = false;
#if defined(_WIN32)
    // Windows: no owners, modes or hard links to keep; a read-only file is refused.
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) {
            return "cannot write " + path + ": it is not a regular file";
        }
        if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
            return "cannot write " + path + ": the file is read-only; it is left as it was";
        }
    }
    return replaceWhole(path, target, text, nullptr, keepsFile);
#else
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return "cannot write " + path + ": " + reason(errno);
        }
        return replaceWhole(path, target, text, nullptr, keepsFile);
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode)) {
        return writeDirectly(path, target, text);
    }
    if (!S_ISREG(status.st_mode)) {
        return "cannot write " + path + ": it is not a regular file";
    }
    if (!mayWrite(target, status)) {
        return "cannot write " + path + ": no write permission (mode " + modeText(status.st_mode) +
               "); the file is left as it was";
    }
    if (status.st_nlink == 1) {
        problem = replaceWhole(path, target, text, &status, keepsFile);
        if (!keepsFile) {
            return problem;
        }
    }
    return updateInPlace(path, target, text);
#endif
}

std::string recoverInterruptedWrite([[maybe_unused]] const std::string& path)
{
#if defined(_WIN32)
    return {};
#else
    fs::path target;
    std::string problem;
    if (!followLinks(path, target, problem)) {
        return {};
    }
    const std::string journal = target.string() + std::string(journalSuffix);
    struct stat journalStatus {};
    struct stat targetStatus {};
    // Only a journal of ours, beside the regular file it was made for.
    if (lstat(journal.c_str(), &journalStatus) != 0 || !S_ISREG(journalStatus.st_mode) ||
        journalStatus.st_uid != geteuid() || lstat(target.c_str(), &targetStatus) != 0 ||
        !S_ISREG(targetStatus.st_mode)) {
        return {};
    }
    const int fd = open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return "cannot finish an interrupted save of " + path + " from " + journal + ": " + reason(errno);
    }
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    const int error = errno;
    close(fd);
    if (n < 0) {
        return "cannot finish an interrupted save of " + path + " from " + journal + ": " + reason(error);
    }
    if (!copyOver(target, text)) {
        return "cannot finish an interrupted save of " + path + " from " + journal + ": " + reason(errno);
    }
    std::remove(journal.c_str());
    flushFolder(target);
    return {};
#endif
}

std::string outputTargetProblem(const std::string& path, std::string_view marker, const std::string& protectedPath)
{
    std::error_code ec;
    if (!protectedPath.empty() && fs::equivalent(path, protectedPath, ec) && !ec) {
        return "is the script itself";
    }
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return {};
    }
    if (ec) {
        return ec.message();
    }
    switch (status.type()) {
    case fs::file_type::fifo:
    case fs::file_type::character:
    case fs::file_type::block: return {};
    case fs::file_type::regular: break;
    case fs::file_type::directory: return "is a directory";
    default: return "is not a regular file";
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "cannot be read: " + reason(errno);
    }
    std::string start(65536, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    if (start.empty() || start.find(marker) != std::string::npos) {
        return {};
    }
    return "exists and holds something else";
}

} // namespace devhost
