// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command_line.h"
#include "run_window.h"

class QEvent;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTimer;

namespace kt517 {

class Application;
class MnemonicLabel;

// The program's window: four path fields, the source and output panes, the buttons that start
// a run and end the program, and the timer that starts a run every seven minutes. It holds the
// panes' texts as bytes in the system encoding and shows them decoded, so a run sees exactly
// the bytes it last put there; what the user types into a pane replaces those bytes.
class TKT517f1 : public QWidget, public RunWindow {
    Q_OBJECT

  public:
    // Builds the window hidden, runs FormCreate, then puts each of `paths` given into its
    // field. Failed runs are reported by `application`.
    explicit TKT517f1(Application &application, const PathOptions &paths = {});
    ~TKT517f1() override;

    // The handlers of the window's events. FormCreate sets the defaults; buDoItClick and
    // Timer1Timer each start one run, reported by the application when it fails;
    // Button1Click asks the application to quit.
    void FormCreate();
    void buDoItClick();
    void Timer1Timer();
    void Button1Click();

    // What a run reads and writes. The texts are bytes in the system encoding; the path fields
    // as last finished editing (Do it finishes every edit first).
    std::string loadFromPath() const override;
    std::string loadFromFile() const override;
    std::string saveToPath() const override;
    std::string saveToFile() const override;

    const std::string &sourceText() const override;
    std::size_t sourceCapacity() const override;
    void setSourceText(std::string text) override;
    std::uint64_t sourceVersion() const override;

    const std::string &outputText() const override;
    void setOutputText(std::string text) override;

    void setMarker(std::string_view marker) override;
    std::string decimalSeparator() const override;
    RunState &state() override;

  protected:
    // Reads the decimal separator again when the locale changes.
    void changeEvent(QEvent *event) override;
    // Gives the window its outer place and size at the first showing, where the frame is known.
    void showEvent(QShowEvent *event) override;
    // Plain D and Q press the buttons, and Enter the focused one, while a button has the
    // focus; a button's Alt mnemonic presses it without taking the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // A path field and its text as the user last finished editing it (Enter, leaving the
    // field or Do it): a tick runs on that text, never on a name half typed.
    struct PathField {
        QLineEdit *edit = nullptr;
        QString committed;
        bool editing = false;
    };

    void ProcessSource();
    static void commitPathField(PathField &field);
    void presetPaths(const PathOptions &paths);
    // Notes that the user edited a pane, so its bytes are taken from the widget next time.
    void meSourceChange();
    void meOutputChange();
    // Makes the face smaller where, scaled for the screen, it would outgrow the layout.
    void fitFaceToLayout();
    void placeControls();
    // A length of the written layout at this screen's pixels per inch.
    int scaled(int length) const;
    QPushButton *buttonForKey(QPushButton *focused, const QKeyEvent &key) const;

    Application &application_;
    RunState state_;
    std::string decimalSeparator_;
    // A pane's bytes are taken afresh from the widget only after the user has edited it.
    mutable std::string sourceBytes_;
    mutable bool sourceEdited_ = false;
    std::uint64_t sourceVersion_ = 0;
    mutable std::string outputBytes_;
    mutable bool outputEdited_ = false;
    bool filling_ = false; // true while a run puts text into a pane
    bool sized_ = false;
    // The height of "0" in the window's face that the written layout was made for, and at
    // this screen's pixels per inch.
    static constexpr int kWrittenTextHeight = 13;
    int textHeight_ = kWrittenTextHeight;
    std::array<PathField, 4> pathFields_; // load path, load file, save path, save file

    QPlainTextEdit *meSource;
    QPushButton *Button1;
    MnemonicLabel *laReloadInt;
    QLineEdit *eLoadFromP;
    QLineEdit *eLoadFromF;
    MnemonicLabel *Label2;
    MnemonicLabel *Label3;
    QTimer *Timer1;
    QPushButton *buDoIt;
    MnemonicLabel *Label1;
    QPlainTextEdit *meOutput;
    MnemonicLabel *Label4;
    QLineEdit *eSaveToP;
    QLineEdit *eSaveToF;
    MnemonicLabel *Label5;
    MnemonicLabel *Label6;
    MnemonicLabel *laTmp;
};

} // namespace kt517
