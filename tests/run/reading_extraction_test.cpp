// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "memory_window.h"
#include "reading_extraction.h"
#include "real_values.h"
#include "run_error.h"

namespace {

using kt517::ExtractReading;
using kt517::SixByteReal;

// A source pane whose line 20 is `line`, after 19 lines of filler.
std::string SourceWithLine20(const std::string &line) {
    std::string text;
    // Stops at 19, so `line` becomes the twentieth line.
    for (int i = 1; i < 20; ++i)
        text += "filler line " + std::to_string(i) + "\r\n";
    return text + line + "\r\n" + "after\r\n";
}

// Line 20 with `field` at characters 13 to 18.
std::string ReadingLine(const std::string &field) {
    // The prefix is 12 characters long, so in "72.5 F" the number takes characters 13 to 16, a
    // blank is 17 and the unit is 18.
    return "Temperature:" + field;
}

// Replaces only the source text, so whatever a test set in the window beforehand, such as the
// separator or iValCode, is still there for the extraction.
std::string Extract(MemoryWindow &window, const std::string &line) {
    window.source = SourceWithLine20(line);
    return ExtractReading(window);
}

// The value is (F - 32) * 5 / 9 to one decimal: 72.5 gives 40.5 * 5 / 9 = 22.5, and 0.05 gives
// -17.75, shown as -17.8. Leading blanks and a closing point are accepted, a trailing blank is
// not. The fallback 99.9 is the final value and is not converted, or it would show as 37.7.
TEST(ExtractReading, FahrenheitReadingsBecomeCelsius) {
    struct Case {
        const char *number; // characters 13 to 16
        const char *value;
    } const cases[] = {
        {"72.5", "22.5"},
        {" 72.", "22.2"},
        {"72.0", "22.2"},
        {"98.6", "37.0"},
        {" 212", "100.0"},
        {"  32", "0.0"},
        {" -40", "-40.0"},
        {"   0", "-17.8"},
        {"31.9", "-0.1"},
        {"0.05", "-17.8"},
        {"-4.9", "-20.5"},
        {"9999", "5537.2"},
        {"-999", "-572.8"},
        {"1E10", "5.555556E9"},
        {"1E38", "5.555556E37"},
        // Readings that do not read as a number fall back to 99.9.
        {"72. ", "99.9"},
        {".   ", "99.9"},
        {"E5  ", "99.9"},
        {" 45F", "99.9"},
        {"abcd", "99.9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        MemoryWindow window;
        // What follows character 18 plays no part.
        EXPECT_EQ(Extract(window, ReadingLine(std::string(c.number) + " F</p>")), c.value);
        EXPECT_EQ(window.marker, std::string("xx") + c.value + "xx");
        // On success sWork ends up with the converted value, no longer the characters read from
        // the line.
        EXPECT_EQ(window.runState.sWork, c.value);
        EXPECT_EQ(window.runState.sWork2, "F");
    }
}

TEST(ExtractReading, AFailedReadingKeepsItsCodeAndTheFallback) {
    MemoryWindow window;
    EXPECT_EQ(Extract(window, ReadingLine("72.x F")), "99.9");
    // The code is the position of the first character that does not fit, counted from 1: the x in
    // "72.x" is the fourth.
    EXPECT_EQ(window.runState.iValCode, 4);
    EXPECT_EQ(window.runState.rReading, kt517::kFallbackReading);
}

// The value is whatever the line has at characters 13 to 16, trailing blanks included, and need
// not be a number.
TEST(ExtractReading, OtherUnitsAndShortLinesPassThroughUnconverted) {
    struct Case {
        std::string line, value, unit;
    } const cases[] = {
        {ReadingLine("21.5 C"), "21.5", "C"},
        {ReadingLine("ab    "), "ab  ", " "},
        {ReadingLine("72.5 f"), "72.5", "f"}, // only an upper-case F converts
        {ReadingLine("72.5 "), "72.5", ""},   // 17 characters: no unit letter
        {ReadingLine("72"), "72", ""},
        {"Temperature:", "", ""}, // 12 characters
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        MemoryWindow window;
        // A nonzero start value, so that a reading that succeeded and set the code to 0 would be
        // noticed.
        window.runState.iValCode = 7;
        EXPECT_EQ(Extract(window, c.line), c.value);
        EXPECT_EQ(window.marker, "xx" + c.value + "xx");
        EXPECT_EQ(window.runState.sWork2, c.unit);
        EXPECT_EQ(window.runState.iValCode, 7); // only a Fahrenheit reading is read
    }
}

TEST(ExtractReading, APaneOfFewerThanTwentyLinesGivesAnEmptyValue) {
    MemoryWindow window;
    window.source = "one\r\ntwo\r\n";
    EXPECT_EQ(ExtractReading(window), "");
    // The marker is set even for an empty value, leaving just its two "xx" halves.
    EXPECT_EQ(window.marker, "xxxx");
}

// The separator affects only the result; the page's number is read with a point either way. With
// an empty one, 0.0 for 32 degrees closes up to "00".
TEST(ExtractReading, UsesTheWindowsDecimalSeparator) {
    MemoryWindow window;
    window.separator = ",";
    EXPECT_EQ(Extract(window, ReadingLine("72.5 F")), "22,5");
    window.separator = "";
    EXPECT_EQ(Extract(window, ReadingLine("  32 F")), "00");
}

// 1E38 still converts in the cases above and 2E38 does not, so the largest accepted reading lies
// between them.
TEST(ExtractReading, ATooLargeReadingFailsBeforeTheMarkerIsSet) {
    for (const char *number : {"2E38", "5E50", "9E99"}) {
        SCOPED_TRACE(number);
        MemoryWindow window;
        // Recognisable bytes, so that any write to rReading before the failure would show.
        const SixByteReal before{{0x81, 1, 2, 3, 4, 5}};
        window.runState.rReading = before;
        window.source = SourceWithLine20(ReadingLine(std::string(number) + " F"));
        EXPECT_THAT(
            [&] { ExtractReading(window); },
            testing::ThrowsMessage<kt517::RunError>(testing::StrEq("Floating point overflow")));
        EXPECT_EQ(window.marker, "laTmp");
        EXPECT_EQ(window.runState.rReading, before);
        EXPECT_EQ(window.runState.iValCode, 0);
        // The number and unit are stored before the conversion fails, so sWork still holds the raw
        // characters here.
        EXPECT_EQ(window.runState.sWork, number);
        EXPECT_EQ(window.runState.sWork2, "F");
    }
}

} // namespace
