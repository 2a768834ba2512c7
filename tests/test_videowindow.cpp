// The auxiliary player's video drawn into its native X window, under a real X server (Xvfb).
#include "core/velmora.h"
#include "playback/purewmpdialog.h"
#include "support/testmedia.h"
#include "support/testutil.h"
#include "support/videowindowutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    int coloured = 0;
    WaitUntil([&] { return (coloured = ColouredSamples(video)) > 100; }, 3000);
    EXPECT_GT(coloured, 100) << "the video is drawn into the video area";
    aux->Player().Stop();
    theApp.ExitInstance();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
