#include "ScriptOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <istream>

#include "../sdk/ConsoleLine.h"
#include "../saving/FileWrite.h"
#include "../saving/FreshFolder.h"

namespace devhost {

namespace {

constexpr std::string_view argsMark = "#> args:";

// The longest line a header may have, as for any line of a script.
constexpr std::size_t maxHeaderLineBytes = 1 << 20;

// Reads one line ending in LF, CRLF or a lone CR (not kept); false at the
// end of the file. A line longer than the limit sets `tooLong`.
bool readLine(std::istream& in, std::string& line, bool& tooLong)
{
    line.clear();
    std::streambuf& buffer = *in.rdbuf();
    for (int c = buffer.sbumpc();; c = buffer.sbumpc()) {
        if (c == std::char_traits<char>::eof()) {
            return !line.empty();
        }
        if (c == '\n') {
            return true;
        }
        if (c == '\r') {
            if (buffer.sgetc() == '\n') {
                buffer.sbumpc();
            }
            return true;
        }
        if (line.size() == maxHeaderLineBytes) {
            tooLong = true;
            return true;
        }
        line += static_cast<char>(c);
    }
}

bool isControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// The line without blanks and control bytes, in lower case: what a near
// miss of the options mark (#>args:, #> ARGS:, #\0> args:) still begins with.
std::string squeezed(std::string_view line)
{
    std::string out;
    for (const char c : line) {
        if (c != ' ' && !isControlByte(c) && c != '\t') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

} // namespace

ScriptHeader readScriptHeader(const std::string& path)
{
    ScriptHeader header;
    // A pipe (/dev/stdin, <(...)) is read once, by the run: reading its
    // header here would take its lines away. Its `#> args:` lines are comments.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return header;
    }
    std::ifstream file(path, std::ios::binary);
    // The header is every comment and blank line at the top, however many.
    std::string line;
    bool tooLong = false;
    for (int number = 1; readLine(file, line, tooLong); ++number) {
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
        }
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#') {
            break;
        }
        const std::string squeezedLine = squeezed(line);
        if (tooLong) {
            if (squeezedLine.starts_with("#>")) {
                header.problem = where + "the options line is longer than 1 MiB";
                return header;
            }
            break; // the run reports the long line
        }
        if (!squeezedLine.starts_with("#>")) {
            continue;
        }
        // A NUL would cut the option there; any control byte is a typing accident.
        if (const auto control = std::ranges::find_if(line, isControlByte); control != line.end()) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(*control)));
            header.problem = where + "a control byte (" + byte + ") at column " +
                             std::to_string(control - line.begin() + 1) + " of an options line";
            return header;
        }
        if (!line.starts_with(argsMark)) {
            // A squeezedLine miss (#>args:, #> ARGS:) would silently be a comment.
            if (squeezedLine.starts_with("#>args")) {
                header.problem = where + "an options line is written \"" + std::string(argsMark) +
                                 " OPTION...\", exactly so";
                return header;
            }
            continue;
        }
        std::string problem;
        const auto words = splitLine(std::string_view(line).substr(argsMark.size()), problem);
        if (!words) {
            header.problem = where + problem;
            return header;
        }
        header.args.insert(header.args.end(), words->begin(), words->end());
    }
    return header;
}

std::string emptyFileName(const std::vector<std::string>& args)
{
    const auto emptyAfter = [](const std::string& option) {
        // After "--" comes the SCRIPT.
        const bool fileOption = option == "--config" || option == "--svg" || option == "--module" ||
                                option == "--progress" || option == "--";
        return "an empty argument after " + option + ": " +
               (fileOption ? std::string("a file name cannot be empty") : option + " needs a value");
    };
    bool options = true; // before a "--", after which every word is the SCRIPT
    for (std::size_t i = 0; i < args.size(); ++i) {
        options = options && args[i] != "--";
        // "--config=" is "--config" with an empty value: the option parser
        // would take the next word in its place.
        if (options && args[i].starts_with("--") && args[i].find('=') == args[i].size() - 1) {
            return emptyAfter(args[i].substr(0, args[i].size() - 1));
        }
        if (args[i].empty()) {
            if (i > 0 && args[i - 1].starts_with("--")) {
                return emptyAfter(args[i - 1]);
            }
            return "an empty argument" + (i > 0 ? " after " + args[i - 1] : std::string()) +
                   ": a file name cannot be empty";
        }
    }
    return {};
}

std::string filesNamedTwice(const std::vector<std::pair<std::string, std::string>>& files)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            const auto& [what, path] = files[i];
            const auto& [otherWhat, otherPath] = files[j];
            if (!path.empty() && !otherPath.empty() && sameFile(path, otherPath)) {
                return what + " " + path + " and " + otherWhat + " " + otherPath +
                       " are the same file; each must be a file of its own";
            }
        }
    }
    return {};
}

std::unique_ptr<ConfigCopy> ConfigCopy::make(const std::filesystem::path& source, std::string& problem)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        problem = source.string() + ": " +
                  (fs::is_directory(status) ? "is a directory, not a config file" : "is not a config file");
        return nullptr;
    }
    std::string why;
    const std::optional<fs::path> temporary = temporaryFolder(why);
    if (!temporary) {
        problem = "cannot make a folder for a copy of " + source.string() + ": " + why;
        return nullptr;
    }
    const std::optional<fs::path> folder =
        makeFreshFolder(*temporary, "qdrl-host-" + std::to_string(processId()) + "-settings", why);
    if (!folder) {
        problem = "cannot make a folder for a copy of " + source.string() + " in " + temporary->string() + ": " + why;
        return nullptr;
    }
    std::unique_ptr<ConfigCopy> copy(new ConfigCopy(*folder, *folder / source.filename()));
    if (fs::exists(status) && !fs::copy_file(source, copy->file_, ec)) {
        problem = source.string() + ": cannot be copied to " + copy->file_.string() + ": " + ec.message();
        return nullptr;
    }
    // The copy is this run's own to save into, whatever the mode of the file it was copied from.
    if (fs::exists(copy->file_, ec)) {
        fs::permissions(copy->file_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    }
    return copy;
}

ConfigCopy::ConfigCopy(std::filesystem::path folder, std::filesystem::path file)
    : folder_(std::move(folder)), file_(std::move(file))
{
}

ConfigCopy::~ConfigCopy()
{
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

} // namespace devhost
