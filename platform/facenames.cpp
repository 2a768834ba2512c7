#include "platform/facenames.h"

#include <QFont>
#include <QFontInfo>
#include <QStringList>

void InstallFaceSubstitutes()
{
    const QStringList sans = {
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
        QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Droid Sans Fallback")};
    const QStringList serif = {
        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK JP"),
        QStringLiteral("Source Han Serif SC"), QStringLiteral("AR PL UMing CN")};
    const QStringList kai = QStringList{QStringLiteral("AR PL UKai CN")} + serif;
    const QStringList latin =
        QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("DejaVu Sans")} +
        sans;
    const struct
    {
        const char* face;
        const QStringList& families;
    } faces[] = {
        {"微软雅黑", sans}, {"Microsoft YaHei", sans}, {"黑体", sans},
        {"SimHei", sans},   {"宋体", serif},           {"SimSun", serif},
        {"新宋体", serif},  {"NSimSun", serif},        {"楷体", kai},
        {"KaiTi", kai},     {"Arial", latin},
    };
    for (const auto& f : faces)
        QFont::insertSubstitutions(QString::fromUtf8(f.face), f.families);
}

QString DrawnFamily(const QFont& font)
{
    return QFontInfo(font).family();
}
