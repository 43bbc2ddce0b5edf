// SPDX-License-Identifier: MIT
#include "reading_format.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "number_reader.h"
#include "real_values.h"
#include "run_error.h"
#include "six_byte_real.h"

namespace {

using kt517::FormatReading;
using kt517::SixByteReal;
using kt517::StoreSixByteReal;

// Checks the text FormatReading gives for six-byte reals. The rounding, E-notation and zero tests
// list rows of a label, a reading and the expected text, and ExpectFormatted runs them with "." as
// separator. The separator test calls FormatReading directly with other strings. The last two
// tests go through Converted, which takes a Fahrenheit text all the way to formatted Celsius.
struct FormatCase {
    const char *name;
    SixByteReal reading;
    const char *text;
};

// EXPECT_EQ does not stop the loop, so one run reports each failing row, and the trace tells which
// row it was.
void ExpectFormatted(std::span<const FormatCase> cases) {
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatReading(c.reading, "."), c.text);
    }
}

// Below ten million the text has one decimal, but no more than seven significant digits are kept.
// Six integer digits still round at the tenths (123456.75 gives 123456.8), while seven round at
// the units and get a plain ".0": 1234566.5 gives 1234567.0. Ties move away from zero on both
// sides, so 0.25 gives 0.3 and -0.25 gives -0.3.
TEST(FormatReading, RoundsTheHeldValueHalfAwayFromZero) {
    const FormatCase cases[] = {
        {"one", StoreSixByteReal(Ext(0, 0x8000'0000'0000'0000)), "1.0"},
        {"below one", StoreSixByteReal(Ext(-1, 0x8000'0000'0000'0000)), "0.5"},
        {"a reading", StoreSixByteReal(Ext(4, 0xB400'0000'0000'0000)), "22.5"},
        // 0.05 is held a little above 0.05; the real just below it is a little under.
        {"0.05", StoreSixByteReal(Ext(-5, 0xCCCC'CCCC'CCCC'CCCD)), "0.1"},
        {"the real below 0.05", Bytes(0x7C, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C), "0.0"},
        {"exact tie", StoreSixByteReal(Ext(-2, 0x8000'0000'0000'0000)), "0.3"},
        {"exact tie, negative", StoreSixByteReal(-Ext(-2, 0x8000'0000'0000'0000)), "-0.3"},
        {"just below a tie", StoreSixByteReal(Ext(-3, 0xFFFF'FFFF'FC00'0000)), "0.2"},
        {"carry into the units", StoreSixByteReal(Ext(-1, 0xF800'0000'0000'0000)), "1.0"},
        {"carry through the point", StoreSixByteReal(Ext(6, 0xC7F0'0000'0000'0000)), "100.0"},
        {"tie with six integer digits", StoreSixByteReal(Ext(16, 0xF120'6000'0000'0000)),
         "123456.8"},
        {"carry to seven integer digits", StoreSixByteReal(Ext(19, 0xF423'FF5C'28F5'C28F)),
         "1000000.0"},
        {"seven integer digits round to units", StoreSixByteReal(Ext(20, 0x96B4'3F1E'B851'EB85)),
         "1234568.0"},
        {"tie at units", StoreSixByteReal(Ext(20, 0x96B4'3400'0000'0000)), "1234567.0"},
        {"tie at units, negative", StoreSixByteReal(-Ext(20, 0x96B4'3C00'0000'0000)), "-1234568.0"},
        {"largest plain", StoreSixByteReal(Ext(23, 0x9896'7F40'0000'0000)), "9999999.0"},
    };
    ExpectFormatted(cases);
}

// The notation is chosen by the rounded value: 9999999.5 rounds up to ten million and so becomes
// 1E7, while 9999999.25 in the test above stays plain. Seven significant digits are kept, so
// 12345665 is a tie at the tens and gives 1.234567E7. Rounding can also raise the exponent, as
// 99999995 gives 1E8.
TEST(FormatReading, UsesENotationFromTenMillionOn) {
    const FormatCase cases[] = {
        {"rounds up to ten million", StoreSixByteReal(Ext(23, 0x9896'7F80'0000'0000)), "1E7"},
        {"ten million", StoreSixByteReal(Ext(23, 0x9896'8000'0000'0000)), "1E7"},
        {"trailing zeros dropped", StoreSixByteReal(Ext(23, 0x9896'B200'0000'0000)), "1.000005E7"},
        {"rounds within the zeros", StoreSixByteReal(Ext(23, 0x9896'8400'0000'0000)), "1E7"},
        {"seven significant digits", StoreSixByteReal(Ext(23, 0xBC61'4EE6'6666'6666)),
         "1.234568E7"},
        {"tie at tens", StoreSixByteReal(Ext(23, 0xBC61'4100'0000'0000)), "1.234567E7"},
        {"negative", StoreSixByteReal(-Ext(23, 0xBC61'4EE6'6666'6666)), "-1.234568E7"},
        {"carry into the next power", StoreSixByteReal(Ext(26, 0xBEBC'1F60'0000'0000)), "1E8"},
        {"ten integer digits", StoreSixByteReal(Ext(32, 0xA591'8668'8000'0000)), "5.555556E9"},
        {"largest", Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), "1.701412E38"},
        {"largest, negative", Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), "-1.701412E38"},
    };
    ExpectFormatted(cases);
}

// A zero exponent byte means zero whatever the other bytes hold, the sign bit included. A nonzero
// negative that rounds to zero, such as -0.04, loses its sign too.
TEST(FormatReading, ZeroIsNeverSigned) {
    const FormatCase cases[] = {
        {"zero", Bytes(0, 0, 0, 0, 0, 0), "0.0"},
        {"zero exponent with other bits set", Bytes(0, 0x12, 0x34, 0x56, 0x78, 0xFF), "0.0"},
        {"tiny negative", StoreSixByteReal(-Ext(-5, 0xA3D7'0A3D'70A3'D70A)), "0.0"},
        {"just below minus a half tenth", StoreSixByteReal(-Ext(-5, 0xCCCC'CC8C'CCCC'CCCD)), "0.0"},
        {"smallest", Bytes(0x01, 0, 0, 0, 0, 0), "0.0"},
        {"smallest, negative", Bytes(0x01, 0, 0, 0, 0, 0x80), "0.0"},
    };
    ExpectFormatted(cases);
}

// The separator may be empty or several bytes long, and it replaces only the point: 22.5 with an
// empty one gives 225.
TEST(FormatReading, WritesTheSeparatorAsGiven) {
    const SixByteReal reading = StoreSixByteReal(Ext(4, 0xB400'0000'0000'0000));
    EXPECT_EQ(FormatReading(reading, ","), "22,5");
    EXPECT_EQ(FormatReading(reading, ""), "225");
    // The literal is split because a hex escape takes in every hex digit after it, so a 5 straight
    // after \xB7 would become part of the escape.
    EXPECT_EQ(FormatReading(reading, "\xC2\xB7"), "22\xC2\xB7"
                                                  "5");
    EXPECT_EQ(FormatReading(Bytes(0, 0, 0, 0, 0, 0), ","), "0,0");
    EXPECT_EQ(FormatReading(Bytes(0, 0, 0, 0, 0, 0), ""), "00");
    EXPECT_EQ(FormatReading(StoreSixByteReal(Ext(23, 0xBC61'4EE6'6666'6666)), ","), "1,234568E7");
    EXPECT_EQ(FormatReading(StoreSixByteReal(Ext(23, 0xBC61'4EE6'6666'6666)), ""), "1234568E7");
    // With no decimals left there is no point to replace, so the separator does not appear.
    EXPECT_EQ(FormatReading(StoreSixByteReal(Ext(23, 0x9896'8000'0000'0000)), ","), "1E7");
}

// A Fahrenheit reading through the conversion: read, store, Celsius in the extended format,
// store again, format; a text that does not read gives the fallback reading.
std::string Converted(std::string_view text) {
    const kt517::NumberReading reading = kt517::ReadNumber(text);
    // Stored before the code is checked, so the value of a text that did not read passes through
    // StoreSixByteReal as well.
    const SixByteReal fahrenheit = StoreSixByteReal(reading.value);
    if (reading.code != 0)
        return FormatReading(kt517::kFallbackReading, ".");
    // 32, and the extended value nearest to 1.8.
    const kt517::ExtendedReal celsius =
        (kt517::LoadSixByteReal(fahrenheit) - Ext(5, 0x8000'0000'0000'0000)) /
        Ext(0, 0xE666'6666'6666'6666);
    // This second rounding can decide the last digit. For 0.05 the quotient falls just short of
    // -17.75, storing it rounds it to exactly -17.75, and the tie then gives -17.8.
    return FormatReading(StoreSixByteReal(celsius), ".");
}

// Leading blanks are accepted, but a trailing blank or letter makes the whole text unreadable: "
// 72." gives 22.2, "72. " the fallback 99.9.
TEST(FormatReading, ConvertsFahrenheitReadings) {
    const struct {
        const char *reading;
        const char *value;
    } cases[] = {
        {"72.5", "22.5"},   {" 72.", "22.2"},       {"72.0", "22.2"},        {"98.6", "37.0"},
        {" 212", "100.0"},  {"  32", "0.0"},        {" -40", "-40.0"},       {"   0", "-17.8"},
        {"31.9", "-0.1"},   {"0.05", "-17.8"},      {"-4.9", "-20.5"},       {"9999", "5537.2"},
        {"-999", "-572.8"}, {"1E10", "5.555556E9"}, {"1E38", "5.555556E37"}, {"72. ", "99.9"},
        {".   ", "99.9"},   {"E5  ", "99.9"},       {" 45F", "99.9"},        {"abcd", "99.9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(Converted(c.reading), c.value);
    }
}

// The Celsius result, about 1.11E38, would fit below the largest real of about 1.701412E38; it is
// the Fahrenheit value that does not.
TEST(FormatReading, FahrenheitReadingTooLargeForTheRealOverflows) {
    EXPECT_THAT([] { Converted("2E38"); },
                testing::ThrowsMessage<kt517::RunError>(testing::StrEq("Floating point overflow")));
}

} // namespace
