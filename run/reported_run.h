// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "run_window.h"

namespace kt517 {

// How a run ended, and what a person without the window is told about it.
struct RunReport {
    enum class Outcome { Written, SourceMissing, Failed };
    Outcome outcome = Outcome::Written;
    // Empty for a written document; the not-found report's lines for a missing source; the
    // error dialog's text for a failure. Each line is ended by "\n".
    std::string text;
};

// The text a person is shown for the failure message `message` (bytes in the system
// encoding), in the error dialog or on standard error: the message, with a full stop added
// when it is not empty and its last byte is above ".".
std::string ErrorDialogText(std::string_view message);

// One run over `window` (ProcessSource), with its failure caught: where there is no window,
// this is the one place that catches a failed run. Exceptions that are not std::exception
// pass through.
RunReport ReportedRun(RunWindow &window);

} // namespace kt517
