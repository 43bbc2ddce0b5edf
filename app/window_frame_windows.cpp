// SPDX-License-Identifier: MIT
#include "window_frame.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

namespace kt517 {

std::optional<QMargins> SystemFrameMargins(const QWidget &window) {
    // Other platform plugins, as the tests' offscreen one, make no window of the system's.
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return std::nullopt;
    const auto handle = reinterpret_cast<HWND>(window.internalWinId());
    RECT frame = {};
    RECT client = {};
    POINT origin = {0, 0};
    if (handle == nullptr || !GetWindowRect(handle, &frame) || !GetClientRect(handle, &client) ||
        !ClientToScreen(handle, &origin))
        return std::nullopt;
    return QMargins(origin.x - frame.left, origin.y - frame.top,
                    frame.right - (origin.x + client.right),
                    frame.bottom - (origin.y + client.bottom));
}

} // namespace kt517
