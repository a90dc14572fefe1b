#pragma once

#include <cstddef>
#include <string>

// A speed in decimal with six digits after the point and no exponent, as
// printf's "%f" writes the value widened to double.
std::string speedText(float speed);

// The same text written into a buffer of at least speedTextCapacity chars
// (the largest float takes 39 digits before the point); returns its end.
inline constexpr std::size_t speedTextCapacity = 48;
char* writeSpeedText(char* out, float speed);
