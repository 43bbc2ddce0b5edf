// SPDX-License-Identifier: MIT
#include <algorithm>

#include "number_reader.h"
#include "pane_text.h"
#include "reading_extraction.h"
#include "reading_format.h"
#include "six_byte_real.h"

namespace kt517 {

namespace {

constexpr std::size_t kReadingLine = 19; // line 20, counted from 0
constexpr std::size_t kFieldStart = 12;  // character 13, counted from 0
constexpr std::size_t kFieldLength = 6;  // four for the number, a gap, the unit letter
constexpr std::size_t kNumberLength = 4;
constexpr std::size_t kUnitAt = 5;

// Celsius from Fahrenheit in the extended format: 32 exactly, and the extended value nearest
// to 1.8, 1.79999999999999999995663191310057982263970188796520233154296875.
constexpr ExtendedReal kThirtyTwo = ExtendedReal::FromInteger(32);
constexpr ExtendedReal kNearestToOnePointEight = ExtendedReal::FromBits(0x3FFF, 0xE666666666666666);

ExtendedReal CelsiusFrom(ExtendedReal fahrenheit) {
    return (fahrenheit - kThirtyTwo) / kNearestToOnePointEight;
}

std::string Substring(std::string_view text, std::size_t from, std::size_t length) {
    if (from >= text.size())
        return {};
    return std::string(text.substr(from, length));
}

} // namespace

std::string ExtractReading(RunWindow &window) {
    RunState &state = window.state();
    const std::string_view line = PaneLine(window.sourceText(), kReadingLine);

    state.sWork = Substring(line, kFieldStart, kFieldLength);
    state.sWork2 = Substring(state.sWork, kUnitAt, 1);
    state.sWork.resize(std::min(state.sWork.size(), kNumberLength));

    if (state.sWork2 == "F") {
        const NumberReading reading = ReadNumber(state.sWork);
        state.iValCode = reading.code;
        // Stored before the code is looked at: a reading too large for the real fails the run
        // here, before the marker is set.
        state.rReading = StoreSixByteReal(reading.value);
        if (state.iValCode != 0)
            state.rReading = kFallbackReading;
        else
            state.rReading = StoreSixByteReal(CelsiusFrom(LoadSixByteReal(state.rReading)));
        state.sWork = FormatReading(state.rReading, window.decimalSeparator());
    }

    window.setMarker("xx" + state.sWork + "xx");
    return state.sWork;
}

} // namespace kt517
