// SPDX-License-Identifier: MIT
#include "text_pane.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kt517 {

TextPane::TextPane(QWidget *parent) : QPlainTextEdit(parent) {}

bool TextPane::event(QEvent *event) {
    // The frame is the pane's own painting; its contents and scroll bars are children.
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        // Only the frame's ring: what a style fills inside it is never seen.
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(contentsRect())));
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.lineWidth = frameWidth();
        frame.state |= QStyle::State_Sunken | QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &painter, this);
    }
    return handled;
}

} // namespace kt517
