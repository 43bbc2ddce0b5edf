// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "six_byte_real.h"

namespace kt517 {

// The reading as the document shows it, from the exact binary value held: one decimal, or
// seven significant digits from 1,000,000 on, rounded half away from zero; "0.0" for zero
// (never signed); from 10^7 on, E-notation without trailing zeros ("1.234568E7", "1E7").
// `separator` is the decimal separator: one character in the system's encoding, or empty for
// none. Never throws.
std::string FormatReading(const SixByteReal &reading, std::string_view separator);

} // namespace kt517
