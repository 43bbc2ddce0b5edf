// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "six_byte_real.h"

namespace kt517 {

// The page the source pane was last filled from, or found to hold already, and the pane's
// version at that moment. While both still agree, the next run knows an unchanged page from
// one byte comparison instead of comparing it against the pane's text line by line.
struct ShownPage {
    bool known = false;
    std::string bytes;
    std::uint64_t sourceVersion = 0;
};

// The scratch state a run works in. It belongs to the window and outlives the run, so what
// the last run left can still be looked at; no run reads a field before writing it, except
// shownPage, which is carried from run to run.
struct RunState {
    std::string sWork;  // joined input name, reading field, value text, joined output name
    std::string sWork2; // unit letter, then the document's value line
    SixByteReal rReading;
    std::int32_t iValCode = 0;
    ShownPage shownPage;
};

// What a run needs from the window. All texts are bytes in the system's encoding; the window
// decodes them only for display.
class RunWindow {
  public:
    virtual ~RunWindow() = default;

    virtual std::string loadFromPath() const = 0;
    virtual std::string loadFromFile() const = 0;
    virtual std::string saveToPath() const = 0;
    virtual std::string saveToFile() const = 0;

    // The source pane's text, and the most it will take in bytes: a run never sets more.
    virtual const std::string &sourceText() const = 0;
    virtual std::size_t sourceCapacity() const = 0;
    virtual void setSourceText(std::string text) = 0;
    // Changes whenever the source pane's text changes, whether a run sets it or the user
    // edits it.
    virtual std::uint64_t sourceVersion() const = 0;

    // The output pane's text: the document lines, each followed by CR LF.
    virtual const std::string &outputText() const = 0;
    virtual void setOutputText(std::string text) = 0;

    // The marker label, "xx" + value text + "xx".
    virtual void setMarker(std::string_view marker) = 0;

    // One character of the system's encoding, or empty for none.
    virtual std::string decimalSeparator() const = 0;

    virtual RunState &state() = 0;
};

} // namespace kt517
