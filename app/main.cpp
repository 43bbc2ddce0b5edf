// SPDX-License-Identifier: MIT
#include "application.h"
#include "command_line.h"
#include "kt517u1.h"
#include "parent_console.h"
#include "platform_file.h"
#include "termination_signals.h"
#include "without_window.h"

#include <QCoreApplication>
#include <QIcon>

int main(int argc, char *argv[]) {
    // Until the event loop can take them, a logout or a service stop wait rather than kill us.
    kt517::HoldTerminationRequests();
    // A file-size limit then fails the run with "Stream write error" instead of killing us.
    kt517::platform::IgnoreFileSizeSignal();
    QCoreApplication::setApplicationVersion(QStringLiteral(KT517_VERSION));
    if (!kt517::WantsWindow(argc, argv)) {
        // No GUI platform plugin is loaded, so these run where there is no display.
        kt517::UseParentConsole();
        QCoreApplication application(argc, argv);
        // A service stop ends the service between runs; --once finishes its run and exits.
        kt517::QuitOnTerminationRequest(application);
        return kt517::RunWithoutWindow(kt517::ParseCommandLine(QCoreApplication::arguments()));
    }
    kt517::Application application(argc, argv);
    // A logout or a service stop then ends the program as Quit does, never halfway through a
    // run, which would leave a temporary file in the served folder.
    kt517::QuitOnTerminationRequest(application);
    const kt517::CommandLine commandLine = kt517::ParseCommandLine(QCoreApplication::arguments());
    if (commandLine.mode != kt517::CommandLine::Mode::Window) {
        kt517::UseParentConsole();
        return kt517::RunWithoutWindow(commandLine);
    }
    // Qt draws an SVG icon through its SVG plugin (libqt6svg6); without it the window has none.
    application.setWindowIcon(QIcon(QStringLiteral(":/kt517.svg")));
    kt517::TKT517f1 KT517f1(application, commandLine.paths);
    KT517f1.show();
    return application.exec();
}
