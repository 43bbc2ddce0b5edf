// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace kt517 {

// For --service: where the system's service manager started the program as a service and
// expects its protocol (on Windows, the service control manager), the program speaks it from
// ServeServiceManager to EndService. It is reported running; a stop, or the system's shutdown,
// is reported as pending and ends the event loop as Quit does, after the run in progress; its
// exit status is reported once the loop has ended. Where it was started otherwise (from a
// console, or on Linux, where systemd needs nothing of a simple service) these do nothing.

// Connects to the service manager, if it started the program, and reports the service
// running; returns whether it did. Call once, from the main thread, with the application
// object in place and before the event loop runs.
bool ServeServiceManager();

// Writes `text`, what the service has to say after a run (lines ended by "\n"), where the
// system keeps a service's messages (on Windows the Application event log), once: as an error
// when the run failed, as information otherwise. Only after ServeServiceManager gave true.
void LogForServiceManager(std::string_view text, bool failed);

// Reports the service ended with `status` to the manager that started it, and returns `status`.
int EndService(int status);

// Answers the service manager's `control` as the handler registered with it does, on the
// calling thread, and returns the answer the manager would get (on Windows NO_ERROR for the
// controls it takes, a stop and a shutdown, and ERROR_CALL_NOT_IMPLEMENTED for the others).
// For tests of the controls no test can make the manager send.
unsigned long HandleServiceControl(unsigned long control);

} // namespace kt517
