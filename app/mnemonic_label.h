// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

class QEvent;
class QPaintEvent;

namespace kt517 {

// A one-line label that draws its text the way the buttons draw theirs: an "&" is hidden and
// underlines the character after it, "&&" draws one "&". It registers no shortcut, so a
// marker text holding "&" cannot steal a key from the window.
class MnemonicLabel : public QLabel {
    Q_OBJECT

  public:
    explicit MnemonicLabel(const QString &text, QWidget *parent = nullptr);

    // Shows `text` and sizes the label to it, keeping its top-left corner.
    void setCaption(const QString &text);

    // The size of the text as drawn, without the hidden "&" characters.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    // Sizes the label to its text again when its font changes.
    void changeEvent(QEvent *event) override;

  private:
    int textFlags() const;
};

} // namespace kt517
