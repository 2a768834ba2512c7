// The auxiliary player's video drawn into its native X window, under a real X server (Xvfb).
#include "core/velmora.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/mycaptionbar.h"
#include "platform/windowtimers.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/purewmpdialog.h"
#include "playback/speechformview.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/speechtestutil.h"
#include "support/testmedia.h"
#include "support/testutil.h"
#include "support/videowindowutil.h"
#include "support/xtestinput.h"
#include "vocabulary/detailwordpane.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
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

// A double click on the middle of `video`, through the X server as the desktop's mouse gives it:
// its four button events in one burst, so it cannot arrive as two single clicks (play, pause).
void DoubleClickOn(QWidget* video)
{
    const QPoint centre = video->mapToGlobal(video->rect().center());
    XDoTool({u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y())});
    ASSERT_TRUE(SendInputBurst({{XCB_BUTTON_PRESS, 1},
                                {XCB_BUTTON_RELEASE, 1},
                                {XCB_BUTTON_PRESS, 1},
                                {XCB_BUTTON_RELEASE, 1}}));
}

// Where Qt has put `video` on the screen.
QRect PlacedRect(QWidget* video)
{
    return QRect(video->mapToGlobal(QPoint(0, 0)), video->size());
}

// Waits until the X server shows `video`'s window where Qt has put it and `place` holds for that
// rectangle: the window manager's and the X server's parts of a change are done.
bool WaitShown(QWidget* video, const std::function<bool(const QRect&)>& place)
{
    return WaitUntil(
        [&] {
            const QRect shown = ShownOnScreen(video);
            return shown.isValid() && shown == PlacedRect(video) && place(shown);
        },
        60000);
}

// Where the X server and Qt have `video`, for a failure's message.
std::string Places(QWidget* video)
{
    auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QString places =
        u"X server "_s + text(ShownOnScreen(video)) + u", Qt "_s + text(PlacedRect(video));
    return places.toStdString();
}

// Whether two pictures hold the same colours pixel by pixel (their formats and colour spaces
// aside).
bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (QColor(a.pixel(x, y)).rgb() != QColor(b.pixel(x, y)).rgb())
                return false;
    return true;
}

// Whether `r` spans the screen of `video`, as full screen does; the pane is narrower.
bool SpansTheScreen(QWidget* video, const QRect& r)
{
    return r.width() >= video->screen()->geometry().width();
}

// Waits until the player window's quiet second after a double click is over, so the next
// clicks are a double click of their own.
bool WaitQuietAfterDoubleClick(CPlayerDlg& dlg)
{
    return WaitUntil([&] { return !dlg.Timers().IsRunning(CPlayerDlg::kDoubleClickTimer); }, 60000);
}

