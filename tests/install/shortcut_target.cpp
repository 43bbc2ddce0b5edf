// SPDX-License-Identifier: MIT
// Prints what a shortcut starts, as the shell reads it: the program on the first line, the
// folder it starts in on the second. Exits 1, with the system's reason, when the shortcut
// cannot be read.
//
// Usage: shortcut_target LINK
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

int Fail(const char *what, HRESULT result) {
    std::fprintf(stderr, "shortcut_target: %s failed (0x%08lx)\n", what,
                 static_cast<unsigned long>(result));
    return 1;
}

} // namespace

int wmain(int argc, wchar_t *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shortcut_target LINK\n");
        return 2;
    }
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result))
        return Fail("CoInitializeEx", result);
    IShellLinkW *link = nullptr;
    result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void **>(&link));
    if (FAILED(result))
        return Fail("CoCreateInstance(ShellLink)", result);
    IPersistFile *file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    if (FAILED(result))
        return Fail("QueryInterface(IPersistFile)", result);
    result = file->Load(argv[1], STGM_READ);
    if (FAILED(result))
        return Fail("Loading the shortcut", result);
    // The raw path: what the shortcut holds, not a guess the shell would make to repair it.
    wchar_t target[MAX_PATH] = {};
    result = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    if (result != S_OK)
        return Fail("Reading the target", result);
    wchar_t folder[MAX_PATH] = {};
    result = link->GetWorkingDirectory(folder, MAX_PATH);
    if (FAILED(result))
        return Fail("Reading the working folder", result);
    std::printf("%s\n%s\n", Utf8(target).c_str(), Utf8(folder).c_str());
    file->Release();
    link->Release();
    CoUninitialize();
    return 0;
}
