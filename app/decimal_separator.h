// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>

namespace kt517 {

// The decimal separator a run writes for the locale's decimal symbol `symbol`: that one
// character in the system encoding, "." when the symbol is longer than one character or has
// no system encoding, and empty when the symbol is empty.
std::string DecimalSeparatorFor(const QString &symbol);

// The separator for the decimal symbol in effect now: on Linux QLocale's default (the user's
// regional settings unless the program set another), on Windows the regional settings as
// they stand (see decimal_symbol.h).
std::string CurrentDecimalSeparator();

} // namespace kt517
