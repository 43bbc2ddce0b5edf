// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform_file.h"

namespace kt517 {

// "Cannot open file "<full path>". <system text>" for the file named `name` and what went
// wrong with it, `failure`, thrown as a RunError; the full path as FullPathOf gives it.
[[noreturn]] void ThrowCannotOpen(const std::string &name, const platform::Failure &failure);

// "Cannot create file "<full path>". <system text>", as ThrowCannotOpen.
[[noreturn]] void ThrowCannotCreate(const std::string &name, const platform::Failure &failure);

// The full path shown in the two file messages: `name` as the system expands it (see
// platform::FullPath); nothing is looked up on disk.
std::string FullPathOf(const std::string &name);

// The system's text for `failure` (see platform::FailureText), with trailing blanks and full
// stops removed.
std::string SystemErrorText(const platform::Failure &failure);

} // namespace kt517
