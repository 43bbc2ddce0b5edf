// SPDX-License-Identifier: MIT
// The floor for `kt517 --service` at rest: a bare Qt Core event loop, waiting until the system
// ends it.

#include <QCoreApplication>

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    return application.exec();
}
