// SPDX-License-Identifier: MIT
// For the Windows files alone: the system's wide text in the ANSI code page, in which the
// program holds its names and messages there.
#pragma once

#include <string>
#include <string_view>

namespace kt517::platform {

// `text` in the ANSI code page, converted with WideCharToMultiByte's `flags`. A character the
// code page has no byte for becomes `fallback`, or the code page's own default character where
// that is null; `lossy`, where given, is set to whether any did. Never throws.
std::string AnsiFromWide(std::wstring_view text, unsigned long flags,
                         const char *fallback = nullptr, bool *lossy = nullptr);

} // namespace kt517::platform
