// SPDX-License-Identifier: MIT
#include "application.h"
#include "kt517u1.h"
#include "platform_file.h"
#include "termination_signals.h"

#include <QIcon>

int main(int argc, char *argv[]) {
    // A file-size limit then fails the write with an error dialog instead of killing us.
    kt517::platform::IgnoreFileSizeSignal();
    kt517::Application application(argc, argv);
    // A logout or a service stop then ends the program as Quit does, never halfway through a
    // run, which would leave a temporary file in the served folder.
    kt517::QuitOnTerminationRequest(application);
    // Qt draws an SVG icon through its SVG plugin (libqt6svg6); without it the window has none.
    application.setWindowIcon(QIcon(QStringLiteral(":/kt517.svg")));
    kt517::TKT517f1 KT517f1(application);
    KT517f1.show();
    return application.exec();
}
