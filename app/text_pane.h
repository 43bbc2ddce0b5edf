// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

class QEvent;

namespace kt517 {

// A multi-line text pane whose frame takes the palette's highlight colour while it has the
// focus. Styles draw a pane's frame the same with and without it (Fusion, and Windows' classic
// and high-contrast look), which leaves only the caret, a blinking line, to show where the
// focus is.
class TextPane : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit TextPane(QWidget *parent = nullptr);

  protected:
    bool event(QEvent *event) override;
};

} // namespace kt517
