// SPDX-License-Identifier: MIT
// The window's side of the program, built as the module the program loads when the window is
// wanted (see window_module.h); the command line has been checked by then.
#include <QByteArray>
#include <QCoreApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QList>
#include <QMessageLogContext>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "application.h"
#include "command_line.h"
#include "kt517u1.h"
#include "parent_console.h"
#include "screen_scaling.h"
#include "system_text.h"
#include "termination_signals.h"
#include "without_window.h"

namespace {

constexpr int kNoDisplay = 2;

// A message of the toolkit's, with what it said of where it came from.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

// The toolkit's messages while its application object is being made, and the handler they
// go to afterwards. Where no window system can be opened (no display, one that cannot be
// reached, no platform plugin that works) the toolkit writes its reasons and then ends the
// program with a fatal message, an abort; a user on a machine without a display is better
// served by one line that says what to run instead.
std::mutex heldLock;
std::vector<HeldMessage> held;
QtMessageHandler afterwards = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg) {
        kt517::UseParentConsole();
        const std::string line = kt517::ToSystemText(
            QCoreApplication::applicationName() +
            QStringLiteral(": the window needs a display, and none could be opened; without "
                           "one, use --once or --service (see --help).\n"));
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        // The application object is half made: nothing of it can be taken down in order.
        std::_Exit(kNoDisplay);
    }
    const std::lock_guard<std::mutex> lock(heldLock);
    held.push_back({type, context.file, context.function, context.category, context.line, text});
}

// What the context said, null where it said nothing.
const char *Text(const QByteArray &said) {
    return said.isNull() ? nullptr : said.constData();
}

// Makes the window's application object; the messages held meanwhile go on to where they
// would have gone, in their order, once it stands.
std::unique_ptr<kt517::Application> OpenWindowSystem(int &argc, char **argv) {
    afterwards = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<kt517::Application>(argc, argv);
    qInstallMessageHandler(afterwards);
    const std::lock_guard<std::mutex> lock(heldLock);
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(Text(message.file), message.line, Text(message.function),
                                         Text(message.category));
        afterwards(message.type, context, message.text);
    }
    held.clear();
    return application;
}

// The icon as images drawn beforehand at the sizes window systems ask for: an SVG one would
// load Qt's SVG plugin and library at every start, and Qt for Windows has none, which left
// the window there with no icon of its own. Each image is read as the PNG it is, by Qt's own
// reader (left to find the format itself, Qt asks every image plugin, loading them all, the
// SVG one too), and only when the window system first asks for a size near it: decoding all
// of them up front cost a few milliseconds of every start, also where no icon is ever shown.
class WindowIconEngine final : public QIconEngine {
  public:
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override {
        const QPixmap &image = imageFor(size);
        if (image.isNull() || (image.width() <= size.width() && image.height() <= size.height()))
            return image;
        return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = SideFor(size);
        return QSize(side, side).scaled(size.boundedTo(QSize(side, side)), Qt::KeepAspectRatio);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : kSides)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine *clone() const override { return new WindowIconEngine(*this); }

  private:
    static constexpr std::array<int, 7> kSides{16, 24, 32, 48, 64, 128, 256};

    // The smallest image that fills `size`, else the largest there is.
    static int SideFor(const QSize &size) {
        const int wanted = std::max(size.width(), size.height());
        for (const int side : kSides)
            if (side >= wanted)
                return side;
        return kSides.back();
    }

    const QPixmap &imageFor(const QSize &size) {
        const int side = SideFor(size);
        QPixmap &image = images_[static_cast<std::size_t>(
            std::find(kSides.begin(), kSides.end(), side) - kSides.begin())];
        if (image.isNull()) {
            QImageReader reader(QStringLiteral(":/kt517-%1.png").arg(side), "png");
            reader.setAutoDetectImageFormat(false);
            image = QPixmap::fromImage(reader.read());
        }
        return image;
    }

    std::array<QPixmap, kSides.size()> images_;
};

} // namespace

extern "C" Q_DECL_EXPORT int kt517RunWindow(int *argc, char **argv) {
    kt517::LeaveScalingToTheWindow();
    const std::unique_ptr<kt517::Application> application = OpenWindowSystem(*argc, argv);
    // A logout or a service stop then ends the program as Quit does, never halfway through a
    // run, which would leave a temporary file in the served folder.
    kt517::QuitOnTerminationRequest(*application);
    const kt517::CommandLine commandLine = kt517::ParseCommandLine(QCoreApplication::arguments());
    if (commandLine.mode != kt517::CommandLine::Mode::Window) {
        kt517::UseParentConsole();
        return kt517::RunWithoutWindow(commandLine);
    }
    application->setWindowIcon(QIcon(new WindowIconEngine));
    kt517::TKT517f1 KT517f1(*application, commandLine.paths);
    KT517f1.show();
    return application->exec();
}
