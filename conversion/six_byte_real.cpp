// SPDX-License-Identifier: MIT
#include "six_byte_real.h"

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
// The extended significand's bits below the real's 40.
constexpr int kDropped = 64 - kSignificandBits;

} // namespace

SixByteReal StoreSixByteReal(ExtendedReal value) {
    if (!value.isFinite())
        throw RunError("Floating point overflow");
    // Zeros, and subnormals far below 2^-128.
    if (value.exponentField() == 0)
        return {};

    // Step 1: round the 64-bit significand to 40 bits; only the first dropped bit decides, so
    // a tie rounds away from zero.
    int exponent = value.exponentField() - ExtendedReal::kExponentBias; // of the leading 1
    const std::uint64_t significand = value.significand();
    std::uint64_t kept = significand >> kDropped;
    if ((significand >> (kDropped - 1)) & 1) {
        ++kept;
        if (kept == kHiddenBit << 1) { // 1.11...1 rounded up to 10.00...0
            kept >>= 1;
            ++exponent;
        }
    }

    // Step 2: the rounded value is 1.f * 2^exponent.
    const int biased = exponent + kExponentBias;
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
    if (value.isNegative())
        real.bytes[5] |= kSignBit;
    return real;
}

ExtendedReal LoadSixByteReal(const SixByteReal &real) {
    if (real.bytes[0] == 0)
        return {};
    std::uint64_t fraction = real.bytes[5] & kTopFractionBits;
    for (std::size_t i = 4; i >= 1; --i)
        fraction = (fraction << 8) | real.bytes[i];
    const int biased = real.bytes[0] - kExponentBias + ExtendedReal::kExponentBias;
    const std::uint16_t sign = (real.bytes[5] & kSignBit) ? ExtendedReal::kSignBit : 0;
    const std::uint64_t significand = (kHiddenBit | fraction) << kDropped;
    return ExtendedReal::FromBits(static_cast<std::uint16_t>(sign | biased), significand);
}

} // namespace kt517
