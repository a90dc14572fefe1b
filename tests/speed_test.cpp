// The speed formula and the speed text, compiled from the module's sources
// with the module's floating-point flags.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "../events/BallSampling.h"
#include "../events/SpeedText.h"

namespace {

// What "%f" writes for the value widened to double. glibc writes the sign of
// a NaN; Windows' C runtime drops it, so for a NaN the glibc form is expected.
std::string printfText(float value)
{
#if defined(_WIN32)
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
#endif
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

TEST(Speed, WorkedValues)
{
    const struct {
        Vector velocity;
        double speed;
        const char* text;
    } cases[] = {
        {{0, 0, 0}, 0.5, "0.500000"},
        {{0, 2000, 0}, 72.5, "72.500000"},
        {{3000, 4000, 0}, 180.49998474121094, "180.499985"},
        {{0, 2500, 0}, 90.49999237060547, "90.499992"},
        {{0, -2000, 0}, 72.5, "72.500000"},
    };
    for (const auto& c : cases) {
        const float speed = shotSpeed(c.velocity);
        EXPECT_EQ(static_cast<double>(speed), c.speed) << c.text;
        EXPECT_EQ(speedText(speed), c.text);
    }
    // Evaluated in double, the third would be 180.5: the module's is single precision.
    EXPECT_EQ(std::sqrt(3000.0 * 3000.0 + 4000.0 * 4000.0) * 0.036 + 0.5, 180.5);
}

TEST(Speed, NotANumberAndInfinityPassThrough)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(shotSpeed({nan, 0, 0})));
    EXPECT_TRUE(std::isnan(shotSpeed({0, 2000, nan})));
    EXPECT_TRUE(std::isnan(shotSpeed({inf, nan, 0})));
    EXPECT_EQ(shotSpeed({0, -inf, 0}), inf);
    EXPECT_EQ(shotSpeed({inf, 1, -inf}), inf);
    // Squares too large for a float are infinite too.
    EXPECT_EQ(shotSpeed({1e20f, 0, 0}), inf);
}

// Each product and sum is rounded on its own: a fused or widened evaluation
// of the same steps differs for some velocities.
float steppedSpeed(Vector v)
{
    volatile float xx = v.x * v.x;
    volatile float yy = v.y * v.y;
    volatile float zz = v.z * v.z;
    volatile float sum = xx + yy;
    sum = sum + zz;
    volatile float length = std::sqrt(static_cast<float>(sum));
    volatile float kmh = length * 0.036f;
    return kmh + 0.5f;
}

TEST(Speed, EveryStepIsRoundedToFloat)
{
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> component(-10000.0f, 10000.0f);
    for (int i = 0; i < 200000; ++i) {
        const Vector v{component(random), component(random), component(random)};
        ASSERT_EQ(std::bit_cast<std::uint32_t>(shotSpeed(v)), std::bit_cast<std::uint32_t>(steppedSpeed(v)))
            << v.x << " " << v.y << " " << v.z;
    }
}

TEST(Speed, TextMatchesPrintfForEveryKindOfFloat)
{
    const float specials[] = {
        0.0f,
        -0.0f,
        0.5f,
        1.0f,
        -1.0f,
        0.0000005f,
        0.0000015f,
        0.0000025f,
        2.5e-7f,
        999999.9f,
        FLT_MAX,
        -FLT_MAX,
        FLT_MIN,
        std::numeric_limits<float>::denorm_min(),
        16777217.0f,
        180.49998474121094f,
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
    };
    for (float value : specials) {
        EXPECT_EQ(speedText(value), printfText(value)) << "bits " << std::bit_cast<std::uint32_t>(value);
    }
    // Every exponent, and values around the usual speeds.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> usual(-500.0f, 500.0f);
    for (int i = 0; i < 200000; ++i) {
        const float value = i % 2 == 0 ? std::bit_cast<float>(bits(random)) : usual(random);
        ASSERT_EQ(speedText(value), printfText(value)) << "bits " << std::bit_cast<std::uint32_t>(value);
    }
}

// The hard cases of rounding to six places: exact ties (odd multiples of
// 1/128 are exactly half a millionth away from two neighbours), the values
// next to them, subnormals, and whole numbers up to the largest float.
TEST(SpeedText, HardCasesMatchPrintf)
{
    std::vector<float> values;
    for (std::uint32_t odd = 1; odd < 200000; odd += 2) {
        const float tie = static_cast<float>(odd) / 128.0f;
        values.insert(values.end(), {tie, -tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 1e30f)});
    }
    for (std::uint32_t fraction = 0; fraction < 0x800000u; fraction += 997) {
        values.push_back(std::bit_cast<float>(fraction));               // subnormal
        values.push_back(std::bit_cast<float>(fraction | 0x80000000u)); // its negative
    }
    for (std::uint32_t biased = 1; biased < 255; ++biased) {
        for (std::uint32_t fraction : {0u, 1u, 0x400000u, 0x7fffffu}) {
            values.push_back(std::bit_cast<float>(biased << 23 | fraction));
        }
    }
    values.insert(values.end(), {0.0000005f, 0.0000015f, 0.0000025f, 0.0000005000001f, 1.0e-6f, 4.9999997e-7f,
                                 18446744073709551616.0f, 18446742974197923840.0f, 16777216.0f, 16777215.5f,
                                 8388607.5f, FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN});
    for (float value : values) {
        ASSERT_EQ(speedText(value), printfText(value)) << "bits " << std::bit_cast<std::uint32_t>(value);
    }
    // Written into a buffer, the same text; the largest fits the buffer.
    char buffer[speedTextCapacity];
    EXPECT_EQ(std::string(buffer, writeSpeedText(buffer, -FLT_MAX)), printfText(-FLT_MAX));
    EXPECT_EQ(std::string(buffer, writeSpeedText(buffer, 72.5f)), "72.500000");
}

// A million random floats of every kind, compared byte for byte with "%f".
TEST(SpeedText, MatchesPrintfOnAMillionRandomValues)
{
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> usual(-400.0f, 400.0f);
    std::uniform_int_distribution<std::uint32_t> subnormal(0, 0x7fffffu);
    for (int i = 0; i < 1000000; ++i) {
        float value = 0.0f;
        switch (i % 4) {
        case 0: value = std::bit_cast<float>(bits(random)); break; // any pattern: NaNs, infinities, extremes
        case 1: value = usual(random); break;
        case 2: value = std::bit_cast<float>(subnormal(random) | (bits(random) & 0x80000000u)); break;
        case 3: value = std::ldexp(usual(random), static_cast<int>(bits(random) % 160) - 80); break;
        }
        ASSERT_EQ(speedText(value), printfText(value)) << "bits " << std::bit_cast<std::uint32_t>(value);
    }
}

} // namespace
