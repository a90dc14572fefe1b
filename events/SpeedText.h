#pragma once

#include <string>

// A speed in decimal with six digits after the point and no exponent, as
// printf's "%f" writes the value widened to double.
std::string speedText(float speed);
