#include "platform/facenames.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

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

namespace {

QString InstalledName(const QStringList& installed, const QString& family)
{
    // A family that several foundries make is listed as "Family [foundry]".
    for (const QString& name : installed) {
        const qsizetype foundry = name.indexOf(u" ["_s);
        if (QStringView(name).left(foundry).compare(family, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
}

} // namespace

QString DrawnFamily(const QFont& font)
{
    // Qt draws in the first listed family the desktop has, else in the first of its substitutes
    // it has. Asking the font database for that spares loading the font (tens of ms for a CJK
    // face), which the font box does while the window is first built.
    const QStringList installed = QFontDatabase::families();
    QStringList families = font.families();
    if (families.isEmpty())
        families = {font.family()};
    for (const QString& family : families)
        if (const QString name = InstalledName(installed, family); !name.isEmpty())
            return name;
    for (const QString& family : families)
        for (const QString& substitute : QFont::substitutes(family))
            if (const QString name = InstalledName(installed, substitute); !name.isEmpty())
                return name;
    return QFontInfo(font).family();
}
