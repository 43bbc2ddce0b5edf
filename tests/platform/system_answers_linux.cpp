// SPDX-License-Identifier: MIT
#include "system_answers.h"

#include <cerrno>

// A missing file, a missing folder and an empty name share ENOENT here, so their messages end
// alike.
const SystemCodes kSystemCodes = {
    .missingFile = ENOENT,
    .missingFolder = ENOENT,
    .readOnly = EACCES,
    .folderInPlace = EISDIR,
    .heldPage = EWOULDBLOCK,
    .emptyName = ENOENT,
    .endsInSeparator = EISDIR,
};
