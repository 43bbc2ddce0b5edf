// SPDX-License-Identifier: MIT
#include "decimal_symbol.h"

#include <QLocale>

namespace kt517 {

QString RegionalDecimalSymbol() {
    return QLocale().decimalPoint();
}

} // namespace kt517