// The video seen where `video` is on the X server's screen, as the user sees it.
void ExpectVideoSeen(QWidget* video, const std::string& when)
{
    const QRect rect = PlacedRect(video);
    int coloured = 0;
    WaitUntil([&] { return (coloured = ColouredScreenSamples(rect)) > 100; }, 60000);
    EXPECT_GT(coloured, 100) << when << ": the video is seen on the screen";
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
    EXPECT_TRUE(WaitUntil([&] { return aux->Player().GetTime() > 500; }, 60000));
    EXPECT_EQ(aux->Player().GetState(), CVlcPlayer::Playing);
    int coloured = 0;
    WaitUntil([&] { return (coloured = ColouredSamples(video)) > 100; }, 60000);
    EXPECT_GT(coloured, 100) << "the video is drawn into the video area";
    aux->Player().Stop();
    theApp.ExitInstance();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// The message bar stands over the top of the transcript in its own X window, as it must above the
// video; a double click through the X server on a word of the first line beneath it still selects
// that word, in every message kind.
TEST(MessageBar, ADoubleClickOnAWordUnderAMessageSelectsTheWord)
{
    if (!kHaveDisplay)
        GTEST_SKIP() << "needs an X server";
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    QTemporaryDir program;
    ASSERT_TRUE(UseProgramFolder(program));
    CManualClock clock; // the message stands until the test moves the clock on
    CMainFrame* frame = CreateTestFrame(&clock);
    ASSERT_NE(frame, nullptr);
    frame->setGeometry(frame->screen()->availableGeometry());
    frame->show();
    ASSERT_EQ(frame->ActiveViewId(), CMainFrame::kTranscriptViewId);
    CTranscriptEdit* edit = frame->MainView()->Edit();
    const QString text = u"Weekend plans with friends\nA second line of the lesson"_s;
    edit->SetText(text);
    CMyCaptionBar* bar = frame->CaptionBar();
    // The start-up step shows the play list across the window; the learner closes it.
    clock.Advance(1100);
    QCoreApplication::processEvents();
    frame->PlayListPane()->hide();
    ASSERT_TRUE(WaitUntil([&] {
        return edit->isVisible() && frame->windowHandle()->isExposed() &&
               edit->width() > frame->width() / 2;
    }));

    struct Case
    {
        int kind;
        QString word;
    };
    const Case cases[] = {{3, u"plans"_s}, {1, u"friends"_s}, {2, u"Weekend"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        theApp.ShowTimedMessageCode(c.kind, u"保存成功！"_s, 3);
        clock.Advance(1000);
        ASSERT_TRUE(WaitUntil([&] { return bar->isVisible() && ShownOnScreen(bar).isValid(); }));
        QTextCursor cursor(edit->document());
        cursor.setPosition(int(text.indexOf(c.word)) + 2);
        const QPoint at = edit->viewport()->mapToGlobal(edit->cursorRect(cursor).center());
        ASSERT_TRUE(ShownOnScreen(bar).contains(at)) << "the message stands over the word";
        edit->setTextCursor(QTextCursor(edit->document()));
        XDoTool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
        ASSERT_TRUE(SendInputBurst({{XCB_BUTTON_PRESS, 1},
                                    {XCB_BUTTON_RELEASE, 1},
                                    {XCB_BUTTON_PRESS, 1},
                                    {XCB_BUTTON_RELEASE, 1}}));
        EXPECT_TRUE(WaitUntil([&] { return edit->SelectedText() == c.word; }, 20000))
            << "selected: " << edit->SelectedText().toStdString();
        EXPECT_TRUE(bar->isVisible()) << "the message still stands";
        // The message goes after its seconds, before the next one.
        clock.Advance(4000);
        ASSERT_TRUE(WaitUntil([&] { return bar->isHidden(); }));
    }
    theApp.ExitInstance();
    theApp.SetProgramFolder(QString());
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
    CManualClock clock; // the frame's timers and the player window's wait; libvlc plays on
    CMainFrame* frame = CreateTestFrame(&clock);
    ASSERT_NE(frame, nullptr);
    frame->showMaximized();
    frame->PlayerPane()->show();
    CPlayerDlg& dlg = frame->PlayerPane()->PlayerDlg();
    ASSERT_TRUE(WaitUntil([&] { return frame->isVisible() && dlg.VideoWidget()->isVisible(); }));
    dlg.OpenMedia(clip);
    ASSERT_EQ(dlg.Player().Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return dlg.Player().GetTime() > 300; }, 60000));
    const QStringList shown = ShownTopLevelNames();

    auto drawn = [&](const char* when) {
        int coloured = 0;
        WaitUntil([&] { return (coloured = ColouredSamples(dlg.VideoWidget())) > 100; }, 60000);
        EXPECT_GT(coloured, 100) << when << ": the video is drawn";
        EXPECT_EQ(dlg.Player().GetState(), CVlcPlayer::Playing) << when;
    };
    auto backInThePane = [&](const char* when) {
        ASSERT_TRUE(WaitUntil([&] { return !frame->isFullScreen() && dlg.isVisible(); }))
            << when << ": the window full screen " << frame->isFullScreen() << ", shown "
            << frame->isVisible() << ", active " << frame->isActiveWindow()
            << "; the player full screen " << dlg.IsFullScreen() << ", shown " << dlg.isVisible();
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
    const int stateBefore = int(frame->windowState());
    dlg.EnterFullScreen();
    ASSERT_TRUE(
        WaitUntil([&] { return frame->isFullScreen() && frame->windowHandle()->isExposed(); }));
    const QString id = QString::number(frame->winId());
    QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, id});
    // The keys go to the focused window, where the window manager takes its own; a key sent
    // before the focus arrives would reach the program as a key of its own and close nothing.
    ASSERT_TRUE(WaitUntil([&] { return frame->isActiveWindow(); })) << "the window is active";
    QProcess::execute(u"xdotool"_s, {u"key"_s, u"alt+F4"_s});
    SCOPED_TRACE(testing::Message() << "window state before " << stateBefore << ", now "
                                    << int(frame->windowState()));
    backInThePane("after the close");

    // SIGTERM: the program ends through the close sequence, which writes UI.data.
    QFile::remove(theApp.g_strUiDataPath);
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    QObject context; // the give-up goes with the test, so no later loop meets it
    QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(QFileInfo::exists(theApp.g_strUiDataPath));
    EXPECT_FALSE(dlg.Player().GetState() == CVlcPlayer::Playing);
    theApp.ExitInstance();
    theApp.SetProgramFolder(QString());
}

