// SPDX-License-Identifier: MIT
#include "run_cycle.h"

#include "eeml_document.h"
#include "output_file.h"
#include "pane_text.h"
#include "reading_extraction.h"
#include "run_error.h"
#include "source_file.h"
#include "system_encoding.h"

namespace kt517 {

namespace {

// What the source pane shows instead of the page when the page is not there.
std::string NotFoundReport(std::string_view name) {
    std::string report;
    AppendPaneLine(report, "-------------------------");
    AppendPaneLine(report, "****!*!*!*!*!*!*!*!*!****");
    AppendPaneLine(report, "");
    AppendPaneLine(report, "Could not find a file called...");
    AppendPaneLine(report, name);
    AppendPaneLine(report, "... which was specified for input.");
    return report;
}

// Every window's pane takes no more than its capacity: a longer text fails the run and leaves
// the pane as it was.
void SetSourceText(RunWindow &window, std::string text) {
    if (text.size() > window.sourceCapacity())
        throw RunError("Text exceeds memo capacity");
    window.setSourceText(std::move(text));
}

void LoadSource(RunWindow &window, const std::string &name) {
    std::string bytes = LoadSourceFile(name, window.sourceCapacity());
    // Leaving an unchanged pane alone keeps the user's scroll position and spares the widget
    // a full re-layout of a large page every few minutes.
    ShownPage &shown = window.state().shownPage;
    if (shown.known && shown.sourceVersion == window.sourceVersion() && shown.bytes == bytes)
        return;
    if (!PaneTextMatches(bytes, window.sourceText())) {
        // Let go of the old page first: at the pane's capacity it is megabytes, and the
        // widget's own copies of the new text are at their largest while it takes them.
        shown = {};
        SetSourceText(window, PaneTextFromBytes(bytes));
    }
    shown.known = true;
    shown.bytes = std::move(bytes);
    shown.sourceVersion = window.sourceVersion();
}

} // namespace

std::string JoinPath(std::string_view path, std::string_view file) {
    std::string joined(path);
    joined.append(file);
    return joined;
}

void ComposeOutput(RunWindow &window, std::string_view valueText) {
    RunState &state = window.state();
    state.sWork2 = EemlValueLine(platform::Utf8FromSystemText(valueText));
    // As with the source pane: the same document again leaves the pane, its scroll position
    // and its repaint alone.
    std::string document = EemlDocument(state.sWork2);
    if (document != window.outputText())
        window.setOutputText(std::move(document));
}

void SaveOutput(RunWindow &window) {
    RunState &state = window.state();
    state.sWork = JoinPath(window.saveToPath(), window.saveToFile());
    ReplaceOutputFile(state.sWork, window.outputText());
}

RunResult ProcessSource(RunWindow &window) {
    RunState &state = window.state();
    state.sWork = JoinPath(window.loadFromPath(), window.loadFromFile());
    if (!SourceExists(state.sWork)) {
        SetSourceText(window, NotFoundReport(state.sWork));
        return RunResult::SourceMissing;
    }
    LoadSource(window, state.sWork);
    state.sWork = ExtractReading(window);
    ComposeOutput(window, state.sWork);
    SaveOutput(window);
    return RunResult::Written;
}

} // namespace kt517
