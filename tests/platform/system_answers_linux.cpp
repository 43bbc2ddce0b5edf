// SPDX-License-Identifier: MIT
#include "system_answers.h"

#include <cerrno>
#include <cstring>

// Ties the failures to errno values, which SystemTextOf can then word through strerror.
const SystemCodes kSystemCodes = {
    .missingFile = ENOENT,
    .missingFolder = ENOENT,
    .readOnly = EACCES,
    .folderInPlace = EISDIR,
    .heldPage = EWOULDBLOCK,
    .emptyName = ENOENT,
    .endsInSeparator = EISDIR,
};

std::string SystemTextOf(std::uint32_t code) {
    // Copied, since a later strerror call may overwrite the text.
    std::string text = std::strerror(static_cast<int>(code));
    // The empty test comes first: back() on an empty string is undefined.
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}