// Under a window manager, with the long clip made and a program folder of the test's own.
class WindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kHaveDisplay)
            GTEST_SKIP() << "needs an X server";
        if (!wm.Running())
            GTEST_SKIP() << "needs openbox";
        ASSERT_TRUE(media.error.isEmpty()) << media.error.toStdString();
        clip = LongClip(media);
        ASSERT_FALSE(clip.isEmpty());
        ASSERT_TRUE(UseProgramFolder(program));
    }
    bool Ready() const { return !IsSkipped() && !HasFailure(); }

    WindowManager wm;
    TestMedia media;
    QTemporaryDir program;
    QString clip;
};

// The real main window with its own timers running and a long clip playing in its player pane,
// shown as the lesson's road shows it, under a window manager.
class PlayingFrame : public WindowManagerTest
{
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (!Ready())
            return;
        frame = CreateTestFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        frame->showMaximized();
        theApp.g_strCurMediaPath = clip;
        frame->OnShowPlayerPane();
        dlg = &frame->PlayerPane()->PlayerDlg();
        video = dlg->VideoWidget();
        ASSERT_TRUE(WaitUntil([&] { return frame->isVisible() && video->isVisible(); }));
        ASSERT_TRUE(WaitShown(video, [](const QRect&) { return true; }));
        dlg->OpenMedia(clip);
        ASSERT_EQ(dlg->Player().Play(), 0);
        ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetTime() > 300; }, 60000));
        // The frame's start-up step shows the play list; the player pane comes back after it.
        ASSERT_TRUE(WaitUntil([&] { return !frame->Timers().IsRunning(TIMER_STARTUP); }, 60000));
        frame->OnShowPlayerPane();
        ASSERT_TRUE(WaitUntil([&] { return video->isVisible(); }));
        ASSERT_TRUE(WaitShown(video, [](const QRect&) { return true; }));
        shown = ShownTopLevelNames();
    }
    void TearDown() override
    {
        if (dlg)
            dlg->Player().Stop();
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }

    // The video seen in the pane, playing.
    void ExpectSeen(const char* when)
    {
        ExpectVideoSeen(video, when);
        EXPECT_EQ(dlg->Player().GetState(), CVlcPlayer::Playing) << when;
    }

    CMainFrame* frame = nullptr;
    CPlayerDlg* dlg = nullptr;
    QWidget* video = nullptr;
    QStringList shown; // the top-level windows once playing
};

// Full screen entered by a double click on the video and left by Esc or a double click
// (xdotool), and the pane's pixels read from the X server's screen after each return.
TEST_F(PlayingFrame, TheVideoIsSeenInThePaneAfterEveryReturnFromFullScreen)
{
    auto doubleClick = [&] { DoubleClickOn(video); };
    ExpectSeen("docked");
    for (int round = 1; round <= 10 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitQuietAfterDoubleClick(*dlg));
        doubleClick();
        ASSERT_TRUE(WaitUntil([&] { return dlg->IsFullScreen(); }, 60000));
        ASSERT_TRUE(WaitShown(video, [&](const QRect& r) { return SpansTheScreen(video, r); }))
            << "the video covers the screen: " << Places(video);
        ExpectSeen("full screen");
        if (round % 2) {
            XDoTool({u"key"_s, u"Escape"_s});
        } else {
            ASSERT_TRUE(WaitQuietAfterDoubleClick(*dlg));
            doubleClick();
        }
        ASSERT_TRUE(WaitUntil([&] { return !dlg->IsFullScreen(); }, 60000));
        ASSERT_TRUE(WaitUntil([&] {
            return frame->isVisible() && frame->windowHandle()->isExposed();
        })) << "the main window is back";
        ASSERT_TRUE(WaitShown(video, [&](const QRect& r) { return !SpansTheScreen(video, r); }))
            << "the video is back in the pane: " << Places(video);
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
        // The frame's poll has put the main window on top or back, and the X server shows the
        // video where it now is.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return bool(theApp.g_bFrameTopmost) ==
                       (theApp.g_bFullScreen || theApp.g_bMiniStyle);
            },
            60000))
            << when;
        EXPECT_TRUE(WaitShown(video, [](const QRect&) { return true; })) << when;
        ExpectSeen(when);
        EXPECT_EQ(frame->winId(), frameId) << when << ": the main window is the same window";
    };
    auto compact = [&](const char* when) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return frame->RibbonBar()->isHidden() &&
                       frame->width() < frameGeometry.width() / 2 &&
                       frame->windowHandle()->isExposed();
            },
            60000))
            << when << ": " << frame->width() << " x " << frame->height();
        seen(when);
        EXPECT_TRUE(WaitUntil(above, 60000)) << when << ": the compact window stays on top";
    };
    auto back = [&](const char* when) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return !frame->RibbonBar()->isHidden() && frame->geometry() == frameGeometry &&
                       frame->windowHandle()->isExposed();
            },
            60000))
            << when << ": the frame is at " << frame->x() << "," << frame->y() << " "
            << frame->width() << "x" << frame->height() << ", not back at " << frameGeometry.x()
            << "," << frameGeometry.y() << " " << frameGeometry.width() << "x"
            << frameGeometry.height();
        seen(when);
        EXPECT_TRUE(WaitUntil([&] { return !above(); }, 60000)) << when;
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
    EXPECT_TRUE(WaitUntil([&] { return !ShownOnScreen(video).isValid(); }, 60000))
        << "the pane's video window is hidden";
    EXPECT_EQ(ShownTopLevelNames(), shown) << "no window of libvlc's own after the play list";
}

