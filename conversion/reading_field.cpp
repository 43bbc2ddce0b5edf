// SPDX-License-Identifier: MIT
#include "reading_field.h"

#include <algorithm>

#include "reading_format.h"

namespace kt517 {

namespace {

constexpr std::size_t kFieldStart = 12; // character 13, counted from 0
constexpr std::size_t kFieldLength = 6; // four for the number, a gap, the unit letter
constexpr std::size_t kNumberLength = 4;
constexpr std::size_t kUnitAt = 5;

// Celsius from Fahrenheit in the extended format: 32 exactly, and the extended value nearest
// to 1.8, 1.79999999999999999995663191310057982263970188796520233154296875.
constexpr ExtendedReal kThirtyTwo = ExtendedReal::FromInteger(32);
constexpr ExtendedReal kNearestToOnePointEight = ExtendedReal::FromBits(0x3FFF, 0xE666666666666666);

ExtendedReal CelsiusFrom(ExtendedReal fahrenheit) {
    return (fahrenheit - kThirtyTwo) / kNearestToOnePointEight;
}

std::string Substring(std::string_view text, std::size_t from, std::size_t length) {
    if (from >= text.size())
        return {};
    return std::string(text.substr(from, length));
}

} // namespace

ReadingField ReadingFieldOf(std::string_view line) {
    ReadingField field;
    field.number = Substring(line, kFieldStart, kFieldLength);
    field.unit = Substring(field.number, kUnitAt, 1);
    field.number.resize(std::min(field.number.size(), kNumberLength));
    if (field.unit == "F")
        field.fahrenheit = ReadNumber(field.number);
    return field;
}

FieldValue ValueOfField(const ReadingField &field, std::string_view separator) {
    if (!field.fahrenheit)
        return {std::nullopt, field.number};
    // Stored before the code is looked at: a reading too large for the real fails here.
    SixByteReal reading = StoreSixByteReal(field.fahrenheit->value);
    if (field.fahrenheit->code != 0)
        reading = kFallbackReading;
    else
        reading = StoreSixByteReal(CelsiusFrom(LoadSixByteReal(reading)));
    return {reading, FormatReading(reading, separator)};
}

} // namespace kt517
