// SPDX-License-Identifier: MIT
#include "window_frame.h"

namespace kt517 {

// The window manager puts the frame around the window once it is mapped, and draws it as it
// likes; nothing here measures it first.
std::optional<QMargins> SystemFrameMargins(const QWidget &) {
    return std::nullopt;
}

} // namespace kt517
