// The auxiliary player's video drawn into its native X window, under a real X server (Xvfb).
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "platform/windowtimers.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/purewmpdialog.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "support/frametest.h"
#include "support/testmedia.h"
#include "support/testutil.h"
#include "support/videowindowutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A three-minute test picture, so it plays through every switch; empty when it cannot be made.
QString LongClip(TestMedia& media)
{
    const QString clip = media.dir.filePath(u"long.mp4"_s);
    const bool made =
        media.Run(u"ffmpeg"_s, u"-hide_banner -loglevel error -y -f lavfi -i "
                               "testsrc=size=320x240:rate=25:duration=180 -c:v "
                               "libx264 -preset ultrafast -pix_fmt yuv420p"_s.split(u' ') +
                                   QStringList{clip});
    return made ? clip : QString();
}

// Makes `program` the program folder, with the user data folder the frame writes into.
bool UseProgramFolder(const QTemporaryDir& program)
{
    if (!program.isValid() || !QDir().mkpath(program.filePath(u"AppData/UserData"_s)))
        return false;
    theApp.SetProgramFolder(program.path());
    return true;
}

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
    // The player is made on first use, and then draws into the video area's own X window.
    EXPECT_NE(aux->Player().GetOutputWindow(), 0u);
    ASSERT_TRUE(video->testAttribute(Qt::WA_NativeWindow));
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

// The main window's player pane under a window manager: full screen and back ten times with the
// video drawn in the pane each time and no window of libvlc's own; the window manager's close of
// the full-screen window returns it to the pane; SIGTERM quits through the close sequence.
TEST(VideoWindow, FullScreenRoundTripsCloseAndQuitInTheMainWindow)
{
    if (!kHaveDisplay)
        GTEST_SKIP() << "needs an X server";
    WindowManager wm;
    if (!wm.Running())
        GTEST_SKIP() << "needs openbox";
    TestMedia media;
    ASSERT_TRUE(media.error.isEmpty()) << media.error.toStdString();
    const QString clip = LongClip(media);
    ASSERT_FALSE(clip.isEmpty());
    QTemporaryDir program;
    ASSERT_TRUE(UseProgramFolder(program));
    CManualClock clock; // the frame's own timers wait; the player window's run
    CMainFrame* frame = CreateTestFrame(&clock);
    ASSERT_NE(frame, nullptr);
    frame->showMaximized();
    frame->PlayerPane()->show();
    CPlayerDlg& dlg = frame->PlayerPane()->PlayerDlg();
    ASSERT_TRUE(WaitUntil([&] { return frame->isVisible() && dlg.VideoWidget()->isVisible(); }));
    dlg.OpenMedia(clip);
    ASSERT_EQ(dlg.Player().Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return dlg.Player().GetTime() > 300; }, 8000));
    const QStringList shown = ShownTopLevelNames();

    auto drawn = [&](const char* when) {
        int coloured = 0;
        WaitUntil([&] { return (coloured = ColouredSamples(dlg.VideoWidget())) > 100; }, 4000);
        EXPECT_GT(coloured, 100) << when << ": the video is drawn";
        EXPECT_EQ(dlg.Player().GetState(), CVlcPlayer::Playing) << when;
    };
    auto backInThePane = [&](const char* when) {
        ASSERT_TRUE(WaitUntil([&] { return !frame->isFullScreen() && dlg.isVisible(); })) << when;
        ASSERT_TRUE(WaitUntil([&] {
            return frame->isVisible() && frame->windowHandle()->isExposed();
        })) << when
            << ": the main window is back";
        drawn(when);
    };
    drawn("docked");
    for (int round = 1; round <= 10 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        dlg.EnterFullScreen();
        ASSERT_TRUE(WaitUntil([&] { return frame->isFullScreen() && dlg.isVisible(); }));
        drawn("full screen");
        if (round % 2) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            esc.setTimestamp(ulong(round)); // a new key press each time
            QApplication::sendEvent(dlg.VideoWidget(), &esc);
        } else {
            dlg.LeaveFullScreen();
        }
        backInThePane("back in the pane");
    }
    EXPECT_EQ(ShownTopLevelNames(), shown) << "no window of libvlc's own";

    // The window manager's close (Alt+F4) of the full-screen window.
    dlg.EnterFullScreen();
    ASSERT_TRUE(
        WaitUntil([&] { return frame->isFullScreen() && frame->windowHandle()->isExposed(); }));
    const QString id = QString::number(frame->winId());
    QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, id});
    QProcess::execute(u"xdotool"_s, {u"key"_s, u"--window"_s, id, u"alt+F4"_s});
    backInThePane("after the close");

    // SIGTERM: the program ends through the close sequence, which writes UI.data.
    QFile::remove(theApp.g_strUiDataPath);
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(QFileInfo::exists(theApp.g_strUiDataPath));
    EXPECT_FALSE(dlg.Player().GetState() == CVlcPlayer::Playing);
    theApp.ExitInstance();
    theApp.SetProgramFolder(QString());
}

