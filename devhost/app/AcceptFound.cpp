/*
 * Turns the failing expectations of a run into edits of the script and writes them back. The text
 * is cut into byte spans, and the new text is built by copying the stretches between accepted
 * lines and putting the replacements in the gaps, so untouched bytes pass through as they were.
 * The script's text has to be taken with scriptText before the run, because acceptFoundLines reads
 * the file again under its lock and compares the two. Refusals go to the error stream, and a
 * refused line keeps its old text.
 */
#include "AcceptFound.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../saving/FileWrite.h"

namespace devhost {

namespace {

// One line of the script as the runner counts them: its text and where its
// ending (LF, CRLF or a lone CR) begins.
struct LineSpan {
    // Byte offsets into the text, with `end` exclusive. An `end` equal to the text's size means
    // the line has no ending.
    std::size_t start;
    std::size_t end;
};

// For "a\r\nb" the spans are {0,1} and {3,4}: the two bytes of a CRLF end one line, not two.
std::vector<LineSpan> lineSpans(const std::string& text)
{
    std::vector<LineSpan> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back({start, i});
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Text that finishes with a line ending gets no extra empty line here, and empty text gives no
    // spans at all.
    if (start < text.size()) {
        lines.push_back({start, text.size()});
    }
    return lines;
}

// The ending of line `index` (LF, CRLF or CR); for a last line with none,
// the file's first ending, or LF.
std::string lineEnding(const std::string& text, const std::vector<LineSpan>& lines, std::size_t index)
{
    for (std::size_t i : {index, std::size_t{0}}) {
        if (i < lines.size() && lines[i].end < text.size()) {
            const bool crlf = text[lines[i].end] == '\r' && lines[i].end + 1 < text.size() && text[lines[i].end + 1] == '\n';
            return crlf ? "\r\n" : std::string(1, text[lines[i].end]);
        }
    }
    return "\n";
}

} // namespace

std::vector<LineChange> changesOfOneRun(const std::vector<ScriptRunner::FoundLine>& found)
{
    std::vector<LineChange> changes;
    for (const ScriptRunner::FoundLine& line : found) {
        if (line.held) {
            continue;
        }
        std::string when;
        for (const std::string& word : line.when) {
            // Each word brings its own leading space, so the words "a" and "b" give " a b" and the
            // line ends in " when a b".
            when += " " + word;
        }
        LineChange change{.line = line.line, .ran = line.ran, .lines = {}, .refusal = line.found.refusal, .note = {}};
        // With no bodies, `lines` stays empty, which acceptFoundLines takes as a refusal and
        // explains with `refusal`.
        for (const std::string& body : line.found.bodies) {
            change.lines.push_back("expect " + body + (when.empty() ? "" : " when" + when));
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

std::string scriptText(const std::string& scriptPath)
{
    std::ifstream file(scriptPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool acceptFoundLines(const std::string& scriptPath, const std::string& asStarted, const std::vector<LineChange>& changes,
                      const std::vector<std::string>& sourced, std::ostream& report, std::ostream& err)
{
    // A line of a file sourced several times is said once.
    std::vector<std::string> said;
    for (const std::string& line : sourced) {
        if (std::ranges::find(said, line) == said.end()) {
            said.push_back(line);
            err << "qdrl-host: " << line << ": not accepted: a line of a sourced script is not rewritten\n";
        }
    }
    if (changes.empty()) {
        if (sourced.empty()) {
            report << "qdrl-host: " << scriptPath << ": no expectation failed; nothing to accept\n";
        }
        // With no changes the file is neither locked nor read; the result is false only if a
        // sourced line had to be refused.
        return sourced.empty();
    }
    // Read and replaced under the script's lock, as the config file is.
    FileLock lock(scriptPath);
    if (!lock.problem().empty()) {
        err << "qdrl-host: --accept: " << lock.problem() << '\n';
        return false;
    }
    // Replaced during the run by a FIFO or a device, it would be waited on or written into.
    std::error_code ec;
    if (const auto type = std::filesystem::status(lock.target(), ec).type(); type != std::filesystem::file_type::regular) {
        err << "qdrl-host: --accept: " << scriptPath
            << (type == std::filesystem::file_type::not_found ? " is gone" : " is no longer a regular file")
            << "; it is not changed\n";
        return false;
    }
    std::ifstream file(scriptPath, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A stream that could not be opened has its fail bit set but not its end-of-file bit.
    if (!file && !file.eof()) {
        err << "qdrl-host: --accept: cannot read " << scriptPath << " again; it is not changed\n";
        return false;
    }
    const std::vector<LineSpan> lines = lineSpans(text);
    std::string rewritten;
    // Offset up to which the old text has been dealt with. The lengths taken from it are unsigned,
    // so changes must come in rising line order, one per line.
    std::size_t copied = 0;
    bool allAccepted = true;
    int accepted = 0;
    for (const LineChange& change : changes) {
        // Line numbers count from 1. A number outside the text, 0 included since it wraps round,
        // gives an empty span at the end and is refused below as moved.
        const std::size_t index = static_cast<std::size_t>(change.line) - 1;
        std::size_t start = index < lines.size() ? lines[index].start : text.size();
        const std::size_t end = index < lines.size() ? lines[index].end : text.size();
        if (change.line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            start += 3; // the byte-order mark stays
        }
        const std::string old = text.substr(start, end - start);
        // A line of nothing but blanks finds no position, so the indent is limited to the line's
        // length.
        const std::size_t indent = std::min(old.find_first_not_of(" \t"), old.size());
        const std::string where = "qdrl-host: " + scriptPath + ":" + std::to_string(change.line) + ": ";
        // The file may have been edited while the script ran: a line is
        // replaced only in the very script that ran.
        const bool moved = index >= lines.size() || old != change.ran;
        // The comparison with `asStarted` covers the whole text, so one edit anywhere refuses
        // every change, even where the line itself still matches.
        if (change.lines.empty() || moved || text != asStarted) {
            err << where << "not accepted: "
                << (change.lines.empty() ? change.refusal
                    : moved          ? "the line is no longer the expect line that ran"
                                     : "the script was edited during the run, and what the line found may not hold for it now")
                << '\n';
            allAccepted = false;
            continue;
        }
        const std::string ending = lineEnding(text, lines, index);
        // Copies through the indentation: with `copied` 0, a line starting at 10 and an indent of
        // 2, 12 bytes are taken.
        rewritten.append(text, copied, start + indent - copied);
        report << where << old.substr(indent) << '\n';
        for (std::size_t i = 0; i < change.lines.size(); ++i) {
            if (i > 0) {
                rewritten += ending + old.substr(0, indent);
            }
            rewritten += change.lines[i];
            // Four fewer spaces make room for the four characters of the arrow, so the new text
            // lines up under the old.
            report << std::string(where.size() - 4, ' ') << "->  " << change.lines[i] << '\n';
        }
        if (!change.note.empty()) {
            report << std::string(where.size(), ' ') << change.note << '\n';
        }
        // `end` stops before the line ending, so the original ending goes out with the next
        // stretch copied.
        copied = end;
        ++accepted;
    }
    // Leaves before the replacement, so a script with every change refused is not written at all.
    if (accepted == 0) {
        return false;
    }
    // Sourced lines make the result false but do not hold back the accepted changes to the script
    // itself.
    allAccepted = allAccepted && sourced.empty();
    rewritten.append(text, copied);
    std::string warning;
    const std::string problem = lock.replace(rewritten, warning);
    if (!warning.empty()) {
        err << "qdrl-host: " << scriptPath << ": warning: " << warning << '\n';
    }
    if (!problem.empty()) {
        err << "qdrl-host: --accept: " << scriptPath << ": " << problem << "; it is not changed\n";
        return false;
    }
    return allAccepted;
}

} // namespace devhost