// Compact style holds the player pane alone: the pane covers the whole window, its video the
// window's whole width and bottom on the X server, nothing else of the frame is drawn beside it,
// also after a trip to full screen from it, which asks Qt for no negative size; Esc (with the
// keyboard where compact style left it) and the menu entry again bring the transcript back.
TEST_F(PlayingFrame, CompactStyleHoldsThePlayerPaneAlone)
{
    CPlayerPane* pane = frame->PlayerPane();
    QWidget* view = frame->MainView();
    const QRect frameGeometry = frame->geometry();
    auto paneAlone = [&](const char* when) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return frame->RibbonBar()->isHidden() && frame->windowHandle()->isExposed() &&
                       frame->width() < frameGeometry.width() / 2;
            },
            60000))
            << when;
        EXPECT_TRUE(WaitUntil([&] { return pane->geometry() == frame->rect(); }, 60000))
            << when << ": pane " << pane->width() << " x " << pane->height() << " in "
            << frame->width() << " x " << frame->height();
        for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != pane && !child->isWindow() && child->isVisible()) {
                EXPECT_TRUE(child->geometry().intersected(frame->rect()).isEmpty())
                    << when << ": " << child->metaObject()->className() << " shows";
            }
        }
        EXPECT_FALSE(view->isVisible()) << when;
        QRect client, shown;
        EXPECT_TRUE(WaitUntil(
            [&] {
                client = ShownOnScreen(frame);
                shown = ShownOnScreen(video);
                return client.isValid() && shown.left() == client.left() &&
                       shown.right() == client.right() && shown.bottom() == client.bottom();
            },
            60000))
            << when << ": the video " << Places(video) << " in the window at " << client.x()
            << "," << client.y() << " " << client.width() << "x" << client.height();
    };
    auto back = [&](const char* when) {
        EXPECT_TRUE(WaitUntil(
            [&] {
                return !frame->RibbonBar()->isHidden() && frame->geometry() == frameGeometry &&
                       view->isVisible() && frame->windowHandle()->isExposed();
            },
            60000))
            << when << ": the transcript shown " << view->isVisible() << ", the frame "
            << (frame->geometry() == frameGeometry ? "back" : "moved") << " to "
            << Places(frame) << " in state " << int(frame->windowState()) << ", not "
            << frameGeometry.x() << "," << frameGeometry.y() << " " << frameGeometry.width()
            << "x" << frameGeometry.height();
        EXPECT_EQ(theApp.g_bMiniStyle, 0) << when;
        ExpectSeen(when);
    };

    dlg->OnMiniStyle();
    paneAlone("compact style");
    const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
    QDir().mkpath(folder);
    QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, folder + u"/compact-alone.png"_s});
    XDoTool({u"key"_s, u"Escape"_s});
    back("back by Esc");

    const QtMessageCounter negative(u"Negative sizes"_s);
    dlg->OnMiniStyle();
    paneAlone("compact style again");
    dlg->EnterFullScreen();
    ASSERT_TRUE(WaitUntil([&] { return frame->isFullScreen() && dlg->IsFullScreen(); }));
    dlg->LeaveFullScreen();
    paneAlone("compact style after full screen");
    dlg->OnMiniStyle();
    back("back by the menu entry");
    EXPECT_EQ(negative.Count(), 0) << "Qt asked for a negative size";
}

