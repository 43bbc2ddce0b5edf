// SPDX-License-Identifier: MIT
#include "screen_scaling.h"

namespace kt517 {

// A user scales the window with QT_SCALE_FACTOR or the desktop's setting, which Qt applies to
// the whole window; the window is laid out in device-independent pixels at 96 per inch.
void LeaveScalingToTheWindow() {}

int WindowPixelsPerInch() {
    return 96;
}

} // namespace kt517
