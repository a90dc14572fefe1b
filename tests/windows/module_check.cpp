// Reads qdrl.dll as Windows sees it: its version resource, its export
// directory and the exports record of the loaded module. Prints what it read
// and exits with 1 if anything differs from what the module must carry.
// The module's imports come from its own folder (see checkExports).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../host/PluginDescriptor.h"

namespace {

int failures = 0;

// The version the module must carry, as the project writes it once.
const std::string version = QDRL_PROJECT_VERSION;

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) {
        ++failures;
    }
}

std::string text(const char* value)
{
    return value != nullptr ? value : "(null)";
}

// The decorated names of the plug-in base class's members as this compiler
// makes them. MSVC's are read from the names file computed from host/
// (QDRL_MSVC_NAMES, plugin/msvc-names.txt); GCC's (MinGW-w64) are fixed.
std::vector<std::string> baseClassExports()
{
#if defined(_MSC_VER)
    std::vector<std::string> names;
    std::ifstream file(QDRL_MSVC_NAMES);
    check(file.is_open(), std::string("names file ") + QDRL_MSVC_NAMES);
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("export\t", 0) == 0) {
            names.push_back(line.substr(7, line.find('\t', 7) - 7));
        }
    }
    check(!names.empty(), "exports listed in the names file");
    return names;
#else
    return {"_ZN9BakkesMod6Plugin15BakkesModPluginC1Ev", "_ZN9BakkesMod6Plugin15BakkesModPluginC1ERKS1_",
            "_ZN9BakkesMod6Plugin15BakkesModPluginC1EOS1_", "_ZN9BakkesMod6Plugin15BakkesModPluginD1Ev",
            "_ZN9BakkesMod6Plugin15BakkesModPluginaSERKS1_", "_ZN9BakkesMod6Plugin15BakkesModPluginaSEOS1_",
            "_ZN9BakkesMod6Plugin15BakkesModPlugin6onLoadEv", "_ZN9BakkesMod6Plugin15BakkesModPlugin8onUnloadEv",
            "_ZTVN9BakkesMod6Plugin15BakkesModPluginE"};
#endif
}

std::string versionOf(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
}

void checkVersionResource(const char* path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, data.data())) {
        check(false, "version resource readable");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
        check(false, "fixed version information present");
        return;
    }
    const std::string file = versionOf(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    const std::string product = versionOf(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    check(file == version, "fixed file version " + file);
    check(product == version, "fixed product version " + product);

    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
        length < sizeof(Translation)) {
        check(false, "translation table present");
        return;
    }
    char block[64];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation->language,
                  translation->codePage);
    for (const char* name : {"FileVersion", "ProductVersion"}) {
        char* value = nullptr;
        const std::string query = std::string(block) + name;
        const bool found =
            VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value;
        check(found && std::string(value) == version, std::string("string ") + name + " " + text(value));
    }
}

// The name the export directory gives the module, read from its PE headers.
std::string exportDirectoryName(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (entry.VirtualAddress == 0) {
        return "(no export directory)";
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    return reinterpret_cast<const char*>(base + exports->Name);
}

// Loaded by its full path with the altered search order, so that the DLLs it
// imports are looked for in its own folder (and the working folder), not
// beside this program: a folder that lacks one fails here (error 126) as it
// would for a player.
void checkExports(const char* path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        check(false, "full path of " + std::string(path));
        return;
    }
    HMODULE module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        check(false, "LoadLibrary " + std::string(full) + " (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    check(exportDirectoryName(module) == "qdrl.dll", "export directory name " + exportDirectoryName(module));

    const auto* record = reinterpret_cast<const PluginDescriptor*>(GetProcAddress(module, "exports"));
    const auto getPlugin = reinterpret_cast<const void*>(GetProcAddress(module, "getPlugin"));
    const auto deleteMe = reinterpret_cast<const void*>(GetProcAddress(module, "deleteMe"));
    check(record != nullptr, "export exports");
    check(getPlugin != nullptr, "export getPlugin");
    check(deleteMe != nullptr, "export deleteMe");
    if (record != nullptr) {
        check(record->interfaceVersion == 95, "interfaceVersion " + std::to_string(record->interfaceVersion));
        check(record->sourcePath != nullptr && std::strstr(record->sourcePath, "Pellorin.cpp") != nullptr,
              "sourcePath " + text(record->sourcePath));
        check(text(record->typeName) == "Pellorin", "typeName " + text(record->typeName));
        check(text(record->displayName) == "Quendrel", "displayName " + text(record->displayName));
        check(text(record->versionText) == version, "versionText " + text(record->versionText));
        check(record->kindFlags == 1, "kindFlags " + std::to_string(record->kindFlags));
        check(reinterpret_cast<const void*>(record->createEntry) == getPlugin, "createEntry is getPlugin");
        check(reinterpret_cast<const void*>(record->deleteEntry) == deleteMe, "deleteEntry is deleteMe");
        const auto* bytes = reinterpret_cast<const unsigned char*>(record);
        check(bytes[4] == 0 && bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 0 && bytes[44] == 0 &&
                  bytes[45] == 0 && bytes[46] == 0 && bytes[47] == 0,
              "padding zero");
    }
    // The base class's members, under their decorated names.
    for (const std::string& name : baseClassExports()) {
        check(GetProcAddress(module, name.c_str()) != nullptr, "export " + name);
    }
    FreeLibrary(module);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: module_check PATH-TO-qdrl.dll\n");
        return 2;
    }
    checkVersionResource(argv[1]);
    checkExports(argv[1]);
    std::printf("%s\n", failures == 0 ? "module check passed" : "module check FAILED");
    return failures == 0 ? 0 : 1;
}
