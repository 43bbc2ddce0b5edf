// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

class QEvent;

namespace kt517 {

// A multi-line text pane that shows it has the focus as the style shows it for a one-line
// field, with the field's focused frame: some styles draw a pane's frame the same either way,
// and a caret alone, which blinks, is easily missed.
class TextPane : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit TextPane(QWidget *parent = nullptr);

  protected:
    bool event(QEvent *event) override;
};

} // namespace kt517
