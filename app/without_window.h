// SPDX-License-Identifier: MIT
#pragma once

#include "command_line.h"

namespace kt517 {

// Carries out what `commandLine` asks for, other than the window, under the application
// object that exists (a QCoreApplication will do) and returns the exit status: the help or
// version text on standard output and 0; a usage error on standard error and 2; for --once,
// one run, then 0 when the document was written, 1 when the page is missing (the not-found
// report's lines on standard error), 2 for any other failure (the error dialog's text on
// standard error); for --service, runs until SIGTERM, SIGINT or SIGHUP, then 0. The paths
// are each option given, else the field's default. Mode::Window gives 2 with nothing written.
int RunWithoutWindow(const CommandLine &commandLine);

} // namespace kt517
