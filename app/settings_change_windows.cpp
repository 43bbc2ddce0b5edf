// SPDX-License-Identifier: MIT
#include "settings_change.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <windows.h>

namespace kt517 {

namespace {

// A child of the window, so it goes with it; Qt takes the filter out of the application's
// list when it is destroyed.
class SettingsChangeFilter : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit SettingsChangeFilter(QObject &window)
        : QObject(&window), window_(&window),
          taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {}

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override {
        // Both the messages sent to a window and those posted to the thread come through here;
        // a broadcast reaches each of our top-level windows, so one change may arrive twice,
        // and reading the symbol twice does no harm.
        const UINT id = static_cast<const MSG *>(message)->message;
        if ((id == WM_SETTINGCHANGE || (taskbarCreated_ != 0 && id == taskbarCreated_)) &&
            window_ != nullptr)
            QCoreApplication::postEvent(window_, new QEvent(QEvent::LocaleChange));
        return false;
    }

  private:
    QPointer<QObject> window_;
    UINT taskbarCreated_;
};

} // namespace

void WatchSettingsChanges(QObject &window) {
    QCoreApplication::instance()->installNativeEventFilter(new SettingsChangeFilter(window));
}

} // namespace kt517
