/*
 * Replaces a file in one step: the text goes to a sibling .tmp file, is forced to disk, and only
 * then is renamed over the target, so a failure before that leaves the old file as it was.
 */
#include "FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#    include <io.h>
#else
#    include <unistd.h>
#endif

namespace devhost {

namespace {

bool flushToDisk(std::FILE* file)
{
    // fsync sees only what the C library has handed over, so its buffer is emptied first.
    if (std::fflush(file) != 0) {
        return false;
    }
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

} // namespace

std::string writeFileAtomically(const std::string& path, std::string_view text)
{
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return "cannot write " + temporary + ": " + std::strerror(errno);
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && flushToDisk(file);
    // errno is kept here, before fclose and remove can overwrite it.
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        return "cannot write " + temporary + (error != 0 ? std::string(": ") + std::strerror(error) : "");
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return "cannot replace " + path + ": " + ec.message();
    }
    return {};
}

} // namespace devhost
