// SPDX-License-Identifier: MIT
#include "extended_real.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "number_reader.h"
#include "real_values.h"
#include "six_byte_real.h"
#include "x87.h"

namespace {

using kt517::ExtendedReal;

// The integer bit, which this format stores explicitly. Ext takes an unbiased exponent and all 64
// significand bits, so Ext(0, kTop) is 1, a unit in the last place just above 1 is 2^-63, and
// Ext(0, kTop | 1) is the next value after 1.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr ExtendedReal kOne = Ext(0, kTop);
constexpr ExtendedReal kTwo = Ext(1, kTop);
constexpr ExtendedReal kZero;
constexpr ExtendedReal kInfinity = ExtendedReal::Infinity();
// The one quiet NaN an invalid operation produces: sign set, the top two significand bits set, the
// rest clear. The tests compare it with EXPECT_EQ, so they rely on == holding for two NaNs of the
// same bits and on its telling -0 from +0.
constexpr ExtendedReal kDefaultNaN = ExtendedReal::FromBits(0xFFFF, 0xC000'0000'0000'0000);
// Exponent 16383 is field 0x7FFE, the last for finite values; field 0x7FFF is left to infinities
// and NaNs.
constexpr ExtendedReal kLargest = Ext(16383, kAllOnes);
constexpr ExtendedReal kSmallestNormal = Ext(-16382, kTop);
// With exponent field 0 the lowest significand bit is worth 2^-16445, 63 places below the smallest
// normal, 2^-16382.
constexpr ExtendedReal kSmallestSubnormal = ExtendedReal::FromBits(0, 1);

// Counts in units of 2^-16445, so Subnormal(3) is three times the smallest value and
// Subnormal(kTop >> 1) is half the smallest normal. The argument is passed on unmasked: the caller
// keeps the top bit clear.
ExtendedReal Subnormal(std::uint64_t significand) {
    return ExtendedReal::FromBits(0, significand);
}

// '+', '-', '*' or '/', as x87.h takes them.
using Operation = char;
constexpr Operation kAdd = '+', kSubtract = '-', kMultiply = '*', kDivide = '/';
constexpr Operation kOperations[] = {kAdd, kSubtract, kMultiply, kDivide};

// Anything but the first three characters divides, so a new operation needs a case of its own here
// as well as an entry in kOperations.
ExtendedReal Apply(Operation operation, ExtendedReal a, ExtendedReal b) {
    switch (operation) {
    case kAdd:
        return a + b;
    case kSubtract:
        return a - b;
    case kMultiply:
        return a * b;
    default:
        return a / b;
    }
}

// Operation being a plain char, the + appends its symbol to the string.
std::string Describe(Operation operation, ExtendedReal a, ExtendedReal b) {
    return testing::PrintToString(a) + " " + operation + " " + testing::PrintToString(b);
}

struct Case {
    const char *name;
    ExtendedReal a;
    Operation operation;
    ExtendedReal b;
    ExtendedReal result;
};

// Results worked out by hand, so that they hold on every processor.
TEST(ExtendedReal, RoundsEachResultToNearestWithTiesToEven) {
    // Ties follow from the spacing. At 1 half a unit is 2^-64, and below 1 the spacing halves, so
    // there the tie is 2^-65. For the first product, (2^32 + 1)^2 is 2^64 + 2^33 + 1; the spacing
    // at 2^64 is 2, so the final 1 is exactly half a unit and the even significand below it stays.
    // The second, (2^32 + 1)(2^32 + 3), ends in 3, one and a half units, and goes up to 2 units.
    const Case cases[] = {
        {"1 + 2^-64 is a tie that stays even", kOne, kAdd, Ext(-64, kTop), kOne},
        {"a tie to an odd neighbour rounds up", Ext(0, kTop | 1), kAdd, Ext(-64, kTop),
         Ext(0, kTop | 2)},
        {"just above a tie rounds up", kOne, kAdd, Ext(-64, kTop | 1), Ext(0, kTop | 1)},
        {"a tie below a power of two goes to it", kOne, kSubtract, Ext(-65, kTop), kOne},
        {"just below that tie rounds down", kOne, kSubtract, Ext(-65, kTop | 1), Ext(-1, kAllOnes)},
        {"a far smaller operand only decides a tie", Ext(0, kTop | 1), kSubtract, Ext(-300, kTop),
         Ext(0, kTop | 1)},
        {"a carry out of the significand", Ext(0, kAllOnes), kAdd, Ext(-63, kTop), kTwo},
        {"cancellation is exact", Ext(0, kTop | 1), kSubtract, kOne, Ext(-63, kTop)},
        {"integers beyond 64 bits", ExtendedReal::FromInteger(kAllOnes), kAdd, kOne, Ext(64, kTop)},
        {"a product that is a tie stays even", Ext(32, kTop | (kTop >> 32)), kMultiply,
         Ext(32, kTop | (kTop >> 32)), Ext(64, 0x8000'0001'0000'0000)},
        {"a product that is a tie to an odd neighbour", Ext(32, kTop | (kTop >> 32)), kMultiply,
         Ext(32, kTop | (kTop >> 31) | (kTop >> 32)), Ext(64, 0x8000'0002'0000'0002)},
        {"one third rounds up", kOne, kDivide, ExtendedReal::FromInteger(3),
         Ext(-2, 0xAAAA'AAAA'AAAA'AAAB)},
        {"two thirds rounds up", kTwo, kDivide, ExtendedReal::FromInteger(3),
         Ext(-1, 0xAAAA'AAAA'AAAA'AAAB)},
        {"an exact quotient", ExtendedReal::FromInteger(15), kDivide, ExtendedReal::FromInteger(5),
         ExtendedReal::FromInteger(3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Apply(c.operation, c.a, c.b), c.result);
    }
}

TEST(ExtendedReal, UnderflowsGraduallyAndOverflowsToInfinity) {
    // Below the smallest normal the spacing stops shrinking, so results are rounded to whole units
    // of 2^-16445: 3 / 2 units is 1.5 and goes to the even 2, while 1 / 2 goes to the even 0. At
    // the other end the largest value has a unit of 2^16320, so adding 2^16319 is a tie; its
    // significand is odd, and the carry takes the result to infinity.
    const Case cases[] = {
        {"half the smallest normal", kSmallestNormal, kDivide, kTwo, Subnormal(kTop >> 1)},
        {"half the smallest subnormal is a tie to zero", kSmallestSubnormal, kDivide, kTwo, kZero},
        {"and keeps its sign", -kSmallestSubnormal, kDivide, kTwo, -kZero},
        {"a subnormal tie to an even neighbour", Subnormal(3), kDivide, kTwo, Subnormal(2)},
        {"subnormals add up to the smallest normal", Subnormal(kTop >> 1), kAdd,
         Subnormal(kTop >> 1), kSmallestNormal},
        {"a subnormal rounds up to the smallest normal", Ext(-16382, kAllOnes), kDivide, kTwo,
         kSmallestNormal},
        {"a product halfway between two subnormals", Ext(-16381, 0xC000'0000'0000'0000), kMultiply,
         Ext(-64, kTop), Subnormal(2)},
        {"a subnormal times a normal", Subnormal(3), kMultiply, ExtendedReal::FromInteger(5),
         Subnormal(15)},
        {"the smallest normal minus the largest subnormal", kSmallestNormal, kSubtract,
         Subnormal(kAllOnes >> 1), kSmallestSubnormal},
        {"twice the largest", kLargest, kAdd, kLargest, kInfinity},
        {"the largest plus half a unit is a tie that rounds up", kLargest, kAdd, Ext(16319, kTop),
         kInfinity},
        {"a product too large", -kLargest, kMultiply, kTwo, -kInfinity},
        {"a product too small", kSmallestNormal, kMultiply, kSmallestNormal, kZero},
        {"a quotient too small", -kSmallestNormal, kDivide, kLargest, -kZero},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Apply(c.operation, c.a, c.b), c.result);
    }
}

TEST(ExtendedReal, ZerosInfinitiesAndNaNsAsTheX87GivesThem) {
    // Bit 62 tells the two kinds of NaN apart: clear here, set in the quiet one. The low 1 is
    // needed, since kTop alone with this exponent field is infinity.
    const ExtendedReal signalling = ExtendedReal::FromBits(0x7FFF, kTop | 1);
    const ExtendedReal quiet = ExtendedReal::FromBits(0x7FFF, 0xC000'0000'0000'0005);
    // Quieting sets bit 62 and leaves the rest, so kTop | 1 becomes 0xC000'0000'0000'0001. The
    // subtraction case shows that a - b can't be worked out as a + (-b) before NaNs are dealt
    // with: the negation would flip the sign of a NaN on the right.
    const Case cases[] = {
        {"x - x is +0", kOne, kSubtract, kOne, kZero},
        {"-x + x is +0", -kOne, kAdd, kOne, kZero},
        {"-0 + -0 is -0", -kZero, kAdd, -kZero, -kZero},
        {"-0 - 0 is -0", -kZero, kSubtract, kZero, -kZero},
        {"0 - 0 is +0", kZero, kSubtract, kZero, kZero},
        {"x + 0 is x", kSmallestSubnormal, kAdd, -kZero, kSmallestSubnormal},
        {"0 times a negative", kZero, kMultiply, -kTwo, -kZero},
        {"1 / 0", kOne, kDivide, kZero, kInfinity},
        {"1 / -0", kOne, kDivide, -kZero, -kInfinity},
        {"-1 / infinity", -kOne, kDivide, kInfinity, -kZero},
        {"infinity - 1", kInfinity, kSubtract, kOne, kInfinity},
        {"infinity + infinity", kInfinity, kAdd, kInfinity, kInfinity},
        {"infinity - infinity", kInfinity, kSubtract, kInfinity, kDefaultNaN},
        {"0 * infinity", kZero, kMultiply, -kInfinity, kDefaultNaN},
        {"0 / 0", kZero, kDivide, kZero, kDefaultNaN},
        {"infinity / infinity", kInfinity, kDivide, -kInfinity, kDefaultNaN},
        {"a signalling NaN is made quiet", kOne, kAdd, signalling,
         ExtendedReal::FromBits(0x7FFF, 0xC000'0000'0000'0001)},
        {"a NaN keeps its sign through a subtraction", kOne, kSubtract, -quiet, -quiet},
        {"of two NaNs the larger significand", signalling, kMultiply, quiet, quiet},
        {"of two equal but for the sign the positive one", -quiet, kDivide, quiet, quiet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Apply(c.operation, c.a, c.b), c.result);
    }
}

// The encodings whose integer bit is clear while their exponent is not 0, which the x87 takes for
// no value: with one of them on either side, every operation is invalid, whatever the other
// operand is, a NaN or another of them too.
constexpr ExtendedReal kRejected[] = {
    ExtendedReal::FromBits(0x3FFF, 0x4000'0000'0000'0000), // unnormal
    ExtendedReal::FromBits(0x8001, 0x7FFF'FFFF'FFFF'FFFF), // unnormal, the smallest exponent
    ExtendedReal::FromBits(0x4000, 0),                     // pseudo-zero
    ExtendedReal::FromBits(0xFFFE, 0),                     // pseudo-zero, the largest exponent
    ExtendedReal::FromBits(0x7FFF, 0),                     // pseudo-infinity
    ExtendedReal::FromBits(0xFFFF, 0x0000'0000'0000'0001), // pseudo-NaN, signalling
    ExtendedReal::FromBits(0x7FFF, 0x4000'0000'0000'0000), // pseudo-NaN, quiet
};

TEST(ExtendedReal, EncodingsTheX87RejectsGiveItsDefaultNaN) {
    // Both NaNs belong here: an ordinary NaN operand would hand on its own payload, but next to a
    // rejected encoding the default NaN has to win.
    const ExtendedReal values[] = {kZero,
                                   -kZero,
                                   kOne,
                                   -kTwo,
                                   kSmallestSubnormal,
                                   kLargest,
                                   kInfinity,
                                   -kInfinity,
                                   ExtendedReal::FromBits(0x7FFF, kTop | 1),
                                   ExtendedReal::FromBits(0xFFFF, 0xC000'0000'0000'0005)};
    // Tries the rejected encoding on the left and on the right, since an operand check could be
    // missing on one side only.
    const auto check = [](ExtendedReal rejected, ExtendedReal other) {
        for (const Operation operation : kOperations) {
            EXPECT_EQ(Apply(operation, rejected, other), kDefaultNaN)
                << Describe(operation, rejected, other);
            EXPECT_EQ(Apply(operation, other, rejected), kDefaultNaN)
                << Describe(operation, other, rejected);
        }
    };
    for (const ExtendedReal rejected : kRejected) {
        for (const ExtendedReal value : values)
            check(rejected, value);
        for (const ExtendedReal other : kRejected)
            check(rejected, other);
    }
}

// Random operands for every operation, from a fixed seed and only the generator's raw output,
// which the standard defines alike everywhere; the results are compared with the x87's below
// and, through their digest, on every other processor.
class RandomOperands {
  public:
    struct Draw {
        Operation operation;
        ExtendedReal a;
        ExtendedReal b;
    };

    // The draws are a single stream shared by all the choices. Adding, dropping or moving a Bits()
    // call, even one whose value goes unused, changes every later operand and with them the
    // expected digest.
    Draw Next() {
        const Operation operation = kOperations[Bits() % 4];
        const ExtendedReal a = Operand(-1);
        // The second operand's exponent often puts it, or the result, near the first or an edge
        // of the range: alignment, cancellation, overflow and underflow.
        int near = -1;
        const int field = a.exponentField();
        const int edge = kEdges[Bits() % 3];
        // A quarter of the draws put b near a's own exponent, a quarter aim at an edge, and half
        // leave b free. A product's field is about a's plus b's less the bias, a quotient's a's
        // less b's plus the bias; solving for b gives the formulas. With a = 1 (field 16383), a
        // product aimed at 0x7FFE needs b near field 32766. In a sum, an operand 64 exponents
        // lower starts at half a unit of the other. A target that comes out negative means
        // anywhere, as -1 does.
        switch (Bits() % 4) {
        case 0:
            near = field;
            break;
        case 1:
            if (operation == kMultiply)
                near = edge - field + ExtendedReal::kExponentBias;
            else if (operation == kDivide)
                near = field - edge + ExtendedReal::kExponentBias;
            else // just beyond the bits the sum keeps
                near = field + (Bits() % 2 != 0 ? 64 : -64);
            break;
        default:
            break;
        }
        return {operation, a, Operand(near)};
    }

    // A value with its exponent close to `near`, or anywhere for -1; now and then a zero, an
    // infinity or a NaN.
    ExtendedReal Operand(int near) {
        const bool negative = Bits() % 2 != 0;
        if (Bits() % 32 == 0) {
            // Shifting the random bits right by one leaves the integer bit to kTop, so the NaN is
            // one the x87 accepts, quiet or signalling as bit 62 falls. The array is built whole,
            // so this draw is used up whichever special is picked.
            const ExtendedReal specials[] = {kZero, kInfinity,
                                             ExtendedReal::FromBits(0x7FFF, kTop | (Bits() >> 1))};
            const ExtendedReal special = specials[Bits() % 3];
            return negative ? -special : special;
        }
        std::uint64_t significand = Significand();
        int field = 0;
        if (near >= 0) {
            // Mostly within a few of it, where a carry, a tie or the edge of the range is
            // decided, otherwise within 140.
            const bool close = Bits() % 2 != 0;
            // The remainder is centred by the subtraction: 0 to 8 becomes -4 to 4, and 0 to 280
            // becomes -140 to 140.
            field = near + static_cast<int>(Bits() % (close ? 9 : 281)) - (close ? 4 : 140);
        } else {
            // In turn: any finite exponent, the lowest 141 fields with the subnormals among them,
            // the highest 141 finite ones, and exponents from -70 to 70 around 1.
            switch (Bits() % 4) {
            case 0:
                field = static_cast<int>(Bits() % 0x7FFF);
                break;
            case 1:
                field = static_cast<int>(Bits() % 141);
                break;
            case 2:
                field = 0x7FFE - static_cast<int>(Bits() % 141);
                break;
            default:
                field = ExtendedReal::kExponentBias + static_cast<int>(Bits() % 141) - 70;
                break;
            }
        }
        // An offset or an aimed target can fall outside the finite fields, as edge 0x7FFE with a
        // of field 0 asks for 49149. Clamping gathers these at the two ends and keeps 0x7FFF,
        // infinity and NaN, to the specials above.
        field = std::clamp(field, 0, 0x7FFE);
        // The integer bit has to agree with the field: clear for field 0, set for the others. A
        // nonzero field with the bit clear would be one of the encodings in kRejected, which have
        // their own test.
        if (field == 0)
            significand = (significand & ~kTop) | (significand == 0 ? 1 : 0);
        else
            significand |= kTop;
        const auto sign = static_cast<std::uint16_t>(negative ? ExtendedReal::kSignBit : 0);
        return ExtendedReal::FromBits(static_cast<std::uint16_t>(sign | field), significand);
    }

    // Random bits, and the shapes that make exact results, ties and carries: few significant
    // bits, bits set far apart, runs of ones.
    std::uint64_t Significand() {
        // At most 63, because shifting a 64-bit value by 64 is undefined.
        const int shift = static_cast<int>(Bits() % 64);
        switch (Bits() % 8) {
        // Clears the low bits: a shift of 60 leaves four significant bits, and products of two
        // such values are exact.
        case 0:
            return Bits() & (kAllOnes << shift);
        case 1:
            return kTop;
        // A run of ones from the top down, the other bits zero.
        case 2:
            return kAllOnes << shift;
        case 3: // bits at both ends only
            return (Bits() << 60) | (Bits() >> 61);
        // Ones at the bottom, at least one and up to all 64, so that adding a unit there carries a
        // long way.
        case 4:
            return Bits() | (kAllOnes >> shift);
        // All ones but for a single zero, which stops a carry at that place.
        case 5:
            return kAllOnes ^ (std::uint64_t{1} << shift);
        default:
            return Bits();
        }
    }

    // Public because the test of the core's steps takes its digits, its strides and its stored
    // readings from the same stream.
    std::uint64_t Bits() { return generator_(); }

  private:
    // Exponent fields that results are aimed at: the smallest normal, the largest finite, and that
    // of 1.
    static constexpr int kEdges[] = {1, 0x7FFE, ExtendedReal::kExponentBias};
    std::mt19937_64 generator_{20240611};
};

// The digest covers exactly this many results, so another count needs another expected value.
constexpr int kRandomDraws = 2'000'000;

// Folds each result's 80 bits into one number.
class Digest {
  public:
    // Takes the sign and exponent first, then the significand; the digest depends on this order
    // and on the order of the results.
    void Add(ExtendedReal x) {
        Mix(x.signAndExponent());
        Mix(x.significand());
    }
    std::uint64_t value() const { return value_; }

  private:
    // A product carries differences only towards the higher bits, so the shifted xor brings them
    // down again. Multiplying by an odd number and the shifted xor can both be undone, so if just
    // one word of the whole run differs, the digest must differ.
    void Mix(std::uint64_t word) {
        value_ ^= word;
        value_ *= 0x100'0000'01B3;
        value_ ^= value_ >> 29;
    }
    std::uint64_t value_ = 0xCBF2'9CE4'8422'2325;
};

// The results the x87 gives for the draws below, as the next test shows on x86-64; any other
// processor must come to the same bits.
TEST(ExtendedReal, RandomOperationsGiveTheSameBitsOnEveryProcessor) {
    RandomOperands operands;
    Digest digest;
    for (int i = 0; i < kRandomDraws; ++i) {
        const RandomOperands::Draw draw = operands.Next();
        digest.Add(Apply(draw.operation, draw.a, draw.b));
    }
    // Tied to the seed, the number of draws, the order of the Bits() calls and the mixing in
    // Digest. After a change to one of these, take the new value from an x86-64 run in which the
    // comparison with the x87 passes.
    EXPECT_EQ(digest.value(), std::uint64_t{0x0D9C'F040'41B3'EC94});
}

#if defined(__x86_64__)

// Stops after a handful of differences rather than printing a million.
class Comparison {
  public:
    // Takes our result from the caller, so that a test can go on calculating with the very value
    // that was checked.
    void Check(Operation operation, ExtendedReal a, ExtendedReal b, ExtendedReal ours) {
        ++count_;
        const ExtendedReal theirs = x87::Apply(operation, a, b);
        // The order matters: the counter moves only on a difference, and it goes on counting past
        // kShown. The eleventh difference prints nothing but still reaches the total.
        if (ours == theirs || ++differences_ > kShown)
            return;
        ADD_FAILURE() << Describe(operation, a, b) << " gives " << testing::PrintToString(ours)
                      << ", the x87 " << testing::PrintToString(theirs);
    }
    void Check(Operation operation, ExtendedReal a, ExtendedReal b) {
        Check(operation, a, b, Apply(operation, a, b));
    }
    // Reports the total when the object goes out of scope, so a Comparison has to be a local of
    // the test body for the failure to count towards that test.
    ~Comparison() { EXPECT_EQ(differences_, 0) << "of " << count_ << " operations"; }

  private:
    static constexpr int kShown = 10;
    int differences_ = 0;
    long count_ = 0;
};

std::vector<ExtendedReal> EdgeOperands() {
    std::vector<ExtendedReal> values = {
        kZero,
        kInfinity,
        ExtendedReal::FromBits(0x7FFF, kTop | 1),              // signalling NaN
        ExtendedReal::FromBits(0x7FFF, 0xC000'0000'0000'0000), // quiet NaN
        ExtendedReal::FromBits(0x7FFF, 0xC000'0000'0000'0001),
        kOne,
        Ext(0, kTop | 1),
        Ext(0, kAllOnes),
        Ext(-64, kTop),
        Ext(-65, kTop),
        Ext(-64, kTop | 1),
        Ext(-65, kAllOnes),
        Ext(0, 0xE666'6666'6666'6666), // nearest to 1.8
        ExtendedReal::FromInteger(32),
        ExtendedReal::FromInteger(kAllOnes),
        kLargest,
        Ext(16383, kTop),
        Ext(16382, kAllOnes),
        Ext(16319, kTop),
        kSmallestNormal,
        Ext(-16382, kTop | 1),
        Ext(-16382, kAllOnes),
        Subnormal(kAllOnes >> 1),
        Subnormal(kTop >> 1),
        Subnormal(3),
        kSmallestSubnormal,
        Ext(127, kTop),                   // where the six-byte real overflows
        Ext(126, 0xFFFF'FFFF'FF80'0000),  // the six-byte real's largest, plus its half unit
        Ext(-129, 0xFFFF'FFFF'FF80'0000), // half a unit below its smallest
        Ext(32, kTop | (kTop >> 32)),
    };
    // The x87 itself is asked about the rejected encodings here, which backs the default NaN that
    // the test above expects of them.
    values.insert(values.end(), std::begin(kRejected), std::end(kRejected));
    // Starts at 2 because kOne is already in the list.
    for (int digit = 2; digit <= 10; ++digit)
        values.push_back(ExtendedReal::FromInteger(static_cast<std::uint64_t>(digit)));
    // The reader's powers of ten, as its tables hold them.
    for (const int power : {3, 17, 19, 27, 31, 32, 64, 160, 480, 512, 1536, 4608})
        values.push_back(kt517::ReadNumber("1E" + std::to_string(power)).value);
    // Fixed before the loop, which appends to the vector it reads; testing values.size() instead
    // would never end.
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(-values[i]);
    return values;
}

TEST(ExtendedReal, MatchesTheX87OnEdgeOperands) {
    const x87::DefaultMode mode;
    Comparison comparison;
    const std::vector<ExtendedReal> values = EdgeOperands();
    // Every ordered pair, each value with itself included: 58 values and their negatives make 116
    // operands and 4 * 116 * 116 = 53,824 operations.
    for (const Operation operation : kOperations)
        for (const ExtendedReal a : values)
            for (const ExtendedReal b : values)
                comparison.Check(operation, a, b);
}

TEST(ExtendedReal, MatchesTheX87OnRandomOperands) {
    const x87::DefaultMode mode;
    Comparison comparison;
    // A fresh generator starts from the same seed, so these are the very draws whose results the
    // digest test folds; a pass here vouches for its expected value.
    RandomOperands operands;
    for (int i = 0; i < kRandomDraws; ++i) {
        const RandomOperands::Draw draw = operands.Next();
        comparison.Check(draw.operation, draw.a, draw.b);
    }
}

// The core's own sequences of operations: a digit appended to the mantissa, the scaling by each
// power of ten, and the conversion of a stored reading to Celsius.
TEST(ExtendedReal, MatchesTheX87InTheCoresOwnSteps) {
    const x87::DefaultMode mode;
    Comparison comparison;
    RandomOperands operands;
    const ExtendedReal ten = ExtendedReal::FromInteger(10);
    for (int i = 0; i < kRandomDraws / 10; ++i) {
        // Around 2^40, the size of a mantissa of some twelve digits, with the generator's usual
        // spread to either side and its occasional specials.
        const ExtendedReal value = operands.Operand(ExtendedReal::kExponentBias + 40);
        const ExtendedReal tenTimes = value * ten;
        comparison.Check(kMultiply, value, ten, tenTimes);
        const ExtendedReal digit = ExtendedReal::FromInteger(operands.Bits() % 10);
        // Adds to our own product rather than to a value drawn anew, so the rounding of v * 10 +
        // digit is checked on the intermediate the reader would hold.
        comparison.Check(kAdd, tenTimes, digit);
    }
    // Strides of 1 to 7 sample the powers without trying each one. The bound is where the reader
    // stops using its tables: from 1E5120 on it gives infinity by the power alone.
    for (int power = 1; power < 5120; power += 1 + static_cast<int>(operands.Bits() % 7)) {
        const ExtendedReal factor = kt517::ReadNumber("1E" + std::to_string(power)).value;
        for (int i = 0; i < 20; ++i) {
            const ExtendedReal value = operands.Operand(-1);
            // Positive powers scale by multiplication and negative ones by division with the same
            // factor, so both are checked.
            comparison.Check(kMultiply, value, factor);
            comparison.Check(kDivide, value, factor);
        }
    }
    const ExtendedReal thirtyTwo = ExtendedReal::FromInteger(32);
    // 1.8 in hexadecimal repeats the digit 6 without end; what is cut off after 64 bits is less
    // than half a unit, so the nearest value is the truncated one.
    const ExtendedReal nearestToOnePointEight = Ext(0, 0xE666'6666'6666'6666);
    for (int i = 0; i < kRandomDraws / 10; ++i) {
        kt517::SixByteReal reading;
        const std::uint64_t bits = operands.Bits();
        // Spreads the low 48 bits of the draw over the six bytes, lowest first; the top 16 bits go
        // unused.
        for (std::size_t b = 0; b < reading.bytes.size(); ++b)
            reading.bytes[b] = static_cast<std::uint8_t>(bits >> (8 * b));
        const ExtendedReal fahrenheit = kt517::LoadSixByteReal(reading);
        // The conversion is (F - 32) / 1.8 with a rounding after each step, so the division has to
        // start from the rounded difference. Multiplying by 5 / 9 would round differently.
        const ExtendedReal difference = fahrenheit - thirtyTwo;
        comparison.Check(kSubtract, fahrenheit, thirtyTwo, difference);
        comparison.Check(kDivide, difference, nearestToOnePointEight);
    }
}

#else

// Shows up as skipped on other processors, so that a run without the comparison can be told from
// one that passed it.
TEST(ExtendedReal, MatchesTheX87) {
    GTEST_SKIP() << "this processor has no x87 to compare with; the digest test holds its "
                    "results to the x87's";
}

#endif

} // namespace
