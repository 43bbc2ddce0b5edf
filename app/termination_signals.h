// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;

namespace kt517 {

// Makes the system's requests to end the program (SIGTERM, SIGINT and SIGHUP on POSIX: a
// logout, Ctrl+C, a closed terminal, a service manager's stop) end `application`'s event loop
// with exit code 0, as Quit does, once the handler in progress has returned, so a run is never
// cut off halfway. Call it once the application object exists; it lasts for the process, and
// later calls do nothing. Where the requests cannot be caught, they end the process as before.
void QuitOnTerminationRequest(QCoreApplication &application);

} // namespace kt517
