// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <clocale>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

#include "application.h"
#include "decimal_separator.h"
#include "expected_texts.h"
#include "kt517u1.h"
#include "mnemonic_label.h"
#include "regional_settings.h"
#include "run_error.h"
#include "system_answers.h"
#include "system_encoding.h"
#include "system_text.h"
#include "test_main.h"
#include "window_defaults.h"

using kt517::Application;
using kt517::TKT517f1;

namespace {

// A page of `lines` lines, with `line20` as its twentieth, ended by bare line feeds.
QByteArray Page(const QByteArray &line20, int lines = 22) {
    QByteArray page;
    for (int number = 1; number <= lines; ++number)
        page += (number == 20 ? line20 : "line " + QByteArray::number(number)) + '\n';
    return page;
}

// What the source pane holds for `page`: each line ended by CR LF.
std::string PaneText(QByteArray page) {
    // replace() works in place, so the page is taken by value and the caller's copy keeps its bare
    // line feeds. A page that already held CR LF would come out with CR CR LF.
    return page.replace("\n", "\r\n").toStdString();
}

// The expected document as bytes, so that it compares directly with output(). Its lines end in CR
// LF, which is why a comparison with a pane's text turns them into line feeds first.
QByteArray Document(const QByteArray &value) {
    return QByteArray::fromStdString(ExpectedDocument(value.toStdString()));
}

// Another process holding an exclusive flock on a file for as long as the object lives; on
// Windows, holding it open for writing, sharing only reading, which locks readers out there.
class LockedByAnotherProcess {
  public:
    // Returns once the other process has reported that it holds the file, so the code after the
    // declaration can rely on the lock. A failure ends the whole test program through qFatal,
    // since a test without its lock would prove nothing.
    explicit LockedByAnotherProcess(const QString &path) {
#ifdef _WIN32
        locker_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../hold_open.exe"),
                      {QStringLiteral("write"), QStringLiteral("r"), path});
        const QByteArray said = "held";
#else
        // With --nonblock, flock gives up at once if the file is already locked; nothing is then
        // printed and the wait below fails. The shell's `read` keeps the child, and with it the
        // lock, alive until its input is closed.
        locker_.start(QStringLiteral("flock"),
                      {QStringLiteral("--exclusive"), QStringLiteral("--nonblock"), path,
                       QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("echo locked; read ignored")});
        const QByteArray said = "locked";
#endif
        // The lock is held once the child says so; it ends when its input closes.
        if (!locker_.waitForReadyRead(10000) || locker_.readLine().trimmed() != said)
            qFatal("another process could not lock %s", qPrintable(path));
    }
    // Closing the input makes the child's read end, and waiting for its exit makes sure the lock
    // is gone before the next statement after the block runs.
    // failingTicksShowOneDialogAndTheFeedRecovers() relies on this.
    ~LockedByAnotherProcess() {
        locker_.closeWriteChannel();
        locker_.waitForFinished(10000);
    }

  private:
    QProcess locker_;
};

} // namespace

// Drives a real TKT517f1 window through its widgets and checks the panes, the marker label, the
// written file and the error dialog. Qt Test calls the private slots in order and takes the rows
// for a test from the slot of the same name with `_data` added. init() and cleanup() run around
// each row, so a row starts with a new window and an empty temporary folder. Helpers point the
// window at that folder, write a page there and click the button; the tests then compare what came
// out.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startTexts_data();
    void startTexts();
    void startState();
    void pathOptionsPresetTheFields();
    void doItWritesTheDocument_data();
    void doItWritesTheDocument();
    void missingSourceIsReportedInThePane_data();
    void missingSourceIsReportedInThePane();
    void unchangedSourceLeavesThePaneAlone_data();
    void unchangedSourceLeavesThePaneAlone();
    void editedPanesReachTheRun();
    void sourceCapacity_data();
    void sourceCapacity();
    void failedOpenShowsTheDialog();
    void failedCreateShowsTheDialog();
    void keys_data();
    void keys();
    void tabOrder();
    void decimalSeparatorRule_data();
    void decimalSeparatorRule();
    void commaLocaleReachesTheDocument();
    void failingTicksShowOneDialogAndTheFeedRecovers();
    void clickKeepsTheNextTick();
    void markerShowsMnemonics_data();
    void markerShowsMnemonics();
    void tickUsesThePathsAsLastFinished_data();
    void tickUsesThePathsAsLastFinished();
    void systemTextAgreesWithTheToolkit_data();
    void systemTextAgreesWithTheToolkit();
    void textBeyondAsciiIsOneEncodingEverywhere();
    void endsWithExitCodeZero_data();
    void endsWithExitCodeZero();

  private:
    // Finds a child by its object name. It serves for the QTimer "Timer1" as well, so the type
    // need not be a widget.
    template <class Widget> Widget *child(const char *name) const {
        return NamedChild<Widget>(*window_, name);
    }
    // Ends in a slash because the window joins path and file name as they stand, without adding a
    // separator.
    QString folder() const { return dir_->path() + '/'; }
    QString sourcePath() const { return folder() + "index.htm"; }
    QString outputPath() const { return folder() + "kt517.xml"; }
    void pointAtFolder();
    void writeSource(const QByteArray &bytes) const;
    QByteArray output() const;
    QStringList files() const;
    void doIt();
    // Returns the open error dialog if it is right in all the respects checked, else null after a
    // warning that says what was found. Callers therefore test the result with QVERIFY.
    QMessageBox *checkedDialog(const QString &text) const;

    // Declared before the window, so that the window is destroyed first and the folder outlives
    // it. cleanup() keeps the same order.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TKT517f1> window_;
    // A default-constructed QLocale takes the default in force when the test object is made,
    // before a test has changed it; cleanup() goes back to this one.
    QLocale startLocale_;
};

