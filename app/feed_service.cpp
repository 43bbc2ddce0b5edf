// SPDX-License-Identifier: MIT
#include "feed_service.h"

#include <utility>

namespace kt517 {

FeedService::FeedService(PathTexts paths, std::string decimalSeparator,
                         std::chrono::milliseconds interval, Writer write, QObject *parent)
    : QObject(parent), window_(std::move(paths), std::move(decimalSeparator)),
      write_(std::move(write)) {
    // A coarse timer may move a run by 5 %, twenty seconds of a seven-minute period.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &FeedService::run);
}

void FeedService::start() {
    // Started first, so that the period counts from the start as the window's timer does,
    // not from the end of the first run.
    timer_.start();
    run();
}

void FeedService::run() {
    const RunReport report = ReportedRun(window_);
    const std::string text = log_.afterRun(report);
    if (!text.empty())
        write_(text, report.outcome != RunReport::Outcome::Written);
}

} // namespace kt517
