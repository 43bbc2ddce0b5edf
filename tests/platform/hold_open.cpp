// SPDX-License-Identifier: MIT
// Another program holding a file open, for the Windows file tests:
//   hold_open ACCESS SHARE PATH
// ACCESS is "read" or "write", SHARE any of "r", "w" and "d" (read, write, delete sharing) or
// "-" for none. Prints "held" once the file is open and keeps it open until its input ends.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hold_open read|write SHARE PATH\n");
        return 2;
    }
    const DWORD access = std::strcmp(argv[1], "write") == 0 ? GENERIC_WRITE : GENERIC_READ;
    DWORD share = 0;
    for (const char *c = argv[2]; *c != '\0'; ++c)
        share |= *c == 'r'   ? FILE_SHARE_READ
                 : *c == 'w' ? FILE_SHARE_WRITE
                 : *c == 'd' ? FILE_SHARE_DELETE
                             : 0;
    HANDLE file =
        CreateFileA(argv[3], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("failed %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