// Waits until the window is active, because QApplication::focusWidget() and the key tests depend
// on the window having the keyboard focus.
void WindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    window_ = std::make_unique<TKT517f1>(*TestApplication());
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// Runs after a failed test too, so state shared by the whole process is put back here and not at
// the end of a test: an error dialog left open and the default locale. Deleting a null dialog does
// nothing. The dialog has the window as its parent, so it goes before the window does.
void WindowTest::cleanup() {
    delete TestApplication()->errorDialog();
    window_.reset();
    dir_.reset();
    QLocale::setDefault(startLocale_);
}

// Sets the two folders and leaves the file names at their start values, index.htm and kt517.xml,
// the names that sourcePath() and outputPath() use.
void WindowTest::pointAtFolder() {
    for (const char *name : {"eLoadFromP", "eSaveToP"})
        child<QLineEdit>(name)->setText(folder());
}

// Replaces an earlier page. The file is closed on return, so the bytes are on disk before a run
// reads them. A failed check here marks the test as failed but returns from this helper alone; the
// caller goes on.
void WindowTest::writeSource(const QByteArray &bytes) const {
    QFile file(sourcePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing file gives an empty array, which differs from an expected document and so fails the
// comparison. Tests that need the file to be absent ask QFile::exists() instead.
QByteArray WindowTest::output() const {
    QFile file(outputPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList WindowTest::files() const {
    return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The click is delivered before this returns, so callers can look at the panes and the file
// straight away. It needs no running event loop.
void WindowTest::doIt() {
    QTest::mouseClick(child<QPushButton>("buDoIt"), Qt::LeftButton);
}

QMessageBox *WindowTest::checkedDialog(const QString &text) const {
    QMessageBox *dialog = TestApplication()->errorDialog();
    if (dialog == nullptr) {
        qWarning("no error dialog is open");
        return nullptr;
    }
    // Window-modal and owned by the window: the dialog keeps the user from the window but does not
    // stop the event loop, so the timer goes on ticking behind it.
    const bool right =
        dialog->isVisible() && dialog->text() == text &&
        dialog->windowTitle() == TestApplication()->title() &&
        dialog->icon() == QMessageBox::Critical && dialog->standardButtons() == QMessageBox::Ok &&
        dialog->parentWidget() == window_.get() && dialog->windowModality() == Qt::WindowModal;
    if (!right)
        qWarning("dialog \"%s\" titled \"%s\" is not the expected \"%s\"",
                 qPrintable(dialog->text()), qPrintable(dialog->windowTitle()), qPrintable(text));
    return right ? dialog : nullptr;
}

void WindowTest::startTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Label1"
                            << "Loads a file. Extracts information. Writes to a second file. "
                               "over-writing previous version.";
    QTest::newRow("Label2") << "Label2"
                            << "Load from: Path. Leave blank for .exe's directory";
    QTest::newRow("Label3") << "Label3"
                            << "Load from filename";
    QTest::newRow("Label4")
        << "Label4"
        << "For \"Getting started with Pachube, see http://example.org/getting-started.htm";
    QTest::newRow("Label5") << "Label5"
                            << "Save to: Path. Leave blank for .exe's directory";
    QTest::newRow("Label6") << "Label6"
                            << "Save to filename";
    QTest::newRow("laTmp") << "laTmp"
                           << "laTmp";
    // The same number as the interval that startState() reads from the timer: 420000 ms, or seven
    // minutes.
    QTest::newRow("laReloadInt") << "laReloadInt"
                                 << "Reloads every 420000 milli-seconds";
    QTest::newRow("eLoadFromP") << "eLoadFromP"
                                << "C:/wamp/www/";
    QTest::newRow("eLoadFromF") << "eLoadFromF"
                                << "index.htm";
    QTest::newRow("eSaveToP") << "eSaveToP"
                              << "C:/wamp/www/";
    QTest::newRow("eSaveToF") << "eSaveToF"
                              << "kt517.xml";
    QTest::newRow("buDoIt") << "buDoIt"
                            << "&Do it";
    QTest::newRow("Button1") << "Button1"
                             << "&Quit";
}

// Reads the text through the "text" property, which labels, line edits and buttons all have, so
// that one test serves the three kinds. A child without that property would give an empty string
// and fail.
void WindowTest::startTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(child<QWidget>(qPrintable(name))->property("text").toString(), text);
}

void WindowTest::startState() {
    QCOMPARE(window_->windowTitle(), "KT517- read data, create new file. example.org 9jan11e");
    // The pane's own text has bare line feeds while sourceText() gives CR LF; both forms are
    // checked here and in the tests below.
    QCOMPARE(child<QPlainTextEdit>("meSource")->toPlainText(), "meSource\n");
    QCOMPARE(window_->sourceText(), "meSource\r\n");
    QCOMPARE(child<QPlainTextEdit>("meOutput")->toPlainText(), "");
    QCOMPARE(window_->outputText(), "");
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("meSource"));

    auto *timer = child<QTimer>("Timer1");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 420000);
    // Qt lets a coarse timer be off by up to 5 percent, which would be 21 seconds in a period of
    // 420.
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
}

void WindowTest::pathOptionsPresetTheFields() {
    // The window made by init() goes first, so that there are not two at once. The new one is not
    // shown, which setting texts and clicking do not need.
    window_.reset();
    // An option left out, here the name of the file to load, keeps the start text: eLoadFromF
    // stays "index.htm" while the other three fields change.
    window_ = std::make_unique<TKT517f1>(
        *TestApplication(), kt517::PathOptions{folder(), std::nullopt, folder(), "feed.xml"});
    QCOMPARE(child<QLineEdit>("eLoadFromP")->text(), folder());
    QCOMPARE(child<QLineEdit>("eLoadFromF")->text(), "index.htm");
    QCOMPARE(child<QLineEdit>("eSaveToP")->text(), folder());
    QCOMPARE(child<QLineEdit>("eSaveToF")->text(), "feed.xml");

    // Nothing else of the start differs: no run, and the fields stay the user's to change.
    QCOMPARE(window_->sourceText(), "meSource\r\n");
    writeSource(Page("<p>Outside: 72.5 F</p>"));
    doIt();
    QFile feed(folder() + "feed.xml");
    QVERIFY(feed.open(QIODevice::ReadOnly));
    QCOMPARE(feed.readAll(), Document("22.5"));
    // The preset name replaces the usual one, so the run must not have written kt517.xml as well.
    QVERIFY(!QFile::exists(outputPath()));
    child<QLineEdit>("eSaveToF")->setText("kt517.xml");
    doIt();
    QCOMPARE(output(), Document("22.5"));
}

// Fahrenheit is converted: (72.5 - 32) * 5 / 9 = 22.5. Celsius is published as it stands, and a
// value that cannot be read as a number becomes 99.9.
void WindowTest::doItWritesTheDocument_data() {
    QTest::addColumn<QByteArray>("line20");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("Fahrenheit") << QByteArray("<p>Outside: 72.5 F</p>") << QByteArray("22.5");
    QTest::newRow("Celsius passes") << QByteArray("<p>Outside: 21.5 C</p>") << QByteArray("21.5");
    QTest::newRow("unreadable") << QByteArray("<p>Outside: abcd F</p>") << QByteArray("99.9");
}

// Follows one value through all the places a run puts it: the file, the output pane, the source
// pane and the marker label, which shows it between two pairs of x, as in "xx22.5xx".
void WindowTest::doItWritesTheDocument() {
    QFETCH(QByteArray, line20);
    QFETCH(QByteArray, value);
    pointAtFolder();
    writeSource(Page(line20));

    doIt();

    QCOMPARE(output(), Document(value));
    QCOMPARE(window_->outputText(), Document(value).toStdString());
    QCOMPARE(child<QPlainTextEdit>("meOutput")->toPlainText(),
             QString::fromLatin1(Document(value)).replace("\r\n", "\n"));
    QCOMPARE(window_->sourceText(), PaneText(Page(line20)));
    QCOMPARE(child<QPlainTextEdit>("meSource")->toPlainText(), QString::fromLatin1(Page(line20)));
    QCOMPARE(child<QLabel>("laTmp")->text(), "xx" + value + "xx");
    QCOMPARE(TestApplication()->errorDialog(), nullptr);
}

void WindowTest::missingSourceIsReportedInThePane_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::newRow("all fields blank") << ""
                                      << "";
    QTest::newRow("no separator is added") << "/nonexistent/www"
                                           << "index.htm";
    // A path of 40001 characters with its slash; the report must contain the whole of it.
    QTest::newRow("a long path is not cut") << QString(40000, 'a') + "/"
                                            << "index.htm";
    QTest::newRow("name beyond ASCII") << "/nonexistent/é/"
                                       << "index.htm";
}

