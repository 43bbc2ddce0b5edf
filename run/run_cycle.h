// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "run_window.h"

namespace kt517 {

// How a run that did not fail ended.
enum class RunResult {
    Written,       // the document was saved
    SourceMissing, // the source pane holds the not-found report; nothing else was touched
};

// One conversion run: reads the source named by the load fields into the source pane,
// extracts the reading, composes the document into the output pane and saves it to the file
// named by the save fields. A missing source is reported in the source pane, and nothing else
// is touched. Every other failure throws RunError and ends the run where it happens.
RunResult ProcessSource(RunWindow &window);

// `path` immediately followed by `file`; no separator is added.
std::string JoinPath(std::string_view path, std::string_view file);

// Joins the save fields into sWork and writes the output pane's text to that file.
void SaveOutput(RunWindow &window);

// Composes the document for `valueText` (bytes in the system encoding) into the output pane;
// the value line is left in sWork2.
void ComposeOutput(RunWindow &window, std::string_view valueText);

} // namespace kt517
