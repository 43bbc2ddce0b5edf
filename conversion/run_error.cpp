// SPDX-License-Identifier: MIT
#include "run_error.h"

#include "system_encoding.h"

#include <filesystem>

namespace kt517 {

namespace {

std::string FileMessage(const char *phrase, const std::string &name, int error) {
    return std::string(phrase) + " \"" + FullPathOf(name) + "\". " + SystemErrorText(error);
}

} // namespace

#ifndef _WIN32
// The Windows file layer gives the full path as the system expands it.
std::string FullPathOf(const std::string &name) {
    std::error_code ignored;
    // An empty name still deserves a path the user can recognise: the current directory.
    auto absolute = std::filesystem::absolute(std::filesystem::path(name), ignored);
    if (absolute.empty())
        return name;
    return absolute.lexically_normal().string();
}
#endif

std::string ErrorDialogText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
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
