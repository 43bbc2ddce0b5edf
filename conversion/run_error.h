// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

namespace kt517 {

// Every failure of a run is one of these; its message is the text the user sees in the
// error dialog, so it is worded exactly as the program has always worded it.
class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace kt517
