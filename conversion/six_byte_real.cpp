// SPDX-License-Identifier: MIT
#include "six_byte_real.h"

#include <cmath>

#include "run_error.h"

namespace kt517 {

namespace {

// Byte 0 holds the exponent of the leading 1 biased by 129; bytes 1 to 5 the fraction below it.
constexpr int kExponentBias = 129;
constexpr int kFractionBits = 39;
constexpr int kSignificandBits = kFractionBits + 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
constexpr std::uint8_t kSignBit = 0x80;
constexpr std::uint8_t kTopFractionBits = 0x7F; // byte 5 below the sign

// frexpl's significand as a 64-bit integer: `magnitude` = result * 2^(exponent - 64). Exact
// because the extended format carries exactly 64 significand bits.
std::uint64_t SignificandOf(long double magnitude, int &exponent) {
    const long double fraction = std::frexp(magnitude, &exponent); // in [0.5, 1)
    return static_cast<std::uint64_t>(std::ldexp(fraction, 64));
}

} // namespace

SixByteReal StoreSixByteReal(long double value) {
    if (!std::isfinite(value))
        throw RunError("Floating point overflow");
    if (value == 0)
        return {};

    // Step 1: round the 64-bit significand to 40 bits; only the first dropped bit decides, so
    // a tie rounds away from zero.
    int exponent = 0;
    const std::uint64_t significand = SignificandOf(std::fabs(value), exponent);
    constexpr int kDropped = 64 - kSignificandBits;
    std::uint64_t kept = significand >> kDropped;
    if ((significand >> (kDropped - 1)) & 1) {
        ++kept;
        if (kept == kHiddenBit << 1) { // 1.11...1 rounded up to 10.00...0
            kept >>= 1;
            ++exponent;
        }
    }

    // Step 2: the rounded value is kept * 2^(exponent - 40) = 1.f * 2^(exponent - 1).
    const int biased = exponent - 1 + kExponentBias;
    if (biased <= 0)
        return {}; // below 2^-128: the real has no denormals, so it becomes zero, sign and all
    if (biased > 0xFF)
        throw RunError("Floating point overflow");

    // Step 3: pack exponent, fraction (least significant byte first) and sign.
    SixByteReal real;
    real.bytes[0] = static_cast<std::uint8_t>(biased);
    std::uint64_t fraction = kept - kHiddenBit;
    for (std::size_t i = 1; i < real.bytes.size(); ++i) {
        real.bytes[i] = static_cast<std::uint8_t>(fraction & 0xFF);
        fraction >>= 8;
    }
    if (std::signbit(value))
        real.bytes[5] |= kSignBit;
    return real;
}

long double LoadSixByteReal(const SixByteReal &real) {
    if (real.bytes[0] == 0)
        return 0.0L;
    std::uint64_t fraction = real.bytes[5] & kTopFractionBits;
    for (std::size_t i = 4; i >= 1; --i)
        fraction = (fraction << 8) | real.bytes[i];
    const long double magnitude = std::ldexp(static_cast<long double>(kHiddenBit | fraction),
                                             real.bytes[0] - kExponentBias - kFractionBits);
    return (real.bytes[5] & kSignBit) ? -magnitude : magnitude;
}

} // namespace kt517
