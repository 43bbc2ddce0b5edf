// SPDX-License-Identifier: MIT
#include "reading_format.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kt517 {

namespace {

// Rounded results with more integer digits than this are written in E-notation.
constexpr int kPlainIntegerDigits = 7;
// Bits in the real's significand, the leading 1 included.
constexpr int kSignificandBits = 40;
// Digits kept: one decimal, or this many significant digits where that is coarser.
constexpr int kSignificantDigits = 7;

// A non-negative integer in base 10^9, least significant limb first: big enough for every
// value the real can hold written out exactly (at most 130 digits).
class DecimalInteger {
  public:
    explicit DecimalInteger(std::uint64_t value) {
        do {
            limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
            value /= kBase;
        } while (value != 0);
    }

    // `factor` must stay below 2^32 so that limb * factor + carry fits 64 bits.
    void MultiplyBy(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t &limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        for (; carry != 0; carry /= kBase)
            limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
    }

    std::string Digits() const {
        std::string digits = std::to_string(limbs_.back());
        for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
            const std::string part = std::to_string(*limb);
            digits.append(9 - part.size(), '0').append(part);
        }
        return digits;
    }

  private:
    static constexpr std::uint64_t kBase = 1'000'000'000;
    std::vector<std::uint32_t> limbs_;
};

// `value` * base^count, applied in steps of base^chunk (which must fit 32 bits).
void MultiplyByPower(DecimalInteger &value, std::uint32_t base, int chunk, int count) {
    std::uint32_t step = 1;
    for (int i = 0; i < chunk; ++i)
        step *= base;
    for (; count >= chunk; count -= chunk)
        value.MultiplyBy(step);
    for (; count > 0; --count)
        value.MultiplyBy(base);
}

// Adds one unit in the last place of a digit string; a carry out of the front adds a digit.
void IncrementDigits(std::string &digits) {
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return;
        }
        *digit = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::string FormatReading(const SixByteReal &reading, std::string_view separator) {
    const auto zero = [&] { return "0" + std::string(separator) + "0"; };
    const ExtendedReal value = LoadSixByteReal(reading); // exact, and always normal
    if (value.isZero())
        return zero();

    // Step 1: the exact value as decimal digits with `decimals` of them after the point. The
    // real's 40-bit significand times 2^exponent is an integer for exponent >= 0, and
    // significand * 5^-exponent / 10^-exponent otherwise.
    const std::uint64_t significand = value.significand() >> (64 - kSignificandBits);
    int exponent = value.exponentField() - ExtendedReal::kExponentBias - (kSignificandBits - 1);

    DecimalInteger exact(significand);
    int decimals = 0;
    if (exponent >= 0) {
        MultiplyByPower(exact, 2, 31, exponent);
    } else {
        MultiplyByPower(exact, 5, 13, -exponent);
        decimals = -exponent;
    }
    std::string digits = exact.Digits();
    if (digits.size() < static_cast<std::size_t>(decimals) + 1) // "0" before the point below 1
        digits.insert(0, decimals + 1 - digits.size(), '0');

    // Step 2: keep `keptDecimals` decimals (negative: round to tens and beyond) and round half away
    // from zero on the first dropped digit.
    const int integerDigits = static_cast<int>(digits.size()) - decimals;
    const int keptDecimals = std::min(1, kSignificantDigits - integerDigits);
    const std::size_t keptDigits = static_cast<std::size_t>(integerDigits + keptDecimals);
    if (digits.size() < keptDigits)
        digits.append(keptDigits - digits.size(), '0');
    const bool roundUp = digits.size() > keptDigits && digits[keptDigits] >= '5';
    digits.resize(keptDigits);
    if (roundUp)
        IncrementDigits(digits);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty())
        return zero(); // no sign: tiny negatives round to the same "0.0" as zero itself

    // Step 3: digits * 10^-keptDecimals is the rounded magnitude.
    std::string text = value.isNegative() ? "-" : "";
    const int roundedIntegerDigits = static_cast<int>(digits.size()) - keptDecimals;
    if (roundedIntegerDigits <= kPlainIntegerDigits) {
        if (keptDecimals == 1) {
            const char decimal = digits.back();
            digits.pop_back();
            text += digits.empty() ? "0" : digits;
            text += separator;
            text += decimal;
        } else { // seven integer digits: the one decimal shown is always 0
            text += digits;
            text += separator;
            text += '0';
        }
        return text;
    }

    const int powerOfTen = roundedIntegerDigits - 1;
    digits.erase(digits.find_last_not_of('0') + 1);
    text += digits.front();
    if (digits.size() > 1) {
        text += separator;
        text.append(digits, 1);
    }
    text += 'E';
    text += std::to_string(powerOfTen);
    return text;
}

} // namespace kt517
