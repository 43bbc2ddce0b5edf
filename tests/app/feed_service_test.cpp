// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#ifdef Q_OS_UNIX
#include <signal.h>
#endif
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected_texts.h"
#include "feed_service.h"
#include "program_run.h"
#include "system_answers.h"
#include "test_entries.h"

using kt517::FeedService;
using namespace std::chrono_literals;

namespace {

QByteArray Document(const QByteArray &value) {
    return QByteArray::fromStdString(ExpectedDocument(value.toStdString()));
}

#ifdef Q_OS_UNIX
// The program the checks start: the one built with them, or the one KT517_PROGRAM names, for a
// copy of the checks run where the build cannot be reached (the unit's confinement test, as a
// user that may not enter the build's folder).
QString Program() {
    static const QString program = qEnvironmentVariableIsSet("KT517_PROGRAM")
                                       ? qEnvironmentVariable("KT517_PROGRAM")
                                       : QStringLiteral(KT517_PROGRAM);
    return program;
}
#endif

#ifdef Q_OS_LINUX
// Where the process `pid` stands with `signal`: held back (blocked by its main thread), caught
// (a handler installed, no longer held), or neither yet; nullopt once it has ended.
enum class SignalState { Default, Held, Caught };
std::optional<SignalState> StateOf(qint64 pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const auto has = [bit = 1ULL << (signal - 1)](const std::string &mask) {
        return (std::stoull(mask, nullptr, 16) & bit) != 0;
    };
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(status, line);)
        if (const std::size_t colon = line.find(':'); colon != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(colon + 1);
    if (!fields.contains("SigBlk") || !fields.contains("SigCgt") ||
        fields["State"].find('Z') != std::string::npos)
        return std::nullopt;
    if (has(fields["SigBlk"]))
        return SignalState::Held;
    return has(fields["SigCgt"]) ? SignalState::Caught : SignalState::Default;
}

// Whether the process `pid` is the program itself and not an emulator running it, such as
// qemu-user: /proc then shows the emulator's own signal mask, which says nothing of the
// program's. Nullopt once it has ended, when /proc no longer tells what it ran.
std::optional<bool> RunsNatively(qint64 pid) {
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    if (running.isEmpty())
        return std::nullopt;
    return running == QFileInfo(Program()).canonicalFilePath();
}
#endif

} // namespace

class FeedServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void firstRunAtStartTheNextAfterTheInterval();
    void lastingFailureIsWrittenOnce();
#ifdef Q_OS_UNIX
    void programRunsAtStartUntilAskedToEnd_data();
    void programRunsAtStartUntilAskedToEnd();
#endif
#ifdef Q_OS_LINUX
    void programAskedToEndWhileStartingEndsAsQuitDoes_data();
    void programAskedToEndWhileStartingEndsAsQuitDoes();
#endif

  private:
    QString folder() const;
    std::unique_ptr<FeedService> service(const QString &savePath,
                                         std::chrono::milliseconds interval);

    std::unique_ptr<QTemporaryDir> dir_;
    std::string written_;
    std::vector<bool> failed_; // for each text written, whether its run failed
};

QString FeedServiceTest::folder() const {
    return dir_->path() + '/';
}

void FeedServiceTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    written_.clear();
    failed_.clear();
}

void FeedServiceTest::cleanup() {
    dir_.reset();
}

std::unique_ptr<FeedService> FeedServiceTest::service(const QString &savePath,
                                                      std::chrono::milliseconds interval) {
    kt517::PathTexts paths;
    paths.loadFromPath = folder().toStdString();
    paths.saveToPath = savePath.toStdString();
    return std::make_unique<FeedService>(paths, ".", interval,
                                         [this](std::string_view text, bool failed) {
                                             written_ += text;
                                             failed_.push_back(failed);
                                         });
}

void FeedServiceTest::firstRunAtStartTheNextAfterTheInterval() {
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("72.5 F")));
    const auto feed = service(folder(), 420000ms);
    feed->start();
    QCOMPARE(feed->runs(), 1u);
    QCOMPARE(Contents(folder() + "kt517.xml"), Document("22.5"));

    QTest::qWait(100);
    QCOMPARE(feed->runs(), 1u);
    QCOMPARE(written_, "");
}

