// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

// CTest sees a Qt Test executable only as a whole, and a Qt Test skip not at all: an executable
// whose check skipped shows as passed. A check that may find it cannot run where it should (no
// user to run as, an emulator in the way) is therefore a CTest entry of its own, the executable
// run with that check's name alone, and the executable's own entry runs every other check
// ("--without NAME" for each; see kt517_add_test_entries). Such a check skips with
// KT517_SKIP_ENTRY, and its entry then ends with status 77, which CTest shows as skipped, the
// reason in its output; a failed check still fails it.

namespace kt517test {

inline bool &EntrySkipped() {
    static bool skipped = false;
    return skipped;
}

// The checks of `test` as Qt Test finds them: its private slots that take nothing, but for the
// data tables and the fixtures.
inline QStringList ChecksOf(const QObject &test) {
    static const QStringList fixtures{"initTestCase", "initTestCase_data", "cleanupTestCase",
                                      "init", "cleanup"};
    QStringList checks;
    const QMetaObject *meta = test.metaObject();
    for (int index = meta->methodOffset(); index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            method.parameterCount() == 0 && !name.endsWith(QLatin1String("_data")) &&
            !fixtures.contains(name))
            checks.append(name);
    }
    return checks;
}

// Runs the checks of `test` that the command line asks for, after the application object has
// taken the toolkit's options out of it: those named, or all of them, or all but those given
// with --without. The status: 0 when all passed, 77 when a check skipped with KT517_SKIP_ENTRY
// and none failed, 1 when one failed.
inline int RunChecks(QObject &test, int argc, char **argv) {
    QStringList arguments;
    QStringList without;
    for (int index = 0; index < argc; ++index) {
        if (QByteArray(argv[index]) == "--without" && index + 1 < argc)
            without.append(QString::fromLocal8Bit(argv[++index]));
        else
            arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    if (!without.isEmpty()) {
        for (const QString &check : ChecksOf(test))
            if (!without.contains(check))
                arguments.append(check);
    }
    const int failed = QTest::qExec(&test, arguments);
    return failed != 0 ? 1 : EntrySkipped() ? 77 : 0;
}

} // namespace kt517test

// QSKIP for a check that is an entry of its own: its entry shows as skipped.
#define KT517_SKIP_ENTRY(reason)                                                                   \
    do {                                                                                           \
        kt517test::EntrySkipped() = true;                                                          \
        QSKIP(reason);                                                                             \
    } while (false)

// QTEST_GUILESS_MAIN with the entries above.
#define KT517_GUILESS_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char *argv[]) {                                                             \
        QCoreApplication application(argc, argv);                                                  \
        TestClass test;                                                                            \
        return kt517test::RunChecks(test, argc, argv);                                             \
    }
