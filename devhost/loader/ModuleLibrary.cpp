/*
 * Opens a module file, checks the record it exports and calls the module through that record.
 * Three small functions hide the platform's loader, so the class itself is the same on Windows and
 * elsewhere. open() hands out an object only if checkDescriptor() finds nothing wrong, and
 * getPlugin() and deleteMe() then use the record's entry points without testing them again. The
 * record lies in the module's own memory, so neither may be called after close().
 */
#include "ModuleLibrary.h"

#if defined(_WIN32)
#    include <windows.h>
#else
#    include <dlfcn.h>
#endif

namespace devhost {

namespace {

#if defined(_WIN32)
void* openFile(const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
    }
    return reinterpret_cast<void*>(module);
}
void* findSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeFile(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* openFile(const std::string& path, std::string& error)
{
    // A bare file name is a file in the current folder, not a library to
    // search the system's paths for.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail the load here instead of at a later call;
    // RTLD_LOCAL keeps the module's names from serving libraries loaded after it.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
    }
    return library;
}
void* findSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}
void closeFile(void* library)
{
    dlclose(library);
}
#endif

bool isText(const char* text)
{
    return text != nullptr && text[0] != '\0';
}

} // namespace

std::string checkDescriptor(const PluginDescriptor& descriptor, const void* getPlugin, const void* deleteMe)
{
    // Compared first, so that a record of another version is turned down before its text pointers
    // are followed.
    if (descriptor.interfaceVersion != pluginInterfaceVersion) {
        return "its exports record has interface version " + std::to_string(descriptor.interfaceVersion) +
               ", this host needs " + std::to_string(pluginInterfaceVersion);
    }
    if (descriptor.kindFlags != pluginKindFlags) {
        return "its exports record has kind flags " + std::to_string(descriptor.kindFlags) + ", expected " +
               std::to_string(pluginKindFlags);
    }
    // The source path may be empty but not null; the other three texts need at least one
    // character.
    if (!isText(descriptor.typeName) || !isText(descriptor.displayName) || !isText(descriptor.versionText) ||
        descriptor.sourcePath == nullptr) {
        return "its exports record lacks a type name, display name, version or source path";
    }
    // Without this test a record with null entry points would match missing exports below and
    // pass.
    if (getPlugin == nullptr || deleteMe == nullptr) {
        return "it does not export getPlugin and deleteMe";
    }
    // Calls go through the record, so its pointers must be the very functions found by name.
    if (reinterpret_cast<const void*>(descriptor.createEntry) != getPlugin ||
        reinterpret_cast<const void*>(descriptor.deleteEntry) != deleteMe) {
        return "its exports record's entry points are not its getPlugin and deleteMe";
    }
    return {};
}

std::unique_ptr<ModuleLibrary> ModuleLibrary::open(const std::string& path, std::string& error)
{
    void* library = openFile(path, error);
    if (library == nullptr) {
        return nullptr;
    }
    const auto* descriptor = static_cast<const PluginDescriptor*>(findSymbol(library, "exports"));
    if (descriptor == nullptr) {
        error = "cannot load " + path + ": it exports no \"exports\" record";
        // No ModuleLibrary owns the handle yet, so each failure from here on closes it by hand.
        closeFile(library);
        return nullptr;
    }
    const std::string problem =
        checkDescriptor(*descriptor, findSymbol(library, "getPlugin"), findSymbol(library, "deleteMe"));
    if (!problem.empty()) {
        error = "cannot load " + path + ": " + problem;
        closeFile(library);
        return nullptr;
    }
    std::unique_ptr<ModuleLibrary> module(new ModuleLibrary());
    module->path_ = path;
    module->library_ = library;
    module->descriptor_ = descriptor;
    return module;
}

ModuleLibrary::~ModuleLibrary()
{
    close();
}

ModuleLibrary::PluginHandle* ModuleLibrary::getPlugin()
{
    return reinterpret_cast<PluginHandle*>(descriptor_->createEntry());
}

void ModuleLibrary::deleteMe()
{
    descriptor_->deleteEntry();
}

void ModuleLibrary::close()
{
    // A second call does nothing, as when the destructor runs after an explicit close().
    if (library_ != nullptr) {
        closeFile(library_);
        library_ = nullptr;
        descriptor_ = nullptr;
    }
}

} // namespace devhost