// Compact style from a window the learner left normal (not maximised) takes a quarter of the
// screen, as from a maximised one: the minimum width the ribbon and the status bar gave the window
// does not hold it wide once they are hidden. Below the video only the window manager's own frame
// is left (its resize handle, a window of the window manager), and the frame comes back maximised.
TEST_F(PlayingFrame, CompactStyleFromANormalWindowTakesAQuarterOfTheScreen)
{
    const QRect screen = frame->screen()->geometry();
    const int w = screen.width() / 4;
    const int h = screen.height() / 4;
    const QRect quarter(w, h, w, h);
    const QRect normal(40, 60, screen.width() - 100, screen.height() - 160);
    frame->showNormal();
    frame->setGeometry(normal);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !(frame->windowState() & Qt::WindowMaximized) &&
                   ShownOnScreen(frame) == normal && frame->geometry() == normal;
        },
        60000))
        << "the normal window at " << Places(frame);

    dlg->OnMiniStyle();
    QRect client, shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            client = ShownOnScreen(frame);
            shown = ShownOnScreen(video);
            return frame->geometry() == quarter && client == quarter &&
                   shown.bottom() == client.bottom() && shown.left() == client.left() &&
                   shown.right() == client.right();
        },
        60000))
        << "the compact window at " << Places(frame) << ", its video at " << Places(video);
    ExpectSeen("compact style from a normal window");

    dlg->OnMiniStyle();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return (frame->windowState() & Qt::WindowMaximized) &&
                   !frame->RibbonBar()->isHidden() && frame->windowHandle()->isExposed();
        },
        60000))
        << "back at " << Places(frame);
}

// Compact style and back, both before the frame has read a word from the X server, as a frame
// held up by other work does: the window manager's reports then reach it in one burst, whose
// last one matches the maximised geometry reported before, and the frame still takes that
// geometry instead of keeping the size it asked for in between.
TEST_F(PlayingFrame, CompactStyleAndBackInOneBurstOfReportsLeaveTheFrameMaximised)
{
    const QRect frameGeometry = frame->geometry();
    ASSERT_EQ(ShownOnScreen(frame), frameGeometry);
    // Only what the frame posts itself is handled; the X server's events wait.
    auto holdingEvents = [](const std::function<bool()>& done) {
        QDeadlineTimer ceiling(60000);
        while (!done() && !ceiling.hasExpired())
            QThread::msleep(10);
        return done();
    };
    dlg->OnMiniStyle();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(holdingEvents(
        [&] { return ShownOnScreen(frame).width() < frameGeometry.width() / 2; }))
        << "the window manager made the window compact";
    dlg->OnMiniStyle();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(holdingEvents([&] { return ShownOnScreen(frame) == frameGeometry; }))
        << "the window manager maximised the window again: " << Places(frame);
    EXPECT_TRUE(WaitUntil([&] { return frame->geometry() == frameGeometry; }, 60000))
        << "the frame is laid out where the window is: " << Places(frame);
    ExpectSeen("back from compact style");
}

// The real main window, maximised under a window manager, playing the long clip with the ".script"
// lesson written beside it by the lesson's road, as a double click in the play list plays it.
class LessonFrame : public WindowManagerTest
{
protected:
    void PlayTheLesson()
    {
        frame = CreateTestFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        frame->showMaximized();
        dlg = &frame->PlayerPane()->PlayerDlg();
        video = dlg->VideoWidget();
        ASSERT_TRUE(WaitUntil([&] { return frame->isVisible(); }));
        ASSERT_TRUE(WaitUntil([&] { return !frame->Timers().IsRunning(TIMER_STARTUP); }, 60000));
        theApp.g_arrPlayQueue = QStringList{clip};
        theApp.g_nPlayQueueIndex = 0;
        frame->PostStringCommand(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
        ASSERT_TRUE(WaitUntil(
            [&] {
                return dlg->Player().GetState() == CVlcPlayer::Playing &&
                       theApp.g_strPlayState == u"OnPlay"_s && theApp.g_bSubtitleLoaded &&
                       video->isVisible();
            },
            60000));
    }
    QString LessonPath() const { return QFileInfo(clip).path() + u"/long.script"_s; }
    void TearDown() override
    {
        if (dlg)
            dlg->Player().Stop();
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }

    CMainFrame* frame = nullptr;
    CPlayerDlg* dlg = nullptr;
    QWidget* video = nullptr;
};

// Role play and whole-text dubbing over a video lesson, recording from the test device, with the
// frame's own timers running, under a window manager.
class PracticeFrame : public LessonFrame
{
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (!Ready())
            return;
        WriteLesson(LessonPath(), kLines);
        ASSERT_TRUE(QDir().mkpath(program.filePath(u"AppData/CommonData"_s)));
        ASSERT_TRUE(MakeTone(program.filePath(u"AppData/CommonData/complete.wav"_s), 0.2));
        CSpeechFormView::InputDeviceFactory() = [] { return std::make_unique<CTestWaveDevice>(); };
        CSpeechFormView::MicrophoneProbe() = [] { return true; };
        PlayTheLesson();
        if (HasFatalFailure())
            return;
        frame->RibbonBar()->SetActiveCategory(3);
        view = frame->findChild<CSpeechFormView*>();
        ASSERT_TRUE(WaitUntil([&] { return view && frame->ActiveView() == view; }));
        ASSERT_EQ(view->SentenceCount(), int(kLines.size()));
        if (!video->isVisible())
            frame->OnShowPlayerPane();
        ASSERT_TRUE(WaitUntil([&] { return video->isVisible(); }));
        ASSERT_TRUE(WaitShown(video, [](const QRect&) { return true; }));
    }
    void TearDown() override
    {
        LessonFrame::TearDown();
        CSpeechFormView::InputDeviceFactory() = nullptr;
    }