// The real main window with its own timers running and a long clip playing in its player pane,
// shown as the lesson's road shows it, under a window manager.
class PlayingFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kHaveDisplay)
            GTEST_SKIP() << "needs an X server";
        if (!wm.Running())
            GTEST_SKIP() << "needs openbox";
        ASSERT_TRUE(media.error.isEmpty()) << media.error.toStdString();
        const QString clip = LongClip(media);
        ASSERT_FALSE(clip.isEmpty());
        ASSERT_TRUE(UseProgramFolder(program));
        frame = CreateTestFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        frame->showMaximized();
        theApp.g_strCurMediaPath = clip;
        frame->OnShowPlayerPane();
        dlg = &frame->PlayerPane()->PlayerDlg();
        video = dlg->VideoWidget();
        ASSERT_TRUE(WaitUntil([&] { return frame->isVisible() && video->isVisible(); }));
        WaitUntil([] { return false; }, 1000);
        dlg->OpenMedia(clip);
        ASSERT_EQ(dlg->Player().Play(), 0);
        ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetTime() > 300; }, 8000));
        WaitUntil([] { return false; }, 1500); // the frame's start-up steps run
        frame->OnShowPlayerPane();
        WaitUntil([] { return false; }, 500);
        shown = ShownTopLevelNames();
    }
    void TearDown() override
    {
        if (dlg)
            dlg->Player().Stop();
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }

    // The video seen in the pane on the X server's screen, as the user sees it.
    void ExpectSeen(const char* when)
    {
        const QRect rect(video->mapToGlobal(QPoint(0, 0)), video->size());
        int coloured = 0;
        WaitUntil([&] { return (coloured = ColouredScreenSamples(rect)) > 100; }, 5000);
        EXPECT_GT(coloured, 100) << when << ": the video is seen on the screen";
        EXPECT_EQ(dlg->Player().GetState(), CVlcPlayer::Playing) << when;
    }

    WindowManager wm;
    TestMedia media;
    QTemporaryDir program;
    CMainFrame* frame = nullptr;
    CPlayerDlg* dlg = nullptr;
    QWidget* video = nullptr;
    QStringList shown; // the top-level windows once playing
};

// Full screen entered by a double click on the video and left by Esc or a double click
// (xdotool), and the pane's pixels read from the X server's screen after each return.
TEST_F(PlayingFrame, TheVideoIsSeenInThePaneAfterEveryReturnFromFullScreen)
{
    auto doubleClick = [&] {
        const QPoint centre = video->mapToGlobal(video->rect().center());
        XDoTool({u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y())});
        XDoTool({u"click"_s, u"--repeat"_s, u"2"_s, u"--delay"_s, u"60"_s, u"1"_s});
    };
    ExpectSeen("docked");
    for (int round = 1; round <= 10 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        doubleClick();
        ASSERT_TRUE(WaitUntil([&] { return dlg->IsFullScreen(); }, 3000));
        WaitUntil([] { return false; }, 1200); // the main window steps aside
        ExpectSeen("full screen");
        if (round % 2) {
            XDoTool({u"key"_s, u"Escape"_s});
        } else {
            WaitUntil([] { return false; }, 1100); // past the double click's quiet second
            doubleClick();
        }
        ASSERT_TRUE(WaitUntil([&] { return !dlg->IsFullScreen(); }, 3000));
        ASSERT_TRUE(WaitUntil([&] {
            return frame->isVisible() && frame->windowHandle()->isExposed();
        })) << "the main window is back";
        WaitUntil([] { return false; }, 1200); // the main window's return settles
        ExpectSeen("back in the pane");
    }
    EXPECT_EQ(ShownTopLevelNames(), shown) << "no window of libvlc's own";
}

