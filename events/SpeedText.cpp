#include "SpeedText.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr char digitPairs[] = "00010203040506070809"
                              "10111213141516171819"
                              "20212223242526272829"
                              "30313233343536373839"
                              "40414243444546474849"
                              "50515253545556575859"
                              "60616263646566676869"
                              "70717273747576777879"
                              "80818283848586878889"
                              "90919293949596979899";

char* writePair(char* out, std::uint32_t twoDigits)
{
    std::memcpy(out, digitPairs + 2 * twoDigits, 2);
    return out + 2;
}

// The number's decimal digits, without leading zeros ("0" for zero).
char* writeWhole(char* out, std::uint64_t number)
{
    char digits[20];
    char* first = digits + sizeof digits;
    while (number >= 100) {
        first -= 2;
        writePair(first, static_cast<std::uint32_t>(number % 100));
        number /= 100;
    }
    if (number >= 10) {
        first -= 2;
        writePair(first, static_cast<std::uint32_t>(number));
    } else {
        *--first = static_cast<char>('0' + number);
    }
    const std::size_t count = static_cast<std::size_t>(digits + sizeof digits - first);
    std::memcpy(out, first, count);
    return out + count;
}

// Exactly six digits, leading zeros kept.
char* writeSix(char* out, std::uint32_t millionths)
{
    out = writePair(out, millionths / 10000);
    out = writePair(out, millionths / 100 % 100);
    return writePair(out, millionths % 100);
}

} // namespace

// A finite float is m * 2^e exactly, with m below 2^24. Below 2^64 the value
// in millionths, m * 10^6 * 2^e, is computed exactly in 64 bits and rounded
// half to even on the exact value, as "%f" does; larger values are whole
// numbers with nothing after the point.
char* writeSpeedText(char* out, float speed)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(speed);
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xffu;
    const std::uint32_t fraction = bits & 0x7fffffu;
    if (biased == 0xffu) {
        if (negative) {
            *out++ = '-';
        }
        std::memcpy(out, fraction == 0 ? "inf" : "nan", 3);
        return out + 3;
    }
    const std::uint64_t mantissa = biased == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = (biased == 0 ? 1 : static_cast<int>(biased)) - 150;
    if (exponent > 40) {
        // 2^64 and beyond: the library's exact conversion; never a real speed.
        return std::to_chars(out, out + speedTextCapacity, static_cast<double>(speed), std::chars_format::fixed, 6)
            .ptr;
    }
    if (negative) {
        *out++ = '-';
    }
    if (exponent >= 0) {
        out = writeWhole(out, mantissa << exponent);
        std::memcpy(out, ".000000", 7);
        return out + 7;
    }
    const int shift = -exponent;
    const std::uint64_t scaled = mantissa * 1000000u; // below 2^44
    std::uint64_t millionths = 0;                     // what remains below 2^-64 rounds to zero
    if (shift < 64) {
        millionths = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (millionths & 1u) != 0)) {
            ++millionths;
        }
    }
    out = writeWhole(out, millionths / 1000000u);
    *out++ = '.';
    return writeSix(out, static_cast<std::uint32_t>(millionths % 1000000u));
}

std::string speedText(float speed)
{
    char buffer[speedTextCapacity];
    return std::string(buffer, writeSpeedText(buffer, speed));
}
