#include "SpeedText.h"

#include <charconv>

std::string speedText(float speed)
{
    // The largest float takes 39 digits before the point.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(speed), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}
