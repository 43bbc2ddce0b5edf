// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace kt517 {

// "Cannot open file "<full path>". <system text>" for the file named `name` and the
// errno value `error`, thrown as a RunError; the full path as FullPathOf gives it.
[[noreturn]] void ThrowCannotOpen(const std::string &name, int error);

// "Cannot create file "<full path>". <system text>", as ThrowCannotOpen.
[[noreturn]] void ThrowCannotCreate(const std::string &name, int error);

// The full path shown in the two file messages: `name` as the system expands it (see
// platform::FullPath); nothing is looked up on disk.
std::string FullPathOf(const std::string &name);

// The system's text for `error`, in the system encoding, with trailing blanks and full stops
// removed.
std::string SystemErrorText(int error);

} // namespace kt517
