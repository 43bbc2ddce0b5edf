// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "command_line.h"
#include "expected_texts.h"
#include "kt517u1.h"
#include "program_run.h"
#include "regional_settings.h"
#include "test_main.h"
#include "window_defaults.h"

namespace {

// Runs the built program with --once as a child process and checks what it leaves behind: exit
// status, standard output and error, and the document written. For each test row, init makes an
// empty folder, the test writes a page into it, and once starts the program through RunToEnd,
// whose Ended result is compared with the expected values. One test also drives the window in this
// process and requires the same bytes from both. Expected failures end with status 1 for a missing
// page and 2 for the other cases. Folders, permissions and the default locale are shared state, so
// cleanup drops the folder and restores the locale after every row.
const QString kProgram = QStringLiteral(KT517_PROGRAM);

QByteArray Document(const QByteArray &value) {
    return QByteArray::fromStdString(ExpectedDocument(value.toStdString()));
}

// The system's text for `error` as the program's messages end it: a full stop added. On
// Windows `error` is the system's own code, which another process's failure cannot be told
// from an errno value.
#ifdef _WIN32
QByteArray SystemText(DWORD error) {
    // Room for the message and its terminator. If FormatMessageA fails it returns 0, and the
    // result is then a lone full stop.
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, buffer, sizeof buffer, nullptr);
    // System messages usually end in a full stop and CR LF. These are stripped first so that the
    // stop added below is not doubled.
    while (length > 0 && std::strchr(" .\r\n", buffer[length - 1]) != nullptr)
        --length;
    return QByteArray(buffer, static_cast<qsizetype>(length)) + '.';
}
// Typed like SystemText's parameter on this platform, so that failures_data can pass either
// platform's constant without a conversion.
constexpr DWORD kMissingFolder = ERROR_PATH_NOT_FOUND;
#else
QByteArray SystemText(int error) {
    return QByteArray(std::strerror(error)) + '.';
}
constexpr int kMissingFolder = ENOENT;
#endif

// A page of exactly `size` bytes whose reading is 72.5 F, its lines ended by CR LF but for the
// first one's, which is a bare LF when `loneFeed`.
QByteArray PageOfSize(qsizetype size, bool loneFeed) {
    // PageWith ends its lines with bare feeds, so each of the 22 becomes CR LF here and the page
    // grows by 22 bytes.
    QByteArray page = PageWith("72.5 F").replace("\n", "\r\n");
    // Removing one byte at the first CR LF takes away the CR and leaves the LF.
    if (loneFeed)
        page.remove(page.indexOf("\r\n"), 1);
    return page + QByteArray(size - page.size(), 'x');
}

} // namespace

// `kt517 --once`, run as a user would run it where there is no display.
class OnceTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void documentIsTheWindows_data();
    void documentIsTheWindows();
    void pathOptionsNameAllFourFiles();
    void failures_data();
    void failures();
    void pageAtThePanesCapacity_data();
    void pageAtThePanesCapacity();
#ifdef Q_OS_UNIX
    void readOnlyDocumentAsAnUnprivilegedUser();
#endif
    void helpAndVersion();

  private:
    QString folder() const;
    // `fileSizeLimit`, when not 0, is the program's limit in bytes for the files it writes.
    Ended once(const QStringList &options, const QProcessEnvironment &environment = Headless(),
               qint64 fileSizeLimit = 0);

    // Holds a folder only between init and cleanup; folder() dereferences it and must not be
    // called outside that span.
    std::unique_ptr<QTemporaryDir> dir_;
    // Default-constructed, so it captures the default locale in force when the test object is
    // made, before a test changes it.
    QLocale startLocale_;
};

// Ends with a slash, so that callers can append a file name directly or pass it as a path option.
QString OnceTest::folder() const {
    return dir_->path() + '/';
}

void OnceTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Qt Test calls this even after a failed check has returned early from the test, so a German
// default locale does not leak into the next row. Resetting the pointer deletes the folder and its
// files.
void OnceTest::cleanup() {
    dir_.reset();
    QLocale::setDefault(startLocale_);
}

