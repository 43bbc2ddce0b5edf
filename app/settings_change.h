// SPDX-License-Identifier: MIT
#pragma once

class QObject;

namespace kt517 {

// Sends `window` a QEvent::LocaleChange whenever the system says its settings changed
// (WM_SETTINGCHANGE) or the taskbar was made anew ("TaskbarCreated"), so the window reads the
// regional decimal symbol again; Qt itself turns neither into a locale change. Where the
// system has no such notices, as on Linux, Qt's own locale changes are all there is.
void WatchSettingsChanges(QObject &window);

} // namespace kt517
