#include <cmath>

#include "BallSampling.h"

// Compiled without contraction: each step is its own float rounding.
float shotSpeed(Vector velocity)
{
    float sum = velocity.x * velocity.x + velocity.y * velocity.y;
    sum = sum + velocity.z * velocity.z;
    const float length = std::sqrt(sum);
    const float kmh = length * 0.036f;
    return kmh + 0.5f;
}
