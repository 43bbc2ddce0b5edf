// SPDX-License-Identifier: MIT
// Built into the two programs the start-up driver launches, and into nothing else. When the
// first window has been painted it writes "painted <clock> <window id>" on standard output,
// the clock being std::chrono::steady_clock in nanoseconds, and ends the program. With
// KT517_BENCH_STAY set it leaves the program running instead, and writes "focus 1" or
// "focus 0" whenever a window of the program gains or loses the focus.

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

class PaintProbe : public QObject {
  public:
    explicit PaintProbe(QObject *parent) : QObject(parent) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (window_ == nullptr && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow()) {
            window_ = static_cast<QWidget *>(watched);
            // The window is painted top down in one pass; a queued call runs once the whole
            // pass, children included, has been painted and flushed.
            QMetaObject::invokeMethod(this, &PaintProbe::painted, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void painted() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("painted %lld %llu\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    static_cast<unsigned long long>(window_->winId()));
        if (std::getenv("KT517_BENCH_STAY") == nullptr) {
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        reportFocus();
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PaintProbe::reportFocus);
    }

    void reportFocus() {
        std::printf("focus %d\n", QGuiApplication::focusWindow() != nullptr ? 1 : 0);
        std::fflush(stdout);
    }

    QWidget *window_ = nullptr;
};

void InstallPaintProbe() {
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new PaintProbe(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallPaintProbe)
