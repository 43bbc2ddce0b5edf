// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>

class QObject;

namespace kt517 {

// Sends `window` a QEvent::LocaleChange whenever the system says its settings changed
// (WM_SETTINGCHANGE) or the taskbar was made anew ("TaskbarCreated"), so the window reads the
// regional decimal symbol again; Qt itself turns neither into a locale change. Where the
// system has no such notices, as on Linux, Qt's own locale changes are all there is.
//
// RegionalDecimalSymbol is the decimal symbol the user's regional settings hold now. On
// Windows it is read from the settings themselves each time, since the system's locale
// functions may keep the value they read first.
#ifdef _WIN32
void WatchSettingsChanges(QObject &window);
QString RegionalDecimalSymbol();
#else
inline void WatchSettingsChanges(QObject &) {}
inline QString RegionalDecimalSymbol() {
    return QLocale().decimalPoint();
}
#endif

} // namespace kt517
