// SPDX-License-Identifier: MIT
#include "system_encoding.h"

#include <cstddef>

namespace kt517::platform {

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t ValidSequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned char low = 0x80; // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t at = 2; at < length; ++at)
        if (!IsContinuation(byte(at)))
            return 0;
    return length;
}

} // namespace

bool SystemEncodingIsUtf8() {
    return true;
}

std::string Utf8FromSystemText(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = ValidSequenceLength(text);
        if (length == 0) {
            // Give up on one byte only, so that what follows still reads.
            utf8.append(kReplacement);
            text.remove_prefix(1);
        } else {
            utf8.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return utf8;
}

std::string SystemTextFromUtf8(std::string_view utf8) {
    return std::string(utf8);
}

} // namespace kt517::platform
