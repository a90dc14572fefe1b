#include "ScriptOptions.h"

#include <cctype>
#include <fstream>

#include "../sdk/ConsoleLine.h"
#include "../saving/FileWrite.h"
#include "../saving/FreshFolder.h"

namespace devhost {

namespace {

constexpr std::string_view argsMark = "#> args:";

// The lines at the top of `text` that are comments or blank, with LF, CRLF
// or a lone CR ending each, and a UTF-8 byte-order mark skipped.
std::vector<std::string> leadingComments(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] != '#') {
            break;
        }
        lines.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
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
    // The header is at the top: a script's first 64 KiB are plenty.
    std::string text(64 * 1024, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    const std::vector<std::string> lines = leadingComments(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(argsMark)) {
            // A near miss (#>args:, #> ARGS:) would silently be a comment.
            std::string squeezed;
            for (const char c : lines[i]) {
                if (c != ' ' && c != '\t') {
                    squeezed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
            }
            if (squeezed.starts_with("#>args")) {
                header.problem = path + ":" + std::to_string(i + 1) + ": an options line is written \"" +
                                 std::string(argsMark) + " OPTION...\", exactly so";
                return header;
            }
            continue;
        }
        std::string problem;
        const auto words = splitLine(std::string_view(lines[i]).substr(argsMark.size()), problem);
        if (!words) {
            header.problem = path + ":" + std::to_string(i + 1) + ": " + problem;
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

std::unique_ptr<SettingsCopy> SettingsCopy::make(const std::filesystem::path& source, std::string& problem)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        problem = source.string() + ": " +
                  (fs::is_directory(status) ? "is a directory, not a settings file" : "is not a settings file");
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
    std::unique_ptr<SettingsCopy> copy(new SettingsCopy(*folder, *folder / source.filename()));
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

SettingsCopy::SettingsCopy(std::filesystem::path folder, std::filesystem::path file)
    : folder_(std::move(folder)), file_(std::move(file))
{
}

SettingsCopy::~SettingsCopy()
{
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

} // namespace devhost