Ended OnceTest::once(const QStringList &options, const QProcessEnvironment &environment,
                     qint64 fileSizeLimit) {
    QProcess process;
    process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    if (fileSizeLimit != 0) {
        // The modifier runs in the child between fork and exec, so the limit binds the program and
        // not the test. Soft and hard limits are equal, which keeps an unprivileged program from
        // raising its own.
        process.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            // A child that could not be limited must not go on to run the program. Status 99
            // matches no expected status, so the row fails visibly.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(99);
        });
    }
#else
    Q_UNUSED(fileSizeLimit);
#endif
    // Where the default relative names would lead, so that a field not set cannot find the
    // test's files.
    process.setWorkingDirectory(QDir::rootPath());
    return RunToEnd(process, kProgram, QStringList{"--once"} + options);
}

void OnceTest::documentIsTheWindows_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QByteArray>("value");
    const struct {
        const char *field, *point, *comma;
    } readings[] = {
        {"72.5 F", "22.5", "22,5"},   {"98.6 F", "37.0", "37,0"},
        {" -40 F", "-40.0", "-40,0"}, {"1E10 F", "5.555556E9", "5,555556E9"},
        {"abcd F", "99.9", "99,9"},   {"21.5 C", "21.5", "21.5"},
    };
    for (const auto &reading : readings) {
        QTest::addRow("'%s', point", reading.field)
            << QByteArray(reading.field) << false << QByteArray(reading.point);
        QTest::addRow("'%s', comma", reading.field)
            << QByteArray(reading.field) << true << QByteArray(reading.comma);
    }
}

void OnceTest::documentIsTheWindows() {
    QFETCH(QByteArray, field);
    QFETCH(bool, comma);
    QFETCH(QByteArray, value);
    QVERIFY(WriteContents(folder() + "index.htm", PageWith(field)));

#ifdef _WIN32
    // The user's regional settings, which the window and the program started here both read.
    std::optional<RegionalDecimalSymbol> settings;
    // Declared outside the if so that the setting outlasts both the window and the program. Its
    // destructor puts the old symbol back, also when a check returns early.
    if (comma)
        settings.emplace(L",");
#else
    if (comma)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
#endif
    // The window saves under a name of its own, so that the program's kt517.xml does not overwrite
    // the document it is compared with.
    kt517::PathOptions paths{folder(), std::nullopt, folder(), QStringLiteral("window.xml")};
    {
        // The block destroys the window before the program is started on the same folder.
        kt517::TKT517f1 window(*TestApplication(), paths);
        QTest::mouseClick(window.findChild<QPushButton *>("buDoIt"), Qt::LeftButton);
    }

    QProcessEnvironment environment = Headless();
    // QLocale::setDefault affects this process alone; the child learns of the comma through its
    // environment, where this replaces Headless's C.UTF-8.
    if (comma)
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const Ended ended = once({"--load-path", folder(), "--save-path", folder()}, environment);
    QCOMPARE(ended.err, QByteArray());
    QCOMPARE(ended.status, 0);
    // Contents returns an empty array for a file it cannot open, so comparing the two files alone
    // would also pass if neither existed. This check against the expected text comes first.
    QCOMPARE(Contents(folder() + "kt517.xml"), Document(value));
    QCOMPARE(Contents(folder() + "kt517.xml"), Contents(folder() + "window.xml"));
}

void OnceTest::pathOptionsNameAllFourFiles() {
    QVERIFY(QDir(folder()).mkpath("in") && QDir(folder()).mkpath("out"));
    QVERIFY(WriteContents(folder() + "in/page.htm", PageWith("98.6 F")));
    // Decoys under the default names, which must be left alone.
    QVERIFY(WriteContents(folder() + "in/index.htm", PageWith("32.0 F")));
    // Reading the decoy page would give 0.0 instead of 37.0, and writing to the default name would
    // replace this text.
    QVERIFY(WriteContents(folder() + "out/kt517.xml", "old"));

    const Ended ended = once({"--load-path", folder() + "in/", "--load-file", "page.htm",
                              "--save-path", folder() + "out/", "--save-file", "feed.xml"});
    QCOMPARE(ended.err, QByteArray());
    QCOMPARE(ended.status, 0);
    QCOMPARE(Contents(folder() + "out/feed.xml"), Document("37.0"));
    QCOMPARE(Contents(folder() + "out/kt517.xml"), QByteArray("old"));
    // entryList sorts by name by default, so the order is fixed. The exact list also shows that
    // nothing was added to or removed from the input folder.
    QCOMPARE(QDir(folder() + "in").entryList(QDir::Files), QStringList({"index.htm", "page.htm"}));
}

