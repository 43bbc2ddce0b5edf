// SPDX-License-Identifier: MIT
#include "system_answers.h"

#include <windows.h>

#include <string_view>

// The two names the program refuses itself carry the codes the system gives for them when
// asked to open them for writing: an empty name is a path not found, a folder's name ending
// in a separator is access denied (as CreateFileW answers under Wine, and on Windows).
const SystemCodes kSystemCodes = {
    .missingFile = ERROR_FILE_NOT_FOUND,
    .missingFolder = ERROR_PATH_NOT_FOUND,
    .readOnly = ERROR_ACCESS_DENIED,
    .folderInPlace = ERROR_ACCESS_DENIED,
    .heldPage = ERROR_SHARING_VIOLATION,
    .emptyName = ERROR_PATH_NOT_FOUND,
    .endsInSeparator = ERROR_ACCESS_DENIED,
};

std::string SystemTextOf(std::uint32_t code) {
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, sizeof buffer, nullptr);
    while (length > 0 && std::string_view(" .\r\n").find(buffer[length - 1]) != std::string::npos)
        --length;
    return std::string(buffer, length);
}
