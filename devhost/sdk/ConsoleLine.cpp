#include "ConsoleLine.h"

namespace devhost {

std::optional<std::vector<ConsoleWord>> splitWords(std::string_view line, std::string& error)
{
    std::vector<ConsoleWord> words;
    words.reserve(4); // a console line has a few words: one allocation, not three
    std::size_t i = 0;
    const auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t' || line[at] == '\r'; };
    while (i < line.size()) {
        if (blank(i)) {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                error = "a double quote is not closed";
                return std::nullopt;
            }
            words.push_back({std::string(line.substr(i + 1, close - i - 1)), true});
            i = close + 1;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !blank(i)) {
            if (line[i] == '"') {
                error = "a double quote inside a word";
                return std::nullopt;
            }
            ++i;
        }
        words.push_back({std::string(line.substr(start, i - start)), false});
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
