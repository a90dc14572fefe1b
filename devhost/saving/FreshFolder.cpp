#include "FreshFolder.h"

#include <cstdlib>

#if defined(_WIN32)
#    include <windows.h>
#else
#    include <cerrno>
#    include <cstring>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace devhost {

namespace fs = std::filesystem;

namespace {

// A name with this process's id is taken only by chance (a killed run whose id
// came back) or on purpose: a hundred tries are plenty.
constexpr int namesTried = 100;

#if defined(_WIN32)

// True if the folder was made; false with `error` empty if the name is taken.
bool makeFolder(const fs::path& folder, std::string& error)
{
    std::error_code ec;
    if (fs::create_directory(folder, ec)) {
        return true;
    }
    error = ec && ec != std::errc::file_exists ? ec.message() : std::string();
    return false;
}

#else

// True if the folder was made; false with `error` empty if the name is taken.
bool makeFolder(const fs::path& folder, std::string& error)
{
    // Closed to others from the start, as mkdtemp makes its folders.
    if (mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    error = errno == EEXIST ? std::string() : std::strerror(errno);
    return false;
}

#endif

} // namespace

unsigned long processId()
{
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

std::optional<fs::path> temporaryFolder(std::string& why)
{
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (!ec) {
        return folder;
    }
    // The error does not name the folder: it is the first of these that is
    // set, as the standard library reads them, else /tmp.
    std::string at;
#if !defined(_WIN32)
    at = " at /tmp";
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(name)) {
            at = *value != '\0' ? " at " + std::string(value) : " at \"\" (" + std::string(name) + " is empty)";
            break;
        }
    }
#endif
    why = "no temporary folder" + at + ": " + ec.message();
    return std::nullopt;
}

std::optional<fs::path> makeFreshFolder(const fs::path& in, const std::string& stem, std::string& why)
{
    for (int number = 0; number < namesTried; ++number) {
        const fs::path folder = in / (stem + "-" + std::to_string(number));
        std::string error;
        if (makeFolder(folder, error)) {
            // Whatever the umask left: the folder is its owner's to write in.
            std::error_code ec;
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
            return folder;
        }
        if (!error.empty()) {
            why = error;
            return std::nullopt;
        }
    }
    why = "every name tried is taken";
    return std::nullopt;
}

} // namespace devhost
