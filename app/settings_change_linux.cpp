// SPDX-License-Identifier: MIT
#include "settings_change.h"

namespace kt517 {

// Qt turns a change of the locale into a QEvent::LocaleChange itself here.
void WatchSettingsChanges(QObject &) {}

} // namespace kt517
