// SPDX-License-Identifier: MIT
#include "mnemonic_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace kt517 {

MnemonicLabel::MnemonicLabel(const QString &text, QWidget *parent) : QLabel(parent) {
    // Set before the text, so that a caption such as "<b>" is shown literally rather than guessed
    // to be rich text.
    setTextFormat(Qt::PlainText);
    setCaption(text);
}

void MnemonicLabel::setCaption(const QString &text) {
    setText(text);
    adjustSize();
}

QSize MnemonicLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Measured with the same flags paintEvent draws with, so "&Open" takes the width of "Open" and
    // "a&&b" that of "a&b".
    return fontMetrics().size(textFlags(), text()).grownBy(margins);
}

QSize MnemonicLabel::minimumSizeHint() const {
    return sizeHint();
}

void MnemonicLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The style draws the text in place of QLabel, whose own alignment and word wrap therefore
    // have no effect.
    style()->drawItemText(&painter, contentsRect(), textFlags(), palette(), isEnabled(), text(),
                          foregroundRole());
}

void MnemonicLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        adjustSize();
}

int MnemonicLabel::textFlags() const {
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // Follow the style's choice for the buttons, so that labels and buttons agree on whether
    // underlines are drawn.
    QStyleOption option;
    option.initFrom(this);
    // Hiding drops only the underline; the "&" itself still goes from the text.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;
    return flags;
}

} // namespace kt517
