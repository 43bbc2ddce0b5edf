// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstdint>

namespace kt517 {

// A number in the 80-bit extended format, laid out as the x87 keeps it in memory: bit 15 of the
// sign-and-exponent word is the sign, bits 0 to 14 the exponent biased by 16383 (0 for zeros and
// subnormals, 0x7FFF for infinities and NaNs); the 64-bit significand carries its integer bit
// explicitly, set for every normal value and infinity. The readings are computed in it on every
// processor alike, whatever the compiler's own long double is.
class ExtendedReal {
  public:
    static constexpr std::uint16_t kSignBit = 0x8000;
    static constexpr std::uint16_t kExponentMask = 0x7FFF;
    static constexpr int kExponentBias = 16383;
    static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

    // +0.
    constexpr ExtendedReal() = default;

    // The value with exactly these bits. The integer bit must be set for exponents 1 to 0x7FFF
    // and clear for exponent 0: the x87's pseudo-denormals are not values here, nor the
    // encodings it rejects, which the operations answer with its default NaN.
    static constexpr ExtendedReal FromBits(std::uint16_t signAndExponent,
                                           std::uint64_t significand) {
        ExtendedReal x;
        x.signAndExponent_ = signAndExponent;
        x.significand_ = significand;
        return x;
    }

    // `value` exactly: every 64-bit integer fits the significand.
    static constexpr ExtendedReal FromInteger(std::uint64_t value) {
        if (value == 0)
            return {};
        const int shift = std::countl_zero(value);
        return FromBits(static_cast<std::uint16_t>(kExponentBias + 63 - shift), value << shift);
    }

    static constexpr ExtendedReal Infinity() { return FromBits(kExponentMask, kIntegerBit); }

    constexpr std::uint16_t signAndExponent() const { return signAndExponent_; }
    constexpr std::uint64_t significand() const { return significand_; }
    // The biased exponent, without the sign.
    constexpr int exponentField() const { return signAndExponent_ & kExponentMask; }
    constexpr bool isNegative() const { return (signAndExponent_ & kSignBit) != 0; }
    constexpr bool isZero() const { return exponentField() == 0 && significand_ == 0; }
    constexpr bool isFinite() const { return exponentField() != kExponentMask; }
    constexpr bool isNaN() const { return !isFinite() && significand_ != kIntegerBit; }

    // Each result is the exact one rounded to 64 significant bits, to nearest with ties to
    // even, as the x87 rounds at its full precision: results too small for a normal value
    // become subnormal (or zero, keeping their sign), results too large become infinity, and
    // an exact zero sum is +0. Invalid operations (infinity minus infinity, zero times
    // infinity, 0/0, infinity/infinity) give the x87's default NaN; a NaN operand is passed on
    // made quiet, and of two the one with the larger significand (the positive one of equals).
    // Division by zero gives infinity. An operand whose integer bit is clear while its exponent
    // is not 0 (an unnormal, a pseudo-zero, a pseudo-infinity or a pseudo-NaN), which the x87
    // rejects, gives its default NaN whatever the other operand is. Never throws.
    friend ExtendedReal operator+(ExtendedReal a, ExtendedReal b);
    friend ExtendedReal operator-(ExtendedReal a, ExtendedReal b);
    friend ExtendedReal operator*(ExtendedReal a, ExtendedReal b);
    friend ExtendedReal operator/(ExtendedReal a, ExtendedReal b);

    // The sign changed, of zeros and NaNs too; exact.
    friend constexpr ExtendedReal operator-(ExtendedReal a) {
        a.signAndExponent_ ^= kSignBit;
        return a;
    }

    // The same bits, not numeric equality: +0 and -0 differ and a NaN equals itself.
    friend constexpr bool operator==(const ExtendedReal &, const ExtendedReal &) = default;

  private:
    std::uint16_t signAndExponent_ = 0;
    std::uint64_t significand_ = 0;
};

} // namespace kt517
