// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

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

} // namespace kt517

// Exponent byte, then the fraction from its least significant byte up; the sign is bit 7 of
// the last byte.
inline kt517::SixByteReal Bytes(std::uint8_t e, std::uint8_t f0, std::uint8_t f1, std::uint8_t f2,
                                std::uint8_t f3, std::uint8_t f4) {
    return kt517::SixByteReal{{e, f0, f1, f2, f3, f4}};
}

// Exact: two extended values print alike exactly when they are the same value and sign.
inline std::string Hex(long double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%La", value);
    return text;
}
