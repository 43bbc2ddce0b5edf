// SPDX-License-Identifier: MIT
#include "termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace kt517 {

namespace {

// The write end of the pipe the handler wakes the event loop through: a signal handler may
// do little more than write(), and the loop then quits in its own good time.
volatile std::sig_atomic_t wakeDescriptor = -1;

// The requests a logout, Ctrl+C, a closed terminal or a service manager's stop send.
sigset_t TerminationSignals() {
    sigset_t requests;
    sigemptyset(&requests);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&requests, signal);
    return requests;
}

extern "C" void WakeEventLoop(int) {
    const int saved = errno;
    const char byte = 0;
    // A full pipe already holds a request to end; this one adds nothing.
    (void)!::write(wakeDescriptor, &byte, 1);
    errno = saved;
}

} // namespace

const char *const kTerminationRequests = "SIGTERM, SIGINT or SIGHUP";

void HoldTerminationRequests() {
    // Threads started meanwhile inherit the mask and keep them blocked, so that the requests
    // later reach the thread that unblocks them here, the event loop's.
    const sigset_t requests = TerminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &requests, nullptr);
}

void QuitOnTerminationRequest(QCoreApplication &application) {
    if (wakeDescriptor >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeDescriptor = ends[1];

    auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [descriptor = ends[0]] {
        char bytes[64];
        while (::read(descriptor, bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = WakeEventLoop;
    sigemptyset(&action.sa_mask);
    // Calls the handler interrupts are restarted, so neither the toolkit nor a run sees EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    // A request held back since start-up now wakes the loop, which ends as soon as it runs.
    const sigset_t requests = TerminationSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &requests, nullptr);
}

void RequestEnd() {
    WakeEventLoop(0);
}

bool HandleTerminationRequest(unsigned long request) {
    const sigset_t requests = TerminationSignals();
    if (request >= NSIG || sigismember(&requests, static_cast<int>(request)) != 1)
        return false;
    WakeEventLoop(static_cast<int>(request));
    return true;
}

} // namespace kt517