// Compact style from the player's menu and back (the menu again, or Esc), ten times, and
// compact style, then full screen, then back twice: the video seen in the pane on the X
// server's screen after each step, the main window never re-created and kept on top only in
// compact style, no window of libvlc's own, no second status bar or extra pane, and the frame's
// geometry back where it was; then the play list in the pane's place. The first compact window
// is saved as screens/compact-style.png.
TEST_F(PlayingFrame, CompactStyleRoundTripsKeepTheVideoAndTheMainWindow)
{
    const WId frameId = frame->winId();
    const QRect frameGeometry = frame->geometry();
    auto shownPanes = [&] {
        QStringList names;
        for (QDockWidget* dock : frame->findChildren<QDockWidget*>())
            if (dock->isVisible())
                names << dock->windowTitle();
        return names;
    };
    auto shownStatusBars = [&] {
        int n = 0;
        for (QStatusBar* bar : frame->findChildren<QStatusBar*>())
            n += bar->isVisible() ? 1 : 0;
        return n;
    };
    // Whether the window manager keeps the main window above the others.
    auto above = [&] {
        QProcess xprop;
        xprop.start(u"xprop"_s, {u"-id"_s, QString::number(frameId), u"_NET_WM_STATE"_s});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput().contains("_NET_WM_STATE_ABOVE");
    };
    const int statusBars = shownStatusBars();
    const QStringList panes = shownPanes();
    auto seen = [&](const char* when) {
        WaitUntil([] { return false; }, 1200); // past the frame's next poll
        ExpectSeen(when);
        EXPECT_EQ(frame->winId(), frameId) << when << ": the main window is the same window";
    };
    auto compact = [&](const char* when) {
        ASSERT_TRUE(WaitUntil([&] {
            return frame->RibbonBar()->isHidden() && frame->width() < frameGeometry.width() / 2 &&
                   frame->windowHandle()->isExposed();
        })) << when << ": " << frame->width() << " x " << frame->height();
        seen(when);
        EXPECT_TRUE(above()) << when << ": the compact window stays on top";
    };
    auto back = [&](const char* when) {
        ASSERT_TRUE(WaitUntil([&] {
            return !frame->RibbonBar()->isHidden() && frame->geometry() == frameGeometry &&
                   frame->windowHandle()->isExposed();
        })) << when
            << ": the frame's geometry is back";
        seen(when);
        EXPECT_FALSE(above()) << when;
        EXPECT_EQ(shownStatusBars(), statusBars) << when;
        EXPECT_EQ(shownPanes(), panes) << when;
    };
    auto leaveWithEsc = [&] {
        frame->MainView()->Edit()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        XDoTool({u"key"_s, u"Escape"_s});
    };

    seen("docked");
    for (int round = 1; round <= 10 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        dlg->OnMiniStyle();
        compact("compact style");
        if (round == 1) {
            const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
            QDir().mkpath(folder);
            QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s,
                                            folder + u"/compact-style.png"_s});
        }
        if (round % 2)
            dlg->OnMiniStyle();
        else
            leaveWithEsc();
        back("back from compact style");
    }
    for (int round = 1; round <= 2 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        dlg->OnMiniStyle();
        compact("compact style before full screen");
        dlg->EnterFullScreen();
        ASSERT_TRUE(WaitUntil([&] { return frame->isFullScreen() && dlg->IsFullScreen(); }));
        seen("full screen from compact style");
        dlg->LeaveFullScreen();
        compact("compact style after full screen");
        EXPECT_EQ(shownStatusBars(), 0);
        dlg->OnMiniStyle();
        back("back from compact style after full screen");
    }
    EXPECT_EQ(ShownTopLevelNames(), shown) << "no window of libvlc's own";
    // The play list takes the player pane's place; libvlc still has its window to draw in.
    frame->OnPlaylist();
    WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(ShownTopLevelNames(), shown) << "no window of libvlc's own after the play list";
}

} // namespace
