// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>
#include <string_view>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "termination_signals.h"

namespace {

#ifdef Q_OS_WIN
// The ways the system and the installer ask the program to end.
enum class Sender { ConsoleEvent, SessionEnd, Installer };

// This process's window of the class that hears the session's end; other programs on the
// desktop have theirs.
HWND SessionEndWindow() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM result) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t name[64] = {};
            if (process != GetCurrentProcessId() || GetClassNameW(window, name, 64) == 0 ||
                std::wstring_view(name) != L"kt517 session end")
                return TRUE;
            *reinterpret_cast<HWND *>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Sends the session's end as the system does, to the top-level windows of the program; true
// once the window that hears it has answered the end.
bool EndSession() {
    HWND window = nullptr;
    // A process's first window waits for Wine's desktop, which a busy machine starts slowly.
    for (int attempt = 0; attempt < 1200 && window == nullptr; ++attempt) {
        window = SessionEndWindow();
        if (window == nullptr)
            Sleep(50);
    }
    return window != nullptr &&
           SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE &&
           SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF) == 0;
}

// Sets the event the installer sets for the program's folder, named as the installer names it.
bool AskAsTheInstallerDoes() {
    const QString name = "Local\\kt517 end " + QCoreApplication::applicationDirPath().toUpper();
    const HANDLE request = OpenEventW(EVENT_MODIFY_STATE, FALSE, qUtf16Printable(name));
    if (request == nullptr)
        return false;
    const bool set = SetEvent(request) != FALSE;
    CloseHandle(request);
    return set;
}
#endif

} // namespace

// Runs under a bare QCoreApplication: a window-less program must be able to use it too.
class TerminationSignalsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void requestEndsTheLoopAfterTheHandlerInProgress_data();
    void requestEndsTheLoopAfterTheHandlerInProgress();
    void otherRequestsAreNotTaken();
};

void TerminationSignalsTest::initTestCase() {
    kt517::QuitOnTerminationRequest(*QCoreApplication::instance());
    // A second call changes nothing.
    kt517::QuitOnTerminationRequest(*QCoreApplication::instance());
}

void TerminationSignalsTest::requestEndsTheLoopAfterTheHandlerInProgress_data() {
#ifdef Q_OS_WIN
    QTest::addColumn<int>("sender");
    QTest::addColumn<int>("event");
    // The system's handler is called on a thread of its own, as the test calls it; after a
    // close, a sign-out, a shutdown and the session's end it ends the process as soon as the
    // handler returns, which it must therefore not do before the loop has ended.
    const int console = static_cast<int>(Sender::ConsoleEvent);
    QTest::newRow("Ctrl+C") << console << int{CTRL_C_EVENT};
    QTest::newRow("Ctrl+Break") << console << int{CTRL_BREAK_EVENT};
    QTest::newRow("console closed") << console << int{CTRL_CLOSE_EVENT};
    QTest::newRow("sign-out") << console << int{CTRL_LOGOFF_EVENT};
    QTest::newRow("shutdown") << console << int{CTRL_SHUTDOWN_EVENT};
    QTest::newRow("the session's end") << static_cast<int>(Sender::SessionEnd) << 0;
    // The request is taken once: the program it ends does not start again.
    QTest::newRow("the installer's request") << static_cast<int>(Sender::Installer) << 0;
#else
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
#endif
}

void TerminationSignalsTest::requestEndsTheLoopAfterTheHandlerInProgress() {
    std::atomic<bool> handlerFinished = false;
#ifdef Q_OS_WIN
    QFETCH(int, sender);
    QFETCH(int, event);
    std::atomic<bool> answered = false;
    std::atomic<bool> answeredAfterTheRun = false;
    const auto send = [&] {
        switch (static_cast<Sender>(sender)) {
        case Sender::ConsoleEvent:
            answered = kt517::HandleTerminationRequest(static_cast<unsigned long>(event));
            break;
        case Sender::SessionEnd:
            answered = EndSession();
            break;
        case Sender::Installer:
            answered = AskAsTheInstallerDoes();
            return;
        }
        answeredAfterTheRun = handlerFinished.load();
    };
    // Joined however the test ends.
    std::jthread requester;
#else
    QFETCH(int, signal);
#endif
    bool laterHandlerRan = false;
    QTimer::singleShot(0, [&] {
#ifdef Q_OS_WIN
        requester = std::jthread(send);
        // The run in progress, which the request comes in the middle of.
        QThread::msleep(300);
#else
        std::raise(signal);
#endif
        // Still here: the work in progress, a run for instance, goes on to its end.
        handlerFinished = true;
    });
    // Should the request be lost, the loop still ends, with a code the test rejects.
    QTimer watchdog;
    watchdog.callOnTimeout([&] {
        laterHandlerRan = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(90000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(handlerFinished);
    QVERIFY(!laterHandlerRan);
#ifdef Q_OS_WIN
    requester.join();
    QVERIFY(answered);
    if (static_cast<Sender>(sender) != Sender::Installer)
        QVERIFY(answeredAfterTheRun);
#endif
}

void TerminationSignalsTest::otherRequestsAreNotTaken() {
#ifdef Q_OS_WIN
    // CTRL_CLOSE_EVENT is 2, CTRL_LOGOFF_EVENT 5: what lies between is no event of the console.
    QVERIFY(!kt517::HandleTerminationRequest(3));
#else
    QVERIFY(!kt517::HandleTerminationRequest(SIGUSR1));
    QVERIFY(!kt517::HandleTerminationRequest(static_cast<unsigned long>(NSIG) + 1));
#endif
}

QTEST_GUILESS_MAIN(TerminationSignalsTest)

#include "termination_signals_test.moc"
