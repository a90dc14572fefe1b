#include "LogMatch.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace devhost {

namespace {

// Matched in time that grows with the line's length times the pattern's
// (libstdc++'s breadth-first matcher), never by backtracking, which takes
// for ever on "(.*)*x"; such a pattern has no back-references.
#if defined(__GLIBCXX__)
constexpr auto regexFlags = std::regex::ECMAScript | std::regex_constants::__polynomial;
#else
constexpr auto regexFlags = std::regex::ECMAScript;
#endif

// Longer than any pattern a log line needs, and within the stack the reader takes.
constexpr std::size_t maxPatternLength = 1000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A line cut into the text between its numbers and the numbers themselves.
// A number is digits, perhaps with a fraction, perhaps after a minus sign
// that does not end a word ("x-5" is the word x, a dash and 5).
struct NumberedText {
    std::vector<std::string_view> words; // one more than numbers
    std::vector<double> numbers;
};

NumberedText cutNumbers(std::string_view line)
{
    NumberedText cut;
    std::size_t wordStart = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const bool signedNumber = line[i] == '-' && i + 1 < line.size() && isDigit(line[i + 1]) &&
                                  (i == 0 || !isWordChar(line[i - 1]));
        const bool unsignedNumber = isDigit(line[i]) && (i == 0 || (!isWordChar(line[i - 1]) && line[i - 1] != '.'));
        if (!signedNumber && !unsignedNumber) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < line.size() && isDigit(line[end])) {
            ++end;
        }
        if (end + 1 < line.size() && line[end] == '.' && isDigit(line[end + 1])) {
            end += 2;
            while (end < line.size() && isDigit(line[end])) {
                ++end;
            }
        }
        // "12abc" is a word, not a number and a word.
        if (end < line.size() && isWordChar(line[end])) {
            i = end;
            continue;
        }
        double value = 0;
        std::from_chars(line.data() + i, line.data() + end, value);
        cut.words.push_back(line.substr(wordStart, i - wordStart));
        cut.numbers.push_back(value);
        wordStart = end;
        i = end;
    }
    cut.words.push_back(line.substr(wordStart));
    return cut;
}

// `*` any run of characters, `?` any one, `\c` the character c; the whole line.
bool globMatches(std::string_view pattern, std::string_view line)
{
    std::size_t p = 0;
    std::size_t l = 0;
    std::size_t starAt = std::string_view::npos; // the pattern just after the last `*`
    std::size_t starLine = 0;                    // where that `*`'s run ends now
    while (l < line.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = ++p;
            starLine = l;
            continue;
        }
        if (p < pattern.size() && pattern[p] != '*') {
            const bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
            const char wanted = escaped ? pattern[p + 1] : pattern[p];
            if ((!escaped && wanted == '?') || wanted == line[l]) {
                p += escaped ? 2 : 1;
                ++l;
                continue;
            }
        }
        if (starAt == std::string_view::npos) {
            return false;
        }
        p = starAt;
        l = ++starLine;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string inQuotes(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

bool sameButNumbers(std::string_view a, std::string_view b, double tolerance)
{
    const NumberedText first = cutNumbers(a);
    const NumberedText second = cutNumbers(b);
    if (first.words != second.words) {
        return false;
    }
    for (std::size_t i = 0; i < first.numbers.size(); ++i) {
        // Written so that a not-a-number tolerance matches nothing.
        if (!(std::fabs(first.numbers[i] - second.numbers[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

std::optional<LogMatch> LogMatch::read(const std::string& text, const std::vector<std::string>& after,
                                       std::string& error)
{
    LogMatch match;
    match.text_ = text;
    if (after.empty()) {
        return match;
    }
    for (const std::string& word : after) {
        match.suffix_ += (match.suffix_.empty() ? "" : " ") + word;
    }
    if (after[0] == "within") {
        if (after.size() != 2) {
            error = "within takes one tolerance: within 0.01";
            return std::nullopt;
        }
        const std::string& written = after[1];
        double tolerance = 0;
        const auto [end, problem] = std::from_chars(written.data(), written.data() + written.size(), tolerance);
        if (problem != std::errc{} || end != written.data() + written.size() || !std::isfinite(tolerance) ||
            tolerance < 0) {
            error = "within " + written + ": a tolerance is a number, 0 or more (within 0.01)";
            return std::nullopt;
        }
        if (cutNumbers(text).numbers.empty()) {
            error = "within " + written + ": " + inQuotes(text) + " has no number to compare within it";
            return std::nullopt;
        }
        match.form_ = Form::within;
        match.tolerance_ = tolerance;
        return match;
    }
    if (after.size() == 1 && after[0] == "(glob)") {
        const std::size_t plain = text.find_last_not_of('\\');
        const std::size_t trailing = text.size() - (plain == std::string::npos ? 0 : plain + 1);
        if (trailing % 2 == 1) {
            error = "the pattern " + inQuotes(text) + " (glob) ends in a lone \\, which makes nothing plain";
            return std::nullopt;
        }
        match.form_ = Form::glob;
        return match;
    }
    if (after.size() == 1 && after[0] == "(re)") {
        // The reader goes a step deeper for each character: a longer pattern would overflow the stack.
        if (text.size() > maxPatternLength) {
            error = "the pattern (re) is " + std::to_string(text.size()) + " characters long; a pattern may have at most " +
                    std::to_string(maxPatternLength);
            return std::nullopt;
        }
        try {
            match.regex_ = std::regex(text, regexFlags);
        } catch (const std::regex_error& fault) {
            error = "the pattern " + inQuotes(text) + " (re) is no regular expression: " +
                    (fault.code() == std::regex_constants::error_complexity ? "a back-reference is not taken"
                                                                             : fault.what());
            return std::nullopt;
        }
        match.form_ = Form::re;
        return match;
    }
    error = "\"" + match.suffix_ + "\" after the text: it may be followed by within TOLERANCE, (glob) or (re)";
    return std::nullopt;
}

bool LogMatch::matches(std::string_view line) const
{
    switch (form_) {
    case Form::exact: return line == text_;
    case Form::within: return sameButNumbers(text_, line, tolerance_);
    case Form::glob: return globMatches(text_, line);
    case Form::re: return std::regex_match(line.begin(), line.end(), regex_);
    }
    return false;
}

std::string LogMatch::described() const
{
    switch (form_) {
    case Form::exact: return "the log line " + inQuotes(text_);
    case Form::within: return "a log line " + inQuotes(text_) + " " + suffix_ + " (each number)";
    case Form::glob:
    case Form::re: return "a log line matching " + inQuotes(text_) + " " + suffix_;
    }
    return {};
}

} // namespace devhost
