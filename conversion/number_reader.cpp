// SPDX-License-Identifier: MIT
#include "number_reader.h"

#include <array>
#include <cstddef>
#include <limits>

// The reading is accumulated and scaled in the x87 80-bit extended format, and the power table
// below holds its 64-bit significands; any other long double would read different numbers.
static_assert(std::numeric_limits<long double>::digits == 64,
              "kt517 needs the 80-bit extended long double (64-bit significand), as on x86-64 "
              "with GCC or Clang; this platform's long double is a different format");

namespace kt517 {

namespace {

// Correctly rounded (to nearest, ties to even) extended values of the scaling powers of ten,
// computed once with exact integer arithmetic; the tests compare each with the C library's
// correctly rounded strtold. Entry 0 of each table is 1 and is never applied.
// clang-format off
constexpr std::array<long double, 32> kTenToThe{ // 10^k
    0x8p-3L, 0xap+0L,
    0xc.8p+3L, 0xf.ap+6L,
    0x9.c4p+10L, 0xc.35p+13L,
    0xf.424p+16L, 0x9.8968p+20L,
    0xb.ebc2p+23L, 0xe.e6b28p+26L,
    0x9.502f9p+30L, 0xb.a43b74p+33L,
    0xe.8d4a51p+36L, 0x9.184e72ap+40L,
    0xb.5e620f48p+43L, 0xe.35fa931ap+46L,
    0x8.e1bc9bf04p+50L, 0xb.1a2bc2ec5p+53L,
    0xd.e0b6b3a764p+56L, 0x8.ac7230489e8p+60L,
    0xa.d78ebc5ac62p+63L, 0xd.8d726b7177a8p+66L,
    0x8.78678326eac9p+70L, 0xa.968163f0a57b4p+73L,
    0xd.3c21bcecceda1p+76L, 0x8.4595161401484ap+80L,
    0xa.56fa5b99019a5c8p+83L, 0xc.ecb8f27f4200f3ap+86L,
    0x8.13f3978f8940984p+90L, 0xa.18f07d736b90be5p+93L,
    0xc.9f2c9cd04674edfp+96L, 0xf.c6f7c4045812296p+99L};
constexpr std::array<long double, 16> kTenToThe32Times{ // 10^(32 k)
    0x8p-3L, 0x9.dc5ada82b70b59ep+103L,
    0xc.2781f49ffcfa6d5p+209L, 0xe.fb3ab16c59b14a3p+315L,
    0x9.3ba47c980e98cep+422L, 0xb.616a12b7fe617aap+528L,
    0xe.070f78d3927556bp+634L, 0x8.a5296ffe33cc93p+741L,
    0xa.a7eebfb9df9de8ep+847L, 0xd.226fc195c6a2f8cp+953L,
    0x8.1842f29f2cce376p+1060L, 0x9.fa42700db900ad2p+1166L,
    0xc.4c5e310aef8aa17p+1272L, 0xf.28a9c07e9b09c59p+1378L,
    0x9.57a4ae1ebf7f3d4p+1485L, 0xb.83ed8dc0795a262p+1591L};
constexpr std::array<long double, 10> kTenToThe512Times{ // 10^(512 k)
    0x8p-3L, 0xe.319a0aea60e91c7p+1697L,
    0xc.976758681750c17p+3398L, 0xb.2b8353b3993a7e4p+5099L,
    0x9.e8b3b5dc53d5de5p+6800L, 0x8.ca554c020a1f0a6p+8501L,
    0xf.9895d25d88b5a8bp+10201L, 0xd.d5dc8a2bf27f3f8p+11902L,
    0xc.46052028a20979bp+13603L, 0xa.e3511626ed559fp+15304L};
// clang-format on

// From this power of ten on the tables end: the value becomes infinity (or 0 for a negative
// power) without scaling.
constexpr std::int64_t kPowerLimit = 512 * kTenToThe512Times.size();

// The exponent's digits saturate here so that no text, however long, overflows the power.
// The true power and the saturated one agree on being beyond kPowerLimit for every text shorter
// than 10^17 characters.
constexpr std::int64_t kExponentCap = 100'000'000'000'000'000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Position `index` (from 0) as a 1-based failure code; positions beyond the code's range
// cannot be told apart and share its largest value.
NumberReading FailureAt(std::size_t index) {
    constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return {0.0L, static_cast<std::int32_t>(index < kLargest ? index + 1 : kLargest)};
}

// `value` * 10^power for 0 < |power| < kPowerLimit, one rounding per factor applied.
long double ScaleByPowerOfTen(long double value, std::int64_t power) {
    const auto n = static_cast<std::size_t>(power < 0 ? -power : power);
    const long double factors[] = {kTenToThe[n % 32], kTenToThe32Times[(n / 32) % 16],
                                   kTenToThe512Times[n / 512]};
    for (const long double factor : factors) {
        if (factor == 1)
            continue;
        if (power > 0)
            value *= factor;
        else
            value /= factor;
    }
    return value;
}

} // namespace

NumberReading ReadNumber(std::string_view text) {
    const std::size_t end = text.size();
    std::size_t i = 0;

    // Step 1: blanks and sign; text that ends here is incomplete (an empty text included).
    while (i < end && text[i] == ' ')
        ++i;
    if (i == end)
        return FailureAt(end);
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        if (++i == end)
            return FailureAt(end);
    }

    // Step 2: the mantissa digits on both sides of the point, run together.
    long double value = 0;
    std::int64_t digitsAfterPoint = 0;
    while (i < end && IsDigit(text[i]))
        value = value * 10 + (text[i++] - '0');
    if (i < end && text[i] == '.') {
        ++i;
        for (; i < end && IsDigit(text[i]); ++digitsAfterPoint)
            value = value * 10 + (text[i++] - '0');
    }

    // Step 3: the exponent, which needs at least one digit.
    std::int64_t exponent = 0;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        if (++i == end)
            return FailureAt(end);
        bool negativeExponent = false;
        if (text[i] == '+' || text[i] == '-') {
            negativeExponent = text[i] == '-';
            if (++i == end)
                return FailureAt(end);
        }
        if (!IsDigit(text[i]))
            return FailureAt(i);
        for (; i < end && IsDigit(text[i]); ++i)
            exponent = exponent < kExponentCap ? exponent * 10 + (text[i] - '0') : kExponentCap;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        return FailureAt(i);

    // Step 4: scale, then sign, so that "-0" stays a negative zero.
    const std::int64_t power = exponent - digitsAfterPoint;
    if (power >= kPowerLimit)
        value = std::numeric_limits<long double>::infinity();
    else if (power <= -kPowerLimit)
        value = 0;
    else if (power != 0)
        value = ScaleByPowerOfTen(value, power);
    return {negative ? -value : value, 0};
}

} // namespace kt517
