#include <cmath>

#include "BallSampling.h"

#if defined(_MSC_VER)
// MSVC contracts under /fp:precise before Visual Studio 2022; GCC and Clang
// get -ffp-contract=off from the build.
#    pragma fp_contract(off)
#endif

// Compiled without contraction: each step is its own float rounding.
float shotSpeed(Vector velocity)
{
    float sum = velocity.x * velocity.x + velocity.y * velocity.y;
    sum = sum + velocity.z * velocity.z;
    const float length = std::sqrt(sum);
    const float kmh = length * 0.036f;
    return kmh + 0.5f;
}
