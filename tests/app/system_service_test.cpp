// SPDX-License-Identifier: MIT
// The service manager's controls as its handler takes them. A stop is sent for real by the
// installer's test; the system's shutdown cannot be sent under Wine, so both are tested here
// through the handler, called from a thread of its own as the manager calls it.
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <windows.h>

#include "system_service.h"
#include "termination_signals.h"

class SystemServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void stopAndShutdownEndTheLoopAfterTheRun_data();
    void stopAndShutdownEndTheLoopAfterTheRun();
    void otherControlsAreRefused();
};

void SystemServiceTest::initTestCase() {
    kt517::QuitOnTerminationRequest(*QCoreApplication::instance());
    // Started by the test, not by the service manager.
    QVERIFY(!kt517::ServeServiceManager());
}

void SystemServiceTest::stopAndShutdownEndTheLoopAfterTheRun_data() {
    QTest::addColumn<unsigned long>("control");
    QTest::newRow("stop") << static_cast<unsigned long>(SERVICE_CONTROL_STOP);
    QTest::newRow("shutdown") << static_cast<unsigned long>(SERVICE_CONTROL_SHUTDOWN);
}

void SystemServiceTest::stopAndShutdownEndTheLoopAfterTheRun() {
    QFETCH(unsigned long, control);
    std::atomic<bool> runFinished = false;
    std::atomic<unsigned long> answer = ~0UL;
    bool later = false;
    std::jthread manager;
    QTimer::singleShot(0, [&] {
        manager = std::jthread([&] { answer = kt517::HandleServiceControl(control); });
        // The run in progress, which the control comes in the middle of.
        QThread::msleep(300);
        runFinished = true;
    });
    QTimer watchdog;
    watchdog.callOnTimeout([&] {
        later = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(60000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(runFinished);
    QVERIFY(!later);
    manager.join();
    QCOMPARE(answer.load(), static_cast<unsigned long>(NO_ERROR));
    QCOMPARE(kt517::EndService(0), 0);
}

void SystemServiceTest::otherControlsAreRefused() {
    bool ended = false;
    QTimer::singleShot(0, [&] {
        QCOMPARE(kt517::HandleServiceControl(SERVICE_CONTROL_PAUSE),
                 static_cast<unsigned long>(ERROR_CALL_NOT_IMPLEMENTED));
        QCOMPARE(kt517::HandleServiceControl(SERVICE_CONTROL_INTERROGATE),
                 static_cast<unsigned long>(NO_ERROR));
    });
    // Neither ends the loop: only the test's own exit does.
    QTimer::singleShot(500, [&] {
        ended = true;
        QCoreApplication::exit(0);
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(ended);
}

QTEST_GUILESS_MAIN(SystemServiceTest)

#include "system_service_test.moc"
