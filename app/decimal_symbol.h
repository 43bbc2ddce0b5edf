// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt517 {

// The decimal symbol the user's regional settings hold now: on Linux QLocale's default (the
// user's settings unless the program set another); on Windows read from the settings
// themselves each time, since the system's locale functions may keep the value they read first.
QString RegionalDecimalSymbol();

} // namespace kt517
