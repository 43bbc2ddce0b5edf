// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <signal.h>
#endif

#include "program_run.h"
#include "test_entries.h"

namespace {

const QString kProgram = QStringLiteral(KT517_PROGRAM);

#ifndef _WIN32
// Stands for the test's folder in a table row, which is made before the folder is.
const QString kFolder = QStringLiteral("<folder>");

const QByteArray kNeedsDisplay = "kt517: the window needs a display, and none could be opened; "
                                 "without one, use --once or --service (see --help).\n";

// The libraries the program's process mapped, as the dynamic loader reports them (glibc's
// LD_DEBUG=files, on standard error): each "file=NAME [0];" line, loaded at start or later.
QStringList LoadedLibraries(const QByteArray &err) {
    static const QRegularExpression loaded(QStringLiteral("file=(\\S+) +\\[0\\]; +(needed|dyn)"));
    QStringList names;
    for (auto match = loaded.globalMatch(QString::fromLocal8Bit(err)); match.hasNext();)
        names.append(QFileInfo(match.next().captured(1)).fileName());
    return names;
}

// The GUI libraries and the window's module, which no mode without a window may map.
QStringList WindowLibraries(const QStringList &loaded) {
    static const QRegularExpression window(
        QStringLiteral("^(libQt6(Gui|Widgets|XcbQpa|OpenGL)|libGL|libEGL|libxcb|kt517window)"));
    return loaded.filter(window);
}
#endif

} // namespace

// What the program does before a window is opened, where there may be no display: the command
// line is checked first, and only the window loads the window and its libraries.
class ProgramStartTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void usageErrorsNeedNoDisplay_data();
    void usageErrorsNeedNoDisplay();
#ifndef _WIN32
    void windowWithoutADisplaySaysWhatToRunInstead_data();
    void windowWithoutADisplaySaysWhatToRunInstead();
#endif
    void toolkitOptionsReachTheWindow();
    void toolkitMessagesAfterStartReachStandardError();
#ifndef _WIN32
    void modesWithoutAWindowLoadNoWindowLibrary_data();
    void modesWithoutAWindowLoadNoWindowLibrary();
#endif
    void programWithoutItsWindowModule();
#ifndef _WIN32
    void windowModuleThatDoesNotFitTheLibraries();
#endif

  private:
    QString folder() const;
    std::unique_ptr<QTemporaryDir> dir_;
};

QString ProgramStartTest::folder() const {
    return dir_->path() + '/';
}

void ProgramStartTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("72.5 F")));
}

void ProgramStartTest::usageErrorsNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a mistyped mode")
        << QStringList{"--serv"} << QByteArray("Unknown option 'serv'.");
    QTest::newRow("a one-letter option") << QStringList{"-x"} << QByteArray("Unknown option 'x'.");
    QTest::newRow("an argument that is no option")
        << QStringList{"foo"} << QByteArray("Unexpected argument 'foo'.");
    QTest::newRow("a toolkit option without its value")
        << QStringList{"-platform"} << QByteArray("Missing value after '-platform'.");
    QTest::newRow("a toolkit option, then a wrong one")
        << QStringList{"-platform", "offscreen", "--bogus"}
        << QByteArray("Unknown option 'bogus'.");
}

void ProgramStartTest::usageErrorsNeedNoDisplay() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, message);
    QProcess process;
    process.setProcessEnvironment(Headless());
    const Ended ended = RunToEnd(process, kProgram, options);
    QCOMPARE(ended.err, "kt517: " + message + '\n');
    QCOMPARE(ended.out, QByteArray());
    QCOMPARE(ended.status, 2);
}

// Windows always has its window system, and Qt itself shows a platform plugin that cannot be
// loaded there in a message box, as a Windows program without a console should.
#ifndef _WIN32
void ProgramStartTest::windowWithoutADisplaySaysWhatToRunInstead_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("display"); // DISPLAY, or empty for none
    QTest::newRow("no display at all") << QStringList{} << QString();
    QTest::newRow("a display nobody answers on, with a path option")
        << QStringList{"--load-path", "/srv/www/"} << QStringLiteral(":64999");
    QTest::newRow("a platform plugin that is not there")
        << QStringList{"-platform", "none-such"} << QString();
}

void ProgramStartTest::windowWithoutADisplaySaysWhatToRunInstead() {
    QFETCH(QStringList, options);
    QFETCH(QString, display);
    QProcessEnvironment environment = Headless();
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(environment);
    const Ended ended = RunToEnd(process, kProgram, options);
    QCOMPARE(ended.err, kNeedsDisplay);
    QCOMPARE(ended.out, QByteArray());
    QCOMPARE(ended.status, 2);
}
#endif

void ProgramStartTest::toolkitOptionsReachTheWindow() {
    QProcessEnvironment environment = Headless();
#ifndef _WIN32
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
#endif
    QProcess process;
    process.setProcessEnvironment(environment);
    // Without a display only the toolkit's -platform can open the window.
    process.start(kProgram, {"-platform", "offscreen", "--load-path", folder(), "-style", "fusion",
                             "--reverse", "-qwindowgeometry", "540x560+10+10"});
    QVERIFY(process.waitForStarted());
    // The window runs until it is closed; a refused option or no window system ends it at once.
    QVERIFY(!process.waitForFinished(3000));
    process.kill();
    process.waitForFinished();
#ifndef _WIN32
    const QStringList loaded = LoadedLibraries(process.readAllStandardError());
    for (const char *library : {"kt517window.so", "libQt6Widgets.so.6", "libqoffscreen.so"})
        QVERIFY2(loaded.contains(QLatin1String(library)), library);
#endif
}