    // A double click on the video, a quiet second after the last one.
    void DoubleClickVideo()
    {
        ASSERT_TRUE(WaitQuietAfterDoubleClick(*dlg));
        DoubleClickOn(video);
    }
    void ExpectSeen(const std::string& when) { ExpectVideoSeen(video, when); }
    // The lesson plays on in the pane: its picture there changes, which neither a picture left
    // on the screen, nor a window libvlc no longer draws into, nor a lesson a click paused does.
    void ExpectPlayingInThePane(const std::string& when)
    {
        // Once a click of the last double click would have played or paused, and the frame has
        // had what it posted.
        EXPECT_TRUE(WaitUntil([&] {
            return !dlg->Timers().IsRunning(CPlayerDlg::kClickTimer) &&
                   !dlg->Timers().IsRunning(CPlayerDlg::kDoubleClickTimer);
        })) << when;
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dlg->Player().GetState(), CVlcPlayer::Playing) << when;
        const QRect rect = PlacedRect(video);
        const QImage first = ScreenPicture().copy(rect);
        EXPECT_TRUE(WaitUntil(
            [&] {
                const QImage now = ScreenPicture().copy(rect);
                return !first.isNull() && !now.isNull() && now != first;
            },
            60000))
            << when << ": the video moves in the pane";
    }
    // The X server shows the video over the screen, or back in its place in the pane.
    bool WaitFullScreenShown()
    {
        return WaitShown(video, [&](const QRect& r) { return SpansTheScreen(video, r); });
    }
    bool WaitBackInThePane()
    {
        return WaitShown(video, [&](const QRect& r) { return !SpansTheScreen(video, r); });
    }
    // Into full screen by a double click on the video and back by Esc (with the keyboard where
    // the practice left it) and then by a double click: the practice goes on throughout.
    void FullScreenRoundTrips(const char* step, const QString& shot = QString())
    {
        const QString mode = theApp.g_strPracticeMode;
        const bool dubbing = mode == u"sentenceall"_s;
        // Dubbing plays the lesson throughout, and so does the role play's replay.
        const bool lessonPlays = dubbing || mode == u"sentenceallfinish"_s ||
                                 view->Timers().IsRunning(2400);
        for (const char* leave : {"Esc", "double click"}) {
            const std::string when = std::string(step) + ", back by " + leave;
            DoubleClickVideo();
            ASSERT_TRUE(WaitUntil([&] { return dlg->IsFullScreen(); }, 60000)) << when;
            ASSERT_TRUE(WaitFullScreenShown())
                << when << ": the video covers the screen: " << Places(video);
            ExpectSeen(when + ", full screen");
            if (!shot.isEmpty() && std::string(leave) == "Esc") {
                const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
                QDir().mkpath(folder);
                QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, folder + u'/' + shot});
            }
            if (std::string(leave) == "Esc") {
                XDoTool({u"key"_s, u"Escape"_s});
                // An Esc that leaves nothing is left as the learner would: a double click.
                if (!WaitUntil([&] { return !dlg->IsFullScreen(); }, 10000)) {
                    ADD_FAILURE() << when << ": still full screen";
                    DoubleClickVideo();
                }
            } else {
                DoubleClickVideo();
            }
            ASSERT_TRUE(WaitUntil([&] { return !dlg->IsFullScreen(); }, 60000)) << when;
            ASSERT_TRUE(WaitUntil([&] {
                return frame->isVisible() && frame->windowHandle()->isExposed() &&
                       view->isVisible();
            })) << when;
            ASSERT_TRUE(WaitBackInThePane())
                << when << ": the video is back in the pane: " << Places(video);
            ExpectSeen(when);
            if (lessonPlays)
                ExpectPlayingInThePane(when);
            EXPECT_EQ(theApp.g_strPracticeMode, mode) << when;
            // Dubbing records until it is finished; a role's line is recorded as long as the
            // line lasts, which the trips may outlast on a busy machine.
            if (dubbing) {
                EXPECT_TRUE(view->IsRecording()) << when;
            }
        }
    }

    // A long second sentence, so its recording mostly lasts through the trips into full screen,
    // and then short ones, so the practice moves from line to line during the others.
    static std::vector<Line> Lines()
    {
        std::vector<Line> lines = {{500, 1500, u"一つ目の文です。"_s, u"第一句。"_s},
                                   {2500, 16500, u"二つ目の文です。"_s, u"第二句。"_s}};
        for (int k = 0; k < 30; ++k)
            lines.push_back({17000 + k * 1500, 18000 + k * 1500, u"短い文です。"_s, u"短句。"_s});
        return lines;
    }
    const std::vector<Line> kLines = Lines();
    QPointer<CSpeechFormView> view;
};

