#pragma once

// The host and the module hand each other shared handles, strings and
// callables directly, so both must be built with the same standard library.
// A build whose types are laid out otherwise fails here instead of in the
// game.

#include <functional>
#include <memory>
#include <string>

#include "host/BakkesModPlugin.h"
#include "host/CVarWrapper.h"

// Every toolset: a shared handle is two machine words (the object, then its
// counting record), and the plug-in base is its table of virtual operations
// followed by the two handles the host writes.
static_assert(sizeof(std::shared_ptr<CVarManagerWrapper>) == 2 * sizeof(void*),
              "a shared handle must be two machine words");
static_assert(sizeof(BakkesMod::Plugin::BakkesModPlugin) == 5 * sizeof(void*),
              "the plug-in base must be a table pointer and two shared handles");

#if defined(_MSC_VER)
// The host is built with Visual Studio's standard library for x64, release
// mode. The figures come from that library's headers:
//  - <xstring>: std::string holds a 16-byte union (inline characters or the
//    heap pointer), its size and its capacity: 32 bytes. Debug iterators
//    (_ITERATOR_DEBUG_LEVEL 1 or 2, the Debug configuration's default) add a
//    proxy pointer: 40 bytes, which the host would misread.
//  - <functional>: std::function keeps its target in storage of
//    6 + 16 / sizeof(void*) pointers, the last of which points to the target:
//    8 pointers, 64 bytes.
// These have never been compiled here (no Visual Studio on the development
// machine); the Windows workflow builds them.
#    if !defined(_DLL) || defined(_DEBUG)
#        error "build the module with the release runtime DLL (/MD), as the host is"
#    endif
static_assert(sizeof(void*) == 8, "the host is 64-bit");
static_assert(_ITERATOR_DEBUG_LEVEL == 0, "build the module in a release configuration, as the host is");
static_assert(sizeof(std::string) == 32, "std::string is not laid out as the host's");
static_assert(sizeof(CVarWrapper::ValueChanged) == 64, "std::function is not laid out as the host's");
static_assert(sizeof(std::function<void(const std::string&)>) == 64,
              "std::function is not laid out as the host's");
#endif
