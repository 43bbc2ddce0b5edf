// SPDX-License-Identifier: MIT
#include "window_module.h"

#include "ansi_text_windows.h"
#include "platform_file.h"

#include <windows.h>

#include <string>

namespace kt517 {

namespace {

// The system's text for the failure of the call that just failed, full stop and all, without
// its line break.
std::string LastErrorText() {
    return platform::FailureText({platform::FailureKind::Other, GetLastError()});
}

// The module's name and the system's text for why it failed; the error is taken before the
// name is converted, which may set another.
std::string ModuleFailure(const std::wstring &module) {
    const std::string error = LastErrorText();
    return platform::AnsiFromWide(module, 0) + ": " + error;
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
            loaded.failure = LastErrorText();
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
        loaded.failure = ModuleFailure(module);
        return loaded;
    }
    loaded.entry = reinterpret_cast<WindowEntry>(
        reinterpret_cast<void *>(GetProcAddress(handle, kWindowEntryName)));
    if (loaded.entry == nullptr)
        loaded.failure = ModuleFailure(module);
    return loaded;
}

} // namespace kt517
