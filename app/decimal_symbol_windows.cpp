// SPDX-License-Identifier: MIT
#include "decimal_symbol.h"

#include <QLocale>

#include <windows.h>

namespace kt517 {

QString RegionalDecimalSymbol() {
    // The value the regional settings dialog writes; the system's own answer when it is
    // missing. Windows allows up to three characters; one more for the terminating zero.
    wchar_t symbol[8] = {};
    DWORD size = sizeof symbol;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\International", L"sDecimal", RRF_RT_REG_SZ,
                     nullptr, symbol, &size) == ERROR_SUCCESS)
        return QString::fromWCharArray(symbol);
    return QLocale().decimalPoint();
}

} // namespace kt517
