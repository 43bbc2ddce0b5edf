// SPDX-License-Identifier: MIT
#include "document_text.h"

namespace kt517 {

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

} // namespace

std::string XmlTextFromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Only ASCII bytes and the two non-characters need a look.
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const char byte = utf8[at];
        switch (byte) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        default:
            break;
        }
        // Control characters other than tab, and the non-characters U+FFFE and U+FFFF (EF BF BE
        // and EF BF BF), have no place in XML 1.0 text.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 && byte != '\t') {
            out += kReplacement;
        } else if (value == 0xEF && utf8.compare(at + 1, 2, "\xbf\xbe") == 0) {
            out += kReplacement;
            at += 2;
        } else if (value == 0xEF && utf8.compare(at + 1, 2, "\xbf\xbf") == 0) {
            out += kReplacement;
            at += 2;
        } else {
            out += byte;
        }
    }
    return out;
}

} // namespace kt517
