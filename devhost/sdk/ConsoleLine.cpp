/*
 * Cuts a console line into words at blanks, in two ways. A line without quotes can be read in
 * place, as views that last no longer than the caller's text. The quoted forms rest on one loop
 * that copies words into a vector, writing over the strings already there; the other two overloads
 * wrap it and pass on its error.
 */
#include "ConsoleLine.h"

namespace devhost {

std::size_t splitPlainWords(std::string_view line, std::span<std::string_view> first)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size();) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) {
            ++i;
        }
        // Words that do not fit are still counted: with room for two, "a b c" gives 3, so the
        // caller can tell that the line was too long.
        if (count < first.size()) {
            first[count] = line.substr(start, i - start);
        }
        ++count;
    }
    return count;
}

bool splitWords(std::string_view line, std::vector<ConsoleWord>& words, std::string& error)
{
    std::size_t count = 0;
    const auto add = [&](std::string_view text, bool quoted) {
        // The vector may hold an earlier line's words; it grows when those are used up.
        if (count == words.size()) {
            words.emplace_back();
        }
        words[count].text.assign(text);
        words[count].quoted = quoted;
        ++count;
    };
    const auto blank = [&](std::size_t at) { return isBlank(line[at]); };
    std::size_t i = 0;
    while (i < line.size()) {
        if (blank(i)) {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                error = "a double quote is not closed";
                words.clear();
                return false;
            }
            // The quotes are left out, so "" gives an empty word. No blank is needed after the
            // closing quote: "a"b gives two words, a and b.
            add(line.substr(i + 1, close - i - 1), true);
            i = close + 1;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !blank(i)) {
            if (line[i] == '"') {
                error = "a double quote inside a word";
                words.clear();
                return false;
            }
            ++i;
        }
        add(line.substr(start, i - start), false);
    }
    // Drops the words left over from an earlier, longer line.
    words.resize(count);
    return true;
}

std::optional<std::vector<ConsoleWord>> splitWords(std::string_view line, std::string& error)
{
    std::vector<ConsoleWord> words;
    words.reserve(8); // a console line has a few words, a ball's seven: one allocation, not three
    if (!splitWords(line, words, error)) {
        return std::nullopt;
    }
    return words;
}

std::optional<std::vector<std::string>> splitLine(std::string_view line, std::string& error)
{
    auto words = splitWords(line, error);
    if (!words) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(words->size());
    for (ConsoleWord& word : *words) {
        texts.push_back(std::move(word.text));
    }
    return texts;
}

} // namespace devhost