void ProgramStartTest::toolkitMessagesAfterStartReachStandardError() {
    // A style sheet that is not there, which the toolkit says once it styles the window, after
    // the start-up whose messages the program holds back.
    const QString sheet = folder() + "missing.qss";
    QProcessEnvironment environment = Headless();
    // Where standard error is no terminal, the toolkit may prefer the system's log.
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    process.start(kProgram, {"-platform", "offscreen", "-stylesheet", sheet});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    while (!err.contains(QFile::encodeName(sheet)) && process.waitForReadyRead(30000))
        err += process.readAll();
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    QVERIFY2(err.contains(QFile::encodeName(sheet)), err);
    QVERIFY(running);
}

// Windows' installer test runs the installed program without the GUI libraries.
#ifndef _WIN32
void ProgramStartTest::modesWithoutAWindowLoadNoWindowLibrary_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::newRow("--once") << QStringList{"--once", "--load-path", kFolder, "--save-path", kFolder}
                            << 0;
    QTest::newRow("--help") << QStringList{"--help"} << 0;
    QTest::newRow("--version") << QStringList{"--version"} << 0;
    QTest::newRow("a usage error") << QStringList{"--serv"} << 2;
    // Run until it is asked to end; -1 for that.
    QTest::newRow("--service") << QStringList{"--service", "--load-path", kFolder, "--save-path",
                                              kFolder}
                               << -1;
}

void ProgramStartTest::modesWithoutAWindowLoadNoWindowLibrary() {
    QFETCH(QStringList, options);
    QFETCH(int, status);
    options.replaceInStrings(kFolder, folder());
    QProcessEnvironment environment = Headless();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess process;
    process.setProcessEnvironment(environment);
    QByteArray err;
    if (status >= 0) {
        const Ended ended = RunToEnd(process, kProgram, options);
        QCOMPARE(ended.status, status);
        err = ended.err;
    } else {
        process.start(kProgram, options);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder() + "kt517.xml"), 30000);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        err = process.readAllStandardError();
    }
    const QStringList loaded = LoadedLibraries(err);
    QVERIFY2(loaded.contains(QLatin1String("libQt6Core.so.6")), qPrintable(loaded.join(' ')));
    QCOMPARE(WindowLibraries(loaded), QStringList());
}
#endif

void ProgramStartTest::programWithoutItsWindowModule() {
    // The program file alone, as an installation that lost the module leaves it.
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    const QString program = programDir.path() + '/' + QFileInfo(kProgram).fileName();
    QVERIFY(QFile::copy(kProgram, program));
    QProcess process;
    process.setProcessEnvironment(Headless());

    const Ended once =
        RunToEnd(process, program, {"--once", "--load-path", folder(), "--save-path", folder()});
    QCOMPARE(once.err, QByteArray());
    QCOMPARE(once.status, 0);
    QVERIFY(QFile::exists(folder() + "kt517.xml"));

    const Ended window = RunToEnd(process, program, {"-platform", "offscreen"});
    QCOMPARE(window.out, QByteArray());
    QCOMPARE(window.status, 2);
#ifdef _WIN32
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, ERROR_MOD_NOT_FOUND, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    QVERIFY2(window.err.startsWith("kt517: Cannot load the window: "), window.err);
    QVERIFY2(window.err.endsWith("kt517window.dll: " + QByteArray(text, length) + '\n'),
             window.err);
#else
    const QByteArray module = QFile::encodeName(programDir.path()) + "/" KT517_WINDOW_MODULE;
    QCOMPARE(window.err, "kt517: Cannot load the window: " + module +
                             ": cannot open shared object file: " + std::strerror(ENOENT) + '\n');
#endif
}

#ifndef _WIN32
void ProgramStartTest::windowModuleThatDoesNotFitTheLibraries() {
    // The program beside a module whose window calls a function that no library installed has,
    // as a module built for another version of the toolkit does; only binding every name as it
    // is loaded finds that before the window has begun.
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    const QString bin = programDir.path() + "/bin/";
    const QString program = bin + QFileInfo(kProgram).fileName();
    const QString module = bin + KT517_WINDOW_MODULE;
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(QDir::cleanPath(QFileInfo(module).absolutePath())));
    QVERIFY(QFile::copy(kProgram, program));
    QVERIFY(QFile::copy(KT517_UNFITTING_WINDOW, module));
    QProcessEnvironment environment = Headless();
    // Which binds every name at once however the module is loaded.
    environment.remove(QStringLiteral("LD_BIND_NOW"));
    QProcess process;
    process.setProcessEnvironment(environment);

    const Ended window = RunToEnd(process, program, {"-platform", "offscreen"});
    QCOMPARE(window.err, "kt517: Cannot load the window: " + QFile::encodeName(module) +
                             ": undefined symbol: kt517FunctionNoLibraryHas\n");
    QCOMPARE(window.out, QByteArray());
    QCOMPARE(window.status, 2);
}
#endif

KT517_GUILESS_TEST_MAIN(ProgramStartTest)
#include "program_start_test.moc"
