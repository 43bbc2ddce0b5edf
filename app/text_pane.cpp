// SPDX-License-Identifier: MIT
#include "text_pane.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace kt517 {

TextPane::TextPane(QWidget *parent) : QPlainTextEdit(parent) {}

bool TextPane::event(QEvent *event) {
    // The frame is the pane's own painting; its contents and scroll bars are children.
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(contentsRect())));
        painter.fillRect(rect(), palette().brush(QPalette::Active, QPalette::Highlight));
    }
    return handled;
}

} // namespace kt517
