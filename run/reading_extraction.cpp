// SPDX-License-Identifier: MIT
#include "reading_extraction.h"

#include "pane_text.h"
#include "reading_field.h"

namespace kt517 {

namespace {

constexpr std::size_t kReadingLine = 19; // line 20, counted from 0

} // namespace

std::string ExtractReading(RunWindow &window) {
    RunState &state = window.state();
    const ReadingField field = ReadingFieldOf(PaneLine(window.sourceText(), kReadingLine));
    // The field, the unit and the number's code go into the state before the value is made,
    // so a run that fails on an overflow leaves them there, as the program always has.
    state.sWork = field.number;
    state.sWork2 = field.unit;
    if (field.fahrenheit)
        state.iValCode = field.fahrenheit->code;

    const FieldValue value = ValueOfField(field, window.decimalSeparator());
    if (value.reading)
        state.rReading = *value.reading;
    state.sWork = value.text;
    window.setMarker("xx" + state.sWork + "xx");
    return state.sWork;
}

} // namespace kt517
