// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

// `utf8`, a valid UTF-8 text, with "&", "<" and ">" escaped and the characters XML 1.0 forbids
// replaced by U+FFFD, so that it can stand in a document that declares UTF-8. Plain ASCII
// without those three characters comes back unchanged. Never throws.
std::string XmlTextFromUtf8(std::string_view utf8);

} // namespace kt517
