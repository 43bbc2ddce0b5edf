// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>

namespace kt517 {

// The window's face. The labels' places were chosen for the narrow face of Windows; where that is
// missing they still fit in a face of Arial's widths, so Liberation Sans (which the package
// depends on) comes next, before Arial itself and before the desktop's default sans face, whose
// wider texts run into their neighbours.
inline QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace kt517
