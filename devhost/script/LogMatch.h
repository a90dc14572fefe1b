#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace devhost {

// What a log check compares a logged line with: the text exactly, the text
// with each number within a tolerance (`within 0.01`), or a pattern written
// in cram's manner after the text (`(glob)`: `*` any run of characters, `?`
// one, `\` makes the next one plain; `(re)`: an ECMAScript regular
// expression that must match the whole line).
class LogMatch {
public:
    enum class Form { exact, within, glob, re };

    // Reads the text and the words after it ("within 0.01", "(glob)",
    // "(re)" or none); the error names the fault if they are no such form.
    static std::optional<LogMatch> read(const std::string& text, const std::vector<std::string>& after,
                                        std::string& error);

    bool matches(std::string_view line) const;
    Form form() const { return form_; }
    const std::string& text() const { return text_; }
    // The words after the text, as written ("within 0.01", "(re)"); empty for the exact form.
    const std::string& suffix() const { return suffix_; }
    // "the log line \"TEXT\"", "a log line within 0.01 of each number of \"TEXT\"", ...
    std::string described() const;

private:
    Form form_ = Form::exact;
    std::string text_;
    std::string suffix_;
    double tolerance_ = 0;
    std::regex regex_;
};

// True if the two lines have the same words and differ only in the value of
// their numbers ("net 100.499992" and "net 100.500000"), each number within
// `tolerance` of the other's.
bool sameButNumbers(std::string_view a, std::string_view b, double tolerance);

} // namespace devhost
