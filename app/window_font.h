// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>

namespace kt517 {

// The window's face. The labels' places were chosen for the narrow face; where it is missing, a
// face of Arial's widths keeps "Load from: Path..." clear of "Load from filename", which the
// wider default sans face of most Linux desktops overlaps.
inline QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace kt517
