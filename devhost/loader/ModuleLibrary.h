#pragma once

#include <memory>
#include <string>

#include "../../host/BakkesModPlugin.h"
#include "../../host/PluginDescriptor.h"

namespace devhost {

// A plug-in module file, opened, with its exports checked.
class ModuleLibrary {
public:
    using PluginHandle = std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>;

    // Null with `error` filled if the file cannot be loaded or its exports
    // record is wrong.
    static std::unique_ptr<ModuleLibrary> open(const std::string& path, std::string& error);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const PluginDescriptor& descriptor() const { return *descriptor_; }
    const std::string& path() const { return path_; }
    // The module's own handle to its plug-in object, as getPlugin gives it.
    PluginHandle* getPlugin();
    void deleteMe();
    // Unloads the file; the module's module-wide variables are released.
    void close();

private:
    ModuleLibrary() = default;

    std::string path_;
    void* library_ = nullptr;
    const PluginDescriptor* descriptor_ = nullptr;
};

// What is wrong with an exports record; empty if nothing.
std::string checkDescriptor(const PluginDescriptor& descriptor, const void* getPlugin, const void* deleteMe);

} // namespace devhost
