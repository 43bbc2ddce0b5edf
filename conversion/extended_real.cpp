// SPDX-License-Identifier: MIT
#include "extended_real.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace kt517 {

namespace {

// Room for the product of two significands, or a significand with the bits below it that
// rounding looks at.
__extension__ typedef unsigned __int128 Wide;

constexpr int kWideBits = 128;
constexpr int kSignificandBits = 64;
// The x87's quiet bit, just below the integer bit, and the NaN an invalid operation gives.
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr ExtendedReal kDefaultNaN = ExtendedReal::FromBits(
    ExtendedReal::kSignBit | ExtendedReal::kExponentMask, ExtendedReal::kIntegerBit | kQuietBit);

// An encoding the x87 takes for no value: its integer bit clear while its exponent is not 0 (an
// unnormal, a pseudo-zero, a pseudo-infinity or a pseudo-NaN). With one as an operand, whatever
// the other is, a NaN too, the operation is invalid. Left to the arithmetic below, a pseudo-zero
// divisor would be a division by zero of the processor's integers.
bool IsRejected(ExtendedReal x) {
    return x.exponentField() != 0 && (x.significand() & ExtendedReal::kIntegerBit) == 0;
}

// A finite non-zero value as significand * 2^exponent with the significand's top bit set.
// The exponent is unbounded, so subnormals unpack normalised like every other value.
struct Unpacked {
    bool negative;
    std::int64_t exponent;
    std::uint64_t significand;
};

Unpacked Unpack(ExtendedReal x) {
    // A subnormal has the smallest normal exponent, only without the integer bit.
    const int field = x.exponentField() == 0 ? 1 : x.exponentField();
    const int shift = std::countl_zero(x.significand());
    return {x.isNegative(),
            std::int64_t{field} - ExtendedReal::kExponentBias - (kSignificandBits - 1) - shift,
            x.significand() << shift};
}

ExtendedReal Signed(bool negative, ExtendedReal magnitude) {
    return negative ? -magnitude : magnitude;
}

ExtendedReal Zero(bool negative) {
    return Signed(negative, ExtendedReal());
}

ExtendedReal Infinity(bool negative) {
    return Signed(negative, ExtendedReal::Infinity());
}

// The result of an operation with a NaN operand, as the x87 chooses it: of two NaNs the one
// with the larger significand, or with equal ones the positive one.
ExtendedReal PropagateNaN(ExtendedReal a, ExtendedReal b) {
    ExtendedReal nan = a.isNaN() ? a : b;
    if (a.isNaN() && b.isNaN() &&
        (b.significand() > a.significand() ||
         (b.significand() == a.significand() && a.isNegative())))
        nan = b;
    return ExtendedReal::FromBits(nan.signAndExponent(), nan.significand() | kQuietBit);
}

int BitLength(Wide value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? kWideBits - std::countl_zero(high)
                     : kSignificandBits - std::countl_zero(static_cast<std::uint64_t>(value));
}

// The exact value `significand` * 2^exponent (significand not zero), rounded to the format.
// The lowest bit of `significand` may stand in for bits below it that are not all zero, when
// at least two bits are dropped: between two values a whole unit apart it then decides
// nothing but on which side of a tie the exact value lies.
ExtendedReal Round(bool negative, std::int64_t exponent, Wide significand) {
    // Step 1: the biased exponent of the leading bit, and how many bits go to keep 64, or fewer
    // for a subnormal result.
    const int length = BitLength(significand);
    std::int64_t biased = exponent + (length - 1) + ExtendedReal::kExponentBias;
    std::int64_t dropped = length - kSignificandBits;
    if (biased < 1) {
        dropped += 1 - biased;
        biased = 0;
    }

    // Step 2: round to nearest, ties to even.
    Wide kept = 0;
    if (dropped <= 0) {
        kept = significand << -dropped;
    } else if (dropped <= kWideBits) {
        kept = dropped == kWideBits ? 0 : significand >> dropped;
        const Wide half = Wide{1} << (dropped - 1);
        const Wide below = significand & ((half << 1) - 1);
        if (below > half || (below == half && (kept & 1) != 0))
            ++kept;
    } // else the value is below a quarter of the smallest subnormal: it rounds to zero

    // Step 3: a carry out of the significand raises the exponent; for a subnormal, a carry into
    // the integer bit makes it the smallest normal value.
    if (kept >> kSignificandBits != 0) {
        kept >>= 1;
        ++biased;
    } else if (biased == 0 && (kept & ExtendedReal::kIntegerBit) != 0) {
        biased = 1;
    }
    if (biased >= ExtendedReal::kExponentMask)
        return Infinity(negative);
    if (kept == 0)
        return Zero(negative);
    return Signed(negative, ExtendedReal::FromBits(static_cast<std::uint16_t>(biased),
                                                   static_cast<std::uint64_t>(kept)));
}

// The sum of `a` and `b`, both finite and not zero.
ExtendedReal AddFinite(ExtendedReal a, ExtendedReal b) {
    Unpacked large = Unpack(a);
    Unpacked small = Unpack(b);
    if (small.exponent > large.exponent ||
        (small.exponent == large.exponent && small.significand > large.significand))
        std::swap(large, small);

    // Both significands go to the top of the wide word less one bit for a carry, and one more
    // for the smaller one's lowest: that bit only says whether any of its bits were shifted
    // out. At most one bit cancels when bits are lost, so at least 61 stay below the kept 64.
    constexpr int kPlace = kWideBits - kSignificandBits - 2;
    const Wide larger = Wide{large.significand} << (kPlace + 1);
    const std::int64_t distance = large.exponent - small.exponent;
    Wide smaller = Wide{small.significand} << kPlace;
    if (distance >= kWideBits) {
        smaller = 1;
    } else if (distance > 0) {
        const bool lost = (smaller & ((Wide{1} << distance) - 1)) != 0;
        smaller = ((smaller >> distance) << 1) | Wide{lost};
    } else {
        smaller <<= 1;
    }

    const std::int64_t exponent = large.exponent - (kPlace + 1);
    if (large.negative == small.negative)
        return Round(large.negative, exponent, larger + smaller);
    if (larger == smaller)
        return ExtendedReal(); // x - x is +0 when rounding to nearest
    return Round(large.negative, exponent, larger - smaller);
}

} // namespace

