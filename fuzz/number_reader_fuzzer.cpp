// SPDX-License-Identifier: MIT
// Feeds arbitrary text to the number reader and holds it to its contract: it never crashes, a
// failure's code points into the text or just past it, and the outcome depends on the text alone.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "number_reader.h"

namespace {

void Require(bool condition, const char *what) {
    if (condition)
        return;
    std::fprintf(stderr, "number reader: %s\n", what);
    std::abort();
}

// The 80 bits of an extended value; the padding after them is not part of the number.
bool SameBits(long double a, long double b) {
    constexpr std::size_t kValueBytes = 10;
    unsigned char bitsA[sizeof(long double)] = {};
    unsigned char bitsB[sizeof(long double)] = {};
    std::memcpy(bitsA, &a, sizeof a);
    std::memcpy(bitsB, &b, sizeof b);
    return std::memcmp(bitsA, bitsB, kValueBytes) == 0;
}

bool SameReading(const kt517::NumberReading &a, const kt517::NumberReading &b) {
    return a.code == b.code && SameBits(a.value, b.value);
}

// Whether the first character after the leading blanks is a minus sign.
bool StartsNegative(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first != std::string_view::npos && text[first] == '-';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const kt517::NumberReading reading = kt517::ReadNumber(text);

    Require(reading.code >= 0 && static_cast<std::size_t>(reading.code) <= size + 1,
            "code is neither 0 nor a position from 1 to length + 1");
    Require(SameReading(kt517::ReadNumber(text), reading), "reading again gives another outcome");

    // One more leading blank is skipped like the others: the same number, or the same failure
    // one position further on.
    const kt517::NumberReading shifted = kt517::ReadNumber(" " + std::string(text));
    if (reading.code == 0) {
        Require(SameBits(shifted.value, reading.value) && shifted.code == 0,
                "a leading blank changes a successful reading");
    } else {
        Require(shifted.code == reading.code + 1 && shifted.value == 0,
                "a leading blank does not shift the failure by one position");
    }

    if (reading.code != 0) {
        Require(reading.value == 0 && !std::signbit(reading.value), "a failure carries a value");
        return 0;
    }
    Require(size > 0, "the empty text reads as a number");
    Require(!std::isnan(reading.value), "a reading is not a number");
    Require(std::signbit(reading.value) == StartsNegative(text),
            "the sign of the value differs from the sign in the text");
    // Nothing may follow a complete number.
    Require(kt517::ReadNumber(std::string(text) + "x").code == static_cast<std::int32_t>(size + 1),
            "a character after a complete number is not where the reading fails");
    return 0;
}
