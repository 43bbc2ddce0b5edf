// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "extended_real.h"
#include "six_byte_real.h"

namespace kt517 {

// Failures show the six bytes in the order they are stored.
inline void PrintTo(const SixByteReal &real, std::ostream *out) {
    for (const std::uint8_t byte : real.bytes) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X ", byte);
        *out << text;
    }
}

// Failures show an extended value as the tests write it: a normal one in Ext's form below,
// any other by its bits.
inline void PrintTo(const ExtendedReal &value, std::ostream *out) {
    const std::uint64_t s = value.significand();
    char text[64];
    if (value.exponentField() != 0 && value.isFinite())
        std::snprintf(text, sizeof text, "%sExt(%d, 0x%04X'%04X'%04X'%04X)",
                      value.isNegative() ? "-" : "",
                      value.exponentField() - ExtendedReal::kExponentBias,
                      static_cast<unsigned>(s >> 48), static_cast<unsigned>((s >> 32) & 0xFFFF),
                      static_cast<unsigned>((s >> 16) & 0xFFFF), static_cast<unsigned>(s & 0xFFFF));
    else
        std::snprintf(text, sizeof text, "FromBits(0x%04X, 0x%016llX)", value.signAndExponent(),
                      static_cast<unsigned long long>(s));
    *out << text;
}

} // namespace kt517

// Exponent byte, then the fraction from its least significant byte up; the sign is bit 7 of
// the last byte.
inline kt517::SixByteReal Bytes(std::uint8_t e, std::uint8_t f0, std::uint8_t f1, std::uint8_t f2,
                                std::uint8_t f3, std::uint8_t f4) {
    return kt517::SixByteReal{{e, f0, f1, f2, f3, f4}};
}

// The normal extended value significand * 2^(exponent - 63): `exponent` is that of the integer
// bit, the top bit of `significand`. Negative values by unary minus, which is exact.
inline constexpr kt517::ExtendedReal Ext(int exponent, std::uint64_t significand) {
    return kt517::ExtendedReal::FromBits(
        static_cast<std::uint16_t>(exponent + kt517::ExtendedReal::kExponentBias), significand);
}