void OnceTest::failures_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("loadFromPath");
    QTest::addColumn<QString>("saveToPath");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<qint64>("fileSizeLimit"); // 0 for none
    // Qt Test calls a _data function before init, when there is no test folder yet. Rows therefore
    // carry a null QString where failures() is to put in folder().
    const QString in = QDir::tempPath() + "/kt517-no-such-folder/";
    // The expected report's line ends are brought to bare feeds, the form in which ended.err is
    // compared.
    const QByteArray missingPage =
        QByteArray::fromStdString(ExpectedNotFoundReport((in + "index.htm").toStdString()))
            .replace("\r\n", "\n");
    QTest::newRow("missing page") << QByteArray("72.5 F") << in << QString() << 1 << missingPage
                                  << qint64{0};
    const QString out = QDir::tempPath() + "/kt517-no-such-folder/";
    // The full path as the standard library makes it, not as the program does.
    const std::string outPath =
        std::filesystem::path((out + "kt517.xml").toLocal8Bit().toStdString())
            .lexically_normal()
            .string();
    QTest::newRow("missing folder")
        << QByteArray("72.5 F") << QString() << out << 2
        << "Cannot create file \"" + QByteArray::fromStdString(outPath) + "\". " +
               SystemText(kMissingFolder) + '\n'
        << qint64{0};
    // An overflow is expected although 2E38 F is only about 1.1E38 C, a value single precision
    // could hold.
    QTest::newRow("overflow") << QByteArray("2E38 F") << QString() << QString() << 2
                              << QByteArray("Floating point overflow.\n") << qint64{0};
#ifdef Q_OS_UNIX
    // Past the limit the write fails, as on a full disk, instead of the signal ending us.
    QTest::newRow("file-size limit") << QByteArray("72.5 F") << QString() << QString() << 2
                                     << QByteArray("Stream write error.\n") << qint64{64};
#endif
}

void OnceTest::failures() {
    QFETCH(QByteArray, field);
    QFETCH(QString, loadFromPath);
    QFETCH(QString, saveToPath);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    QFETCH(qint64, fileSizeLimit);
    QVERIFY(WriteContents(folder() + "index.htm", PageWith(field)));

    // A null path, not merely an empty one, stands for the test's folder.
    const Ended ended = once({"--load-path", loadFromPath.isNull() ? folder() : loadFromPath,
                              "--save-path", saveToPath.isNull() ? folder() : saveToPath},
                             Headless(), fileSizeLimit);
    QCOMPARE(ended.err, err);
    QCOMPARE(ended.out, QByteArray());
    QCOMPARE(ended.status, status);
    // No document may remain after a failure, not even a partial one, as when the 64-byte limit
    // stops the write midway.
    QVERIFY(!QFile::exists(folder() + "kt517.xml"));
}

void OnceTest::pageAtThePanesCapacity_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("loneFeed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    // Taken from the program's own constant, so the rows stay on the boundary if the capacity
    // changes.
    const auto capacity = static_cast<qsizetype>(kt517::kSourcePaneCapacity);
    const QByteArray refused("Text exceeds memo capacity.\n");
    QTest::newRow("full") << capacity << false << 0 << QByteArray();
    QTest::newRow("one byte more") << capacity + 1 << false << 2 << refused;
    // The file fits, but not once the pane has made its bare LF a CR LF.
    QTest::newRow("one byte more in the pane") << capacity << true << 2 << refused;
}

void OnceTest::pageAtThePanesCapacity() {
    QFETCH(qsizetype, size);
    QFETCH(bool, loneFeed);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    QVERIFY(WriteContents(folder() + "index.htm", PageOfSize(size, loneFeed)));

    const Ended ended = once({"--load-path", folder(), "--save-path", folder()});
    QCOMPARE(ended.err, err);
    QCOMPARE(ended.status, status);
    // The refused rows expect no document, which Contents reports as an empty array.
    QCOMPARE(Contents(folder() + "kt517.xml"), status == 0 ? Document("22.5") : QByteArray());
}

