#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devhost {

// One word of a console line, and whether it was written in double quotes.
struct ConsoleWord {
    std::string text;
    bool quoted = false;
};

// Whether `c` separates the words of a console line.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// A line without double quotes: its number of words, the first of them
// (as many as `first` holds) read in place into `first`. Allocates nothing.
std::size_t splitPlainWords(std::string_view line, std::span<std::string_view> first);
// Splits a console line into words at blanks and tabs; a word in double
// quotes may hold blanks. Empty with `error` filled if a quote is not closed.
std::optional<std::vector<ConsoleWord>> splitWords(std::string_view line, std::string& error);
// The same into `words`, whose strings are written over in place: a caller
// that splits line after line reuses their buffers. False if `error` was filled.
bool splitWords(std::string_view line, std::vector<ConsoleWord>& words, std::string& error);
// The same, the words' text only.
std::optional<std::vector<std::string>> splitLine(std::string_view line, std::string& error);

} // namespace devhost
