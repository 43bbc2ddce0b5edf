// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>

#include <optional>

class QWidget;

namespace kt517 {

// The widths of the frame the system has put around the top-level `window`, side by side, as
// the system itself measures them: on Windows from the window's own rectangle against its client
// area, once the native window exists (from its first showEvent on). Nothing where the system
// frames windows later or not at all: on Linux the window manager, after the window is shown.
std::optional<QMargins> SystemFrameMargins(const QWidget &window);

} // namespace kt517