// Path and name are joined as typed: "/nonexistent/www" and "index.htm" give
// "/nonexistent/wwwindex.htm". The report carries that name in the system encoding, hence
// toLocal8Bit().
void WindowTest::missingSourceIsReportedInThePane() {
    QFETCH(QString, path);
    QFETCH(QString, file);
    for (const char *name : {"eLoadFromP", "eSaveToP"})
        child<QLineEdit>(name)->setText(path);
    for (const char *name : {"eLoadFromF", "eSaveToF"})
        child<QLineEdit>(name)->setText(file);

    doIt();

    const std::string report = ExpectedNotFoundReport((path + file).toLocal8Bit().toStdString());
    QCOMPARE(window_->sourceText(), report);
    QCOMPARE(child<QPlainTextEdit>("meSource")->toPlainText(),
             QString::fromLocal8Bit(report.c_str()).replace("\r\n", "\n"));
    // The run stops at the missing page: output pane and marker keep their start texts, and the
    // report takes the place of a dialog. A page that exists but cannot be opened does bring the
    // dialog, as failedOpenShowsTheDialog() shows.
    QCOMPARE(window_->outputText(), "");
    QCOMPARE(child<QLabel>("laTmp")->text(), "laTmp");
    QCOMPARE(TestApplication()->errorDialog(), nullptr);
}

