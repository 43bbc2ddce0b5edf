// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

// `text` in the system's encoding (the C library's current locale) as UTF-8, with "&", "<"
// and ">" escaped, so that it can stand in an XML document that declares UTF-8. A byte
// sequence the encoding does not accept, or one cut short, becomes U+FFFD. Plain ASCII without
// those three characters comes back unchanged. Never throws.
std::string XmlTextFromSystemText(std::string_view text);

} // namespace kt517
