// SPDX-License-Identifier: MIT
// The source pane's cost in a run, offscreen, on pages as large as the pane takes: a run that
// brings a changed page against the bare widget call that shows the same text, and a run whose
// page did not change, up to its save, against one whose did.

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "application.h"
#include "figures.h"
#include "kt517u1.h"
#include "pane_text.h"
#include "run_cycle.h"
#include "sample_files.h"

namespace {

using kt517::bench::Goal;

constexpr std::size_t kLargestPage = 16 * 1024 * 1024;

// Handles every event that is waiting, and those that handling them posts, so what a widget
// call leaves to the event loop (layout, repaints) is counted with the call.
void Settle() {
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher->processEvents(QEventLoop::AllEvents)) {
    }
}

// How the pages end their lines: as a Windows logger writes them, and as most Linux tools do.
struct PageStyle {
    const char *name;
    const char *lineBreak;
};
constexpr PageStyle kStyles[] = {{"CR LF", "\r\n"}, {"LF", "\n"}};

// The largest page in `style` whose text fits a pane of `capacity` bytes, with `reading`.
std::string LargestPage(std::size_t capacity, const PageStyle &style, const char *reading) {
    std::size_t size = capacity;
    for (;;) {
        std::string page = kt517::bench::SamplePage(size, reading, style.lineBreak);
        const std::size_t textSize = kt517::PaneTextFromBytes(page).size();
        if (textSize <= capacity)
            return page;
        size -= textSize - capacity;
    }
}

// The pane text with the line feeds the widget wants.
std::string LineFeeds(const std::string &text) {
    std::string fed;
    fed.reserve(text.size());
    for (const char byte : text)
        if (byte != '\r')
            fed += byte;
    return fed;
}

// The program's window on a folder holding, in each style, two large pages that differ in
// their reading, and a bare pane made like the window's source pane, for the widget's own cost.
struct PaneFixture {
    kt517::bench::SampleFolder folder;
    kt517::TKT517f1 window;
    QWidget bareWindow;
    QPlainTextEdit *barePane = nullptr;
    std::map<std::string, QString> shown; // what the bare pane is given for each page
    std::string pageInPane;

    explicit PaneFixture(kt517::Application &application) : window(application) {
        const std::size_t capacity = std::min(kLargestPage, window.sourceCapacity());
        for (const PageStyle &style : kStyles) {
            for (const char *reading : {"72.5 F", "73.5 F"}) {
                const std::string page = LargestPage(capacity, style, reading);
                const std::string name = PageName(style, reading[1] == '2');
                folder.write(name, page);
                shown[name] = QString::fromLocal8Bit(LineFeeds(kt517::PaneTextFromBytes(page)));
            }
        }
        field("eLoadFromP")->setText(QString::fromStdString(folder.prefix()));
        field("eSaveToP")->setText(QString::fromStdString(folder.prefix()));
        window.show();

        const auto *source = window.findChild<QPlainTextEdit *>(QStringLiteral("meSource"));
        barePane = new QPlainTextEdit(&bareWindow);
        barePane->setFont(source->font());
        barePane->setLineWrapMode(source->lineWrapMode());
        barePane->setHorizontalScrollBarPolicy(source->horizontalScrollBarPolicy());
        barePane->setVerticalScrollBarPolicy(source->verticalScrollBarPolicy());
        barePane->setGeometry(source->geometry());
        bareWindow.resize(window.size());
        bareWindow.show();
        Settle();
    }

    static std::string PageName(const PageStyle &style, bool first) {
        return std::string(first ? "a-" : "b-") + (style.lineBreak[0] == '\r' ? "crlf" : "lf") +
               ".htm";
    }

    QLineEdit *field(const char *name) {
        return window.findChild<QLineEdit *>(QLatin1String(name));
    }

    // One run of the window on `page`, as a click on "Do it" starts it, with the repaint
    // it causes. Fails the benchmark when the run reports an error.
    void run(const std::string &page, benchmark::State &state) {
        field("eLoadFromF")->setText(QString::fromStdString(page));
        window.buDoItClick();
        Settle();
        if (application().errorDialog() != nullptr)
            state.SkipWithError("the run failed");
        pageInPane = page;
    }

    // The page in `style` that the pane does not hold now.
    std::string otherPage(const PageStyle &style) const {
        const std::string first = PageName(style, true);
        return pageInPane == first ? PageName(style, false) : first;
    }

    static kt517::Application &application() {
        return *static_cast<kt517::Application *>(QCoreApplication::instance());
    }
};

std::unique_ptr<PaneFixture> fixture;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Sets the two sides' times per iteration, in ms, and their ratio as the repetition's counters.
void ReportSides(benchmark::State &state, const char *first, double firstSeconds,
                 const char *second, double secondSeconds) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters[first] = firstSeconds / iterations * 1e3;
    state.counters[second] = secondSeconds / iterations * 1e3;
    state.counters["ratio"] = firstSeconds / secondSeconds;
}

