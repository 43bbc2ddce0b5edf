// SPDX-License-Identifier: MIT
#include "screen_scaling.h"

#include <QByteArray>
#include <QtGlobal>

#include <windows.h>

namespace kt517 {

void LeaveScalingToTheWindow() {
    // Qt then works in the system's own pixels: the frame keeps its outer size, and the window
    // scales its font and its controls itself. The program declares itself aware of the
    // pixels per inch (its manifest), so the system does not stretch it either.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArrayLiteral("0"));
}

int WindowPixelsPerInch() {
    // The system's setting, as a program aware of it is told; one that is not is told 96.
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return 96;
    const int pixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixels > 0 ? pixels : 96;
}

} // namespace kt517
