// SPDX-License-Identifier: MIT
#include "system_text.h"

#include <QByteArray>

#include "system_encoding.h"

namespace kt517 {

QString FromSystemText(std::string_view bytes) {
    // Where the system encoding is UTF-8, Qt's own decoder gives the same text as the core's
    // rule (the window's tests hold the two side by side) and skips a pass over the page.
    if (platform::SystemEncodingIsUtf8())
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string utf8 = platform::Utf8FromSystemText(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToSystemText(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return platform::SystemTextFromUtf8(std::string_view(utf8.data(), utf8.size()));
}

} // namespace kt517
