#include "FileWrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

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

#if defined(_WIN32)
constexpr int lockFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
constexpr int deviceFlags = _O_WRONLY | _O_BINARY;
int openFile(const char* name, int flags, int mode) { return _open(name, flags, mode); }
int writeSome(int fd, const char* data, std::size_t size) { return _write(fd, data, static_cast<unsigned>(size)); }
int flushToDisk(int fd) { return _commit(fd); }
int closeFile(int fd) { return _close(fd); }
int emptyFile(int fd) { return _chsize_s(fd, 0) == 0 && _lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : -1; }
#else
constexpr int lockFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// After what the run printed, when standard output is a file (/dev/stdout).
constexpr int deviceFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;
int openFile(const char* name, int flags, int mode) { return open(name, flags, mode); }
ssize_t writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int flushToDisk(int fd) { return fsync(fd); }
int closeFile(int fd) { return close(fd); }
int emptyFile(int fd) { return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1; }
#endif

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const auto n = writeSome(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file PATH names once symbolic links are followed, or empty (with the
// reason) for a loop or a broken read.
fs::path followLinks(const std::string& path, std::string& problem)
{
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) {
            return target;
        }
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            problem = ec.message();
            return {};
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    problem = std::strerror(ELOOP);
    return {};
}

// A stream this run was given (`--svg /dev/stdout > out.svg`): written to
// after what the run printed there, never replaced or checked for a mark.
bool namesAnOpenStream(const std::string& path)
{
    return path == "/dev/stdout" || path == "/dev/stderr" || path.starts_with("/dev/fd/") ||
           path.starts_with("/proc/self/fd/");
}

std::string folderOf(const fs::path& file)
{
    return file.parent_path().empty() ? "." : file.parent_path().string();
}

#if !defined(_WIN32)
// Whether the user may write the file. The superuser passes every permission
// check, so a file nobody may write (mode 444) is refused by its bits alone.
bool mayWrite(const fs::path& target, const struct stat& status)
{
    if (geteuid() == 0) {
        return (status.st_mode & 0222) != 0;
    }
    return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// The new file takes the old one's mode, owner and group; a new file the
// mode the user's umask gives.
bool takeOver(int fd, const fs::path& target)
{
    struct stat old {};
    if (stat(target.c_str(), &old) != 0) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    struct stat made {};
    if (fstat(fd, &made) != 0 || fchmod(fd, old.st_mode & 07777) != 0) {
        return false;
    }
    return (made.st_uid == old.st_uid && made.st_gid == old.st_gid) || fchown(fd, old.st_uid, old.st_gid) == 0;
}

// A rename is on disk only once its folder is.
void flushFolder(const fs::path& file)
{
    const int fd = open(folderOf(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
#endif

} // namespace

FileLock::FileLock(const std::string& path) : path_(path)
{
    // A device or FIFO, however named (/dev/stdout is a link to a pipe's
    // name that is no path), is written to where the system finds it.
    std::error_code ec;
    const fs::file_type named = fs::status(path, ec).type();
    if (named == fs::file_type::fifo || named == fs::file_type::character || named == fs::file_type::block ||
        namesAnOpenStream(path)) {
        target_ = path;
        direct_ = true;
        return;
    }
    const fs::path target = followLinks(path, problem_);
    if (target.empty()) {
        problem_ = "cannot write " + path + ": " + problem_;
        return;
    }
    target_ = target.string();
    lock_ = target_ + ".lock";
    const fs::file_status status = fs::status(target, ec);
    const fs::file_type type = status.type();
    if (type == fs::file_type::fifo || type == fs::file_type::character || type == fs::file_type::block) {
        direct_ = true;
        return;
    }
    if (type != fs::file_type::not_found && type != fs::file_type::regular) {
        problem_ = "cannot write " + path + ": it is not a regular file";
        return;
    }
#if defined(_WIN32)
    if (type == fs::file_type::regular && (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
        problem_ = "cannot write " + path + ": the file is read-only; it is left as it was";
        return;
    }
#else
    struct stat about {};
    if (type == fs::file_type::regular && stat(target.c_str(), &about) == 0 && !mayWrite(target, about)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(about.st_mode & 07777));
        problem_ = "cannot write " + path + ": no write permission (mode " + mode + "); the file is left as it was";
        return;
    }
#endif
    // Another run's lock is waited for, never taken from it: looked at again
    // every 5 ms (a twentieth of a shorter wait) until lockWait has passed. A
    // save holds it for a few milliseconds: a longer pause would be most of
    // the wait of a run that meets another.
    const auto pause = std::clamp(lockWait / 20, std::chrono::milliseconds(1), std::chrono::milliseconds(5));
    for (auto waited = std::chrono::milliseconds(0);; waited += pause) {
        fd_ = openFile(lock_.c_str(), lockFlags, 0600);
        if (fd_ >= 0) {
            return;
        }
        if (errno != EEXIST) {
            break;
        }
        if (waited >= lockWait) {
            problem_ = "cannot write " + path + ": another qdrl-host is saving " + path +
                       ", or one was killed while saving: remove " + lock_ + " if no qdrl-host is running";
            return;
        }
        std::this_thread::sleep_for(pause);
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
        problem_ = "cannot write " + path + ": its folder " + folderOf(target) + " is not writable (" +
                   std::strerror(errno) + ")";
    } else {
        problem_ = "cannot write " + path + ": " + std::strerror(errno);
    }
}

FileLock::~FileLock()
{
    giveUp();
}

std::string FileLock::replace(std::string_view text, std::string& warning)
{
    if (const std::string problem = write(text); !problem.empty()) {
        return problem;
    }
    return commit(warning);
}

std::string FileLock::write(std::string_view text)
{
    if (!problem_.empty()) {
        return problem_;
    }
    if (direct_) {
        const int fd = openFile(target_.c_str(), deviceFlags, 0);
        const bool ok = fd >= 0 && writeAll(fd, text);
        const int error = errno;
        if (fd >= 0) {
            closeFile(fd);
        }
        return ok ? std::string() : "cannot write " + path_ + ": " + std::strerror(error);
    }
    if (fd_ < 0) {
        return "cannot write " + path_ + ": the lock was given up";
    }
    bool ok = !written_ || emptyFile(fd_) == 0;
    written_ = true;
    ok = ok && writeAll(fd_, text);
#if !defined(_WIN32)
    ok = ok && takeOver(fd_, target_);
#endif
    ok = ok && flushToDisk(fd_) == 0;
    if (ok) {
        return {};
    }
    const int error = errno;
    giveUp();
    if (error == EPERM) {
        // fchown: only the superuser may give a file to another user.
        return "cannot write " + path_ + ": it belongs to another user or group, which a new file of " +
               "this user cannot keep (" + std::strerror(error) + "); the file is left as it was";
    }
    return "cannot write " + path_ + ": " + std::strerror(error);
}

std::string FileLock::commit(std::string& warning)
{
    if (direct_) {
        return {};
    }
    if (fd_ < 0 || !written_) {
        return "cannot write " + path_ + ": " + (problem_.empty() ? "nothing was written" : problem_);
    }
    const bool closed = closeFile(fd_) == 0;
    const int error = errno;
    fd_ = -1;
    std::error_code ec;
    const auto names = fs::hard_link_count(target_, ec);
    if (closed) {
        fs::rename(lock_, target_, ec);
    }
    if (!closed || ec) {
        std::remove(lock_.c_str());
        return "cannot write " + path_ + ": " + (closed ? ec.message() : std::strerror(error));
    }
#if !defined(_WIN32)
    flushFolder(target_);
#endif
    if (names > 1 && names != static_cast<std::uintmax_t>(-1)) {
        warning = path_ + " had " + std::to_string(names) +
                  " names (hard links): this one now holds the new text, the others keep the old";
    }
    return {};
}

void FileLock::giveUp()
{
    if (fd_ >= 0) {
        closeFile(fd_);
        fd_ = -1;
        std::remove(lock_.c_str());
    }
}

FileStamp fileStamp(const std::string& path)
{
    FileStamp stamp;
#if defined(_WIN32)
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return stamp;
    }
    stamp.exists = true;
    stamp.size = size;
    stamp.modified = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(path, ec).time_since_epoch()).count());
#else
    struct stat about {};
    if (stat(path.c_str(), &about) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.device = static_cast<std::uintmax_t>(about.st_dev);
    stamp.inode = static_cast<std::uintmax_t>(about.st_ino);
    stamp.size = static_cast<std::uintmax_t>(about.st_size);
    stamp.modified = static_cast<long long>(about.st_mtim.tv_sec) * 1000000000LL + about.st_mtim.tv_nsec;
    stamp.changed = static_cast<long long>(about.st_ctim.tv_sec) * 1000000000LL + about.st_ctim.tv_nsec;
#endif
    return stamp;
}

std::string writeNewFile(const std::string& path, std::string_view text)
{
    const int fd = openFile(path.c_str(), lockFlags, 0600);
    if (fd < 0) {
        return std::strerror(errno);
    }
    const bool written = writeAll(fd, text);
    const int writeError = errno;
    if (closeFile(fd) != 0 || !written) {
        const std::string reason = std::strerror(written ? errno : writeError);
        std::remove(path.c_str());
        return reason;
    }
    return {};
}

std::string outputTargetProblem(const std::string& path, std::string_view head)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (namesAnOpenStream(path)) {
        return {};
    }
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::fifo:
    case fs::file_type::character:
    case fs::file_type::block: return {};
    case fs::file_type::regular: break;
    case fs::file_type::directory: return "is a directory";
    default: return ec ? ec.message() : "is not a regular file";
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    std::string start(head.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    if (start.empty() || start == head) {
        return {};
    }
    return "exists and is no picture qdrl-host drew";
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        return fs::equivalent(a, b, ec);
    }
    // A link to a file not made yet names that file: follow it by hand.
    std::string problem;
    fs::path realA = followLinks(a, problem);
    fs::path realB = followLinks(b, problem);
    realA = realA.empty() ? fs::path(a) : realA;
    realB = realB.empty() ? fs::path(b) : realB;
    // A name that cannot be looked at (a folder not searchable) is no proof
    // of sameness: opening it will say what is wrong.
    std::error_code ecA;
    std::error_code ecB;
    realA = fs::weakly_canonical(realA, ecA);
    realB = fs::weakly_canonical(realB, ecB);
    return !ecA && !ecB && realA == realB;
}

} // namespace devhost
