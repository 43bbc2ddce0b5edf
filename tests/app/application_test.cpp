// SPDX-License-Identifier: MIT
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <new>

#include "application.h"
#include "reported_run.h"
#include "run_error.h"
#include "test_main.h"

using kt517::Application;

namespace {

// Sends the message down the route a failing run takes: it is thrown as a RunError inside the
// callable, so both the catch and the dialog belong to the application object under test. An
// exception that got past runReportingFailure() would fail the calling slot.
void Fail(QWidget *window, const char *message) {
    TestApplication()->runReportingFailure(window, [message] { throw kt517::RunError(message); });
}

} // namespace

// The cases share the one application object behind TestApplication(), so a dialog left open by
// one would be met by the next. No case shows window_; it serves as the parent of the dialogs,
// which are windows of their own and still appear.
class ApplicationTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup();
    void title_data();
    void title();
    void dialogText_data();
    void dialogText();
    void failureOpensADialogAndReturns();
    void anyStandardExceptionIsShown();
    void succeedingRunShowsNothing();
    void oneDialogAtATime();

  private:
    QWidget window_;
};

// Deletes the dialog instead of closing it, which takes effect at once and needs no turn of the
// event loop. Cases such as succeedingRunShowsNothing() expect to find none open.
void ApplicationTest::cleanup() {
    if (QMessageBox *dialog = TestApplication()->errorDialog())
        delete dialog;
}

void ApplicationTest::title_data() {
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed program") << "/usr/bin/kt517"
                                       << "kt517";
    // The first character keeps its case and the rest goes to lower case: K stays, T becomes t.
    QTest::newRow("upper case, extension") << "KT517.EXE"
                                           << "Kt517";
    // A cut at the last dot would give "kt517.v2", so this row tells the two rules apart.
    QTest::newRow("cut at the first dot") << "/opt/kt517.v2.bin"
                                          << "kt517";
    QTest::newRow("mixed case") << "kT517Beta"
                                << "kt517beta";
    QTest::newRow("beyond ASCII") << "ÉCOLE"
                                  << "École";
    QTest::newRow("dot first") << "/usr/bin/.kt517"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void ApplicationTest::title() {
    QFETCH(QString, programFile);
    QFETCH(QString, title);
    QCOMPARE(kt517::ApplicationTitle(programFile), title);
}

void ApplicationTest::dialogText_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("letter") << QByteArray("Floating point overflow")
                            << QByteArray("Floating point overflow.");
    QTest::newRow("digit") << QByteArray("Error 5") << QByteArray("Error 5.");
    // The last byte decides: '/' (0x2F) lies above '.' (0x2E) and gets a dot added, while '.'
    // itself, '-' (0x2D) and the double quote (0x22) get none.
    QTest::newRow("slash, just above the dot") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("dot") << QByteArray("Done.") << QByteArray("Done.");
    QTest::newRow("hyphen, just below the dot") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("closing quote") << QByteArray("file \"x\"") << QByteArray("file \"x\"");
    // 0xA9 lies above the dot as an unsigned byte; taken as a signed char it would be negative and
    // get no dot.
    QTest::newRow("byte above 127") << QByteArray("caf\xc3\xa9") << QByteArray("caf\xc3\xa9.");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void ApplicationTest::dialogText() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(kt517::ErrorDialogText(message.toStdString())), text);
}

void ApplicationTest::failureOpensADialogAndReturns() {
    // Returning at all shows that no nested event loop waits for the OK.
    Fail(&window_, "Cannot create file \"/a/<b>\". No such file or directory");

    QMessageBox *dialog = TestApplication()->errorDialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->isVisible());
    // Plain text, so that a file name is never taken for markup.
    QCOMPARE(dialog->textFormat(), Qt::PlainText);
    QCOMPARE(dialog->text(), "Cannot create file \"/a/<b>\". No such file or directory.");
    QCOMPARE(dialog->windowTitle(), TestApplication()->title());
    QCOMPARE(dialog->icon(), QMessageBox::Critical);
    QCOMPARE(dialog->standardButtons(), QMessageBox::Ok);
    QCOMPARE(dialog->parentWidget(), &window_);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(QApplication::activeModalWidget(), dialog);
}

// bad_alloc is no RunError, so this needs a catch that covers the standard exceptions and takes
// its text from what().
void ApplicationTest::anyStandardExceptionIsShown() {
    TestApplication()->runReportingFailure(&window_, [] { throw std::bad_alloc(); });
    QVERIFY(TestApplication()->errorDialog() != nullptr);
    QCOMPARE(TestApplication()->errorDialog()->text(),
             QString::fromLatin1(std::bad_alloc().what()) + ".");
}

void ApplicationTest::succeedingRunShowsNothing() {
    bool ran = false;
    TestApplication()->runReportingFailure(&window_, [&ran] { ran = true; });
    // Without this check the case would also pass if the callable had been skipped.
    QVERIFY(ran);
    QCOMPARE(TestApplication()->errorDialog(), nullptr);
    QCOMPARE(OpenDialogs(), 0);
}

// Failures under an open dialog are dropped, not queued: "second" and "third" neither replace the
// first text nor turn up after the OK.
void ApplicationTest::oneDialogAtATime() {
    Fail(&window_, "first");
    QMessageBox *first = TestApplication()->errorDialog();
    QVERIFY(first != nullptr);
    for (const char *later : {"second", "third"})
        Fail(&window_, later);
    QCOMPARE(TestApplication()->errorDialog(), first);
    QCOMPARE(first->text(), "first.");
    QCOMPARE(OpenDialogs(), 1);

    first->button(QMessageBox::Ok)->click();
    // Waits until the dialog is gone, since "after" would otherwise count as one more failure
    // under an open dialog.
    QTRY_COMPARE(TestApplication()->errorDialog(), nullptr);
    Fail(&window_, "after");
    QVERIFY(TestApplication()->errorDialog() != nullptr);
    QCOMPARE(TestApplication()->errorDialog()->text(), "after.");
    QCOMPARE(OpenDialogs(), 1);
}

KT517_TEST_MAIN(ApplicationTest)

#include "application_test.moc"
