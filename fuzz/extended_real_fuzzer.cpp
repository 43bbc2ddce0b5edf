// SPDX-License-Identifier: MIT
// Feeds the extended arithmetic two operands of arbitrary bits and an operation: every result is
// a value of the format, sums and products do not depend on the order of their operands, and on
// x86-64 each result has the x87's very bits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extended_real.h"
#include "x87.h"

namespace {

using kt517::ExtendedReal;

void Require(bool condition, const char *what) {
    if (condition)
        return;
    std::fprintf(stderr, "extended arithmetic: %s\n", what);
    std::abort();
}

// Ten bytes as the x87 stores them, with the integer bit made to agree with the exponent.
ExtendedReal OperandFrom(const std::uint8_t *bytes) {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, bytes, sizeof significand);
    std::memcpy(&signAndExponent, bytes + sizeof significand, sizeof signAndExponent);
    if ((signAndExponent & ExtendedReal::kExponentMask) == 0)
        significand &= ~ExtendedReal::kIntegerBit;
    else
        significand |= ExtendedReal::kIntegerBit;
    return ExtendedReal::FromBits(signAndExponent, significand);
}

bool IsValue(ExtendedReal x) {
    return ((x.significand() & ExtendedReal::kIntegerBit) != 0) == (x.exponentField() != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr std::size_t kOperandBytes = 10;
    if (size != 1 + 2 * kOperandBytes)
        return -1; // not kept in the corpus
    const char operation = "+-*/"[data[0] % 4];
    const ExtendedReal a = OperandFrom(data + 1);
    const ExtendedReal b = OperandFrom(data + 1 + kOperandBytes);

    ExtendedReal result;
    switch (operation) {
    case '+':
        result = a + b;
        Require(result == b + a, "a + b differs from b + a");
        break;
    case '-':
        result = a - b;
        break;
    case '*':
        result = a * b;
        Require(result == b * a, "a * b differs from b * a");
        break;
    default:
        result = a / b;
        break;
    }
    Require(IsValue(result), "the integer bit of a result disagrees with its exponent");
#if defined(__x86_64__)
    const x87::DefaultMode mode;
    Require(result == x87::Apply(operation, a, b), "a result differs from the x87's");
#endif
    return 0;
}
