// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "extended_real.h"

namespace kt517 {

// The 48-bit real that holds a reading: byte 0 is the exponent biased by 129 (0 means zero),
// bytes 1 to 5 the 39-bit fraction from its least significant bits up, with the sign in the
// top bit of byte 5. No infinities, NaNs or denormals.
struct SixByteReal {
    std::array<std::uint8_t, 6> bytes{};

    friend bool operator==(const SixByteReal &, const SixByteReal &) = default;
};

// What storing 99.9 gives (87 CD CC CC CC 47): the reading used when the page's number
// cannot be read.
inline constexpr SixByteReal kFallbackReading{{0x87, 0xCD, 0xCC, 0xCC, 0xCC, 0x47}};

// Rounds `value` to 40 significant bits, to nearest with ties away from zero, and packs it.
// A rounded magnitude below 2^-128 gives six zero bytes; one of 2^127 or more (or a value
// that is not finite) throws RunError("Floating point overflow") and produces nothing.
SixByteReal StoreSixByteReal(ExtendedReal value);

// The exact value held; exponent byte 0 gives +0.
ExtendedReal LoadSixByteReal(const SixByteReal &real);

} // namespace kt517
