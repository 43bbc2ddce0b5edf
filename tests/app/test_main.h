#pragma once

#include <QTest>

#include "application.h"

// QTEST_MAIN with the program's own application object, which reports failed runs.
#define KT517_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char *argv[]) {                                                             \
        kt517::Application application(argc, argv);                                                \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
