#pragma once

// Colours and fonts of the small windows, where the stored Windows values meet Qt.

#include "core/velmora.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

// A stored colour value (0x00BBGGRR) as a QColor.
inline QColor ColorRefToColor(int colorRef)
{
    return QColor(ColorRefRed(colorRef), ColorRefGreen(colorRef), ColorRefBlue(colorRef));
}

// `face` when the system has it, else a Chinese font that it has.
inline QFont ChineseFont(const QString& face, int pointSize, bool bold = false)
{
    QFont font;
    font.setFamilies({face, QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}
