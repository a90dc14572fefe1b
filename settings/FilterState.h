#pragma once

#include <cstdint>

// What the event code needs of the settings. Only the settings' value-changed
// handlers write it; it is never reset while the module stays loaded.
struct FilterState {
    bool blueFilterOn = false;
    bool orangeFilterOn = false;
    float minBlue = 100.0f;
    float maxBlue = 220.0f;
    float minOrange = 100.0f;
    float maxOrange = 220.0f;
    std::int32_t backWall = 5040;
    bool recordMinBlue = false;
    bool recordMinOrange = false;
    bool recordMinAll = false;
    bool recordMaxBlue = false;
    bool recordMaxOrange = false;
    bool recordMaxAll = false;
};

extern FilterState filterState;
