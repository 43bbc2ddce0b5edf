// SPDX-License-Identifier: MIT
#include "system_answers.h"

#include <filesystem>

std::string ExpectedFullPath(const std::string &name) {
    // The system expands no empty name: the message shows it as it stands.
    if (name.empty())
        return name;
    return (std::filesystem::current_path() / name).lexically_normal().string();
}

std::string CannotOpenMessage(const std::string &path, std::uint32_t code) {
    return "Cannot open file \"" + path + "\". " + SystemTextOf(code);
}

std::string CannotCreateMessage(const std::string &path, std::uint32_t code) {
    return "Cannot create file \"" + path + "\". " + SystemTextOf(code);
}
