// SPDX-License-Identifier: MIT
#include "parent_console.h"

namespace kt517 {

// The streams are the terminal's, or wherever they were sent, already.
void UseParentConsole() {}

} // namespace kt517
