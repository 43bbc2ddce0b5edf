// SPDX-License-Identifier: MIT
#include "window_module.h"

#include <windows.h>

#include <string>

namespace kt517 {

namespace {

// The system's text for `error`, in the ANSI code page, without its line break.
std::string SystemText(DWORD error) {
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, buffer, sizeof buffer, nullptr);
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n'))
        --length;
    return std::string(buffer, length);
}

// `text` in the ANSI code page; a character it has no byte for becomes "?".
std::string AnsiText(const std::wstring &text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

} // namespace

LoadedWindow LoadWindowModule() {
    LoadedWindow loaded;
    // The program's own file, in full: the module is found beside it whatever the current
    // folder, and the system's search for the libraries it needs starts in the same folder.
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (length == 0) {
            loaded.failure = SystemText(GetLastError());
            return loaded;
        }
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        module.resize(module.size() * 2);
    }
    module.erase(module.find_last_of(L"\\/") + 1);
    module += L"" KT517_WINDOW_MODULE;
    const HMODULE handle = LoadLibraryW(module.c_str());
    if (handle == nullptr) {
        loaded.failure = AnsiText(module) + ": " + SystemText(GetLastError());
        return loaded;
    }
    loaded.entry = reinterpret_cast<WindowEntry>(
        reinterpret_cast<void *>(GetProcAddress(handle, kWindowEntryName)));
    if (loaded.entry == nullptr)
        loaded.failure = AnsiText(module) + ": " + SystemText(GetLastError());
    return loaded;
}

} // namespace kt517
