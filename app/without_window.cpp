// SPDX-License-Identifier: MIT
#include "without_window.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "decimal_separator.h"
#include "feed_service.h"
#include "reported_run.h"
#include "system_service.h"
#include "system_text.h"
#include "window_defaults.h"

namespace kt517 {

namespace {

// Carries out a parsed command line without a window: the mode decides between printing its
// prepared text, making a single run and keeping a service going in the event loop, and the result
// becomes the exit status. The single run and the service start from the same path texts and
// decimal separator and report on standard error, which leaves standard output to help and
// version.
constexpr int kWritten = 0;
constexpr int kSourceMissing = 1;
constexpr int kFailed = 2;

// The length comes from the view, so the bytes need no terminating null.
void Write(std::FILE *stream, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void WriteText(std::FILE *stream, const QString &text) {
    Write(stream, ToSystemText(text));
}

// The path fields' rule for turning text into the bytes a run reads.
std::string Bytes(const std::optional<QString> &option, std::string_view fallback) {
    // Only an absent option takes the fallback; one given as empty text still counts as given.
    return option ? ToSystemText(*option) : std::string(fallback);
}

// Each option given, else the field's default.
PathTexts PathTextsFrom(const PathOptions &options) {
    return {Bytes(options.loadFromPath, kDefaultLoadFromPath),
            Bytes(options.loadFromFile, kDefaultLoadFromFile),
            Bytes(options.saveToPath, kDefaultSaveToPath),
            Bytes(options.saveToFile, kDefaultSaveToFile)};
}

int RunOnce(const PathOptions &paths) {
    HeadlessWindow window(PathTextsFrom(paths), CurrentDecimalSeparator());
    const RunReport report = ReportedRun(window);
    // Written before the outcome is examined, so the report appears whether or not the run
    // succeeded.
    Write(stderr, report.text);
    switch (report.outcome) {
    case RunReport::Outcome::Written:
        return kWritten;
    case RunReport::Outcome::SourceMissing:
        return kSourceMissing;
    case RunReport::Outcome::Failed:
        break;
    }
    return kFailed;
}

// Started by the system's service manager, the service tells it how it stands and writes
// where the system keeps a service's messages; otherwise to standard error.
int RunService(const PathOptions &paths) {
    const bool managed = ServeServiceManager();
    FeedService service(PathTextsFrom(paths), CurrentDecimalSeparator(),
                        std::chrono::milliseconds(kReloadInterval),
                        [managed](std::string_view text, bool failed) {
                            if (managed)
                                LogForServiceManager(text, failed);
                            else
                                Write(stderr, text);
                        });
    service.start();
    return EndService(QCoreApplication::exec());
}

} // namespace

int RunWithoutWindow(const CommandLine &commandLine) {
    switch (commandLine.mode) {
    case CommandLine::Mode::Help:
    case CommandLine::Mode::Version:
        WriteText(stdout, commandLine.text);
        return 0;
    case CommandLine::Mode::Once:
        return RunOnce(commandLine.paths);
    case CommandLine::Mode::Service:
        return RunService(commandLine.paths);
    case CommandLine::Mode::Window: // only main can open it; its text is empty
    case CommandLine::Mode::Error:
        break;
    }
    WriteText(stderr, commandLine.text);
    return kFailed;
}

} // namespace kt517
