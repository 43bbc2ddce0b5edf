// SPDX-License-Identifier: MIT
#pragma once

namespace kt517 {

// Where the window scales itself by the screen's pixels per inch, as on Windows, turns off
// Qt's own scaling, which would also scale the window's outer size and every length by the
// same factor; elsewhere it leaves Qt's scaling, in device-independent pixels, as it is. Must
// be called before the application object is made.
void LeaveScalingToTheWindow();

// The screen's pixels per inch that the window scales itself by: on Windows the system's
// setting; elsewhere 96, where Qt scales the whole window instead.
int WindowPixelsPerInch();

} // namespace kt517