// Full screen during role play: while the learner's line is recorded and while the lesson plays
// with it. The role play in full screen is saved as screens/roleplay-fullscreen.png.
TEST_F(PracticeFrame, RolePlayGoesInAndOutOfFullScreen)
{
    frame->OnCommand(CSpeechFormView::ID_RECORD_SENTENCE);
    view->ToggleMineSentence(1);
    frame->OnCommand(CSpeechFormView::ID_SELECT_START);
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecording(); }, 60000));
    FullScreenRoundTrips("role play, recording");
    // Into full screen while the line is recorded, out once the replay has begun.
    DoubleClickVideo();
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsFullScreen(); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return view->Timers().IsRunning(2400); }, 60000));
    ASSERT_TRUE(WaitFullScreenShown());
    ExpectSeen("role play, replay begun in full screen");
    DoubleClickVideo();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->IsFullScreen(); }, 60000));
    ASSERT_TRUE(WaitBackInThePane());
    ExpectSeen("role play, back from the replay begun in full screen");
    ASSERT_TRUE(WaitUntil([&] { return view->PracticeIndex() >= 3; }, 60000));
    FullScreenRoundTrips("role play, replay", u"roleplay-fullscreen.png"_s);
    const int index = view->PracticeIndex();
    EXPECT_TRUE(WaitUntil([&] { return view->PracticeIndex() > index; }, 60000));
    EXPECT_GT(RecordedMs(view->RolePath(1)), 10000);
}

// Full screen during whole-text dubbing, while it records and while it is replayed.
TEST_F(PracticeFrame, DubbingGoesInAndOutOfFullScreen)
{
    frame->OnCommand(CSpeechFormView::ID_ALLTEXT);
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecording() && view->PracticeIndex() >= 2; }, 60000))
        << "recording " << view->IsRecording() << ", sentence " << view->PracticeIndex()
        << ", player " << dlg->Player().GetState() << " at " << dlg->Player().GetTime()
        << ", message " << theApp.g_strTimedMessageText.toStdString();
    FullScreenRoundTrips("dubbing, recording");
    frame->OnCommand(CSpeechFormView::ID_ALLTEXT_FINISH);
    ASSERT_TRUE(WaitUntil([&] { return view->PracticeIndex() >= 2; }, 60000));
    FullScreenRoundTrips("dubbing, replay");
    const int index = view->PracticeIndex();
    EXPECT_TRUE(WaitUntil([&] { return view->PracticeIndex() > index; }, 60000));
}

