// SPDX-License-Identifier: MIT
#include "application.h"

#include <QFileInfo>
#include <QMessageBox>

#include <exception>

#include "reported_run.h"
#include "system_text.h"

namespace kt517 {

QString ApplicationTitle(const QString &programFile) {
    const QString name = QFileInfo(programFile).fileName();
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv), title_(ApplicationTitle(applicationFilePath())) {}

void Application::runReportingFailure(QWidget *window, const std::function<void()> &run) {
    // Qt's widget and GUI libraries are built without exception support: a failure unwinding
    // through their event dispatch would skip their clean-up and leave half-finished state
    // behind, so it is caught here, between the toolkit and the run.
    try {
        run();
    } catch (const std::exception &failure) {
        showFailure(window, failure.what());
    }
}

QMessageBox *Application::errorDialog() const {
    // A closed dialog lingers until the event loop deletes it; it no longer counts as open.
    return errorDialog_ && errorDialog_->isVisible() ? errorDialog_.data() : nullptr;
}

void Application::showFailure(QWidget *window, const char *message) {
    // The feed has to recover by itself, so the timer must keep starting runs while a dialog
    // waits for its OK; one dialog says all a stack of them would.
    if (errorDialog() != nullptr)
        return;
    auto *dialog =
        new QMessageBox(QMessageBox::Critical, title_, FromSystemText(ErrorDialogText(message)),
                        QMessageBox::Ok, window);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    errorDialog_ = dialog;
    // Not every window system hands the activation back to the window once its dialog goes;
    // activating it again also gives the focus back to the control that had it.
    if (window != nullptr)
        connect(dialog, &QDialog::finished, window, &QWidget::activateWindow);
    // open() shows the dialog modal to the window without a nested event loop; exec() would
    // hold the timer's tick handler open, and the timer does not tick again until it returns.
    dialog->open();
}

} // namespace kt517
