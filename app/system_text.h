// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kt517 {

// `bytes` in the system encoding as the toolkit's text, by the same rule the document's value
// text is decoded by (see system_encoding.h): each byte the encoding does not accept shows as
// one U+FFFD. Fast enough for a page of megabytes.
QString FromSystemText(std::string_view bytes);

// `text` in the system encoding; a character the encoding has no bytes for becomes "?".
std::string ToSystemText(const QString &text);

} // namespace kt517
