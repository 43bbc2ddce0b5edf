// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

// A pane's text is a run of lines, each ended by CR LF; the last one may lack its break.

// The text a pane takes from a file's bytes: everything before the first NUL byte, with every
// lone CR and every lone LF turned into CR LF (so LF CR is two breaks, CR CR LF two as well).
// One pass over the bytes.
std::string PaneTextFromBytes(std::string_view bytes);

// Whether PaneTextFromBytes(bytes) is `text`, found without making that text, so that a run
// which finds its page unchanged costs little more than reading it.
bool PaneTextMatches(std::string_view bytes, std::string_view text);

// Line `index` (from 0) of `text`, without its break; empty past the last line.
std::string_view PaneLine(std::string_view text, std::size_t index);

// `text` followed by one line `line` and its CR LF.
void AppendPaneLine(std::string &text, std::string_view line);

} // namespace kt517
