#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace devhost {

// How long taking a file's lock waits for another holder before it gives up
// and names the lock: two seconds in qdrl-host; a fuzzer, which must not
// sleep, sets it short.
inline std::chrono::milliseconds lockWait{2000};

// How qdrl-host replaces a file it writes (the config file, the picture of
// play), the way git writes its config: FILE.lock is created exclusively
// beside FILE, the new text is written into it and flushed to disk, and it
// is renamed over FILE. A kill leaves the old text or the new, and at worst
// the lock, which the next save names for the user to remove. Nothing is
// ever recovered or deleted by its name.
//
// - Symbolic links are followed: their target is replaced, the link stays.
// - A device or FIFO, and a stream of this run (/dev/stdout), is written to
//   directly, without a lock.
// - The file's mode, owner and group are kept; a file the user may not write
//   is refused; a file with several names is replaced (the other names keep
//   the old text) with a warning.
class FileLock {
public:
    // Takes the lock on PATH, waiting up to lockWait for another holder.
    explicit FileLock(const std::string& path);
    // Removes the lock file if this object still holds it.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Empty once the lock is held, else why it is not.
    const std::string& problem() const { return problem_; }
    // The file the lock is for, links followed.
    const std::string& target() const { return target_; }
    // A device or FIFO: written to where it is, with no lock and no rename.
    bool writesInPlace() const { return direct_; }
    // Writes TEXT into the lock file and renames it over the file: empty on
    // success, else what went wrong (the file is then as it was). A warning
    // worth telling the user (several names) goes to WARNING.
    std::string replace(std::string_view text, std::string& warning);

    // replace() in two steps, for a writer that checks the file between
    // them: write() puts TEXT into the lock file and flushes it to disk (a
    // second write replaces the first), commit() renames it over the file.
    // Each gives empty on success, else what went wrong; after a failure
    // the file is as it was and the lock is given up.
    std::string write(std::string_view text);
    std::string commit(std::string& warning);

private:
    // Closes and removes the lock file, if this object still holds it.
    void giveUp();

    std::string path_;   // as the user gave it, for messages
    std::string target_; // links followed
    std::string lock_;
    std::string problem_;
    int fd_ = -1;
    bool direct_ = false;  // a device or FIFO: written to, not replaced
    bool written_ = false; // the lock file holds text: a new write starts it again
};

// What tells whether a file was changed since it was looked at: its
// identity, size and times (all zero for a missing file).
struct FileStamp {
    bool exists = false;
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::uintmax_t size = 0;
    long long modified = 0; // nanoseconds
    long long changed = 0;  // status change, nanoseconds; 0 where unknown (Windows)

    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::string& path);

// Writes TEXT into a new file PATH, made here: a name that exists already
// (a file, a link, anything) is never written through. Empty on success,
// else the system's reason (the file, if made, is then removed).
std::string writeNewFile(const std::string& path, std::string_view text);

// Why a file that exists must not be taken as an output (it does not begin
// with HEAD, it is not a file), or empty if it may. A missing file, an empty
// one, a device and a FIFO may be written.
std::string outputTargetProblem(const std::string& path, std::string_view head);

// Whether two names are the same file: compared by what they are when both
// exist, else by their absolute paths with links followed (a dangling link
// names its target).
bool sameFile(const std::string& a, const std::string& b);

} // namespace devhost
