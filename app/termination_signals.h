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

// Makes the system's requests to end the program (on Linux SIGTERM, SIGINT and SIGHUP: a
// logout, Ctrl+C, a closed terminal, a service manager's stop; on Windows Ctrl+C and Ctrl+Break
// in the console) end `application`'s event loop with exit code 0, as Quit does, once the
// handler in progress has returned, so a run is never cut off halfway. Call it once the
// application object exists; it lasts for the process, and later calls do nothing. A request
// held back since HoldTerminationRequests is taken now. Where the requests cannot be caught,
// they end the process as before.
void QuitOnTerminationRequest(QCoreApplication &application);

} // namespace kt517
