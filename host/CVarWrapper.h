#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sdk_export.h"

// Handle to one console setting held by the host.
class SDK_API CVarWrapper {
public:
    // Called with the setting's previous value text and the setting itself.
    using ValueChanged = std::function<void(std::string oldValue, CVarWrapper setting)>;

    explicit CVarWrapper(std::uintptr_t memoryAddress) : memoryAddress_(memoryAddress) {}

    explicit operator bool() const { return memoryAddress_ != 0; }
    std::uintptr_t memoryAddress() const { return memoryAddress_; }

    void addOnValueChanged(ValueChanged callback);
    bool getBoolValue() const;
    int getIntValue() const;
    float getFloatValue() const;

private:
    std::uintptr_t memoryAddress_;
};
