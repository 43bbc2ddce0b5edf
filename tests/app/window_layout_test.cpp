// SPDX-License-Identifier: MIT
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "kt517u1.h"
#include "test_main.h"

using kt517::TKT517f1;

namespace {

// A label's text as drawn: a single "&" is hidden, "&&" draws one "&".
QString Drawn(const QString &text) {
    QString drawn;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == '&' && at + 1 < text.size())
            ++at;
        drawn += text[at];
    }
    return drawn;
}

// The columns that a label's text inks, drawn in its font and as it draws it, but with room
// on both sides so that nothing is clipped; relative to where the text starts. Measured from
// the pixels, as the font's own bounding boxes round outwards.
std::pair<int, int> InkColumns(const QLabel &label, const QString &drawn) {
    const QFontMetrics metrics(label.font());
    const int room = metrics.height();
    const QSize size(metrics.horizontalAdvance(drawn), metrics.height());
    QImage image(size.grownBy(QMargins(room, room, room, room)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(label.font());
    painter.drawText(QRect(QPoint(room, room), size),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, drawn);
    painter.end();
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first - room, last - room};
}

// Where a label's text lands in the window: its advance from the left of the label's contents,
// widened by any ink that reaches past it, as a glyph's overhang can.
QRect TextArea(const QLabel &label) {
    const QFontMetrics metrics(label.font());
    const QString drawn = Drawn(label.text());
    const QPoint origin = label.geometry().topLeft() + label.contentsRect().topLeft();
    const auto [first, last] = InkColumns(label, drawn);
    const int left = std::min(0, first);
    const int right = std::max(metrics.horizontalAdvance(drawn), last + 1);
    return QRect(origin + QPoint(left, 0), QSize(right - left, metrics.height()));
}

QString Describe(const QWidget &control) {
    const QRect area = control.geometry();
    return QStringLiteral("%1 at x=%2..%3, y=%4..%5")
        .arg(control.objectName())
        .arg(area.left())
        .arg(area.right())
        .arg(area.top())
        .arg(area.bottom());
}

} // namespace

// The window's texts, measured in the face the machine actually gives the window: each must
// stay clear of its neighbours, or the user reads two texts run together.
class WindowLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    void textsClearOfTheirNeighbours_data();
    void textsClearOfTheirNeighbours();
};

void WindowLayoutTest::textsClearOfTheirNeighbours_data() {
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("at start") << QByteArray();
    QTest::newRow("after a run") << QByteArray("xx-17.8xx");
}

void WindowLayoutTest::textsClearOfTheirNeighbours() {
    QFETCH(QByteArray, marker);
    TKT517f1 window(*TestApplication());
    if (!marker.isEmpty())
        window.setMarker(marker.toStdString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    qInfo("the window's face: %s, %d px", qPrintable(QFontInfo(window.font()).family()),
          QFontInfo(window.font()).pixelSize());

    QList<QWidget *> controls;
    for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisible())
            controls.append(child);
    }
    QVERIFY(controls.size() >= 16);

    for (QWidget *control : controls) {
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            const int text = button->fontMetrics().horizontalAdvance(Drawn(button->text()));
            QVERIFY2(text < button->width(),
                     qPrintable(QStringLiteral("%1's text is %2 px wide, the button %3 px")
                                    .arg(button->objectName())
                                    .arg(text)
                                    .arg(button->width())));
        }
        const auto *label = qobject_cast<QLabel *>(control);
        if (label == nullptr)
            continue;
        const QRect text = TextArea(*label);
        const QString face = QFontInfo(label->font()).family();
        for (QWidget *other : controls) {
            if (other != control && other->geometry().intersects(text))
                QFAIL(qPrintable(QStringLiteral("%1's text in %2 ends at x=%3, over %4")
                                     .arg(label->objectName(), face)
                                     .arg(text.right())
                                     .arg(Describe(*other))));
        }
        QVERIFY2(window.rect().contains(text),
                 qPrintable(QStringLiteral("%1's text in %2 ends at x=%3, past the window's %4 px")
                                .arg(label->objectName(), face)
                                .arg(text.right())
                                .arg(window.width())));
        QVERIFY2(label->geometry().contains(text),
                 qPrintable(QStringLiteral("%1 is cut: its text in %2 reaches x=%3..%4")
                                .arg(Describe(*label), face)
                                .arg(text.left())
                                .arg(text.right())));
    }
    for (QWidget *control : controls) {
        for (QWidget *other : controls) {
            if (other != control && other->geometry().intersects(control->geometry()))
                QFAIL(qPrintable(Describe(*control) + " overlaps " + Describe(*other)));
        }
    }
}

KT517_TEST_MAIN(WindowLayoutTest)

#include "window_layout_test.moc"
