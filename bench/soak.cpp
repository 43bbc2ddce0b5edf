// SPDX-License-Identifier: MIT
// Ten thousand runs of the window in one process, offscreen: what stays behind after them in
// resident memory and in open file descriptors.

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QString>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "application.h"
#include "figures.h"
#include "kt517u1.h"
#include "sample_files.h"

namespace {

using kt517::bench::Goal;

constexpr int kWarmUpRuns = 200;
constexpr int kSoakRuns = 10000;
constexpr std::size_t kPageSize = 4 * 1024;

// Resident memory in KiB, from the second field of /proc/self/statm (pages).
double ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

int EntriesIn(const char *folder) {
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

int main(int argc, char **argv) {
    kt517::Application application(argc, argv);
    // Qt's painting hands large fills to its global pool of worker threads, which starts
    // workers as it sees fit and ends each after 30 s without work; every worker that comes
    // and goes leaves its stack and its malloc arena cached by the C library. Run back to
    // back, that churn alone moves resident memory by tens of KiB either way and the
    // descriptor count by the workers alive, which says nothing about the program, so one
    // worker is kept for good. "--qt-worker-pool" leaves Qt's pool as it is.
    const bool defaultPool = argc > 1 && std::strcmp(argv[1], "--qt-worker-pool") == 0;
    if (!defaultPool) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
    }

    kt517::bench::SampleFolder folder;
    folder.write("a.htm", kt517::bench::SamplePage(kPageSize, "72.5 F", "\r\n"));
    folder.write("b.htm", kt517::bench::SamplePage(kPageSize, "19.5 C", "\n"));
    kt517::TKT517f1 window(application);
    const auto field = [&window](const char *name) {
        return window.findChild<QLineEdit *>(QLatin1String(name));
    };
    field("eLoadFromP")->setText(QString::fromStdString(folder.prefix()));
    field("eSaveToP")->setText(QString::fromStdString(folder.prefix()));
    window.show();

    // Each page twice in a row, so runs that change both panes alternate with runs that
    // change neither; a missing page now and then brings the not-found report.
    const auto run = [&](int index) {
        const char *page = index % 16 == 15       ? "missing.htm"
                           : (index / 2) % 2 == 0 ? "a.htm"
                                                  : "b.htm";
        field("eLoadFromF")->setText(QLatin1String(page));
        window.buDoItClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    // Lets fonts, glyph caches and the widgets' lazily made parts come into being first.
    for (int index = 0; index < kWarmUpRuns; ++index)
        run(index);
    const double residentBefore = ResidentKiB();
    const int descriptorsBefore = EntriesIn("/proc/self/fd");
    const int threadsBefore = EntriesIn("/proc/self/task");
    for (int index = 0; index < kSoakRuns; ++index)
        run(index);
    const double residentAfter = ResidentKiB();
    const int descriptorsAfter = EntriesIn("/proc/self/fd");
    const int threadsAfter = EntriesIn("/proc/self/task");

    if (application.errorDialog() != nullptr) {
        std::fprintf(stderr, "soak: a run failed\n");
        return 2;
    }
    std::printf("soak (%s): %d runs; resident %.0f -> %.0f KiB, descriptors %d -> %d, "
                "threads %d -> %d\n",
                defaultPool ? "Qt's worker pool as it is" : "one painting worker", kSoakRuns,
                residentBefore, residentAfter, descriptorsBefore, descriptorsAfter, threadsBefore,
                threadsAfter);
    bool met = kt517::bench::ReportFigure("soak: resident memory growth over 10,000 runs",
                                          residentAfter - residentBefore, Goal::AtMost, 64, "KiB");
    met &= kt517::bench::ReportFigure("soak: open descriptor growth over 10,000 runs",
                                      descriptorsAfter - descriptorsBefore, Goal::AtMost, 0);
    return met ? 0 : 1;
}
