#pragma once

// Colours and fonts of the small windows, where the stored Windows values meet Qt.

#include "core/velmora.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextEdit>

// A stored colour value (0x00BBGGRR) as a QColor.
inline QColor ColorRefToColor(int colorRef)
{
    return QColor(ColorRefRed(colorRef), ColorRefGreen(colorRef), ColorRefBlue(colorRef));
}

// `face` when the system has it, else the families it is mapped to, else a Chinese font that
// it has. The mapped families are listed: Qt tries every family a font lists before any
// substitute, so "微软雅黑" would otherwise draw in the serif fallback.
inline QFont ChineseFont(const QString& face, int pointSize, bool bold = false)
{
    QFont font;
    font.setFamilies(
        QStringList{face} + QFont::substitutes(face) +
        QStringList{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// The look every later text of a read-only rich text takes: font, text and background colour.
inline void SetReadOnlyTextLook(QTextEdit* edit, const QFont& font, const QColor& text,
                                const QColor& back)
{
    edit->setFont(font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, back);
    edit->setPalette(palette);
    edit->setReadOnly(true);
}
