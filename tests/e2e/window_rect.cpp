// SPDX-License-Identifier: MIT
// Prints the rectangle the system keeps for the top-level window with the title given, frame
// included: "left top width height". Exits 1 when there is no such window.
//
// Usage: window_rect TITLE
#include <windows.h>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_rect TITLE\n");
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[1]);
    RECT frame = {};
    if (window == nullptr || !GetWindowRect(window, &frame)) {
        std::fprintf(stderr, "window_rect: no window titled \"%s\" (error %lu)\n", argv[1],
                     GetLastError());
        return 1;
    }
    std::printf("%ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top);
    return 0;
}
