// SPDX-License-Identifier: MIT
#include "number_reader.h"
#include "real_values.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kt517::NumberReading;
using kt517::ReadNumber;

// The text as a trace shows it, shortened when it is long.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown)
        return "'" + std::string(text) + "'";
    return "'" + std::string(text.substr(0, kShown)) + "...' (" + std::to_string(text.size()) +
           " characters)";
}

void ExpectValue(std::string_view text, long double expected) {
    SCOPED_TRACE(Quoted(text));
    const NumberReading reading = ReadNumber(text);
    EXPECT_EQ(reading.code, 0);
    EXPECT_EQ(Hex(reading.value), Hex(expected));
}

void ExpectFailure(std::string_view text, std::int32_t code) {
    SCOPED_TRACE(Quoted(text));
    const NumberReading reading = ReadNumber(text);
    EXPECT_EQ(reading.code, code);
    EXPECT_EQ(Hex(reading.value), Hex(0.0L));
}

TEST(NumberReader, AcceptsEveryOptionalPart) {
    ExpectValue("72.5", 0x9.1p+3L);
    ExpectValue("   7", 0xep-1L);
    ExpectValue("+7", 0xep-1L);
    ExpectValue("5.", 0xap-1L);
    ExpectValue(".5", 0x8p-4L);
    ExpectValue("1e+2", 0xc.8p+3L);
    ExpectValue("1E-1", 0xc.ccccccccccccccdp-7L);
    ExpectValue("2.5e1", 0xc.8p+1L);
    ExpectValue("007", 0xep-1L);
    // No digit is needed on either side of the point, nor before the exponent.
    ExpectValue(".", 0.0L);
    ExpectValue("E5", 0.0L);
    ExpectValue("+.e-3", 0.0L);
}

TEST(NumberReader, AppliesTheSignLast) {
    ExpectValue("-4.9", -0x9.ccccccccccccccdp-1L);
    ExpectValue(" -40", -0xap+2L);
    ExpectValue("-0", -0.0L);
    ExpectValue("-.", -0.0L);
    ExpectValue("-1E-9999", -0.0L);
}

TEST(NumberReader, CodeIsThePositionOfTheFirstCharacterThatDoesNotFit) {
    ExpectFailure("abcd", 1);
    ExpectFailure("\t5", 1); // only the space is a blank
    ExpectFailure("5\t", 2);
    ExpectFailure("72. ", 4); // a trailing blank
    ExpectFailure(" 45F", 4);
    ExpectFailure(".   ", 2);
    ExpectFailure("E5  ", 3);
    ExpectFailure("1.2.3", 4);
    ExpectFailure("5,0", 2);
    ExpectFailure("+-5", 2);
    ExpectFailure("- 5", 2); // nothing may stand between the sign and the number
    ExpectFailure("$5", 1);
    ExpectFailure("1Ex", 3);
    ExpectFailure("1E+x", 4);
    ExpectFailure("1E5.0", 4);
    ExpectFailure("1E5E5", 4);
    ExpectFailure("0x10", 2);
    ExpectFailure("inf", 1);
    ExpectFailure("nan", 1);
    ExpectFailure(std::string_view("5\0", 2), 2); // the text ends at its length, not at a NUL
}

TEST(NumberReader, TextEndingTooEarlyGivesLengthPlusOne) {
    ExpectFailure("", 1);
    ExpectFailure("    ", 5);
    ExpectFailure("+", 2);
    ExpectFailure("  -", 4);
    ExpectFailure("1E", 3);
    ExpectFailure("E", 2);
    ExpectFailure("1.5e-", 6);
}

TEST(NumberReader, ScalesByEachPowerOfTenFactorInTurn) {
    // Each factor rounds on its own, so these differ from the correctly rounded reading by
    // one unit in the last place; the program has always read them this way.
    ExpectValue("7E-50", 0xd.185580bd108d88cp-167L);
    ExpectValue("1.5E-40", 0xd.111c9d9981b542ap-136L);
    ExpectValue("1E4931", 0xa.c23c22116cbf8a3p+16377L);
    // More digits than the significand holds: each step v * 10 + digit rounds.
    ExpectValue("12345678901234567890123", 0xa.750ad939d9c5091p+70L);
}

TEST(NumberReader, EachPowerInTheTablesIsCorrectlyRounded) {
    // With a single factor the reading is the table entry (or one division by it), and the C
    // library's strtold is correctly rounded.
    std::vector<int> powers;
    for (int k = 0; k < 32; ++k)
        powers.push_back(k);
    for (int k = 1; k < 16; ++k)
        powers.push_back(32 * k);
    for (int k = 1; k < 10; ++k)
        powers.push_back(512 * k);
    for (const int power : powers) {
        const std::string text = "1E" + std::to_string(power);
        const long double exact = std::strtold(text.c_str(), nullptr);
        ExpectValue(text, exact);
        ExpectValue("1E-" + std::to_string(power), 1.0L / exact);
    }
}

TEST(NumberReader, PowersBeyondTheTablesGiveInfinityOrZero) {
    const long double infinity = std::numeric_limits<long double>::infinity();
    ExpectValue("2E4932", infinity); // the last factor overflows
    ExpectValue("1E-4931", 0xb.e5b66ecbce0b7b1p-16384L);
    ExpectValue("1E5120", infinity);
    ExpectValue("-1E5120", -infinity);
    ExpectValue("0E5120", infinity); // decided by the power alone, whatever the digits
    ExpectValue("1E-5120", 0.0L);
}

TEST(NumberReader, LongTextsNeitherOverflowNorLoseThePower) {
    const long double infinity = std::numeric_limits<long double>::infinity();
    ExpectValue("1E" + std::string(40, '9'), infinity);
    ExpectValue("1E-" + std::string(40, '9'), 0.0L);
    // A million digits after the point and an exponent one above that leave 10^1.
    ExpectValue("0." + std::string(999'999, '0') + "1E1000001", 0xap+0L);
    ExpectValue(std::string(5000, '9'), infinity);
    ExpectFailure(std::string(100'000, ' ') + "1 ", 100'002);
}

} // namespace
