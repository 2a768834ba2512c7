// The face names of another desktop resolve to the installed families of their kind.
#include "platform/facenames.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

TEST(FaceNames, OtherDesktopsFacesDrawInTheirKindOfFamily)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")) ||
        !QFontDatabase::families().contains(QStringLiteral("Noto Serif CJK SC")))
        GTEST_SKIP() << "needs the Noto CJK fonts";
    InstallFaceSubstitutes();
    const struct
    {
        const char* face;
        const char* family; // what is drawn starts so
    } cases[] = {
        {"微软雅黑", "Noto Sans CJK"},
        {"Microsoft YaHei", "Noto Sans CJK"},
        {"宋体", "Noto Serif CJK"},
        {"SimSun", "Noto Serif CJK"},
        {"楷体", ""}, // a Kai family where there is one, else a serif CJK one
    };
    for (const auto& c : cases) {
        const QFont font(QString::fromUtf8(c.face), 12);
        const QFontInfo drawn(font);
        SCOPED_TRACE(c.face);
        if (*c.family)
            EXPECT_TRUE(drawn.family().startsWith(QString::fromUtf8(c.family)))
                << drawn.family().toStdString();
        else
            EXPECT_TRUE(drawn.family().contains(QStringLiteral("Kai")) ||
                        drawn.family().startsWith(QStringLiteral("Noto Serif CJK")))
                << drawn.family().toStdString();
        EXPECT_FALSE(drawn.bold()) << "never a bold face in its place";
    }
    // Arial draws in a Latin sans family, not in a CJK one.
    const QFontInfo arial(QFont(QStringLiteral("Arial"), 12));
    EXPECT_FALSE(arial.family().contains(QStringLiteral("CJK"))) << arial.family().toStdString();
    EXPECT_FALSE(arial.family().contains(QStringLiteral("Serif"))) << arial.family().toStdString();
}

} // namespace