void WindowTest::unchangedSourceLeavesThePaneAlone_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("editUndone");
    // Sixty lines instead of the usual 22, so that the pane has something to scroll.
    const QByteArray page = Page("<p>Outside: 72.5 F</p>", 60);
    // A byte that is not UTF-8 shows as a replacement character; the run must still compare
    // the bytes it read, not what the pane shows.
    QTest::newRow("untouched") << QByteArray(page).replace("line 3", "caf\xe9 3") << false;
    // Undone, the edit leaves the page in the pane, and the run finds it there. (A byte shown
    // as a replacement character would be lost with the first keystroke.)
    QTest::newRow("typed into and undone") << page << true;
}

// The first run fills the pane; the cursor and the scroll bar are then moved and a second run made
// on the same page. Setting the text anew would put both back to the start, so finding them
// unmoved shows that the pane was left alone.
void WindowTest::unchangedSourceLeavesThePaneAlone() {
    QFETCH(QByteArray, page);
    QFETCH(bool, editUndone);
    pointAtFolder();
    writeSource(page);
    doIt();
    auto *pane = child<QPlainTextEdit>("meSource");
    if (editUndone) {
        const QString shown = pane->toPlainText();
        pane->setFocus();
        // The cursor is still at the start of the text, so the letters land in front of it. One
        // undo takes back both, as the editor joins consecutive typing into a single step.
        QTest::keyClicks(pane, "zz");
        QCOMPARE(pane->toPlainText(), "zz" + shown);
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pane->toPlainText(), shown);
    }
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(25);
    pane->setTextCursor(cursor);
    pane->verticalScrollBar()->setValue(7);
    // Without this the document of the first run would satisfy the last check even if the second
    // run had written nothing.
    QVERIFY(QFile::remove(outputPath()));

    doIt();

    QCOMPARE(pane->textCursor().position(), 25);
    QCOMPARE(pane->verticalScrollBar()->value(), 7);
    QCOMPARE(window_->sourceText(), PaneText(page));
    QCOMPARE(output(), Document("22.5"));
}

void WindowTest::editedPanesReachTheRun() {
    const QByteArray page = Page("<p>Outside: 72.5 F</p>");
    pointAtFolder();
    writeSource(page);
    doIt();

    auto *source = child<QPlainTextEdit>("meSource");
    // The page ends in a line feed, so the end of the text is an empty last line and the letters
    // follow the final CR LF.
    source->moveCursor(QTextCursor::End);
    QTest::keyClicks(source, "zz");
    QCOMPARE(window_->sourceText(), PaneText(page) + "zz");
    auto *output = child<QPlainTextEdit>("meOutput");
    output->moveCursor(QTextCursor::Start);
    // A line break typed into a pane is read back as CR LF, like those that came from a file.
    QTest::keyClick(output, Qt::Key_Return);
    QCOMPARE(window_->outputText(), "\r\n" + Document("22.5").toStdString());

    // The pane no longer matches the page, so the run puts the page back.
    doIt();
    QCOMPARE(window_->sourceText(), PaneText(page));
    QCOMPARE(source->toPlainText(), QString::fromLatin1(page));
    QCOMPARE(window_->outputText(), Document("22.5").toStdString());
}

void WindowTest::sourceCapacity_data() {
    QTest::addColumn<qsizetype>("beyondCapacity");
    QTest::newRow("full") << qsizetype{0};
    QTest::newRow("one byte more") << qsizetype{1};
}

