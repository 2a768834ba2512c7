// The auxiliary player's video drawn into its native X window, under a real X server (Xvfb).
#include "core/velmora.h"
#include "playback/purewmpdialog.h"
#include "support/testmedia.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs before main creates the QApplication: without an X server the tests skip, on offscreen.
const bool kHaveDisplay = [] {
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return display;
}();

TEST(VideoWindow, AuxiliaryPlayerDrawsIntoItsVideoArea)
{
    if (!kHaveDisplay)
        GTEST_SKIP() << "needs an X server";
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    TestMedia media;
    ASSERT_TRUE(media.error.isEmpty()) << media.error.toStdString();

    theApp.g_nScreenWidth = 1280;
    theApp.CreateAuxPlayerDialog();
    CPureWMPDialog* aux = theApp.g_pAuxPlayerDialog;
    QWidget* video = aux->VideoWidget();
    ASSERT_TRUE(video->testAttribute(Qt::WA_NativeWindow));
    EXPECT_NE(aux->Player().GetOutputWindow(), 0u);
    EXPECT_EQ(aux->Player().GetOutputWindow(), static_cast<quint32>(video->winId()));

    aux->show();
    aux->OpenMedia(media.video);
    ASSERT_EQ(aux->Player().Play(), 0);
    EXPECT_TRUE(WaitUntil([&] { return aux->Player().GetTime() > 500; }, 8000));
    EXPECT_EQ(aux->Player().GetState(), CVlcPlayer::Playing);
    // The test picture is colourful; the dialog's own background is black.
    int coloured = 0;
    WaitUntil(
        [&] {
            const QImage shot = video->screen()->grabWindow(video->winId()).toImage();
            coloured = 0;
            for (int y = 0; y < shot.height(); y += 8)
                for (int x = 0; x < shot.width(); x += 8)
                    coloured += qGray(shot.pixel(x, y)) > 40 ? 1 : 0;
            return coloured > 100;
        },
        3000);
    EXPECT_GT(coloured, 100) << "the video is drawn into the video area";
    aux->Player().Stop();
    theApp.ExitInstance();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
