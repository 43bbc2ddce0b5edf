// SPDX-License-Identifier: MIT
// The floor for the program's start-up and idle figures: a plain Qt program that shows the
// same widgets, with the same texts, in the same places and the same face, and does nothing
// else.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include "window_font.h"

namespace {

void Label(QWidget *window, const char *text, int x, int y) {
    auto *label = new QLabel(QString::fromUtf8(text), window);
    label->adjustSize();
    label->move(x, y);
}

void Edit(QWidget *window, const char *text, const QRect &place) {
    auto *edit = new QLineEdit(QString::fromUtf8(text), window);
    edit->setGeometry(place);
}

void Pane(QWidget *window, const char *text, const QRect &place) {
    auto *pane = new QPlainTextEdit(QString::fromUtf8(text), window);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setGeometry(place);
}

void Button(QWidget *window, const char *text, const QRect &place) {
    auto *button = new QPushButton(QString::fromUtf8(text), window);
    button->setGeometry(place);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    // The program's face, set first as the program sets it, so that both load the same font.
    window.setFont(kt517::WindowFont());
    window.setWindowTitle(QStringLiteral("KT517- read data, create new file. example.org 9jan11e"));
    // Made in the program's tab order, so the same pane takes the focus.
    Pane(&window, "meSource\n", QRect(8, 184, 193, 297)); // the program shows its line break
    Button(&window, "&Quit", QRect(400, 80, 75, 25));
    Edit(&window, "C:/wamp/www/", QRect(8, 72, 241, 21));
    Edit(&window, "index.htm", QRect(256, 72, 121, 21));
    Button(&window, "&Do it", QRect(400, 48, 75, 25));
    Pane(&window, "", QRect(224, 184, 249, 297));
    Edit(&window, "C:/wamp/www/", QRect(8, 128, 241, 21));
    Edit(&window, "kt517.xml", QRect(256, 128, 121, 21));
    Label(&window, "Reloads every 420000 milli-seconds", 8, 160);
    Label(&window,
          "Loads a file. Extracts information. Writes to a second file. over-writing previous "
          "version.",
          16, 16);
    Label(&window, "Load from: Path. Leave blank for .exe's directory", 16, 48);
    Label(&window, "Load from filename", 256, 48);
    Label(&window, "For \"Getting started with Pachube, see http://example.org/getting-started.htm",
          8, 496);
    Label(&window, "Save to: Path. Leave blank for .exe's directory", 16, 104);
    Label(&window, "Save to filename", 256, 104);
    Label(&window, "laTmp", 408, 128);
    window.move(156, 53);
    window.resize(539, 560);
    window.show();
    return application.exec();
}
