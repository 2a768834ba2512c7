// The main player's video in its native X window through full screen and back, under a real X
// server (Xvfb).
#include "core/velmora.h"
#include "playback/bitslider.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "support/testmedia.h"
#include "support/testutil.h"
#include "support/videowindowutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

// Plays a generated clip through docked pane, full screen and back, and checks that libvlc keeps
// drawing into one unchanged native X window. The helper judges a single moment: the window
// handle, the output window id, advancing play time and coloured pixels. The test calls it after
// each switch with a label that ends up in the failure text. Each call needs the clip to be still
// running, so the stop comes last.
void ExpectDrawingAndPlaying(CPlayerDlg& dlg, const char* when)
{
    QWidget* video = dlg.VideoWidget();
    CVlcPlayer& player = dlg.Player();
    EXPECT_TRUE(video->testAttribute(Qt::WA_NativeWindow)) << when;
    // A null handle would crash the next line, so this one is fatal; it returns from the helper
    // only, and the calling test goes on.
    ASSERT_NE(video->windowHandle(), nullptr) << when;
    EXPECT_TRUE(video->windowHandle()->isVisible()) << when;
    EXPECT_EQ(player.GetOutputWindow(), static_cast<quint32>(video->winId()))
        << when << ": libvlc draws into the video area's window";
    // Progress counts from this reading: if it is 4000, the time must pass 4300, so a frozen
    // picture fails even though earlier playback had advanced.
    const qint64 before = player.GetTime();
    EXPECT_TRUE(WaitUntil([&] { return player.GetTime() > before + 300; }, 60000))
        << when << ": playback goes on";
    EXPECT_EQ(player.GetState(), CVlcPlayer::Playing) << when;
    int coloured = 0;
    // The wait's own result is dropped because the lambda leaves the last count in coloured, which
    // the check below compares and prints.
    WaitUntil([&] { return (coloured = ColouredSamples(video)) > 100; }, 60000);
    EXPECT_GT(coloured, 100) << when << ": the video is drawn";
}

TEST(PlayerWindowX11, VideoKeepsDrawingThroughFullScreenAndBack)
{
    if (!kHaveDisplay)
        GTEST_SKIP() << "needs an X server";
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    TestMedia media;
    ASSERT_TRUE(media.error.isEmpty()) << media.error.toStdString();
    // A longer clip than the test media's, so it plays through both switches.
    const QString clip = media.dir.filePath(u"long.mp4"_s);
    // The clip path is added after the split, so blanks in it cannot break it into several
    // arguments.
    ASSERT_TRUE(media.Run(
        u"ffmpeg"_s,
        u"-hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=size=320x240:rate=25:duration=20 -c:v libx264 -pix_fmt yuv420p"_s.split(u' ') +
            QStringList{clip}));

    theApp.g_strPlayerPaneFill = u"true"_s;
    QMainWindow frame;
    auto* pane = new CPlayerPane(&frame);
    frame.addDockWidget(Qt::LeftDockWidgetArea, pane);
    frame.resize(900, 600);
    frame.show();
    pane->widget()->resize(480, 360);
    CPlayerDlg& dlg = pane->PlayerDlg();
    ASSERT_TRUE(WaitUntil([&] { return frame.isVisible() && dlg.VideoWidget()->isVisible(); }));

    dlg.OpenMedia(clip);
    ASSERT_EQ(dlg.Player().Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return dlg.Player().GetTime() > 300; }, 8000));
    ExpectDrawingAndPlaying(dlg, "docked");
    // Taken while docked and compared after the return, since a recreated window would get another
    // id.
    const WId docked = dlg.VideoWidget()->winId();

    dlg.EnterFullScreen();
    ASSERT_TRUE(WaitUntil([&] { return frame.isFullScreen() && dlg.isVisible(); }));
    EXPECT_EQ(dlg.parentWidget(), pane->widget()) << "the player window stays in its pane";
    ExpectDrawingAndPlaying(dlg, "full screen");
    dlg.ShowControlStrip();
    EXPECT_TRUE(dlg.SeekBar()->isVisible());

    dlg.LeaveFullScreen();
    dlg.HideControlStrip();
    ASSERT_TRUE(WaitUntil([&] { return !frame.isFullScreen() && dlg.isVisible(); }));
    EXPECT_EQ(dlg.size(), pane->widget()->size());
    ExpectDrawingAndPlaying(dlg, "back in the pane");
    EXPECT_EQ(dlg.VideoWidget()->winId(), docked) << "the same X window throughout";
    // Stopped, the area shows black as a whole, not libvlc's last picture that only what a menu
    // or dialog uncovers would clear.
    dlg.Player().Stop();
    EXPECT_TRUE(WaitUntil([&] { return ColouredSamples(dlg.VideoWidget()) == 0; }, 60000))
        << ColouredSamples(dlg.VideoWidget()) << " samples of a picture after the stop";
    theApp.g_strPlayerPaneFill.clear();
}

} // namespace
