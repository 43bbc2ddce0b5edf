// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "extended_real.h"

namespace kt517 {

// The outcome of reading a number: `code` 0 with the number in `value`, or the failure code
// with `value` +0.
struct NumberReading {
    ExtendedReal value;
    std::int32_t code = 0;
};

// Reads `text` as: leading spaces, one optional sign, digits, an optional point with optional
// digits, an optional exponent ("E" or "e", optional sign, at least one digit), and nothing
// after. A failure's code is the 1-based position of the first character that does not fit,
// or the length plus 1 when the text ends too early (1 for an empty text). The value is
// accumulated digit by digit in extended precision and then scaled by correctly rounded powers
// of ten; the sign is applied last, so "-0" is negative zero. Never throws.
NumberReading ReadNumber(std::string_view text);

} // namespace kt517
