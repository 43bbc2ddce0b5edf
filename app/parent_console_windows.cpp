// SPDX-License-Identifier: MIT
#include "parent_console.h"

#include <windows.h>

#include <cstdio>

namespace kt517 {

namespace {

bool LeadsSomewhere(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    // A handle can be non-null and still lead to no stream, so its file type is asked too.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void UseParentConsole() {
    const bool output = LeadsSomewhere(STD_OUTPUT_HANDLE);
    const bool error = LeadsSomewhere(STD_ERROR_HANDLE);
    // Both streams are judged beforehand, since attaching can change the standard handles; where
    // it fails, neither is reopened.
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!output)
        (void)!std::freopen("CONOUT$", "w", stdout);
    if (!error)
        (void)!std::freopen("CONOUT$", "w", stderr);
}

} // namespace kt517
