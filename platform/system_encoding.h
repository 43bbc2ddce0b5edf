// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517::platform {

// The system encoding: the one rule for every text the program holds as bytes (the panes, the
// path fields, the messages and the value text alike). On Linux it is UTF-8 whatever the C
// library's locale says, as the window toolkit takes it there; on Windows the ANSI code page.

// Whether the system encoding is UTF-8, so that a UTF-8 decoder may stand in for
// Utf8FromSystemText.
bool SystemEncodingIsUtf8();

// `text`, in the system encoding, as UTF-8. Every byte that neither starts nor continues a
// whole valid sequence becomes one U+FFFD, as the toolkit decodes it, so that what a pane shows
// and what the document publishes agree. Never throws.
std::string Utf8FromSystemText(std::string_view text);

// `utf8`, a valid UTF-8 text, in the system encoding; a character the encoding has no bytes for
// becomes "?". Never throws.
std::string SystemTextFromUtf8(std::string_view utf8);

} // namespace kt517::platform