// The limit applies to the text with CR LF, not to the bytes on disk. With a capacity of 100, the
// full page would be 98 letters and a line feed, 99 bytes that become 100 in the pane. One letter
// more makes a file of exactly 100 bytes, which is refused because its text would be 101.
void WindowTest::sourceCapacity() {
    QFETCH(qsizetype, beyondCapacity);
    // A page within the capacity whose one bare LF the pane makes a CR LF, one byte longer.
    QCOMPARE(window_->sourceCapacity(), kt517::kSourcePaneCapacity);
    const auto filler = static_cast<qsizetype>(kt517::kSourcePaneCapacity) - 2 + beyondCapacity;
    const QByteArray page = QByteArray(filler, 'x') + "\n";
    pointAtFolder();
    writeSource(page);
    doIt();
    if (beyondCapacity > 0) {
        QVERIFY(checkedDialog(QStringLiteral("Text exceeds memo capacity.")) != nullptr);
        // A refused page leaves the pane with the text it had before the run, not with a cut part
        // of the new one.
        QCOMPARE(window_->sourceText(), "meSource\r\n");
        QCOMPARE(child<QPlainTextEdit>("meSource")->toPlainText(), "meSource\n");
    } else {
        QCOMPARE(TestApplication()->errorDialog(), nullptr);
        QCOMPARE(window_->sourceText(), PaneText(page));
    }
}

void WindowTest::failedOpenShowsTheDialog() {
    pointAtFolder();
    writeSource(Page("<p>Outside: 72.5 F</p>"));
    auto *edit = child<QLineEdit>("eLoadFromF");
    edit->setFocus();
    {
        LockedByAnotherProcess lock(sourcePath());
        // Alt+D presses the button without moving the focus out of the field, which the last check
        // of this test needs. The lock covers just this run and is gone before the dialog is
        // examined.
        QTest::keyClick(edit, Qt::Key_D, Qt::AltModifier);
    }
    // The page is held as its writer holds it while rewriting it.
    const std::string expected =
        CannotOpenMessage(ExpectedFullPath(sourcePath().toStdString()), kSystemCodes.heldPage) +
        ".";
    QMessageBox *dialog = checkedDialog(QString::fromStdString(expected));
    QVERIFY(dialog != nullptr);
    QCOMPARE(QApplication::activeModalWidget(), dialog);
    QCOMPARE(window_->sourceText(), "meSource\r\n");
    QCOMPARE(window_->outputText(), "");
    QVERIFY(!QFile::exists(outputPath()));

    // OK closes it and gives the focus back to where it was.
    QTest::keyClick(dialog, Qt::Key_Return);
    // Closing the dialog and handing back the focus may take further events, so both are polled
    // while the event loop runs.
    QTRY_COMPARE(TestApplication()->errorDialog(), nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
}

void WindowTest::failedCreateShowsTheDialog() {
    const QByteArray page = Page("<p>Outside: 72.5 F</p>");
    pointAtFolder();
    writeSource(page);
    // This folder is not created, so the page can be read but the file cannot be made.
    const QString missing = folder() + "missing/";
    child<QLineEdit>("eSaveToP")->setText(missing);

    doIt();

    const std::string expected =
        CannotCreateMessage(ExpectedFullPath((missing + "kt517.xml").toStdString()),
                            kSystemCodes.missingFolder) +
        ".";
    QVERIFY(checkedDialog(QString::fromStdString(expected)) != nullptr);
    // The panes are filled although the file could not be created: a failed save does not undo
    // what the run has read and worked out.
    QCOMPARE(window_->outputText(), Document("22.5").toStdString());
    QCOMPARE(window_->sourceText(), PaneText(page));
}

// `pressed` names the button expected to be clicked, and is empty for none. A bare letter works as
// a shortcut while a button has the focus, in either case; in a field or pane it is typed. The
// values are converted to int and Qt::KeyboardModifiers because Qt Test requires the exact type of
// the column, and a bare Qt::AltModifier is of another type.
void WindowTest::keys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("pressed");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("Alt+D in the source pane")
        << "meSource" << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::AltModifier) << "buDoIt";
    QTest::newRow("Alt+Q in a path field")
        << "eLoadFromF" << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::AltModifier) << "Button1";
    QTest::newRow("Alt+D on Quit")
        << "Button1" << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::AltModifier) << "buDoIt";
    QTest::newRow("d on Do it") << "buDoIt" << int(Qt::Key_D) << none << "buDoIt";
    QTest::newRow("D on Quit") << "Button1" << int(Qt::Key_D)
                               << Qt::KeyboardModifiers(Qt::ShiftModifier) << "buDoIt";
    QTest::newRow("q on Do it") << "buDoIt" << int(Qt::Key_Q) << none << "Button1";
    QTest::newRow("Q on Quit") << "Button1" << int(Qt::Key_Q)
                               << Qt::KeyboardModifiers(Qt::ShiftModifier) << "Button1";
    QTest::newRow("d in a path field types") << "eLoadFromP" << int(Qt::Key_D) << none << "";
    QTest::newRow("q in the output pane types") << "meOutput" << int(Qt::Key_Q) << none << "";
    QTest::newRow("Ctrl+D on Do it")
        << "buDoIt" << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::ControlModifier) << "";
    QTest::newRow("Return on Do it") << "buDoIt" << int(Qt::Key_Return) << none << "buDoIt";
    QTest::newRow("Return on Quit") << "Button1" << int(Qt::Key_Return) << none << "Button1";
    QTest::newRow("keypad Enter on Do it")
        << "buDoIt" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "buDoIt";
    QTest::newRow("Return in a path field") << "eSaveToF" << int(Qt::Key_Return) << none << "";
    QTest::newRow("Return in the source pane") << "meSource" << int(Qt::Key_Return) << none << "";
    QTest::newRow("Esc on Do it") << "buDoIt" << int(Qt::Key_Escape) << none << "";
    QTest::newRow("Esc in a path field") << "eLoadFromP" << int(Qt::Key_Escape) << none << "";
}

