// SPDX-License-Identifier: MIT
// Prints what a program file's version resource says, as Properties reads it: one NAME=VALUE
// line for each of the names asked for, from the first language the file lists, and the
// fixed file version as FILEVERSION=A.B.C.D. Exits 1 when the file has no version resource.
//
// Usage: version_info FILE NAME...
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t *text, int length = -1) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    if (length < 0 && !bytes.empty())
        bytes.pop_back();
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2)
        return 2;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], nullptr);
    std::vector<unsigned char> info(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, info.data())) {
        std::fprintf(stderr, "version_info: no version resource (%lu)\n", GetLastError());
        return 1;
    }
    struct Language {
        WORD language, codePage;
    } *languages = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&languages), &length) ||
        length < sizeof(Language))
        return 1;
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", languages->language,
                  languages->codePage);
    for (int index = 2; index < argc; ++index) {
        const std::wstring name = std::wstring(block) + argv[index];
        wchar_t *value = nullptr;
        UINT characters = 0;
        const bool found = VerQueryValueW(info.data(), name.c_str(),
                                          reinterpret_cast<void **>(&value), &characters) &&
                           characters > 0;
        std::printf("%s=%s\n", Utf8(argv[index]).c_str(), found ? Utf8(value).c_str() : "");
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length))
        std::printf("FILEVERSION=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                    unsigned{LOWORD(fixed->dwFileVersionMS)},
                    unsigned{HIWORD(fixed->dwFileVersionLS)},
                    unsigned{LOWORD(fixed->dwFileVersionLS)});
    return 0;
}
