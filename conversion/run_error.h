// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kt517 {

// Every failure of a run is one of these; its message is the text the user sees in the
// error dialog, so it is worded exactly as the program has always worded it.
class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text a person is shown for the failure message `message` (bytes in the system
// encoding), in the error dialog or on standard error: the message, with a full stop added
// when it is not empty and its last byte is above ".".
std::string ErrorDialogText(std::string_view message);

// "Cannot open file "<full path>". <system text>" for the file named `name` and the
// errno value `error`; the full path as FullPathOf gives it.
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
