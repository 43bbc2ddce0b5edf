// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "run_window.h"

namespace kt517 {

// The value text from line 20, characters 13 to 18, of the source pane: a reading in
// Fahrenheit ("F" as sixth character) converted to Celsius, anything else passed through as its
// first four characters. Sets the marker. Throws RunError("Floating point overflow") for a
// reading of 2^127 or more, before setting the marker.
std::string ExtractReading(RunWindow &window);

} // namespace kt517
