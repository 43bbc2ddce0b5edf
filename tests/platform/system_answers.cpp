// SPDX-License-Identifier: MIT
#include "system_answers.h"

#include "file_error.h"

std::string SystemTextOf(std::uint32_t code) {
    // The kind plays no part in the text.
    return kt517::SystemErrorText({kt517::platform::FailureKind::Other, code});
}

std::string CannotOpenMessage(const std::string &path, std::uint32_t code) {
    return "Cannot open file \"" + path + "\". " + SystemTextOf(code);
}

std::string CannotCreateMessage(const std::string &path, std::uint32_t code) {
    return "Cannot create file \"" + path + "\". " + SystemTextOf(code);
}