void FeedServiceTest::lastingFailureIsWrittenOnce() {
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("72.5 F")));
    const QString missing = folder() + "missing/";
    const auto feed = service(missing, 2ms);
    feed->start();
    QTRY_VERIFY(feed->runs() >= 50);

    const std::string failure =
        CannotCreateMessage(ExpectedFullPath((missing + "kt517.xml").toStdString()),
                            kSystemCodes.missingFolder) +
        ".\n";
    QCOMPARE(written_, failure);
    QCOMPARE(failed_, std::vector<bool>{true});

    // The run that ends the failure says so, once, and how long the failure lasted.
    QVERIFY(QDir(folder()).mkdir("missing"));
    QTRY_COMPARE(Contents(missing + "kt517.xml"), Document("22.5"));
    const std::uint64_t runs = feed->runs();
    QVERIFY(QString::fromStdString(written_).startsWith(QString::fromStdString(failure)));
    const QRegularExpressionMatch note =
        QRegularExpression("^Run (\\d+) wrote the document; the failure above lasted "
                           "(\\d+) runs\\.\\n$")
            .match(QString::fromStdString(written_.substr(failure.size())));
    QVERIFY2(note.hasMatch(), written_.c_str());
    QCOMPARE(note.captured(2).toULongLong(), note.captured(1).toULongLong() - 1);
    QVERIFY(note.captured(2).toULongLong() >= 50);
    // The note that ends the failure comes from a run that wrote the document.
    QCOMPARE(failed_, std::vector<bool>({true, false}));
    const std::string logged = written_;

    // Every run reads the page afresh, and runs that succeed add nothing.
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("98.6 F")));
    QTRY_COMPARE(Contents(missing + "kt517.xml"), Document("37.0"));
    QVERIFY(feed->runs() > runs);
    QCOMPARE(written_, logged);
}

// The requests to end are signals on POSIX; Windows asks otherwise.
#ifdef Q_OS_UNIX
void FeedServiceTest::programRunsAtStartUntilAskedToEnd_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("locale"); // LC_ALL, or empty for the C locale
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("SIGTERM") << SIGTERM << QString() << QByteArray("22.5");
    QTest::newRow("SIGINT") << SIGINT << QString() << QByteArray("22.5");
    // The separator follows the regional settings, as in the window.
    QTest::newRow("SIGHUP, German locale") << SIGHUP << "de_DE.UTF-8" << QByteArray("22,5");
}

void FeedServiceTest::programRunsAtStartUntilAskedToEnd() {
    QFETCH(int, signal);
    QFETCH(QString, locale);
    QFETCH(QByteArray, value);
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("72.5 F")));
    QProcess process;
    QProcessEnvironment environment = Headless();
    if (!locale.isEmpty())
        environment.insert(QStringLiteral("LC_ALL"), locale);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::rootPath());
    process.start(Program(), {"--service", "--load-path", folder(), "--save-path", folder()});
    QVERIFY(process.waitForStarted());
    // The document of the first run is there long before the second run would be due.
    QTRY_COMPARE_WITH_TIMEOUT(Contents(folder() + "kt517.xml"), Document(value), 30000);
    QVERIFY(process.state() == QProcess::Running);

    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"index.htm", "kt517.xml"}));
}
#endif

// The check watches the program's signal mask in /proc.
#ifdef Q_OS_LINUX
void FeedServiceTest::programAskedToEndWhileStartingEndsAsQuitDoes_data() {
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<int>("signal");
    QTest::newRow("service, SIGTERM") << QStringList{"--service"} << SIGTERM;
    QTest::newRow("service, SIGINT") << QStringList{"--service"} << SIGINT;
    QTest::newRow("service, SIGHUP") << QStringList{"--service"} << SIGHUP;
    QTest::newRow("window, SIGTERM") << QStringList() << SIGTERM;
    QTest::newRow("once, SIGTERM") << QStringList{"--once"} << SIGTERM;
}

void FeedServiceTest::programAskedToEndWhileStartingEndsAsQuitDoes() {
    QFETCH(QStringList, mode);
    QFETCH(int, signal);
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("72.5 F")));
    QProcessEnvironment environment = Headless();
    if (mode.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The request is sent once the program holds it back, before its event loop runs; while the
    // system still loads the program's libraries, it would take the default action as it does
    // for any program. Watching from outside may miss that moment; then the program is ended
    // as usual and started again; so is one that has ended before it could be watched.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::rootPath());
        process.start(Program(),
                      mode + QStringList{"--load-path", folder(), "--save-path", folder()});
        QVERIFY(process.waitForStarted());
        if (const std::optional<bool> native = RunsNatively(process.processId());
            native && !*native) {
            process.kill();
            process.waitForFinished(30000);
            KT517_SKIP_ENTRY(
                "the program runs under an emulator, whose signal mask is all /proc shows");
        }
        std::optional<SignalState> state;
        QDeadlineTimer patience(30000);
        do
            state = StateOf(process.processId(), signal);
        while (state == SignalState::Default && !patience.hasExpired());
        if (state)
            ::kill(static_cast<pid_t>(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        if (state != SignalState::Held)
            continue;
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // --once ends with its run's status, here that of a document written.
        QCOMPARE(process.exitCode(), 0);
        // The window's toolkit may have its say on standard error; the service has nothing to say.
        if (!mode.isEmpty())
            QCOMPARE(process.readAllStandardError(), QByteArray());
        // Nothing left behind; the service may have made its first run, --once has.
        QStringList names =
            QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeOne(QStringLiteral("kt517.xml"));
        QCOMPARE(names, QStringList({"index.htm"}));
        return;
    }
    QFAIL("the program never held the request back while it started");
}
#endif

KT517_GUILESS_TEST_MAIN(FeedServiceTest)
#include "feed_service_test.moc"
