// SPDX-License-Identifier: MIT
#include "six_byte_real.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "real_values.h"
#include "run_error.h"

namespace {

using kt517::LoadSixByteReal;
using kt517::SixByteReal;
using kt517::StoreSixByteReal;

struct StoreCase {
    const char *name;
    long double value;
    SixByteReal stored;
};

TEST(SixByteReal, StoreRoundsToFortyBitsWithTiesAwayFromZero) {
    const StoreCase cases[] = {
        {"one", 1.0L, Bytes(0x81, 0, 0, 0, 0, 0)},
        {"minus one", -1.0L, Bytes(0x81, 0, 0, 0, 0, 0x80)},
        {"a half", 0.5L, Bytes(0x80, 0, 0, 0, 0, 0)},
        {"every fraction bit", 0x1.fffffffffep+0L, Bytes(0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
        {"fraction bytes in order", 0x1.020406080ap+0L, Bytes(0x81, 0x05, 0x04, 0x03, 0x02, 0x01)},
        {"99.9 gives the fallback reading", 99.9L, kt517::kFallbackReading},
        // 1 + 2^-40 lies halfway between 1 and the next real up.
        {"tie to an even neighbour still rounds up", 1.0L + 0x1p-40L,
         Bytes(0x81, 0x01, 0, 0, 0, 0)},
        {"tie to an odd neighbour rounds up", 1.0L + 0x3p-40L, Bytes(0x81, 0x02, 0, 0, 0, 0)},
        {"negative tie rounds away from zero", -(1.0L + 0x1p-40L),
         Bytes(0x81, 0x01, 0, 0, 0, 0x80)},
        {"just below a tie rounds down", 1.0L + 0x1p-40L - 0x1p-63L, Bytes(0x81, 0, 0, 0, 0, 0)},
        {"first dropped bit set, rest clear", 1.0L + 0x1p-40L + 0x1p-63L,
         Bytes(0x81, 0x01, 0, 0, 0, 0)},
        {"carry into the exponent", 2.0L - 0x1p-40L, Bytes(0x82, 0, 0, 0, 0, 0)},
        {"largest", 0x1.fffffffffep+126L, Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
        {"largest, negative", -0x1.fffffffffep+126L, Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)},
        {"smallest", 0x1p-128L, Bytes(0x01, 0, 0, 0, 0, 0)},
        {"rounds up to the smallest", 0x1p-128L - 0x1p-169L, Bytes(0x01, 0, 0, 0, 0, 0)},
        {"just below the smallest becomes zero", 0x1p-128L - 0x1p-168L, Bytes(0, 0, 0, 0, 0, 0)},
        {"negative underflow loses its sign", -0x1p-129L, Bytes(0, 0, 0, 0, 0, 0)},
        {"extended denormal", std::numeric_limits<long double>::denorm_min(),
         Bytes(0, 0, 0, 0, 0, 0)},
        {"zero", 0.0L, Bytes(0, 0, 0, 0, 0, 0)},
        {"negative zero", -0.0L, Bytes(0, 0, 0, 0, 0, 0)},
    };
    for (const StoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreSixByteReal(c.value), c.stored);
    }
}

TEST(SixByteReal, StoreOfTwoToThe127OrMoreOverflows) {
    const long double cases[] = {
        0x1p+127L,
        0x1.fffffffffep+126L + 0x1p+86L, // rounds up to 2^127
        -0x1p+127L,
        std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
    };
    for (const long double value : cases) {
        SCOPED_TRACE(Hex(value));
        EXPECT_THAT(
            [&] { StoreSixByteReal(value); },
            testing::ThrowsMessage<kt517::RunError>(testing::StrEq("Floating point overflow")));
    }
}

struct LoadCase {
    SixByteReal real;
    long double value;
};

TEST(SixByteReal, LoadIsExact) {
    const LoadCase cases[] = {
        {Bytes(0x81, 0, 0, 0, 0, 0), 1.0L},
        {Bytes(0x81, 0x01, 0, 0, 0, 0x80), -(1.0L + 0x1p-39L)},
        {Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), 0x1.fffffffffep+126L},
        {Bytes(0x01, 0, 0, 0, 0, 0), 0x1p-128L},
        {Bytes(0x01, 0, 0, 0, 0, 0x80), -0x1p-128L},
        // Exponent byte 0 is zero, whatever the other bytes say, and never a negative one.
        {Bytes(0, 0, 0, 0, 0, 0), 0.0L},
        {Bytes(0, 0xFF, 0x12, 0x34, 0x56, 0xFF), 0.0L},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.real));
        EXPECT_EQ(Hex(LoadSixByteReal(c.real)), Hex(c.value));
    }
}

TEST(SixByteReal, FallbackReadingIsWhatStoring99Point9Gives) {
    const long double loaded = LoadSixByteReal(kt517::kFallbackReading);
    EXPECT_EQ(Hex(loaded), Hex(0xc.7cccccccdp+3L));
    // The C library reads decimals correctly rounded, so an exactly representable text gives
    // that very value.
    EXPECT_EQ(Hex(loaded), Hex(std::strtold("99.900000000023283064365386962890625", nullptr)));
    EXPECT_EQ(StoreSixByteReal(99.9L), kt517::kFallbackReading);
}

TEST(SixByteReal, StoreOfALoadGivesTheSameBytes) {
    const std::uint8_t fractions[][5] = {
        {0, 0, 0, 0, 0},
        {0x01, 0, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
        {0x55, 0xAA, 0x33, 0xCC, 0x40},
    };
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