void WindowTest::keys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, pressed);
    pointAtFolder(); // a run then finds no page and only reports that
    // The spies are made before the key is sent and count exact clicks, so a key that pressed a
    // button twice, or the wrong button, fails too.
    QSignalSpy doIt(child<QPushButton>("buDoIt"), &QPushButton::clicked);
    QSignalSpy quit(child<QPushButton>("Button1"), &QPushButton::clicked);
    auto *focused = child<QWidget>(qPrintable(focus));
    focused->setFocus();
    QCOMPARE(QApplication::focusWidget(), focused);

    QTest::keyClick(focused, Qt::Key(key), modifiers);

    QCOMPARE(doIt.count(), pressed == "buDoIt" ? 1 : 0);
    QCOMPARE(quit.count(), pressed == "Button1" ? 1 : 0);
    // A shortcut presses the other button without taking the focus there.
    QCOMPARE(QApplication::focusWidget(), focused);
    // Holds for Esc, which must not close the window, and also for Quit: the window is still up
    // directly after its click.
    QVERIFY(window_->isVisible());
}

// Walks the whole ring with Tab and ends where it began. The two panes take part, so Tab in them
// moves on and is not typed.
void WindowTest::tabOrder() {
    const char *order[] = {"meSource", "Button1",  "eLoadFromP", "eLoadFromF", "buDoIt",
                           "meOutput", "eSaveToP", "eSaveToF",   "meSource"};
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(order[0]));
    for (const char *next : order) {
        // Skips the first entry, where the focus already is. The last entry has the same name, but
        // by then the focus is on eSaveToF, so Tab is pressed and the wrap to the start is
        // checked.
        if (next == order[0] && QApplication::focusWidget() == child<QWidget>(next))
            continue;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), "eSaveToF");
}

// A symbol of one UTF-16 unit is used in the system encoding if it exists there, and an empty one
// means no separator. The others fall back to a point: two characters, and a character beyond the
// BMP, which a QString holds as two units.
void WindowTest::decimalSeparatorRule_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QByteArray>("separator");
    QTest::newRow("point") << "." << QByteArray(".");
    QTest::newRow("comma") << "," << QByteArray(",");
#ifdef _WIN32
    // The ANSI code pages of Western Europe have no such character.
    QTest::newRow("Arabic, beyond ASCII") << "\u066b" << QByteArray(".");
#else
    QTest::newRow("Arabic, beyond ASCII") << "\u066b" << QString("\u066b").toLocal8Bit();
#endif
    QTest::newRow("empty: none") << "" << QByteArray("");
    QTest::newRow("two characters") << ",," << QByteArray(".");
    QTest::newRow("outside the BMP") << "\U0001D7CE" << QByteArray(".");
}

void WindowTest::decimalSeparatorRule() {
    QFETCH(QString, symbol);
    QFETCH(QByteArray, separator);
    QCOMPARE(QByteArray::fromStdString(kt517::DecimalSeparatorFor(symbol)), separator);
}

