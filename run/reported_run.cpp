// SPDX-License-Identifier: MIT
#include "reported_run.h"

#include <exception>
#include <string_view>

#include "run_cycle.h"

namespace kt517 {

namespace {

// The pane's CR LF breaks as the plain line feeds a terminal or a journal expects.
std::string LinesOf(std::string_view paneText) {
    std::string lines;
    lines.reserve(paneText.size());
    for (std::size_t found; (found = paneText.find("\r\n")) != std::string_view::npos;) {
        lines.append(paneText.substr(0, found)).append("\n");
        paneText.remove_prefix(found + 2);
    }
    return lines.append(paneText);
}

} // namespace

std::string ErrorDialogText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

RunReport ReportedRun(RunWindow &window) {
    try {
        if (ProcessSource(window) == RunResult::Written)
            return {};
        return {RunReport::Outcome::SourceMissing, LinesOf(window.sourceText())};
    } catch (const std::exception &failure) {
        return {RunReport::Outcome::Failed, ErrorDialogText(failure.what()) + "\n"};
    }
}

} // namespace kt517
