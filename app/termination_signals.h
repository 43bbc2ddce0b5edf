// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;

namespace kt517 {

// Holds the system's requests to end the program back until QuitOnTerminationRequest lets the
// event loop take them, so that one sent while the program starts up ends it as Quit does
// rather than killing it halfway. Call it first thing in main, before any thread exists; where
// the requests are not signals it does nothing.
void HoldTerminationRequests();

// The requests QuitOnTerminationRequest takes, as the help names them.
extern const char *const kTerminationRequests;

// Makes the system's requests to end the program end `application`'s event loop with exit
// code 0, as Quit does, once the handler in progress has returned, so a run is never cut off
// halfway. On Linux they are SIGTERM, SIGINT and SIGHUP: a logout, Ctrl+C, a closed terminal,
// a service manager's stop. On Windows they are the console's Ctrl+C, Ctrl+Break, close,
// sign-out and shutdown, the session's end as the window system announces it, and the
// installer's request to the copies of the program it is about to replace or remove. Call it
// once the application object exists; it lasts for the process, and later calls do nothing.
// A request held back since HoldTerminationRequests is taken now. Where the requests cannot
// be caught, they end the process as before.
void QuitOnTerminationRequest(QCoreApplication &application);

// Ends the event loop of the application object as the requests above do, after the handler
// in progress; callable from any thread, for requests of other kinds (a service manager's).
void RequestEnd();

// Handles `request` as the handler QuitOnTerminationRequest installs does when the system
// sends it (on Linux a signal's number; on Windows a console control event's, such as
// CTRL_CLOSE_EVENT), on the calling thread, and returns whether it was one of the requests.
// Where the system ends the process as soon as the handler returns, it returns only once the
// event loop has ended. For tests of the requests that no test can make the system send.
bool HandleTerminationRequest(unsigned long request);

} // namespace kt517
