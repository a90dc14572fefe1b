#pragma once

#include <cstdint>
#include <string>

#include "CVarWrapper.h"
#include "sdk_export.h"

// The host's settings manager and console, one per loaded plug-in.
class SDK_API CVarManagerWrapper {
public:
    explicit CVarManagerWrapper(std::uintptr_t hostSide);
    ~CVarManagerWrapper();
    CVarManagerWrapper(const CVarManagerWrapper&) = delete;
    CVarManagerWrapper& operator=(const CVarManagerWrapper&) = delete;

    CVarWrapper registerCvar(std::string name, std::string defaultValue, std::string description = "",
                             bool searchable = true, bool hasMin = false, float min = 0.0f, bool hasMax = false,
                             float max = 0.0f, bool saveToConfig = true);
    // The setting of that name, or an empty handle.
    CVarWrapper getCvar(std::string name);
    // Carries the text out as a console line.
    void executeCommand(std::string command, bool log = true);
    // Writes one console line.
    void log(std::string text);

private:
    std::uintptr_t hostSide_;
};
