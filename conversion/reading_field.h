// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "number_reader.h"
#include "six_byte_real.h"

namespace kt517 {

// Characters 13 to 18 of `line` (the page's line 20, without its break) taken apart: the
// number's text is the first four, the unit the sixth, either shorter, down to empty, where
// the line is. Only a Fahrenheit reading ("F" as unit) is read as a number. Never throws.
struct ReadingField {
    std::string number;
    std::string unit;
    std::optional<NumberReading> fahrenheit;
};
ReadingField ReadingFieldOf(std::string_view line);

// The value text of `field`: a Fahrenheit reading converted to Celsius, its six-byte real in
// `reading` (the fallback reading where the number did not read) and formatted with
// `separator`; anything else its number's text as it is, with no reading. Throws
// RunError("Floating point overflow") for a reading of 2^127 or more.
struct FieldValue {
    std::optional<SixByteReal> reading;
    std::string text;
};
FieldValue ValueOfField(const ReadingField &field, std::string_view separator);

} // namespace kt517
