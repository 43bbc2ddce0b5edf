// SPDX-License-Identifier: MIT
#pragma once

// The processor's own extended arithmetic, to hold the extended type to: on x86-64 the x87's
// 80-bit format is the compilers' long double.
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>
#include <limits>

#include "extended_real.h"

namespace x87 {

static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64);

inline long double ToHardware(kt517::ExtendedReal x) {
    unsigned char bytes[sizeof(long double)] = {};
    const std::uint64_t significand = x.significand();
    const std::uint16_t signAndExponent = x.signAndExponent();
    std::memcpy(bytes, &significand, sizeof significand);
    std::memcpy(bytes + sizeof significand, &signAndExponent, sizeof signAndExponent);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline kt517::ExtendedReal FromHardware(long double value) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, bytes, sizeof significand);
    std::memcpy(&signAndExponent, bytes + sizeof significand, sizeof signAndExponent);
    return kt517::ExtendedReal::FromBits(signAndExponent, significand);
}

// '+', '-', '*' or '/' on the x87, through volatile so that the compiler cannot work out a
// result itself.
inline kt517::ExtendedReal Apply(char operation, kt517::ExtendedReal a, kt517::ExtendedReal b) {
    volatile long double x = ToHardware(a);
    volatile long double y = ToHardware(b);
    switch (operation) {
    case '+':
        return FromHardware(x + y);
    case '-':
        return FromHardware(x - y);
    case '*':
        return FromHardware(x * y);
    default:
        return FromHardware(x / y);
    }
}

// The x87 in its default mode while this lives, whatever the system set: 64-bit precision,
// round to nearest, every exception masked.
class DefaultMode {
  public:
    DefaultMode() {
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        const std::uint16_t mode = 0x037F;
        __asm__ volatile("fldcw %0" : : "m"(mode));
    }
    ~DefaultMode() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }
    DefaultMode(const DefaultMode &) = delete;
    DefaultMode &operator=(const DefaultMode &) = delete;

  private:
    std::uint16_t saved_ = 0;
};

} // namespace x87

#endif
