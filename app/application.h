// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace kt517 {

// The application title for the program file `programFile`: its name without the folder, cut
// before its first ".", every character after the first in lower case ("KT517.EXE" gives
// "Kt517"). An empty or dot-first name gives an empty title.
QString ApplicationTitle(const QString &programFile);

// The application object. It is the one place where a failed run is caught and reported, in
// an error dialog over the window that started the run.
class Application : public QApplication {
    Q_OBJECT

  public:
    // As QApplication; the title comes from the running program's file name.
    Application(int &argc, char **argv);

    // The caption of the error dialogs.
    const QString &title() const { return title_; }

    // Runs `run`. A std::exception leaving it ends it and is shown in an error dialog, modal
    // to `window`, unless a dialog from an earlier failure is still open; then it is dropped.
    // Returns as soon as the dialog is shown, without waiting for it, so timers keep ticking.
    // Exceptions of other types are not caught.
    void runReportingFailure(QWidget *window, const std::function<void()> &run);

    // The error dialog that is open, or nullptr.
    QMessageBox *errorDialog() const;

  private:
    void showFailure(QWidget *window, const char *message);

    QString title_;
    QPointer<QMessageBox> errorDialog_;
};

} // namespace kt517
