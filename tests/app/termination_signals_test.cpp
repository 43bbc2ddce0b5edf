// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "termination_signals.h"

// Runs under a bare QCoreApplication: a window-less program must be able to use it too.
class TerminationSignalsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void requestEndsTheLoopAfterTheHandlerInProgress_data();
    void requestEndsTheLoopAfterTheHandlerInProgress();
};

void TerminationSignalsTest::initTestCase() {
    kt517::QuitOnTerminationRequest(*QCoreApplication::instance());
    // A second call changes nothing.
    kt517::QuitOnTerminationRequest(*QCoreApplication::instance());
}

void TerminationSignalsTest::requestEndsTheLoopAfterTheHandlerInProgress_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TerminationSignalsTest::requestEndsTheLoopAfterTheHandlerInProgress() {
    QFETCH(int, signal);
    bool handlerFinished = false;
    bool laterHandlerRan = false;
    QTimer::singleShot(0, [&] {
        std::raise(signal);
        // Still here: the work in progress, a run for instance, goes on to its end.
        handlerFinished = true;
    });
    // Should the request be lost, the loop still ends, with a code the test rejects.
    QTimer watchdog;
    watchdog.callOnTimeout([&] {
        laterHandlerRan = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(20000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(handlerFinished);
    QVERIFY(!laterHandlerRan);
}

QTEST_GUILESS_MAIN(TerminationSignalsTest)

#include "termination_signals_test.moc"
