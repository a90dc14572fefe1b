// The speed formula and the speed text: compiled from the module's sources
// with the module's floating-point flags, and through the module file itself.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "../events/BallSampling.h"
#include "../events/SpeedText.h"
#include "support/HostRun.h"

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

// The speed as the module must compute it: each product and sum rounded to
// float on its own (volatile keeps this compiler from fusing or widening).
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

// What a compiler that fuses each multiply-add would produce.
float fusedSpeed(Vector v)
{
    const float sum = std::fma(v.z, v.z, std::fma(v.x, v.x, v.y * v.y));
    return std::fma(std::sqrt(sum), 0.036f, 0.5f);
}

// What an evaluation in double would produce.
float doubleSpeed(Vector v)
{
    const double x = v.x;
    const double y = v.y;
    const double z = v.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z) * static_cast<double>(0.036f) + 0.5);
}

std::string componentText(float value)
{
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Shots through the real module file: velocities chosen so that a fused or a
// double evaluation of the speed gives a different speed text; the module's
// logged text must be the step-by-step one.
TEST(Speed, TheModuleFileRoundsEveryStepToFloat)
{
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> component(-3000.0f, 3000.0f);
    std::uniform_real_distribution<float> forward(1000.0f, 6000.0f);
    std::vector<Vector> fusedDiffers;
    std::vector<Vector> doubleDiffers;
    for (int i = 0; i < 1000000 && (fusedDiffers.size() < 40 || doubleDiffers.size() < 40); ++i) {
        const Vector v{component(random), forward(random), component(random)};
        const std::string stepped = speedText(steppedSpeed(v));
        if (fusedDiffers.size() < 40 && speedText(fusedSpeed(v)) != stepped) {
            fusedDiffers.push_back(v);
        } else if (doubleDiffers.size() < 40 && speedText(doubleSpeed(v)) != stepped) {
            doubleDiffers.push_back(v);
        }
    }
    ASSERT_EQ(fusedDiffers.size(), 40u);
    ASSERT_EQ(doubleDiffers.size(), 40u);

    std::string script = "qdrl_enabled 1\n";
    std::vector<std::string> expected;
    for (const auto* set : {&fusedDiffers, &doubleDiffers}) {
        for (const Vector& v : *set) {
            // Past the back wall, moving toward the orange net: one line per car event.
            script += "ball 0 5100 93 " + componentText(v.x) + " " + componentText(v.y) + " " +
                      componentText(v.z) + "\ntick\n";
            expected.push_back("shot taken at orange net " + speedText(steppedSpeed(v)));
        }
    }
    const HostRun run = runHost(script, HostRunOptions{.trace = false});
    ASSERT_FALSE(run.failed) << run.err;
    std::vector<std::string> logged;
    for (const std::string& line : run.out) {
        if (line.rfind("shot taken", 0) == 0) {
            logged.push_back(line);
        }
    }
    EXPECT_EQ(logged, expected);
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
