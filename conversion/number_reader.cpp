// SPDX-License-Identifier: MIT
#include "number_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kt517 {

namespace {

constexpr ExtendedReal P(std::uint16_t signAndExponent, std::uint64_t significand) {
    return ExtendedReal::FromBits(signAndExponent, significand);
}

// Correctly rounded (to nearest, ties to even) extended values of the scaling powers of ten,
// computed once with exact integer arithmetic, as the tests compute them again. Entry 0 of
// each table is 1 and is never applied.
// clang-format off
constexpr std::array<ExtendedReal, 32> kTenToThe{ // 10^k
    P(0x3FFF, 0x8000000000000000), P(0x4002, 0xA000000000000000),
    P(0x4005, 0xC800000000000000), P(0x4008, 0xFA00000000000000),
    P(0x400C, 0x9C40000000000000), P(0x400F, 0xC350000000000000),
    P(0x4012, 0xF424000000000000), P(0x4016, 0x9896800000000000),
    P(0x4019, 0xBEBC200000000000), P(0x401C, 0xEE6B280000000000),
    P(0x4020, 0x9502F90000000000), P(0x4023, 0xBA43B74000000000),
    P(0x4026, 0xE8D4A51000000000), P(0x402A, 0x9184E72A00000000),
    P(0x402D, 0xB5E620F480000000), P(0x4030, 0xE35FA931A0000000),
    P(0x4034, 0x8E1BC9BF04000000), P(0x4037, 0xB1A2BC2EC5000000),
    P(0x403A, 0xDE0B6B3A76400000), P(0x403E, 0x8AC7230489E80000),
    P(0x4041, 0xAD78EBC5AC620000), P(0x4044, 0xD8D726B7177A8000),
    P(0x4048, 0x878678326EAC9000), P(0x404B, 0xA968163F0A57B400),
    P(0x404E, 0xD3C21BCECCEDA100), P(0x4052, 0x84595161401484A0),
    P(0x4055, 0xA56FA5B99019A5C8), P(0x4058, 0xCECB8F27F4200F3A),
    P(0x405C, 0x813F3978F8940984), P(0x405F, 0xA18F07D736B90BE5),
    P(0x4062, 0xC9F2C9CD04674EDF), P(0x4065, 0xFC6F7C4045812296)};
constexpr std::array<ExtendedReal, 16> kTenToThe32Times{ // 10^(32 k)
    P(0x3FFF, 0x8000000000000000), P(0x4069, 0x9DC5ADA82B70B59E),
    P(0x40D3, 0xC2781F49FFCFA6D5), P(0x413D, 0xEFB3AB16C59B14A3),
    P(0x41A8, 0x93BA47C980E98CE0), P(0x4212, 0xB616A12B7FE617AA),
    P(0x427C, 0xE070F78D3927556B), P(0x42E7, 0x8A5296FFE33CC930),
    P(0x4351, 0xAA7EEBFB9DF9DE8E), P(0x43BB, 0xD226FC195C6A2F8C),
    P(0x4426, 0x81842F29F2CCE376), P(0x4490, 0x9FA42700DB900AD2),
    P(0x44FA, 0xC4C5E310AEF8AA17), P(0x4564, 0xF28A9C07E9B09C59),
    P(0x45CF, 0x957A4AE1EBF7F3D4), P(0x4639, 0xB83ED8DC0795A262)};
constexpr std::array<ExtendedReal, 10> kTenToThe512Times{ // 10^(512 k)
    P(0x3FFF, 0x8000000000000000), P(0x46A3, 0xE319A0AEA60E91C7),
    P(0x4D48, 0xC976758681750C17), P(0x53ED, 0xB2B8353B3993A7E4),
    P(0x5A92, 0x9E8B3B5DC53D5DE5), P(0x6137, 0x8CA554C020A1F0A6),
    P(0x67DB, 0xF9895D25D88B5A8B), P(0x6E80, 0xDD5DC8A2BF27F3F8),
    P(0x7525, 0xC46052028A20979B), P(0x7BCA, 0xAE3511626ED559F0)};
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
    return {ExtendedReal(), static_cast<std::int32_t>(index < kLargest ? index + 1 : kLargest)};
}

// `value` * 10^power for 0 < |power| < kPowerLimit, one rounding per factor applied.
ExtendedReal ScaleByPowerOfTen(ExtendedReal value, std::int64_t power) {
    const auto n = static_cast<std::size_t>(power < 0 ? -power : power);
    const std::size_t indices[] = {n % 32, (n / 32) % 16, n / 512};
    const ExtendedReal factors[] = {kTenToThe[indices[0]], kTenToThe32Times[indices[1]],
                                    kTenToThe512Times[indices[2]]};
    for (std::size_t i = 0; i < std::size(factors); ++i) {
        if (indices[i] == 0) // a factor of 1
            continue;
        value = power > 0 ? value * factors[i] : value / factors[i];
    }
    return value;
}

// One more digit of the mantissa, in two roundings as the x87 does it: v * 10, then + digit.
ExtendedReal AppendDigit(ExtendedReal value, char digit) {
    static constexpr ExtendedReal kTen = ExtendedReal::FromInteger(10);
    return value * kTen + ExtendedReal::FromInteger(static_cast<std::uint64_t>(digit - '0'));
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
    ExtendedReal value;
    std::int64_t digitsAfterPoint = 0;
    while (i < end && IsDigit(text[i]))
        value = AppendDigit(value, text[i++]);
    if (i < end && text[i] == '.') {
        ++i;
        for (; i < end && IsDigit(text[i]); ++digitsAfterPoint)
            value = AppendDigit(value, text[i++]);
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
        value = ExtendedReal::Infinity();
    else if (power <= -kPowerLimit)
        value = ExtendedReal();
    else if (power != 0)
        value = ScaleByPowerOfTen(value, power);
    return {negative ? -value : value, 0};
}

} // namespace kt517
