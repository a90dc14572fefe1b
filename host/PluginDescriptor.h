/*
 * Pins the binary layout of the plug-in record at compile time: a field moved, resized or packed
 * differently stops the build instead of shifting what the host reads.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The record a plug-in exports under the name "exports"; the host reads it
// before anything else.
struct PluginDescriptor {
    std::int32_t interfaceVersion;
    const char* sourcePath;
    const char* typeName;
    const char* displayName;
    const char* versionText;
    std::int32_t kindFlags;
    std::uintptr_t (*createEntry)();
    // Takes no argument, so the plug-in itself must keep track of what createEntry made.
    void (*deleteEntry)();
};

static_assert(sizeof(void*) == 8, "plug-ins are 64-bit");
// Each 32-bit field is padded to 8 bytes before the next pointer: 8 + 4 * 8 = 40 puts kindFlags at
// 40, and 40 + 8 + 2 * 8 = 64.
static_assert(sizeof(PluginDescriptor) == 64 && alignof(PluginDescriptor) == 8);
static_assert(offsetof(PluginDescriptor, interfaceVersion) == 0);
static_assert(offsetof(PluginDescriptor, sourcePath) == 8);
static_assert(offsetof(PluginDescriptor, typeName) == 16);
static_assert(offsetof(PluginDescriptor, displayName) == 24);
static_assert(offsetof(PluginDescriptor, versionText) == 32);
static_assert(offsetof(PluginDescriptor, kindFlags) == 40);
static_assert(offsetof(PluginDescriptor, createEntry) == 48);
static_assert(offsetof(PluginDescriptor, deleteEntry) == 56);

inline constexpr std::int32_t pluginInterfaceVersion = 95;
inline constexpr std::int32_t pluginKindFlags = 1;