ExtendedReal operator+(ExtendedReal a, ExtendedReal b) {
    if (IsRejected(a) || IsRejected(b))
        return kDefaultNaN;
    if (a.isNaN() || b.isNaN())
        return PropagateNaN(a, b);
    if (!a.isFinite()) {
        if (!b.isFinite() && a.isNegative() != b.isNegative())
            return kDefaultNaN;
        return a;
    }
    if (!b.isFinite())
        return b;
    if (a.isZero() && b.isZero())
        return Zero(a.isNegative() && b.isNegative());
    if (a.isZero())
        return b;
    if (b.isZero())
        return a;
    return AddFinite(a, b);
}

ExtendedReal operator-(ExtendedReal a, ExtendedReal b) {
    // The x87 passes a NaN on with the sign it has, so the subtrahend's sign changes only when
    // it is not one.
    return a + (b.isNaN() ? b : -b);
}

ExtendedReal operator*(ExtendedReal a, ExtendedReal b) {
    if (IsRejected(a) || IsRejected(b))
        return kDefaultNaN;
    if (a.isNaN() || b.isNaN())
        return PropagateNaN(a, b);
    const bool negative = a.isNegative() != b.isNegative();
    if (!a.isFinite() || !b.isFinite()) {
        if (a.isZero() || b.isZero())
            return kDefaultNaN;
        return Infinity(negative);
    }
    if (a.isZero() || b.isZero())
        return Zero(negative);
    const Unpacked x = Unpack(a);
    const Unpacked y = Unpack(b);
    return Round(negative, x.exponent + y.exponent, Wide{x.significand} * y.significand);
}

ExtendedReal operator/(ExtendedReal a, ExtendedReal b) {
    if (IsRejected(a) || IsRejected(b))
        return kDefaultNaN;
    if (a.isNaN() || b.isNaN())
        return PropagateNaN(a, b);
    const bool negative = a.isNegative() != b.isNegative();
    if (!a.isFinite())
        return b.isFinite() ? Infinity(negative) : kDefaultNaN;
    if (!b.isFinite())
        return Zero(negative);
    if (b.isZero())
        return a.isZero() ? kDefaultNaN : Infinity(negative);
    if (a.isZero())
        return Zero(negative);

    // 64 quotient bits and more from one wide division, two more from the remainder, and a
    // last bit that says whether anything remains.
    const Unpacked x = Unpack(a);
    const Unpacked y = Unpack(b);
    const Wide dividend = Wide{x.significand} << kSignificandBits;
    Wide quotient = dividend / y.significand;
    Wide remainder = dividend % y.significand;
    constexpr int kMoreBits = 2;
    remainder <<= kMoreBits;
    quotient = (quotient << kMoreBits) | (remainder / y.significand);
    remainder %= y.significand;
    quotient = (quotient << 1) | Wide{remainder != 0};
    return Round(negative, x.exponent - y.exponent - kSignificandBits - kMoreBits - 1, quotient);
}

} // namespace kt517
