// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QDir>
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
#include <memory>
#include <string>
#include <string_view>

#include "expected_texts.h"
#include "feed_service.h"
#include "program_run.h"
#include "run_error.h"

using kt517::FeedService;
using namespace std::chrono_literals;

namespace {

QByteArray Document(const QByteArray &value) {
    return QByteArray::fromStdString(ExpectedDocument(value.toStdString()));
}

} // namespace

class FeedServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void firstRunAtStartTheNextAfterTheInterval();
    void lastingFailureIsWrittenOnce();
    void programRunsAtStartUntilAskedToEnd_data();
    void programRunsAtStartUntilAskedToEnd();

  private:
    QString folder() const { return dir_->path() + '/'; }
    std::unique_ptr<FeedService> service(const QString &savePath,
                                         std::chrono::milliseconds interval);

    std::unique_ptr<QTemporaryDir> dir_;
    std::string written_;
};

void FeedServiceTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    written_.clear();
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
                                         [this](std::string_view text) { written_ += text; });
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

    const std::string failure = "Cannot create file \"" +
                                kt517::FullPathOf((missing + "kt517.xml").toStdString()) + "\". " +
                                kt517::SystemErrorText(ENOENT) + ".\n";
    QCOMPARE(written_, failure);

    // The run that ends the failure says so, once, and how long the failure lasted.
    QVERIFY(QDir(folder()).mkdir("missing"));
    QTRY_COMPARE(Contents(missing + "kt517.xml"), Document("22.5"));
    const std::uint64_t runs = feed->runs();
    QVERIFY(QString::fromStdString(written_).startsWith(QString::fromStdString(failure)));
    const QRegularExpressionMatch note =
        QRegularExpression("^Run (\\d+) wrote the document again; the failure above lasted "
                           "(\\d+) runs\\.\\n$")
            .match(QString::fromStdString(written_.substr(failure.size())));
    QVERIFY2(note.hasMatch(), written_.c_str());
    QCOMPARE(note.captured(2).toULongLong(), note.captured(1).toULongLong() - 1);
    QVERIFY(note.captured(2).toULongLong() >= 50);
    const std::string logged = written_;

    // Every run reads the page afresh, and runs that succeed add nothing.
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("98.6 F")));
    QTRY_COMPARE(Contents(missing + "kt517.xml"), Document("37.0"));
    QVERIFY(feed->runs() > runs);
    QCOMPARE(written_, logged);
}

void FeedServiceTest::programRunsAtStartUntilAskedToEnd_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("locale"); // LC_ALL, or empty for the C locale
    QTest::addColumn<QByteArray>("value");
#ifdef Q_OS_UNIX
    QTest::newRow("SIGTERM") << SIGTERM << QString() << QByteArray("22.5");
    QTest::newRow("SIGINT") << SIGINT << QString() << QByteArray("22.5");
    // The separator follows the regional settings, as in the window.
    QTest::newRow("SIGHUP, German locale") << SIGHUP << "de_DE.UTF-8" << QByteArray("22,5");
#endif
}

void FeedServiceTest::programRunsAtStartUntilAskedToEnd() {
#ifndef Q_OS_UNIX
    QSKIP("the requests to end are signals on POSIX; Windows asks otherwise");
#else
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
    process.start(QStringLiteral(KT517_PROGRAM),
                  {"--service", "--load-path", folder(), "--save-path", folder()});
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
#endif
}

QTEST_GUILESS_MAIN(FeedServiceTest)
#include "feed_service_test.moc"
