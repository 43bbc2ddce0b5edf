// SPDX-License-Identifier: MIT
// Feeds arbitrary text to the number reader and holds it to its contract: it never crashes, a
// failure's code points into the text or just past it, and the outcome depends on the text alone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

bool SameReading(const kt517::NumberReading &a, const kt517::NumberReading &b) {
    return a.code == b.code && a.value == b.value;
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
        Require(shifted.value == reading.value && shifted.code == 0,
                "a leading blank changes a successful reading");
    } else {
        Require(shifted.code == reading.code + 1 && shifted.value == kt517::ExtendedReal(),
                "a leading blank does not shift the failure by one position");
    }

    if (reading.code != 0) {
        Require(reading.value == kt517::ExtendedReal(), "a failure carries a value other than +0");
        return 0;
    }
    Require(size > 0, "the empty text reads as a number");
    Require(!reading.value.isNaN(), "a reading is not a number");
    Require(reading.value.isNegative() == StartsNegative(text),
            "the sign of the value differs from the sign in the text");
    // Nothing may follow a complete number.
    Require(kt517::ReadNumber(std::string(text) + "x").code == static_cast<std::int32_t>(size + 1),
            "a character after a complete number is not where the reading fails");
    return 0;
}
