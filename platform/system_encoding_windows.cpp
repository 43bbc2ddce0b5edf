// SPDX-License-Identifier: MIT
// The system encoding on Windows: the ANSI code page, converted by the system's own calls,
// as the window toolkit converts it there, never through the C library's locale.
#include "system_encoding.h"

#include "ansi_text_windows.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace kt517::platform {

namespace {

// Each character beyond the BMP as U+FFFD, one UTF-16 unit that no ANSI code page has a byte
// for, so that it becomes one fallback character and not one for each half of its pair.
void OneUnitEach(std::wstring &utf16) {
    std::size_t to = 0;
    for (std::size_t at = 0; at < utf16.size(); ++at, ++to) {
        const bool pair = utf16[at] >= 0xD800 && utf16[at] <= 0xDBFF && at + 1 < utf16.size() &&
                          utf16[at + 1] >= 0xDC00 && utf16[at + 1] <= 0xDFFF;
        utf16[to] = pair ? L'\xFFFD' : utf16[at];
        at += pair ? 1 : 0;
    }
    utf16.resize(to);
}

// `text` through UTF-16, from the code page `from` into the code page `to`. `flags` and
// `fallback` are WideCharToMultiByte's; with a fallback, a character beyond the BMP counts as
// one. A text too long for one call goes in pieces.
std::string Convert(std::string_view text, UINT from, UINT to, DWORD flags, const char *fallback) {
    std::string out;
    constexpr std::size_t kPiece = INT_MAX / 4;
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, kPiece);
        text.remove_prefix(piece.size());
        const int size = static_cast<int>(piece.size());
        const int wide = MultiByteToWideChar(from, 0, piece.data(), size, nullptr, 0);
        if (wide <= 0)
            continue;
        std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
        MultiByteToWideChar(from, 0, piece.data(), size, utf16.data(), wide);
        if (fallback != nullptr)
            OneUnitEach(utf16);
        const int units = static_cast<int>(utf16.size());
        const int length =
            WideCharToMultiByte(to, flags, utf16.data(), units, nullptr, 0, fallback, nullptr);
        if (length <= 0)
            continue;
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(length));
        WideCharToMultiByte(to, flags, utf16.data(), units, out.data() + at, length, fallback,
                            nullptr);
    }
    return out;
}

} // namespace

std::string AnsiFromWide(std::wstring_view text, unsigned long flags, const char *fallback,
                         bool *lossy) {
    const int units = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_ACP, flags, text.data(), units, nullptr, 0, fallback, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    BOOL used = FALSE;
    WideCharToMultiByte(CP_ACP, flags, text.data(), units, bytes.data(), length, fallback,
                        lossy != nullptr ? &used : nullptr);
    if (lossy != nullptr)
        *lossy = used != FALSE;
    return bytes;
}

bool SystemEncodingIsUtf8() {
    return GetACP() == CP_UTF8;
}

std::string Utf8FromSystemText(std::string_view text) {
    // The system gives U+FFFD for bytes its code page has no character for.
    return Convert(text, CP_ACP, CP_UTF8, 0, nullptr);
}

// Without best-fit mapping: the system would otherwise turn a character it has no byte for
// into a look-alike, and a look-alike of "\" or ":" in a path field would name another file.
std::string SystemTextFromUtf8(std::string_view utf8) {
    if (SystemEncodingIsUtf8())
        return std::string(utf8);
    return Convert(utf8, CP_UTF8, CP_ACP, WC_NO_BEST_FIT_CHARS, "?");
}

} // namespace kt517::platform