// The page still writes its number with a point; the user's separator applies to what is
// published. So "72.5" is read as before and 22.5 goes out as "22,5", in the file and in the
// marker.
void WindowTest::commaLocaleReachesTheDocument() {
    pointAtFolder();
    writeSource(Page("<p>Outside: 72.5 F</p>"));
#ifdef _WIN32
    // The user makes the decimal symbol a comma; then the taskbar is made anew, as after a
    // change of the user's session. (The settings-change message itself cannot be posted: the
    // end-to-end test sends it.)
    RegionalDecimalSymbol comma(L",");
    PostThreadMessageW(GetCurrentThreadId(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    QTRY_COMPARE(window_->decimalSeparator(), ",");
#else
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QEvent change(QEvent::LocaleChange);
    // Sent and not posted, so the window has dealt with the change when the call returns and no
    // wait is needed.
    QCoreApplication::sendEvent(window_.get(), &change);
#endif

    doIt();

    QCOMPARE(output(), Document("22,5"));
    QCOMPARE(child<QLabel>("laTmp")->text(), "xx22,5xx");
}

void WindowTest::failingTicksShowOneDialogAndTheFeedRecovers() {
    pointAtFolder();
    writeSource(Page("<p>Outside: 72.5 F</p>"));
    auto *timer = child<QTimer>("Timer1");
    QSignalSpy ticks(timer, &QTimer::timeout);
    {
        LockedByAnotherProcess lock(sourcePath());
        // Shortens the seven minutes to 5 ms, so that ten failing ticks pass while the lock is
        // held. They must leave one dialog between them, not ten.
        timer->setInterval(5);
        QTRY_VERIFY(ticks.count() >= 10);
        QVERIFY(TestApplication()->errorDialog() != nullptr);
        QCOMPARE(OpenDialogs(), 1);
    }
    // The dialog still waits for its OK, yet the next tick writes the document.
    QTRY_COMPARE(output(), Document("22.5"));
    QCOMPARE(OpenDialogs(), 1);
}

void WindowTest::clickKeepsTheNextTick() {
    pointAtFolder();
    auto *timer = child<QTimer>("Timer1");
    // Lets the period run down a little, so that a restart can be told from a timer left alone:
    // some 419900 ms remain, and a restart would bring that back to about 420000, more than
    // `before`.
    QTest::qWait(100);
    const int before = timer->remainingTime();
    doIt();
    QVERIFY(timer->isActive());
    QVERIFY2(timer->remainingTime() <= before, "the click restarted the reload period");
}

// A single ampersand is not drawn and underlines the character after it; a doubled one draws one
// ampersand without an underline. `shown` is the text as it appears, `marker` the text as it is
// set.
void WindowTest::markerShowsMnemonics_data() {
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("underlined");
    QTest::newRow("plain") << QByteArray("xx22.5xx") << "xx22.5xx" << false;
#ifndef _WIN32
    // Windows hides the underlines until the user holds Alt, as its own labels do.
    QTest::newRow("ampersand underlines the next") << QByteArray("xx&a.5xx") << "xxa.5xx" << true;
#endif
    QTest::newRow("doubled ampersand draws one") << QByteArray("xxa&&bxx") << "xxa&bxx" << false;
    QTest::newRow("empty value") << QByteArray("xxxx") << "xxxx" << false;
}

void WindowTest::markerShowsMnemonics() {
    QFETCH(QByteArray, marker);
    QFETCH(QString, shown);
    QFETCH(bool, underlined);
    auto *label = child<QLabel>("laTmp");

    window_->setMarker(marker.toStdString());

    // The label gives back the text with its ampersands but takes its size from the text as drawn:
    // "xxa&&bxx" is measured as "xxa&bxx". Its top left corner stays in place.
    QCOMPARE(label->text(), QString::fromLatin1(marker));
    QCOMPARE(label->pos(), QPoint(408, 128));
    QCOMPARE(label->size(), label->fontMetrics().size(Qt::TextSingleLine, shown));
    // What the label draws, against a plain label that shows `shown` literally.
    QLabel literal(shown, window_.get());
    // Plain text draws an ampersand as it is. With the same parent and size, the two pictures can
    // differ by the underline, so unequal pictures are expected just where one is due.
    literal.setTextFormat(Qt::PlainText);
    literal.setGeometry(QRect(QPoint(8, 520), label->size()));
    literal.show();
    QCOMPARE(label->grab().toImage() != literal.grab().toImage(), underlined);
}

void WindowTest::tickUsesThePathsAsLastFinished_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");  // a name under the test's folder
    QTest::addColumn<QString>("result"); // where the run on the typed name writes
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("finish");
    // New names for loading lead to a page of 98.6 F, and (98.6 - 32) * 5 / 9 = 37.0. New names
    // for saving keep the page of 72.5 F, so the value stays 22.5 and the place of the file
    // changes. Four fields with three ways to finish make twelve rows.
    const struct {
        const char *field, *typed, *result, *value;
    } fields[] = {
        {"eLoadFromP", "other/", "kt517.xml", "37.0"},
        {"eLoadFromF", "other.htm", "kt517.xml", "37.0"},
        {"eSaveToP", "other/", "other/kt517.xml", "22.5"},
        {"eSaveToF", "new.xml", "new.xml", "22.5"},
    };
    for (const auto &field : fields) {
        for (const char *finish : {"Return", "Tab", "Alt+D"})
            QTest::addRow("%s, %s", field.field, finish)
                << field.field << field.typed << field.result << QByteArray(field.value) << finish;
    }
}

void WindowTest::tickUsesThePathsAsLastFinished() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(QByteArray, value);
    QFETCH(QString, finish);
    pointAtFolder();
    writeSource(Page("<p>Outside: 72.5 F</p>"));
    // What the typed names lead to: another page, another folder.
    QVERIFY(QDir(folder()).mkdir("other"));
    for (const char *page : {"other/index.htm", "other.htm"}) {
        QFile file(folder() + page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(Page("<p>Outside: 98.6 F</p>")) > 0);
    }
    auto *edit = child<QLineEdit>(field.toLatin1().constData());
    // The two fields whose names end in P take a folder, so the typed name is put under the test's
    // own; the other two take a bare file name.
    const QString name = field.endsWith('P') ? folder() + typed : typed;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, name);

    // Typed but not finished: the tick keeps to the name as it was.
    window_->Timer1Timer();
    QCOMPARE(output(), Document("22.5"));
    QVERIFY(!QFile::exists(folder() + "new.xml") && !QFile::exists(folder() + "other/kt517.xml"));
    // In the rows for loading, the next run writes to this same name; a file left from the first
    // tick could pass for its result.
    QVERIFY(QFile::remove(outputPath()));

    // Return and Tab finish the edit without starting a run, so a tick must follow to show that
    // the new name is now in use. Alt+D starts the run itself, although the focus has not left the
    // field.
    if (finish == "Return")
        QTest::keyClick(edit, Qt::Key_Return);
    else if (finish == "Tab")
        QTest::keyClick(edit, Qt::Key_Tab);
    else
        QTest::keyClick(edit, Qt::Key_D, Qt::AltModifier); // runs on the text as it stands
    if (finish != "Alt+D")
        window_->Timer1Timer();
    QFile written(folder() + result);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), Document(value));
}

