// SPDX-License-Identifier: MIT
#include "document_text.h"

#include <cuchar>
#include <cwchar>

namespace kt517 {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

void AppendUtf8(std::string &out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendEscaped(std::string &out, char32_t c) {
    switch (c) {
    case U'&':
        out += "&amp;";
        break;
    case U'<':
        out += "&lt;";
        break;
    case U'>':
        out += "&gt;";
        break;
    default:
        // Control characters other than tab, and the two non-characters U+FFFE and U+FFFF,
        // have no place in XML 1.0 text.
        if ((c < 0x20 && c != U'\t') || c == 0xFFFE || c == 0xFFFF)
            c = kReplacement;
        AppendUtf8(out, c);
    }
}

} // namespace

std::string XmlTextFromSystemText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // ASCII is the same in every encoding the program can meet, and needs no decoder.
        if (byte < 0x80) {
            AppendEscaped(out, byte);
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t used = std::mbrtoc32(&c, text.data() + at, text.size() - at, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) ||
            used == 0) {
            // An invalid or cut sequence: give up on one byte only, so what follows still reads.
            AppendUtf8(out, kReplacement);
            state = {};
            ++at;
            continue;
        }
        if (used == static_cast<std::size_t>(-3)) {
            AppendEscaped(out, c); // a further character from the same bytes
            continue;
        }
        AppendEscaped(out, c);
        at += used;
    }
    return out;
}

} // namespace kt517
