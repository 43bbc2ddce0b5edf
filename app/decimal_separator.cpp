// SPDX-License-Identifier: MIT
#include "decimal_separator.h"

#include "decimal_symbol.h"
#include "system_text.h"

namespace kt517 {

std::string DecimalSeparatorFor(const QString &symbol) {
    if (symbol.isEmpty())
        return {};
    std::string local = ToSystemText(symbol);
    // A character the system encoding lacks does not survive the round trip, so comparing the
    // decoded text with the symbol finds it out.
    if (symbol.size() != 1 || FromSystemText(local) != symbol)
        return ".";
    return local;
}

std::string CurrentDecimalSeparator() {
    return DecimalSeparatorFor(RegionalDecimalSymbol());
}

} // namespace kt517