// Permission bits and users of their own are POSIX's.
#ifdef Q_OS_UNIX
void OnceTest::readOnlyDocumentAsAnUnprivilegedUser() {
    // Permission bits stop nothing for root: as root, the program runs as nobody, from a copy
    // that nobody may reach, in a folder anybody may write.
    const passwd *nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (::geteuid() == 0 && nobody == nullptr)
        KT517_SKIP_ENTRY("no unprivileged user to run as");
    // Kept apart from the test's folder, so that the copied program's directory need not be
    // writable by others.
    QTemporaryDir programDir;
    const QString program = programDir.path() + "/kt517";
    QVERIFY(QFile::copy(kProgram, program));
    const auto readAndRun = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir makes its folder for the owner alone. Another user needs execute permission on
    // the directory to reach the program inside.
    QVERIFY(QFile::setPermissions(programDir.path(), readAndRun | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(program, readAndRun));
    // The folder itself has to be writable by the other user, so that the refusal can come only
    // from the document's own permissions.
    QVERIFY(QFile::setPermissions(dir_->path(), readAndRun | QFile::WriteOwner | QFile::WriteGroup |
                                                    QFile::WriteOther));
    QVERIFY(WriteContents(folder() + "index.htm", PageWith("72.5 F")));
    QVERIFY(WriteContents(folder() + "kt517.xml", "old"));
    // Write permission is taken away after the old text is in place, since an ordinary user
    // running the test could not fill a read-only file.
    QVERIFY(QFile::setPermissions(folder() + "kt517.xml",
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    QProcess process;
    process.setProcessEnvironment(Headless());
    if (nobody != nullptr) {
        // Copied out because getpwnam's record lies in storage that a later lookup may overwrite;
        // the lambda then holds plain numbers.
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        process.setChildProcessModifier([uid, gid] {
            // The order matters: groups and group ID must be changed while still root, because
            // after setuid the process no longer has the right to. If a step fails, the child
            // exits with 99 instead of running with too many rights.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(99);
        });
    }
    const Ended ended =
        RunToEnd(process, program, {"--once", "--load-path", folder(), "--save-path", folder()});
    QCOMPARE(ended.err, "Cannot create file \"" + (folder() + "kt517.xml").toLocal8Bit() + "\". " +
                            SystemText(EACCES) + '\n');
    QCOMPARE(ended.status, 2);
    // The old text must survive, so the refused save has not truncated the file.
    QCOMPARE(Contents(folder() + "kt517.xml"), QByteArray("old"));
}
#endif

void OnceTest::helpAndVersion() {
    // One QProcess serves all three runs in turn, which works because RunToEnd returns after
    // waiting for the program to end.
    QProcess process;
    process.setProcessEnvironment(Headless());
    const Ended version = RunToEnd(process, kProgram, {"--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, "kt517 " KT517_VERSION "\n");
    QCOMPARE(version.err, QByteArray());

    const Ended help = RunToEnd(process, kProgram, {"--help"});
    QCOMPARE(help.status, 0);
#ifdef _WIN32
    // Windows names the program by its drive and with backslashes.
    QVERIFY(help.out.startsWith("Usage: "));
    QVERIFY(help.out.contains("\\kt517.exe [options]\n"));
#else
    // The usage line repeats the path the program was started by, so it is compared with kProgram
    // in the local encoding.
    QVERIFY(help.out.startsWith("Usage: " + kProgram.toLocal8Bit() + " [options]\n"));
#endif
    QVERIFY(help.out.contains("--once"));
    QCOMPARE(help.err, QByteArray());

    // A valid mode does not excuse an unknown option: the complaint goes to standard error and
    // standard output stays empty.
    const Ended wrong = RunToEnd(process, kProgram, {"--once", "--bogus"});
    QCOMPARE(wrong.status, 2);
    QCOMPARE(wrong.err, QByteArray("kt517: Unknown option 'bogus'.\n"));
    QCOMPARE(wrong.out, QByteArray());
}

KT517_TEST_MAIN(OnceTest)
#include "once_test.moc"
