// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "application.h"
#include "screen_scaling.h"
#include "test_entries.h"

// The application object the test runs under.
inline kt517::Application *TestApplication() {
    return static_cast<kt517::Application *>(QCoreApplication::instance());
}

// The window's control called `name`; a window without it ends the test at once, since every
// check after that would be about nothing.
template <class Widget> Widget *NamedChild(const QWidget &window, const char *name) {
    auto *widget = window.findChild<Widget *>(QLatin1String(name));
    if (widget == nullptr)
        qFatal("the window has no %s", name);
    return widget;
}

// How many error dialogs are showing.
inline int OpenDialogs() {
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox *>(window) != nullptr && window->isVisible();
    return count;
}

// QTEST_MAIN with the program's own application object, which reports failed runs, and the
// entries of test_entries.h.
#define KT517_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char *argv[]) {                                                             \
        kt517::LeaveScalingToTheWindow();                                                          \
        kt517::Application application(argc, argv);                                                \
        TestClass test;                                                                            \
        return kt517test::RunChecks(test, argc, argv);                                             \
    }
