// Icons made on first use draw, size and answer isNull as the icons they stand for.
#include "platform/deferredicon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Renders through QIcon::paint rather than pixmap, so ExpectSame also covers the route a widget
// takes when it draws an icon directly.
QImage Painted(const QIcon& icon, const QSize& size, QIcon::Mode mode)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Without this fill, the area the icon leaves
    // uncovered would differ at random and break the comparison.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
    return image;
}

// Compares what callers can observe, not how either icon is built. Extent 23 at ratio 2.0, for
// instance, asks for up to 46 device pixels, a size the sources here don't hold ready-made, so
// scaling has to agree too.
void ExpectSame(const QIcon& deferred, const QIcon& eager)
{
    EXPECT_EQ(deferred.isNull(), eager.isNull());
    for (const int extent : {16, 23, 32}) {
        const QSize size(extent, extent);
        SCOPED_TRACE(extent);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled}) {
            EXPECT_EQ(deferred.actualSize(size, mode), eager.actualSize(size, mode));
            for (const qreal ratio : {1.0, 2.0}) {
                const QPixmap a = deferred.pixmap(size, ratio, mode);
                const QPixmap b = eager.pixmap(size, ratio, mode);
                EXPECT_EQ(a.size(), b.size());
                EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio());
                EXPECT_EQ(a.toImage(), b.toImage());
            }
            EXPECT_EQ(Painted(deferred, size, mode), Painted(eager, size, mode));
        }
    }
    EXPECT_EQ(deferred.availableSizes(), eager.availableSizes());
}

TEST(DeferredIcon, StandardIconsOfTheStyleAndTheThemeMatchTheIconsMadeAtOnce)
{
    QWidget widget;
    const struct
    {
        QStyle::StandardPixmap icon;
        const char* theme;
    } cases[] = {
        {QStyle::SP_FileDialogNewFolder, nullptr},
        {QStyle::SP_TrashIcon, nullptr},
        {QStyle::SP_BrowserReload, nullptr},
        {QStyle::SP_DirOpenIcon, nullptr},
        {QStyle::SP_ArrowBack, nullptr},
        {QStyle::SP_BrowserStop, nullptr},
        {QStyle::SP_DirHomeIcon, nullptr},
        {QStyle::SP_FileDialogContentsView, nullptr},
        {QStyle::SP_DirClosedIcon, "folder"},
        {QStyle::SP_DriveDVDIcon, "video-x-generic"},
        {QStyle::SP_MediaVolume, "audio-x-generic"},
        {QStyle::SP_MediaPlay, "media-playback-start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.icon));
        // A null name becomes an empty string, which selects the plain style icon below.
        const QString theme = c.theme ? QString::fromLatin1(c.theme) : QString();
        const QIcon standard = widget.style()->standardIcon(c.icon);
        // The style icon is also the fallback of fromTheme, so the expected icon is defined even
        // where the installed theme lacks the name.
        const QIcon eager = theme.isEmpty() ? standard : QIcon::fromTheme(theme, standard);
        ExpectSame(DeferredStandardIcon(&widget, c.icon, theme), eager);
    }
}

TEST(DeferredIcon, FileIconsMatchAndAMissingFileIsNull)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath(u"round.svg"_s);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
               R"(<circle cx="8" cy="8" r="6" fill="#c03020"/></svg>)");
    // Closing flushes the buffered markup to disk, so both icons read the complete file.
    file.close();
    ExpectSame(DeferredFileIcon(svg), QIcon(svg));

    const QIcon missing = DeferredFileIcon(dir.filePath(u"none.svg"_s));
    EXPECT_TRUE(missing.isNull());
    EXPECT_TRUE(missing.pixmap(16).isNull());
}

TEST(DeferredIcon, PicturesMadeForTwoDensitiesMatch)
{
    // Each call builds fresh pixmaps, so the two icons compared share no picture. No Disabled
    // picture is added, which leaves that mode to be derived from the others.
    const auto make = [] {
        QIcon icon;
        for (const qreal ratio : {1.0, 2.0}) {
            for (const auto& [mode, colour] :
                 {std::pair{QIcon::Normal, Qt::gray}, std::pair{QIcon::Active, Qt::white}}) {
                // At ratio 2.0 this is 64x64 device pixels, which the ratio set below turns back
                // into 32x32 logical ones.
                QPixmap picture(QSize(32, 32) * ratio);
                picture.fill(colour);
                picture.setDevicePixelRatio(ratio);
                icon.addPixmap(picture, mode);
            }
        }
        return icon;
    };
    ExpectSame(DeferredIcon(make, false), make());
}

TEST(DeferredIcon, IsMadeOnceOnFirstUseAndACopyChangedBeforeStaysApart)
{
    int made = 0;
    // Counts by reference, so the counter must outlive the icons; it is declared before them.
    const auto make = [&made] {
        ++made;
        QPixmap red(8, 8);
        red.fill(Qt::red);
        return QIcon(red);
    };
    QIcon icon = DeferredIcon(make, false);
    EXPECT_FALSE(icon.isNull());
    // isNull had to answer without running make.
    EXPECT_EQ(made, 0);
    QIcon copy = icon;
    QPixmap blue(8, 8);
    blue.fill(Qt::blue);
    // Adding a picture detaches the copy from the icon it shared data with, so blue must not show
    // up in the original.
    copy.addPixmap(blue, QIcon::Active);
    // The original has only a Normal picture, so an Active request falls back to red.
    EXPECT_EQ(icon.pixmap(8, QIcon::Active).toImage().pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(copy.pixmap(8, QIcon::Active).toImage().pixelColor(4, 4), QColor(Qt::blue));
    icon.pixmap(8);
    // One run for the original and one for the changed copy; the repeated pixmap call above adds
    // none.
    EXPECT_EQ(made, 2);
}

} // namespace
