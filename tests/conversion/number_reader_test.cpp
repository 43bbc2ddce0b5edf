// SPDX-License-Identifier: MIT
#include "number_reader.h"
#include "real_values.h"

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kt517::ExtendedReal;
using kt517::NumberReading;
using kt517::ReadNumber;

constexpr ExtendedReal kOne = Ext(0, 0x8000'0000'0000'0000);

// The text as a trace shows it, shortened when it is long.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown)
        return "'" + std::string(text) + "'";
    return "'" + std::string(text.substr(0, kShown)) + "...' (" + std::to_string(text.size()) +
           " characters)";
}

void ExpectValue(std::string_view text, ExtendedReal expected) {
    SCOPED_TRACE(Quoted(text));
    const NumberReading reading = ReadNumber(text);
    EXPECT_EQ(reading.code, 0);
    EXPECT_EQ(reading.value, expected);
}

// 10^power rounded to 64 significant bits, to nearest with ties to even, from its exact
// binary digits.
ExtendedReal CorrectlyRoundedPowerOfTen(int power) {
    std::vector<std::uint32_t> limbs{1}; // least significant first
    for (int i = 0; i < power; ++i) {
        std::uint64_t carry = 0;
        for (std::uint32_t &limb : limbs) {
            carry += std::uint64_t{limb} * 10;
            limb = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0)
            limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    const auto bit = [&](int i) { return i >= 0 && (limbs[i / 32] >> (i % 32)) & 1; };
    const int length = 32 * static_cast<int>(limbs.size()) - std::countl_zero(limbs.back());
    const int lowest = length - 64; // the kept bit of least value
    std::uint64_t significand = 0;
    for (int i = length - 1; i >= lowest; --i)
        significand = (significand << 1) | std::uint64_t{bit(i)};
    bool below = false; // any bit under the first dropped one
    for (int i = 0; i < lowest - 1; ++i)
        below = below || bit(i);
    int exponent = length - 1;
    if (bit(lowest - 1) && (below || (significand & 1)) && ++significand == 0) {
        significand = std::uint64_t{1} << 63;
        ++exponent;
    }
    return Ext(exponent, significand);
}

void ExpectFailure(std::string_view text, std::int32_t code) {
    SCOPED_TRACE(Quoted(text));
    const NumberReading reading = ReadNumber(text);
    EXPECT_EQ(reading.code, code);
    EXPECT_EQ(reading.value, ExtendedReal());
}

TEST(NumberReader, AcceptsEveryOptionalPart) {
    ExpectValue("72.5", Ext(6, 0x9100'0000'0000'0000));
    ExpectValue("   7", Ext(2, 0xE000'0000'0000'0000));
    ExpectValue("+7", Ext(2, 0xE000'0000'0000'0000));
    ExpectValue("5.", Ext(2, 0xA000'0000'0000'0000));
    ExpectValue(".5", Ext(-1, 0x8000'0000'0000'0000));
    ExpectValue("1e+2", Ext(6, 0xC800'0000'0000'0000));
    ExpectValue("1E-1", Ext(-4, 0xCCCC'CCCC'CCCC'CCCD));
    ExpectValue("2.5e1", Ext(4, 0xC800'0000'0000'0000));
    ExpectValue("007", Ext(2, 0xE000'0000'0000'0000));
    // No digit is needed on either side of the point, nor before the exponent.
    ExpectValue(".", ExtendedReal());
    ExpectValue("E5", ExtendedReal());
    ExpectValue("+.e-3", ExtendedReal());
}

TEST(NumberReader, AppliesTheSignLast) {
    ExpectValue("-4.9", -Ext(2, 0x9CCC'CCCC'CCCC'CCCD));
    ExpectValue(" -40", -Ext(5, 0xA000'0000'0000'0000));
    ExpectValue("-0", -ExtendedReal());
    ExpectValue("-.", -ExtendedReal());
    ExpectValue("-1E-9999", -ExtendedReal());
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
    ExpectValue("7E-50", Ext(-164, 0xD185'580B'D108'D88C));
    ExpectValue("1.5E-40", Ext(-133, 0xD111'C9D9'981B'542A));
    ExpectValue("1E4931", Ext(16380, 0xAC23'C221'16CB'F8A3));
    // More digits than the significand holds: each step v * 10 + digit rounds.
    ExpectValue("12345678901234567890123", Ext(73, 0xA750'AD93'9D9C'5091));
}

TEST(NumberReader, EachPowerInTheTablesIsCorrectlyRounded) {
    // With a single factor the reading is the table entry, or one division by it (a division
    // the extended type's own tests hold to the processor's).
    std::vector<int> powers;
    for (int k = 0; k < 32; ++k)
        powers.push_back(k);
    for (int k = 1; k < 16; ++k)
        powers.push_back(32 * k);
    for (int k = 1; k < 10; ++k)
        powers.push_back(512 * k);
    for (const int power : powers) {
        const ExtendedReal exact = CorrectlyRoundedPowerOfTen(power);
        ExpectValue("1E" + std::to_string(power), exact);
        ExpectValue("1E-" + std::to_string(power), kOne / exact);
    }
}

TEST(NumberReader, PowersBeyondTheTablesGiveInfinityOrZero) {
    const ExtendedReal infinity = ExtendedReal::Infinity();
    ExpectValue("2E4932", infinity); // the last factor overflows
    ExpectValue("1E-4931", Ext(-16381, 0xBE5B'66EC'BCE0'B7B1));
    ExpectValue("1E5120", infinity);
    ExpectValue("-1E5120", -infinity);
    ExpectValue("0E5120", infinity); // decided by the power alone, whatever the digits
    ExpectValue("1E-5120", ExtendedReal());
}

TEST(NumberReader, LongTextsNeitherOverflowNorLoseThePower) {
    const ExtendedReal infinity = ExtendedReal::Infinity();
    ExpectValue("1E" + std::string(40, '9'), infinity);
    ExpectValue("1E-" + std::string(40, '9'), ExtendedReal());
    // A million digits after the point and an exponent one above that leave 10^1.
    ExpectValue("0." + std::string(999'999, '0') + "1E1000001", Ext(3, 0xA000'0000'0000'0000));
    ExpectValue(std::string(5000, '9'), infinity);
    ExpectFailure(std::string(100'000, ' ') + "1 ", 100'002);
}

} // namespace
