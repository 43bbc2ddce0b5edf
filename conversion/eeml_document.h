// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kt517 {

inline constexpr std::string_view kEemlNamespace = "http://www.eeml.org/xsd/005";

// The value line of the document for `valueText`, a valid UTF-8 text: six spaces, <value>,
// the text made safe for XML (see XmlTextFromUtf8), </value>.
std::string EemlValueLine(std::string_view valueText);

// The whole eight-line document around `valueLine`, every line ended by CR LF.
std::string EemlDocument(std::string_view valueLine);

} // namespace kt517
