// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

// `text` in the system encoding as UTF-8 (see Utf8FromSystemText: each byte the encoding does
// not accept becomes U+FFFD, whatever the C library's locale), with "&", "<" and ">" escaped
// and the characters XML 1.0 forbids replaced by U+FFFD, so that it can stand in a document
// that declares UTF-8. Plain ASCII without those three characters comes back unchanged. Never
// throws.
std::string XmlTextFromSystemText(std::string_view text);

} // namespace kt517
