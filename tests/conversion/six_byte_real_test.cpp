// SPDX-License-Identifier: MIT
#include "six_byte_real.h"

#include <cstdint>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "real_values.h"
#include "run_error.h"

namespace {

using kt517::ExtendedReal;
using kt517::LoadSixByteReal;
using kt517::SixByteReal;
using kt517::StoreSixByteReal;

// One row for the store test: an extended value and the six bytes it must become. In the rows, Ext
// takes a power of two and a 64-bit significand whose top bit is worth 1, so Ext(-1,
// 0x8000'0000'0000'0000) is a half.
struct StoreCase {
    const char *name;
    ExtendedReal value;
    // Exponent byte first, biased by 129 (2^0 is stored as 0x81), then the fraction from its
    // lowest byte up. The significand's leading 1 is not stored; its place, the top bit of the
    // last byte, holds the sign.
    SixByteReal stored;
};

// Storing keeps the top 40 of 64 significand bits, so the low 24 decide the rounding and 0x80'0000
// there is an exact tie. For 99.9 the dropped bits are 0xCC'CCCD, above the tie, so the kept
// 0xC7'CCCC'CCCC becomes 0xC7'CCCC'CCCD.
TEST(SixByteReal, StoreRoundsToFortyBitsWithTiesAwayFromZero) {
    // The rows at 2^-129 show that underflow is judged after rounding: a significand that carries
    // reaches 2^-128 and is stored with exponent byte 1, while one that does not carry becomes six
    // zero bytes.
    const StoreCase cases[] = {
        {"one", Ext(0, 0x8000'0000'0000'0000), Bytes(0x81, 0, 0, 0, 0, 0)},
        {"minus one", -Ext(0, 0x8000'0000'0000'0000), Bytes(0x81, 0, 0, 0, 0, 0x80)},
        {"a half", Ext(-1, 0x8000'0000'0000'0000), Bytes(0x80, 0, 0, 0, 0, 0)},
        {"every fraction bit", Ext(0, 0xFFFF'FFFF'FF00'0000),
         Bytes(0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
        {"fraction bytes in order", Ext(0, 0x8102'0304'0500'0000),
         Bytes(0x81, 0x05, 0x04, 0x03, 0x02, 0x01)},
        {"99.9 gives the fallback reading", Ext(6, 0xC7CC'CCCC'CCCC'CCCD), kt517::kFallbackReading},
        // 1 + 2^-40 lies halfway between 1 and the next real up.
        {"tie to an even neighbour still rounds up", Ext(0, 0x8000'0000'0080'0000),
         Bytes(0x81, 0x01, 0, 0, 0, 0)},
        {"tie to an odd neighbour rounds up", Ext(0, 0x8000'0000'0180'0000),
         Bytes(0x81, 0x02, 0, 0, 0, 0)},
        {"negative tie rounds away from zero", -Ext(0, 0x8000'0000'0080'0000),
         Bytes(0x81, 0x01, 0, 0, 0, 0x80)},
        {"just below a tie rounds down", Ext(0, 0x8000'0000'007F'FFFF), Bytes(0x81, 0, 0, 0, 0, 0)},
        {"first dropped bit set, rest clear", Ext(0, 0x8000'0000'0080'0001),
         Bytes(0x81, 0x01, 0, 0, 0, 0)},
        {"carry into the exponent", Ext(0, 0xFFFF'FFFF'FF80'0000), Bytes(0x82, 0, 0, 0, 0, 0)},
        {"largest", Ext(126, 0xFFFF'FFFF'FF00'0000), Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
        {"largest, negative", -Ext(126, 0xFFFF'FFFF'FF00'0000),
         Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)},
        {"smallest", Ext(-128, 0x8000'0000'0000'0000), Bytes(0x01, 0, 0, 0, 0, 0)},
        {"rounds up to the smallest", Ext(-129, 0xFFFF'FFFF'FF80'0000), Bytes(0x01, 0, 0, 0, 0, 0)},
        {"just below the smallest becomes zero", Ext(-129, 0xFFFF'FFFF'FF00'0000),
         Bytes(0, 0, 0, 0, 0, 0)},
        {"negative underflow loses its sign", -Ext(-129, 0x8000'0000'0000'0000),
         Bytes(0, 0, 0, 0, 0, 0)},
        {"extended subnormal", ExtendedReal::FromBits(0, 1), Bytes(0, 0, 0, 0, 0, 0)},
        {"largest extended subnormal", -ExtendedReal::FromBits(0, 0x7FFF'FFFF'FFFF'FFFF),
         Bytes(0, 0, 0, 0, 0, 0)},
        {"zero", ExtendedReal(), Bytes(0, 0, 0, 0, 0, 0)},
        {"negative zero", -ExtendedReal(), Bytes(0, 0, 0, 0, 0, 0)},
    };
    for (const StoreCase &c : cases) {
        // Names the row in a failure message; EXPECT_EQ does not stop the loop, so several rows
        // can fail in one run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreSixByteReal(c.value), c.stored);
    }
}

// An exponent of 127 would need the byte 127 + 129 = 256, which does not fit. The limit applies
// after rounding too, so a value just below 2^127 can overflow. Infinities and NaN have no
// encoding here and raise the same error.
TEST(SixByteReal, StoreOfTwoToThe127OrMoreOverflows) {
    const ExtendedReal cases[] = {
        Ext(127, 0x8000'0000'0000'0000),
        Ext(126, 0xFFFF'FFFF'FF80'0000), // rounds up to 2^127
        -Ext(127, 0x8000'0000'0000'0000),
        Ext(16383, 0xFFFF'FFFF'FFFF'FFFF), // the largest extended value
        ExtendedReal::Infinity(),
        -ExtendedReal::Infinity(),
        ExtendedReal::FromBits(0x7FFF, 0xC000'0000'0000'0000), // a quiet NaN
    };
    for (const ExtendedReal value : cases) {
        SCOPED_TRACE(testing::PrintToString(value));
        // The matcher calls the lambda itself and passes only for a RunError with exactly this
        // text.
        EXPECT_THAT(
            [&] { StoreSixByteReal(value); },
            testing::ThrowsMessage<kt517::RunError>(testing::StrEq("Floating point overflow")));
    }
}

// Kept apart from StoreCase because the two directions are not mirror images: many byte patterns
// with exponent byte 0 load as the one zero.
struct LoadCase {
    SixByteReal real;
    ExtendedReal value;
};

TEST(SixByteReal, LoadIsExact) {
    const LoadCase cases[] = {
        {Bytes(0x81, 0, 0, 0, 0, 0), Ext(0, 0x8000'0000'0000'0000)},
        {Bytes(0x81, 0x01, 0, 0, 0, 0x80), -Ext(0, 0x8000'0000'0100'0000)},
        {Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), Ext(126, 0xFFFF'FFFF'FF00'0000)},
        {Bytes(0x01, 0, 0, 0, 0, 0), Ext(-128, 0x8000'0000'0000'0000)},
        {Bytes(0x01, 0, 0, 0, 0, 0x80), -Ext(-128, 0x8000'0000'0000'0000)},
        // Exponent byte 0 is zero, whatever the other bytes say, and never a negative one.
        {Bytes(0, 0, 0, 0, 0, 0), ExtendedReal()},
        {Bytes(0, 0xFF, 0x12, 0x34, 0x56, 0xFF), ExtendedReal()},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.real));
        EXPECT_EQ(LoadSixByteReal(c.real), c.value);
    }
}

// The two checks use different significands because storing rounds: the constant loads as a value
// slightly above 99.9, not as the extended value it was stored from.
TEST(SixByteReal, FallbackReadingIsWhatStoring99Point9Gives) {
    // 99.900000000023283064365386962890625 exactly, as held in 40 bits.
    EXPECT_EQ(LoadSixByteReal(kt517::kFallbackReading), Ext(6, 0xC7CC'CCCC'CD00'0000));
    // 99.9 rounded to the extended format.
    EXPECT_EQ(StoreSixByteReal(Ext(6, 0xC7CC'CCCC'CCCC'CCCD)), kt517::kFallbackReading);
}

TEST(SixByteReal, StoreOfALoadGivesTheSameBytes) {
    // Lowest byte first. The last byte of each row stays below 0x80, leaving the top bit free for
    // the sign added below.
    const std::uint8_t fractions[][5] = {
        {0, 0, 0, 0, 0},
        {0x01, 0, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
        {0x55, 0xAA, 0x33, 0xCC, 0x40},
    };
    // Starts at 1 because exponent byte 0 loads as zero whatever the other bytes hold, and zero
    // stores as six zero bytes, so those patterns would not come back.
    for (int exponent = 1; exponent <= 0xFF; ++exponent) {
        for (const auto &f : fractions) {
            for (const std::uint8_t sign : {0x00, 0x80}) {
                const SixByteReal real = Bytes(static_cast<std::uint8_t>(exponent), f[0], f[1],
                                               f[2], f[3], static_cast<std::uint8_t>(f[4] | sign));
                SCOPED_TRACE(testing::PrintToString(real));
                EXPECT_EQ(StoreSixByteReal(LoadSixByteReal(real)), real);
            }
        }
    }
}

} // namespace