void WindowTest::systemTextAgreesWithTheToolkit_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << QByteArray("72.5 F");
    // The literal is split because a hex escape takes in all hex digits that follow: "\xb0C" would
    // be read as one escape. The "A" further down is set apart for the same reason.
    QTest::newRow("two bytes") << QByteArray("22\xc2\xb0"
                                             "C");
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x8c\xa1");
    QTest::newRow("Latin-1 byte") << QByteArray("22\xb0"
                                                "C");
    QTest::newRow("lone continuation bytes") << QByteArray("\x80\xbf");
    QTest::newRow("cut sequences") << QByteArray("\xe2\x82"
                                                 "A\xf0\x9f\x98");
    QTest::newRow("overlong forms") << QByteArray("\xc0\x80\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80\xf8\x88\x80\x80\x80");
    QTest::newRow("bytes no sequence starts with") << QByteArray("\xfe\xff");
}

// Checks the two conversions of system text, one for the panes and one for the published document,
// against each other and then against Qt. Malformed bytes matter most, as decoders can differ in
// how many replacement characters they give for one broken sequence.
void WindowTest::systemTextAgreesWithTheToolkit() {
    QFETCH(QByteArray, bytes);
    // What a pane shows and what the document publishes for the same bytes.
    const std::string published = kt517::platform::Utf8FromSystemText(bytes.toStdString());
    QCOMPARE(kt517::FromSystemText(bytes.toStdString()), QString::fromStdString(published));
    // The toolkit's own decoding of the system encoding: UTF-8 on Linux, the ANSI code page
    // on Windows.
    QCOMPARE(kt517::FromSystemText(bytes.toStdString()), QString::fromLocal8Bit(bytes));
}

void WindowTest::textBeyondAsciiIsOneEncodingEverywhere() {
    // Whatever the C library's locale says; the toolkit takes the system encoding either way.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    // The degree sign in the system encoding: two bytes of UTF-8 on Linux, one on Windows,
    // where the value's four bytes then end in a blank.
    const QByteArray field = "22" + QStringLiteral("\u00b0").toLocal8Bit() + " C";
    // The value is four bytes of the field, not four characters. In UTF-8 the degree sign takes
    // two of them, so the value is "22" and the sign, without the blank.
    const QString value = QString::fromLocal8Bit(field.left(4));
    const QByteArray line20 = "<p>Outside: " + field + "</p>";
    pointAtFolder();
    writeSource(Page(line20));

    doIt();

    // Put back before the comparisons, because a failed QCOMPARE returns from the function at once
    // and would leave the "C" locale to the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    // The document is in UTF-8 whatever the system encoding of the page, while the marker and the
    // pane show the same characters as text.
    QCOMPARE(output(), Document(value.toUtf8()));
    QCOMPARE(child<QLabel>("laTmp")->text(), "xx" + value + "xx");
    QVERIFY(
        child<QPlainTextEdit>("meSource")->toPlainText().contains(QString::fromLocal8Bit(line20)));
}

void WindowTest::endsWithExitCodeZero_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Quit") << false;
    QTest::newRow("close box") << true;
}

void WindowTest::endsWithExitCodeZero() {
    QFETCH(bool, closeBox);
    pointAtFolder();
    // Fires once exec() below is running, since ending the program means ending that loop. With
    // the window as context, the call is dropped if the window is gone.
    QTimer::singleShot(0, window_.get(), [this, closeBox] {
        if (closeBox)
            window_->close();
        else
            QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    });
    // Should the program fail to end, the loop still ends, with a code the test rejects.
    QTimer watchdog;
    watchdog.callOnTimeout([] { QCoreApplication::exit(1); });
    watchdog.start(20000);
    // Both ways out, the Quit button and the close box, must end the loop with code 0; the
    // watchdog ends it with 1 after 20 seconds.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!window_->isVisible());
    QVERIFY(!QFile::exists(outputPath()));
}

// The .moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
KT517_TEST_MAIN(WindowTest)

#include "kt517u1_test.moc"
