// SPDX-License-Identifier: MIT
#include "file_error.h"

#include "platform_file.h"
#include "run_error.h"
#include "system_encoding.h"

namespace kt517 {

namespace {

std::string FileMessage(const char *phrase, const std::string &name, int error) {
    return std::string(phrase) + " \"" + FullPathOf(name) + "\". " + SystemErrorText(error);
}

} // namespace

std::string FullPathOf(const std::string &name) {
    return platform::FullPath(name);
}

std::string SystemErrorText(int error) {
    std::string text = platform::ErrorText(error);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void ThrowCannotOpen(const std::string &name, int error) {
    throw RunError(FileMessage("Cannot open file", name, error));
}

void ThrowCannotCreate(const std::string &name, int error) {
    throw RunError(FileMessage("Cannot create file", name, error));
}

} // namespace kt517
