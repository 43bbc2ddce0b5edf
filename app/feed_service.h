// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "failure_log.h"
#include "headless_window.h"

namespace kt517 {

// The feed kept current without the window: a run at start, then one every interval on a
// precise timer, each over the same window-less panes, so an unchanged page is left alone as
// the window leaves it. What the failure log has to say after a run goes to `write`, with
// whether that run failed.
class FeedService : public QObject {
    Q_OBJECT

  public:
    using Writer = std::function<void(std::string_view text, bool failed)>;

    // Nothing runs before start(). `interval` is the period of the runs after the first.
    FeedService(PathTexts paths, std::string decimalSeparator, std::chrono::milliseconds interval,
                Writer write, QObject *parent = nullptr);

    // Does the first run now and starts the timer for the others.
    void start();

    // How many runs have ended.
    std::uint64_t runs() const { return log_.runs(); }

  private:
    void run();

    HeadlessWindow window_;
    FailureLog log_;
    Writer write_;
    QTimer timer_;
};

} // namespace kt517
