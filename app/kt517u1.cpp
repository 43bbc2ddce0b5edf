// SPDX-License-Identifier: MIT
#include "kt517u1.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "application.h"
#include "decimal_separator.h"
#include "mnemonic_label.h"
#include "run_cycle.h"
#include "screen_scaling.h"
#include "settings_change.h"
#include "system_text.h"
#include "text_pane.h"
#include "window_defaults.h"
#include "window_font.h"
#include "window_frame.h"

namespace kt517 {

namespace {

constexpr QPoint kOuterPosition(156, 53);
constexpr QSize kOuterSize(539, 560);

std::string PaneBytes(const QString &shown) {
    const std::string local = ToSystemText(shown);
    std::string bytes;
    bytes.reserve(local.size());
    for (const char byte : local) {
        if (byte == '\n')
            bytes += '\r';
        bytes += byte;
    }
    return bytes;
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The panes keep CR LF line breaks in their bytes, and the widget takes CR LF as one break, so
// the bytes are decoded as they are. A copy without the CRs took fresh memory the size of the
// page on every change, and made a run on a 4 MiB page a tenth slower than the widget alone.
void ShowPaneText(QPlainTextEdit *pane, std::string_view bytes, bool &filling) {
    const QScopedValueRollback<bool> guard(filling, true);
    pane->setPlainText(FromSystemText(bytes));
}

MnemonicLabel *MakeLabel(const char *name, const QString &text, QWidget *window) {
    auto *label = new MnemonicLabel(text, window);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit *MakeEdit(const char *name, QWidget *window) {
    auto *edit = new QLineEdit(window);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

QPlainTextEdit *MakePane(const char *name, QWidget *window) {
    auto *pane = new TextPane(window);
    pane->setObjectName(QLatin1String(name));
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setTabChangesFocus(true);
    return pane;
}

QPushButton *MakeButton(const char *name, const QString &text, QWidget *window) {
    auto *button = new QPushButton(text, window);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TKT517f1::TKT517f1(Application &application, const PathOptions &paths)
    : application_(application), decimalSeparator_(CurrentDecimalSeparator()),
      sourceBytes_("meSource\r\n") {
    setObjectName(QStringLiteral("KT517f1"));
    // Before any control is made, so that each is laid out and sized in it once, and the
    // default face is never loaded.
    const int pixelsPerInch = WindowPixelsPerInch();
    QFont face = WindowFont(pixelsPerInch);
    // Laid out as written at 96 pixels per inch, where "0" is 13 pixels high; elsewhere every
    // length in proportion to the height of "0" in the face at this screen's size.
    if (pixelsPerInch != 96)
        textHeight_ = QFontMetrics(face).size(Qt::TextSingleLine, QStringLiteral("0")).height();
    setFont(face);
    WatchSettingsChanges(*this);

    // The controls that take the focus are made in tab order, so the focus chain needs no
    // repair; the labels never take it.
    meSource = MakePane("meSource", this);
    Button1 = MakeButton("Button1", tr("&Quit"), this);
    eLoadFromP = MakeEdit("eLoadFromP", this);
    eLoadFromF = MakeEdit("eLoadFromF", this);
    buDoIt = MakeButton("buDoIt", tr("&Do it"), this);
    meOutput = MakePane("meOutput", this);
    eSaveToP = MakeEdit("eSaveToP", this);
    eSaveToF = MakeEdit("eSaveToF", this);
    laReloadInt = MakeLabel("laReloadInt", QStringLiteral("laReloadInt"), this);
    Label1 = MakeLabel("Label1",
                       tr("Loads a file. Extracts information. Writes to a second file. "
                          "over-writing previous version."),
                       this);
    Label2 = MakeLabel("Label2", tr("Load from: Path. Leave blank for .exe's directory"), this);
    Label3 = MakeLabel("Label3", tr("Load from filename"), this);
    Label4 = MakeLabel(
        "Label4",
        tr("For \"Getting started with Pachube, see http://example.org/getting-started.htm"), this);
    Label5 = MakeLabel("Label5", tr("Save to: Path. Leave blank for .exe's directory"), this);
    Label6 = MakeLabel("Label6", tr("Save to filename"), this);
    laTmp = MakeLabel("laTmp", QStringLiteral("laTmp"), this);
    // What a screen reader says of each control: a path field is named by the label above it,
    // which it is then also labelled by; the labels hold no "&", so this adds no key. The panes
    // have no label in the window, so they are given names of their own.
    Label2->setBuddy(eLoadFromP);
    Label3->setBuddy(eLoadFromF);
    Label5->setBuddy(eSaveToP);
    Label6->setBuddy(eSaveToF);
    meSource->setAccessibleName(tr("Source"));
    meOutput->setAccessibleName(tr("Document"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A coarse timer may move a tick by 5 %, twenty seconds of a seven-minute period.
    Timer1->setTimerType(Qt::PreciseTimer);
    ShowPaneText(meSource, sourceBytes_, filling_);

    connect(buDoIt, &QPushButton::clicked, this, &TKT517f1::buDoItClick);
    connect(Button1, &QPushButton::clicked, this, &TKT517f1::Button1Click);
    connect(Timer1, &QTimer::timeout, this, &TKT517f1::Timer1Timer);
    connect(meSource, &QPlainTextEdit::textChanged, this, &TKT517f1::meSourceChange);
    connect(meOutput, &QPlainTextEdit::textChanged, this, &TKT517f1::meOutputChange);
    buDoIt->installEventFilter(this);
    Button1->installEventFilter(this);
    const std::array<QLineEdit *, 4> edits = {eLoadFromP, eLoadFromF, eSaveToP, eSaveToF};
    for (std::size_t index = 0; index < edits.size(); ++index)
        pathFields_[index].edit = edits[index];
    for (PathField &field : pathFields_) {
        QLineEdit *edit = field.edit;
        // The user's typing begins an edit; the program's own changes are taken at once.
        connect(edit, &QLineEdit::textEdited, this, [&field] { field.editing = true; });
        connect(edit, &QLineEdit::textChanged, this, [&field](const QString &text) {
            if (!field.editing)
                field.committed = text;
        });
        connect(edit, &QLineEdit::editingFinished, this, [&field] { commitPathField(field); });
    }

    fitFaceToLayout();
    placeControls();
    FormCreate();
    presetPaths(paths);
}

TKT517f1::~TKT517f1() {
    // The fields lose the focus while the widget part goes, after this part's state is gone.
    for (const PathField &field : pathFields_)
        field.edit->disconnect(this);
}

void TKT517f1::FormCreate() {
    setWindowTitle(QStringLiteral("KT517- read data, create new file. example.org 9jan11e"));
    setOutputText({});
    eLoadFromP->setText(Latin1(kDefaultLoadFromPath));
    eLoadFromF->setText(Latin1(kDefaultLoadFromFile));
    eSaveToP->setText(Latin1(kDefaultSaveToPath));
    eSaveToF->setText(Latin1(kDefaultSaveToFile));
    Timer1->start(kReloadInterval);
    laReloadInt->setCaption(tr("Reloads every %1 milli-seconds").arg(Timer1->interval()));
}

void TKT517f1::buDoItClick() {
    // Do it takes the fields as they stand, as finished edits.
    for (PathField &field : pathFields_)
        commitPathField(field);
    ProcessSource();
}

void TKT517f1::Timer1Timer() {
    ProcessSource();
}

void TKT517f1::Button1Click() {
    QCoreApplication::quit();
}

std::string TKT517f1::loadFromPath() const {
    return ToSystemText(pathFields_[0].committed);
}

std::string TKT517f1::loadFromFile() const {
    return ToSystemText(pathFields_[1].committed);
}

std::string TKT517f1::saveToPath() const {
    return ToSystemText(pathFields_[2].committed);
}

std::string TKT517f1::saveToFile() const {
    return ToSystemText(pathFields_[3].committed);
}

const std::string &TKT517f1::sourceText() const {
    if (sourceEdited_) {
        sourceBytes_ = PaneBytes(meSource->toPlainText());
        sourceEdited_ = false;
    }
    return sourceBytes_;
}

std::size_t TKT517f1::sourceCapacity() const {
    return kSourcePaneCapacity;
}

void TKT517f1::setSourceText(std::string text) {
    ShowPaneText(meSource, text, filling_);
    sourceBytes_ = std::move(text);
    sourceEdited_ = false;
    ++sourceVersion_;
}

std::uint64_t TKT517f1::sourceVersion() const {
    return sourceVersion_;
}

const std::string &TKT517f1::outputText() const {
    if (outputEdited_) {
        outputBytes_ = PaneBytes(meOutput->toPlainText());
        outputEdited_ = false;
    }
    return outputBytes_;
}

void TKT517f1::setOutputText(std::string text) {
    ShowPaneText(meOutput, text, filling_);
    outputBytes_ = std::move(text);
    outputEdited_ = false;
}

void TKT517f1::setMarker(std::string_view marker) {
    laTmp->setCaption(FromSystemText(marker));
}

std::string TKT517f1::decimalSeparator() const {
    return decimalSeparator_;
}

RunState &TKT517f1::state() {
    return state_;
}

void TKT517f1::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        decimalSeparator_ = CurrentDecimalSeparator();
    QWidget::changeEvent(event);
}

void TKT517f1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (sized_)
        return;
    sized_ = true;
    // The place and size are meant for the whole window, frame included, but Qt places and
    // sizes the inside. Windows counts every border of the frame, also those it draws
    // invisibly, which Qt's own margins leave out: the system's measure of the frame puts the
    // window where a program of this system would have it.
    if (const std::optional<QMargins> frame = SystemFrameMargins(*this)) {
        setGeometry(QRect(kOuterPosition, kOuterSize).marginsRemoved(*frame));
        return;
    }
    // Where the frame is not known before the window is first shown (X11 frames it later), the
    // inside keeps the whole size; resizing later would undo the user's own resizing.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (!frame.isNull())
        resize(kOuterSize.shrunkBy(frame));
}

bool TKT517f1::eventFilter(QObject *watched, QEvent *event) {
    auto *button = qobject_cast<QPushButton *>(watched);
    if (button == nullptr || (button != buDoIt && button != Button1))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Shortcut) {
        // The mnemonic presses the button where the focus is, as the letter keys do; Qt would
        // move the focus to the button first.
        button->click();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        if (QPushButton *pressed = buttonForKey(button, *static_cast<QKeyEvent *>(event))) {
            pressed->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TKT517f1::ProcessSource() {
    application_.runReportingFailure(this, [this] { kt517::ProcessSource(*this); });
}

void TKT517f1::commitPathField(PathField &field) {
    field.committed = field.edit->text();
    field.editing = false;
}

void TKT517f1::presetPaths(const PathOptions &paths) {
    const std::pair<const std::optional<QString> &, QLineEdit *> fields[] = {
        {paths.loadFromPath, eLoadFromP},
        {paths.loadFromFile, eLoadFromF},
        {paths.saveToPath, eSaveToP},
        {paths.saveToFile, eSaveToF},
    };
    for (const auto &[option, field] : fields) {
        if (option)
            field->setText(*option);
    }
}

void TKT517f1::meSourceChange() {
    if (!filling_) {
        sourceEdited_ = true;
        ++sourceVersion_;
    }
}

void TKT517f1::meOutputChange() {
    if (!filling_)
        outputEdited_ = true;
}

void TKT517f1::placeControls() {
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Labels size themselves to their text; only their top-left corner is placed.
    const auto label = [this](QWidget *control, int left, int top) {
        control->move(scaled(left), scaled(top));
    };
    const auto place = [this](QWidget *control, int left, int top, int width, int height) {
        control->setGeometry(scaled(left), scaled(top), scaled(width), scaled(height));
    };
    label(Label1, 16, 16);
    label(Label2, 16, 48);
    label(Label3, 256, 48);
    place(buDoIt, 400, 48, 75, 25);
    place(eLoadFromP, 8, 72, 241, 21);
    place(eLoadFromF, 256, 72, 121, 21);
    place(Button1, 400, 80, 75, 25);
    label(Label5, 16, 104);
    label(Label6, 256, 104);
    place(eSaveToP, 8, 128, 241, 21);
    place(eSaveToF, 256, 128, 121, 21);
    label(laTmp, 408, 128);
    label(laReloadInt, 8, 160);
    place(meSource, 8, 184, 193, 297);
    place(meOutput, 224, 184, 249, 297);
    label(Label4, 8, 496);

    move(kOuterPosition);
    resize(kOuterSize);
    meSource->setFocus();
}

void TKT517f1::fitFaceToLayout() {
    if (textHeight_ == kWrittenTextHeight)
        return;
    // The height of "0" is rounded up from the face's, and the glyphs' widths are rounded each,
    // so a face scaled by the setting can grow a few per cent faster than the layout (14 px
    // against 16/13 of 11 at 120 per inch): the longest label then ran into its neighbour. The
    // face is made smaller, a pixel at a time, until no label's text grows faster than the
    // places do.
    const QFontMetrics written(WindowFont());
    const QList<MnemonicLabel *> labels = findChildren<MnemonicLabel *>();
    const auto fits = [&](const QFont &face) {
        const QFontMetrics metrics(face);
        return std::all_of(labels.begin(), labels.end(), [&](const MnemonicLabel *label) {
            return metrics.horizontalAdvance(label->text()) * kWrittenTextHeight <=
                   written.horizontalAdvance(label->text()) * textHeight_;
        });
    };
    QFont face = font();
    while (face.pixelSize() > kWindowFontPixels && !fits(face))
        face.setPixelSize(face.pixelSize() - 1);
    setFont(face);
}

int TKT517f1::scaled(int length) const {
    // Rounded to the nearest pixel; the written text height is odd, so there is no tie.
    return (length * textHeight_ + kWrittenTextHeight / 2) / kWrittenTextHeight;
}

QPushButton *TKT517f1::buttonForKey(QPushButton *focused, const QKeyEvent &key) const {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool letter = plain || modifiers == Qt::ShiftModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return plain ? focused : nullptr;
    case Qt::Key_D:
        return letter ? buDoIt : nullptr;
    case Qt::Key_Q:
        return letter ? Button1 : nullptr;
    default:
        return nullptr;
    }
}

} // namespace kt517
