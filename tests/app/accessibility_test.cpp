// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "expected_texts.h"
#include "kt517u1.h"
#include "test_main.h"

using kt517::TKT517f1;

namespace {

// A control as assistive software sees it, in the written tab order.
struct Control {
    const char *object;
    QAccessible::Role role;
    const char *name;
    const char *labelledBy; // the label that names it, or nullptr
};

const Control kTabOrder[] = {
    {"meSource", QAccessible::EditableText, "Source", nullptr},
    {"Button1", QAccessible::Button, "Quit", nullptr},
    {"eLoadFromP", QAccessible::EditableText, "Load from: Path. Leave blank for .exe's directory",
     "Label2"},
    {"eLoadFromF", QAccessible::EditableText, "Load from filename", "Label3"},
    {"buDoIt", QAccessible::Button, "Do it", nullptr},
    {"meOutput", QAccessible::EditableText, "Document", nullptr},
    {"eSaveToP", QAccessible::EditableText, "Save to: Path. Leave blank for .exe's directory",
     "Label5"},
    {"eSaveToF", QAccessible::EditableText, "Save to filename", "Label6"},
};

QString ObjectName(QAccessibleInterface *interface) {
    return interface != nullptr && interface->object() != nullptr
               ? interface->object()->objectName()
               : QString();
}

// The labels that name `interface`, by their object names.
QStringList LabelledBy(QAccessibleInterface *interface) {
    QStringList labels;
    for (const auto &[label, relation] : interface->relations(QAccessible::Label))
        labels.append(ObjectName(label));
    return labels;
}

// Everything under `interface` with the role `role`, depth first.
QList<QAccessibleInterface *> Descendants(QAccessibleInterface *interface, QAccessible::Role role) {
    QList<QAccessibleInterface *> found;
    for (int index = 0; index < interface->childCount(); ++index) {
        QAccessibleInterface *child = interface->child(index);
        if (child->role() == role)
            found.append(child);
        found.append(Descendants(child, role));
    }
    return found;
}

// White text on black, as a high-contrast setting gives it.
QPalette HighContrast() {
    QPalette palette(Qt::white, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, Qt::black);
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, Qt::cyan);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    return palette;
}

// The smallest rectangle that holds every pixel where `a` and `b` differ.
QRect Differences(const QImage &a, const QImage &b) {
    QRect found;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                found |= QRect(x, y, 1, 1);
    return found;
}

} // namespace

// The window as a screen reader reads it and as a keyboard user moves through it.
class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void controlsInTabOrder();
    void errorDialogIsAnAlert();
    void missingPageReportIsThePanesText();
    void focusIsVisible_data();
    void focusIsVisible();

  private:
    template <class Widget> Widget *child(const char *name) const {
        return NamedChild<Widget>(*window_, name);
    }

    std::unique_ptr<TKT517f1> window_;
};

