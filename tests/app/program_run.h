// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// The built program, run as another process.

// The environment of a machine without a display: no X or Wayland server to reach, nothing
// that picks a platform plugin, and the decimal point of the C locale.
inline QProcessEnvironment Headless() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LANGUAGE",
                             "LC_NUMERIC", "LC_ALL"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

struct Ended {
    int status = -1; // the exit status; -1 when the program did not exit by itself
    QByteArray out;
    QByteArray err;
};

// Starts `program` with `arguments` in `process` (set up as the caller needs) and waits up to
// `seconds` for it to end.
inline Ended RunToEnd(QProcess &process, const QString &program, const QStringList &arguments,
                      int seconds = 60) {
    process.start(program, arguments);
    Ended ended;
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        ended.status = process.exitCode();
    }
    ended.out = process.readAllStandardOutput();
    ended.err = process.readAllStandardError();
#ifdef _WIN32
    // Windows' C run-time ends each line it writes to a pipe or console with CR LF.
    ended.out.replace("\r\n", "\n");
    ended.err.replace("\r\n", "\n");
#endif
    return ended;
}

inline QByteArray Contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteContents(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A page of 22 lines whose twentieth is "Temperature:" followed by `field` (characters 13 to
// 18), ended by bare line feeds.
inline QByteArray PageWith(const QByteArray &field) {
    QByteArray page;
    for (int number = 1; number <= 22; ++number)
        page +=
            (number == 20 ? "Temperature:" + field : "line " + QByteArray::number(number)) + '\n';
    return page;
}