// The shipped sample lesson's transcript over the long clip, in the real main window.
class SampleLessonFrame : public LessonFrame
{
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (!Ready())
            return;
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                    u"/res/Playlist/Lesson01_Weekend.script"_s,
                                LessonPath()));
        PlayTheLesson();
        if (HasFatalFailure())
            return;
        // Where the window manager puts the maximised window, across the screen. It can have
        // dropped the state the frame asked for when the frame's first layout resized it to its
        // minimum size meanwhile: it is asked again.
        frame->showMaximized();
        const int across = frame->screen()->availableGeometry().width();
        ASSERT_TRUE(WaitUntil([&] {
            maximised = ShownOnScreen(frame);
            return maximised.width() == across && Maximised();
        })) << "the window at "
            << Places(frame);
        ASSERT_TRUE(WaitShown(video, [](const QRect&) { return true; }));
    }

    struct Widths
    {
        int player, transcript, word;
        bool operator==(const Widths&) const = default;
    };
    Widths Now() const
    {
        return {frame->PlayerPane()->width(), frame->MainView()->width(),
                frame->WordPane()->width()};
    }
    static std::string Text(const Widths& w)
    {
        return "player " + std::to_string(w.player) + ", transcript " +
               std::to_string(w.transcript) + ", word pane " + std::to_string(w.word);
    }
    // The window restored and made as narrow as it goes, as the window manager shows it.
    void Narrowest()
    {
        frame->showNormal();
        ASSERT_TRUE(WaitUntil([&] { return !(frame->windowState() & Qt::WindowMaximized); }));
        frame->setGeometry(QRect(maximised.topLeft(), QSize(1, maximised.height() - 100)));
        ASSERT_TRUE(WaitUntil([&] {
            return frame->width() == frame->minimumWidth() &&
                   ShownOnScreen(frame).width() == frame->width() &&
                   frame->windowHandle()->isExposed();
        })) << "the window at "
            << Places(frame) << ", its minimum width " << frame->minimumWidth();
    }
    // Maximised on the X server and laid out at that size. (Maximised from a normal window, Qt
    // can place the frame a border's width off what the X server shows.)
    bool Maximised() const
    {
        return frame->size() == maximised.size() && ShownOnScreen(frame) == maximised &&
               frame->windowHandle()->isExposed();
    }
    void Maximise()
    {
        frame->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return Maximised(); })) << "the window at " << Places(frame);
    }
    // Every sentence of the lesson reads in lines of several characters: each line of a
    // sentence but its last holds at least kLeast of them.
    void ExpectSentencesReadable(const std::string& when)
    {
        constexpr int kLeast = 10;
        CTranscriptEdit* edit = frame->MainView()->Edit();
        EXPECT_TRUE(frame->MainView()->isVisible()) << when;
        EXPECT_TRUE(frame->rect().contains(
            QRect(frame->MainView()->mapTo(frame, QPoint()), frame->MainView()->size())))
            << when << ": the transcript inside the window";
        int sentences = 0;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text().trimmed().size() < 2)
                continue;
            ++sentences;
            // Lays the text out as far as the block.
            edit->document()->documentLayout()->blockBoundingRect(block);
            const QTextLayout* layout = block.layout();
            ASSERT_GT(layout->lineCount(), 0) << when;
            for (int i = 0; i + 1 < layout->lineCount(); ++i)
                EXPECT_GE(layout->lineAt(i).textLength(), kLeast)
                    << when << ": line " << i << " of \"" << block.text().toStdString()
                    << "\" in a transcript of " << Text(Now());
        }
        EXPECT_EQ(sentences, theApp.g_nSentenceCount) << when;
    }
    // The screen saved under screens/ once the X server shows the transcript as it is drawn.
    void Shoot(const QString& name)
    {
        QWidget* view = frame->MainView();
        QImage screen;
        WaitUntil([&] {
            screen = ScreenPicture();
            const QRect placed(view->mapToGlobal(QPoint()), view->size());
            return !screen.isNull() && SamePixels(screen.copy(placed), view->grab().toImage());
        });
        const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
        QDir().mkpath(folder);
        screen.save(folder + u'/' + name);
    }

    QRect maximised;
};

// Beside the player and the word pane (词典窗口), in the real main window at the smallest width it
// allows, the transcript keeps a width its sentences read in, the panes giving way; so it does
// after a trip to compact style, which gives the panes the widths it found, from the maximised
// window (the transcript's too) and from the narrowest. The narrowest windows before and after
// compact style are saved as screens/narrowest-transcript*.png.
TEST_F(SampleLessonFrame, AtTheSmallestWidthTheTranscriptReadsAndCompactStyleGivesTheWidthsBack)
{
    frame->OnCommand(ID_OPENDICT);
    ASSERT_TRUE(WaitUntil([&] { return frame->WordPane()->isVisible(); }));
    Narrowest();
    ExpectSentencesReadable("the narrowest window");
    Shoot(u"narrowest-transcript.png"_s);
    for (const bool fromNarrowest : {false, true}) {
        const std::string start = fromNarrowest ? "from the narrowest" : "from the maximised";
        SCOPED_TRACE(start);
        if (fromNarrowest)
            Narrowest();
        else
            Maximise();
        const Widths before = Now();
        dlg->OnMiniStyle();
        ASSERT_TRUE(WaitUntil([&] {
            return frame->RibbonBar()->isHidden() && frame->width() < maximised.width() / 2 &&
                   frame->windowHandle()->isExposed();
        })) << "compact style: "
            << Places(frame);
        dlg->OnMiniStyle();
        ASSERT_TRUE(WaitUntil([&] {
            return !frame->RibbonBar()->isHidden() && Maximised() &&
                   !frame->Timers().IsRunning(CMainFrame::kTimerShowPlayerPane);
        })) << "back at "
            << Places(frame);
        Widths after;
        auto panesBack = [&] {
            after = Now();
            return after.player == before.player && after.word == before.word &&
                   (fromNarrowest || after.transcript == before.transcript);
        };
        EXPECT_TRUE(WaitUntil(panesBack))
            << "before compact style " << Text(before) << ", after " << Text(after);
        Narrowest();
        ExpectSentencesReadable("the narrowest window after compact style " + start);
        if (fromNarrowest)
            Shoot(u"narrowest-transcript-after-compact.png"_s);
    }
}

} // namespace
