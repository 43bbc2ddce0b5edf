// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "parent_console.h"
#include "platform_file.h"
#include "system_text.h"
#include "termination_signals.h"
#include "window_module.h"
#include "without_window.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <string>

namespace {

// Opens the window from its module; a module that cannot be loaded is a failure of the
// installation, which is said in one line with the system's reason.
int RunWindow(int &argc, char **argv) {
    const kt517::LoadedWindow window = kt517::LoadWindowModule();
    if (window.entry != nullptr)
        return window.entry(&argc, argv);
    kt517::UseParentConsole();
    const std::string name =
        kt517::ToSystemText(QFileInfo(kt517::FromSystemText(argv[0])).baseName());
    std::fprintf(stderr, "%s: Cannot load the window: %s\n", name.c_str(), window.failure.c_str());
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    // Until the event loop can take them, a logout or a service stop wait rather than kill us.
    kt517::HoldTerminationRequests();
    // A file-size limit then fails the run with "Stream write error" instead of killing us.
    kt517::platform::IgnoreFileSizeSignal();
    QCoreApplication::setApplicationVersion(QStringLiteral(KT517_VERSION));
    // The command line is checked before anything touches a window system, and only the window
    // loads the GUI libraries: no display is needed for a usage error, --help or a run.
    if (kt517::WantsWindow(argc, argv))
        return RunWindow(argc, argv);
    kt517::UseParentConsole();
    QCoreApplication application(argc, argv);
    // A service stop ends the service between runs; --once finishes its run and exits.
    kt517::QuitOnTerminationRequest(application);
    return kt517::RunWithoutWindow(kt517::ParseCommandLine(QCoreApplication::arguments()));
}
