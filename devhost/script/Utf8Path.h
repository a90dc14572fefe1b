#pragma once

#include <filesystem>
#include <string>

namespace devhost {

// A file named in a script, whose text is UTF-8. Windows reads a narrow path
// in the ANSI code page (cp1252, most often), so there the name is given as
// UTF-8 explicitly; elsewhere its bytes are the name. Bytes that are not
// UTF-8 are taken as a narrow path, as before.
inline std::filesystem::path pathFromUtf8(const std::string& text)
{
#ifdef _WIN32
    try {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    } catch (const std::exception&) {
        return std::filesystem::path(text);
    }
#else
    return std::filesystem::path(text);
#endif
}

// The path as UTF-8, for messages: the same on every system.
inline std::string utf8FromPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return path.string();
    }
#else
    return path.string();
#endif
}

} // namespace devhost