void AccessibilityTest::init() {
    window_ = std::make_unique<TKT517f1>(*TestApplication());
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void AccessibilityTest::cleanup() {
    delete TestApplication()->errorDialog();
    window_.reset();
    QApplication::setPalette(QPalette());
}

void AccessibilityTest::controlsInTabOrder() {
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->text(QAccessible::Name),
             "KT517- read data, create new file. example.org 9jan11e");
    // Tab goes round once and comes back to the first control.
    for (int step = 0; step <= int(std::size(kTabOrder)); ++step) {
        const Control &control = kTabOrder[step % std::size(kTabOrder)];
        QAccessibleInterface *focused =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(focused != nullptr);
        const QString where = QStringLiteral("tab stop %1").arg(step);
        QVERIFY2(ObjectName(focused) == control.object,
                 qPrintable(where + " is " + ObjectName(focused) + ", not " + control.object));
        QVERIFY2(focused->state().focused, qPrintable(where + " is not said to be focused"));
        QCOMPARE(focused->role(), control.role);
        QCOMPARE(focused->text(QAccessible::Name), QString::fromUtf8(control.name));
        QCOMPARE(focused->parent()->object(), window_.get());
        const QStringList expected =
            control.labelledBy ? QStringList{control.labelledBy} : QStringList();
        QCOMPARE(LabelledBy(focused), expected);
        if (control.labelledBy != nullptr) {
            QAccessibleInterface *label =
                QAccessible::queryAccessibleInterface(child<QLabel>(control.labelledBy));
            QCOMPARE(label->role(), QAccessible::StaticText);
            QCOMPARE(label->text(QAccessible::Name), QString::fromUtf8(control.name));
            const auto labelled = label->relations(QAccessible::Labelled);
            QCOMPARE(labelled.size(), 1);
            QCOMPARE(ObjectName(labelled.first().first), control.object);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

void AccessibilityTest::errorDialogIsAnAlert() {
    // A run that cannot create its document: no such folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    child<QLineEdit>("eLoadFromP")->setText(dir.path() + "/");
    QFile page(dir.filePath("index.htm"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(QByteArray(25 * 20, 'x'));
    page.close();
    child<QLineEdit>("eSaveToP")->setText(dir.path() + "/missing/");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);

    QMessageBox *dialog = TestApplication()->errorDialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_COMPARE(QApplication::activeWindow(), dialog);
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(dialog);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), TestApplication()->title());
    // The message is there as text of its own, not only painted.
    QVERIFY(dialog->text().startsWith("Cannot create file "));
    const QList<QAccessibleInterface *> texts = Descendants(alert, QAccessible::StaticText);
    QVERIFY2(std::any_of(texts.begin(), texts.end(),
                         [&](QAccessibleInterface *text) {
                             return text->text(QAccessible::Name) == dialog->text();
                         }),
             "the dialog's message is no text of its own");
    const QList<QAccessibleInterface *> buttons = Descendants(alert, QAccessible::Button);
    QCOMPARE(buttons.size(), 1);
    QAccessibleInterface *ok = buttons.first();
    QCOMPARE(ok->text(QAccessible::Name), "OK");
    QVERIFY(ok->state().focused);
    QCOMPARE(QApplication::focusWidget(), ok->object());
}

void AccessibilityTest::missingPageReportIsThePanesText() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QDir::toNativeSeparators(dir.path() + "/");
    child<QLineEdit>("eLoadFromP")->setText(dir.path() + "/");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);

    QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(child<QWidget>("meSource"));
    QAccessibleTextInterface *text = pane->textInterface();
    QVERIFY(text != nullptr);
    const QString said = text->text(0, text->characterCount());
    QString expected =
        QString::fromStdString(ExpectedNotFoundReport((dir.path() + "/index.htm").toStdString()));
    expected.replace("\r\n", "\n");
    QCOMPARE(said, expected);
}

void AccessibilityTest::focusIsVisible_data() {
    QTest::addColumn<bool>("highContrast");
    // Where the system's own colours are white on black, which Qt follows on Windows (the
    // Windows end-to-end test sets them and says so), the window has them from its start;
    // elsewhere the test gives the application such a palette.
    if (qEnvironmentVariableIsSet("KT517_SYSTEM_HIGH_CONTRAST")) {
        QTest::newRow("the system's high contrast") << true;
        return;
    }
    QTest::newRow("default palette") << false;
    QTest::newRow("high contrast") << true;
}

void AccessibilityTest::focusIsVisible() {
    QFETCH(bool, highContrast);
    if (highContrast) {
        if (!qEnvironmentVariableIsSet("KT517_SYSTEM_HIGH_CONTRAST")) {
            // As the system's setting is there when the program starts.
            window_.reset();
            QApplication::setPalette(HighContrast());
            init();
        }
        const QPalette palette = child<QWidget>("meSource")->palette();
        QCOMPARE(palette.color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(palette.color(QPalette::Text), QColor(Qt::white));
    }
    // Each control drawn without the focus, then with it: the two must differ.
    const std::size_t count = std::size(kTabOrder);
    for (std::size_t index = 0; index < count; ++index) {
        const Control &control = kTabOrder[index];
        auto *widget = child<QWidget>(control.object);
        // The control before it in tab order holds the focus, and Tab brings it over.
        auto *elsewhere = child<QWidget>(kTabOrder[(index + count - 1) % count].object);
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!widget->hasFocus());
        const QImage without = widget->grab().toImage();
        QTest::keyClick(elsewhere, Qt::Key_Tab);
        QTRY_VERIFY(widget->hasFocus());
        const QImage with = widget->grab().toImage();
        // More than a caret, which is a line a pixel or two wide and blinks.
        const QRect changed = Differences(with, without);
        QVERIFY2(changed.width() > 4 && changed.height() > 4,
                 qPrintable(QStringLiteral("%1 shows its focus only in x=%2..%3, y=%4..%5")
                                .arg(control.object)
                                .arg(changed.left())
                                .arg(changed.right())
                                .arg(changed.top())
                                .arg(changed.bottom())));
    }
}

KT517_TEST_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