// Each iteration a run that brings the other page, then the bare widget call that shows the
// same text in a pane of its own: the two sides take turns, so noise falls on both alike.
// Each side's page faults are counted too: the two sides share the heap, and the figure moves
// with which of them gets memory the system must hand out afresh.
void ChangedRunAgainstBareCall(benchmark::State &state, const PageStyle &style) {
    using kt517::bench::MinorFaults;
    double run = 0;
    double bare = 0;
    long runFaults = 0;
    long bareFaults = 0;
    for (auto _ : state) {
        const std::string page = fixture->otherPage(style);
        const long startFaults = MinorFaults();
        const auto start = Clock::now();
        fixture->run(page, state);
        const auto between = Clock::now();
        const long betweenFaults = MinorFaults();
        fixture->barePane->setPlainText(fixture->shown[page]);
        Settle();
        run += Seconds(between - start);
        bare += Seconds(Clock::now() - between);
        runFaults += betweenFaults - startFaults;
        bareFaults += MinorFaults() - betweenFaults;
    }
    ReportSides(state, "run_ms", run, "bare_ms", bare);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["run_faults"] = static_cast<double>(runFaults) / iterations;
    state.counters["bare_faults"] = static_cast<double>(bareFaults) / iterations;
}

// The window as a run sees it, noting when the run's save begins: the save is a run's last
// step, and it starts by asking for the save path.
class SaveStartNoted : public kt517::RunWindow {
  public:
    explicit SaveStartNoted(kt517::RunWindow &window) : window_(window) {}

    Clock::time_point saveStarted() const { return saveStarted_; }

    std::string loadFromPath() const override { return window_.loadFromPath(); }
    std::string loadFromFile() const override { return window_.loadFromFile(); }
    std::string saveToPath() const override {
        saveStarted_ = Clock::now();
        return window_.saveToPath();
    }
    std::string saveToFile() const override { return window_.saveToFile(); }
    const std::string &sourceText() const override { return window_.sourceText(); }
    std::size_t sourceCapacity() const override { return window_.sourceCapacity(); }
    void setSourceText(std::string text) override { window_.setSourceText(std::move(text)); }
    std::uint64_t sourceVersion() const override { return window_.sourceVersion(); }
    const std::string &outputText() const override { return window_.outputText(); }
    void setOutputText(std::string text) override { window_.setOutputText(std::move(text)); }
    void setMarker(std::string_view marker) override { window_.setMarker(marker); }
    std::string decimalSeparator() const override { return window_.decimalSeparator(); }
    kt517::RunState &state() override { return window_.state(); }

  private:
    kt517::RunWindow &window_;
    mutable Clock::time_point saveStarted_;
};

// Each iteration a run that brings the other page, then a run of the same page again on the
// same window, timed up to where its save begins. An unchanged run still reads the page and
// compares it with what the pane shows; the safe save that follows is the disk's to decide, and
// is held against its own floor in core_bench.
void UnchangedRunAgainstChangedRun(benchmark::State &state, const PageStyle &style) {
    SaveStartNoted noted(fixture->window);
    double changed = 0;
    double unchanged = 0;
    for (auto _ : state) {
        const std::string page = fixture->otherPage(style);
        const auto start = Clock::now();
        fixture->run(page, state);
        const auto between = Clock::now();
        kt517::ProcessSource(noted);
        changed += Seconds(between - start);
        unchanged += Seconds(noted.saveStarted() - between);
    }
    ReportSides(state, "unchanged_ms", unchanged, "changed_ms", changed);
}

std::string BenchmarkName(const char *comparison, const PageStyle &style) {
    return std::string(comparison) + "/" + (style.lineBreak[0] == '\r' ? "crlf" : "lf");
}

} // namespace

int main(int argc, char **argv) {
    char **arguments = kt517::bench::WithRepetitionFlags(argc, argv);
    benchmark::Initialize(&argc, arguments);
    if (benchmark::ReportUnrecognizedArguments(argc, arguments))
        return 2;
    kt517::Application application(argc, arguments);
    fixture = std::make_unique<PaneFixture>(application);
    for (const PageStyle &style : kStyles) {
        benchmark::RegisterBenchmark(BenchmarkName("ChangedRunAgainstBareCall", style).c_str(),
                                     ChangedRunAgainstBareCall, style)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(BenchmarkName("UnchangedRunAgainstChangedRun", style).c_str(),
                                     UnchangedRunAgainstChangedRun, style)
            ->Unit(benchmark::kMillisecond);
    }

    auto medians = kt517::bench::RunForMedians();
    fixture.reset();
    benchmark::Shutdown();
    bool met = true;
    for (const PageStyle &style : kStyles) {
        const std::string page = std::string("source pane, ") + style.name + " page: ";
        const std::string changed = BenchmarkName("ChangedRunAgainstBareCall", style) + "/ratio";
        const std::string unchanged =
            BenchmarkName("UnchangedRunAgainstChangedRun", style) + "/ratio";
        if (medians.count(changed))
            met &= kt517::bench::ReportFigure(page + "changed run / bare setPlainText",
                                              medians[changed], Goal::AtMost, 1.1);
        if (medians.count(unchanged))
            met &= kt517::bench::ReportFigure(page + "unchanged run without its save / changed run",
                                              medians[unchanged], Goal::AtMost, 0.01);
    }
    return met ? 0 : 1;
}
