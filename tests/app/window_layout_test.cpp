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
#include <cmath>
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
// The label is drawn at the window's device pixel ratio, as the screen shows it.
std::pair<int, int> InkColumns(const QLabel &label, const QString &drawn) {
    const QFontMetrics metrics(label.font());
    const int room = metrics.height();
    const QSize size(metrics.horizontalAdvance(drawn), metrics.height());
    const qreal ratio = label.devicePixelRatioF();
    QImage image(size.grownBy(QMargins(room, room, room, room)) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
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
    return {int(std::floor(first / ratio)) - room, int(std::ceil((last + 1) / ratio)) - 1 - room};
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

// The written layout at 96 pixels per inch: left, top, width and height; a label's size is
// its text's.
struct WrittenPlace {
    const char *control;
    int left, top, width, height;
};

const WrittenPlace kWrittenLayout[] = {
    {"Label1", 16, 16, 0, 0},         {"Label2", 16, 48, 0, 0},
    {"Label3", 256, 48, 0, 0},        {"buDoIt", 400, 48, 75, 25},
    {"eLoadFromP", 8, 72, 241, 21},   {"eLoadFromF", 256, 72, 121, 21},
    {"Button1", 400, 80, 75, 25},     {"Label5", 16, 104, 0, 0},
    {"Label6", 256, 104, 0, 0},       {"eSaveToP", 8, 128, 241, 21},
    {"eSaveToF", 256, 128, 121, 21},  {"laTmp", 408, 128, 0, 0},
    {"laReloadInt", 8, 160, 0, 0},    {"meSource", 8, 184, 193, 297},
    {"meOutput", 224, 184, 249, 297}, {"Label4", 8, 496, 0, 0},
};

// The screen's pixels per inch that the test was started for (KT517_PIXELS_PER_INCH, which
// the end-to-end test sets with the system's setting); 96 where Qt scales the window itself.
int PixelsPerInch() {
    bool given = false;
    const int pixels = qEnvironmentVariableIntValue("KT517_PIXELS_PER_INCH", &given);
    return given ? pixels : 96;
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
    void controlsInTheirWrittenPlaces();
    void textsClearOfTheirNeighbours_data();
    void textsClearOfTheirNeighbours();
};

// At 96 pixels per inch the controls stand where the layout says; at another setting the face
// is scaled by the setting over 96, then every place and size by the new height of "0" in it
// over 13.
void WindowLayoutTest::controlsInTheirWrittenPlaces() {
    const int pixelsPerInch = PixelsPerInch();
    TKT517f1 window(*TestApplication());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QFont byTheSetting = window.font();
    byTheSetting.setPixelSize((11 * pixelsPerInch + 48) / 96);
    const int zero = pixelsPerInch == 96 ? 13 : QFontMetrics(byTheSetting).size(0, "0").height();
    // The face may then be a little smaller, so that the texts keep their room.
    const int face = window.font().pixelSize();
    QVERIFY(face <= byTheSetting.pixelSize());
    QVERIFY(face >= (11 * pixelsPerInch / 96) * 9 / 10);
    qInfo("%d pixels per inch: \"0\" %d px high in a %d px face, the window's face %d px",
          pixelsPerInch, zero, byTheSetting.pixelSize(), face);
    const auto scaled = [zero](int length) { return (length * zero + 6) / 13; };
    for (const WrittenPlace &place : kWrittenLayout) {
        auto *control = window.findChild<QWidget *>(QLatin1String(place.control));
        QVERIFY2(control != nullptr, place.control);
        QCOMPARE(control->parentWidget(), &window);
        const QPoint corner(scaled(place.left), scaled(place.top));
        QVERIFY2(control->pos() == corner, qPrintable(QStringLiteral("%1 at %2,%3, not %4,%5")
                                                          .arg(place.control)
                                                          .arg(control->x())
                                                          .arg(control->y())
                                                          .arg(corner.x())
                                                          .arg(corner.y())));
        if (place.width == 0)
            continue;
        const QSize size(scaled(place.width), scaled(place.height));
        QVERIFY2(control->size() == size, qPrintable(QStringLiteral("%1 is %2 by %3, not %4 by %5")
                                                         .arg(place.control)
                                                         .arg(control->width())
                                                         .arg(control->height())
                                                         .arg(size.width())
                                                         .arg(size.height())));
    }
}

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
    qInfo("the window's face: %s, %d px, at %g device pixels a pixel",
          qPrintable(QFontInfo(window.font()).family()), QFontInfo(window.font()).pixelSize(),
          window.devicePixelRatioF());
    // Scaled up, the controls reach past the window's written size; the user enlarges the
    // window to reach them.
    const QRect all = window.childrenRect();
    if (!window.rect().contains(all))
        window.resize(window.size().expandedTo(QSize(all.right() + 8, all.bottom() + 8)));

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
