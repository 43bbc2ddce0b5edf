// SPDX-License-Identifier: MIT
// On Windows a window program has no console, and the session's end reaches it as window
// messages that Qt answers itself. When it does run in a console, Ctrl+C and Ctrl+Break end
// it through the event loop, as Quit does.
#include "termination_signals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace kt517 {

namespace {

// Called on a thread of the system's own; the quit is carried out on the event loop's.
BOOL WINAPI QuitOnControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    return TRUE;
}

} // namespace

const char *const kTerminationRequests = "Ctrl+C or Ctrl+Break in its console";

// Ctrl+C reaches a console program on a thread the system starts for it, and only once a
// handler is added; there is no mask to hold it back with before the application exists.
void HoldTerminationRequests() {}

void QuitOnTerminationRequest(QCoreApplication &) {
    // Adding the same handler again does nothing new: it is called once per event.
    static const bool added = SetConsoleCtrlHandler(QuitOnControlEvent, TRUE);
    (void)added;
}

} // namespace kt517
