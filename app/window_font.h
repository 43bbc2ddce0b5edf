// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>

namespace kt517 {

// The window's face, 11 pixels high at 96 pixels per inch and in proportion at others, rounded
// to the nearest pixel. The labels' places were chosen for the narrow face of Windows; where
// that is missing they still fit in a face of Arial's widths, so Liberation Sans (which the
// package depends on) comes next, before Arial itself and before the desktop's default sans
// face, whose wider texts run into their neighbours.
// The face's height in pixels at 96 pixels per inch.
constexpr int kWindowFontPixels = 11;

inline QFont WindowFont(int pixelsPerInch = 96) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    font.setPixelSize((kWindowFontPixels * pixelsPerInch + 48) / 96);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace kt517
