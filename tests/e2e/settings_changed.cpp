// SPDX-License-Identifier: MIT
// Tells every top-level window that the regional settings changed, as the Control Panel does
// after the user has changed them: WM_SETTINGCHANGE with "intl", to all windows.
#include <windows.h>

int main() {
    DWORD_PTR ignored = 0;
    const LRESULT sent =
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                            SMTO_ABORTIFHUNG, 5000, &ignored);
    return sent != 0 ? 0 : 1;
}
