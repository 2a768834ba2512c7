// The player window and pane offscreen, with the real libvlc on generated media (dummy outputs).
#include "core/velmora.h"
#include "platform/stringcommandsink.h"
#include "platform/windowtimers.h"
#include "playback/bitslider.h"
#include "playback/bitwnd.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "support/testmedia.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in for the application's command sink and carries nothing out: a posted command is only
// noted. The two lists grow together, so entry i of one belongs to entry i of the other. Comparing
// a whole list checks the number and order of the commands as well as their names.
class RecordingSink : public CStringCommandSink
{
public:
    void PostStringCommand(const QString& command, const QString& argument) override
    {
        commands.append(command);
        arguments.append(argument);
    }
    QStringList commands;
    QStringList arguments;
};

// findChildren searches recursively, so an item inside a submenu is found as well. toInt() gives 0
// for an action without data, so the isValid() test keeps separators and submenu titles from
// matching an id of 0. A null result means that the menu has no such item, which one test relies
// on.
QAction* FindCommand(QMenu* menu, int id)
{
    for (QAction* action : menu->findChildren<QAction*>())
        if (action->data().toInt() == id && action->data().isValid())
            return action;
    return nullptr;
}

// The name is the submenu's objectName, not its visible title. The callers use the result
// unchecked, so a renamed submenu crashes the test instead of failing an expectation.
QMenu* SubMenu(QMenu* menu, const QString& name)
{
    return menu->findChild<QMenu*>(name);
}

// Gives each test its own window, manual clock, command sink and temporary folder, while the
// generated media is made once for the suite. theApp is one global object that outlives the tests,
// so whatever a test depends on there has to be set in SetUp or in the test itself.
class PlayerWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_media = new TestMedia; }
    static void TearDownTestSuite()
    {
        delete s_media;
        s_media = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still run TearDown, where
        // resetting a dlg that was never created does nothing.
        ASSERT_TRUE(s_media->error.isEmpty()) << s_media->error.toStdString();
        ASSERT_TRUE(folder.isValid());
        // QTemporaryDir::path() ends without a slash, so one is added. The paths built from it lie
        // in this test's own folder, which is removed with the fixture.
        theApp.BuildAppPaths(folder.path() + u"/"_s);
        theApp.ApplyStartupDefaults();
        // theApp keeps a bare pointer to a member of this fixture, so TearDown has to take it back
        // before the fixture goes.
        theApp.m_pCommandSink = &sink;
        theApp.g_strCurMediaPath.clear();
        theApp.g_strPlayState.clear();
        theApp.g_nSeekRequestPos = 0;
        theApp.g_nPlayProgressPos = 0;
        // The window's timers run on the manual clock: a tick comes when a test calls
        // clock.Advance(), however long the test really takes. libvlc knows nothing of this clock,
        // so changes in the player are waited for with WaitUntil instead.
        dlg = std::make_unique<CPlayerDlg>(nullptr, &clock);
        dlg->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the sink is still in place, so a command posted during its
        // destruction has somewhere to go.
        dlg.reset();
        theApp.m_pCommandSink = nullptr;
    }

    // A lesson of two sentences, so the display subtitle files have lines.
    void LoadLesson()
    {
        // The file needs to exist but its content is a mere placeholder; the sentences come from
        // the tables below. Record i, ForeignLines[i] and ChineseLines[i] describe the same
        // sentence, and g_nSentenceCount has to agree with them, so a third sentence would need an
        // entry in each and a count of 3.
        theApp.g_strCurSubtitlePath = folder.filePath(u"lesson.script"_s);
        QFile lesson(theApp.g_strCurSubtitlePath);
        ASSERT_TRUE(lesson.open(QIODevice::WriteOnly));
        lesson.write("x");
        theApp.ResetSentenceTable();
        theApp.SentenceRecords[0] = {0, 200, 1500, 0, 0, 0, 0};
        theApp.SentenceRecords[1] = {1, 1500, 3000, 0, 0, 0, 0};
        theApp.ForeignLines = QStringList{u"おはよう\n"_s, u"さようなら\n"_s};
        theApp.ChineseLines = QStringList{u"早上好\n"_s, u"再见\n"_s};
        theApp.g_nSentenceCount = 2;
    }

    void PlayUntil(const QString& path, int state)
    {
        // Drives the player directly, because the recording sink would not carry out a posted play
        // command. Play() returns 0 before the state has changed, hence the wait for Playing, and
        // Pause() is called only once that state is reached. The asserts return from the function,
        // so it must return void.
        dlg->OpenMedia(path);
        ASSERT_EQ(dlg->Player().Play(), 0);
        ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetState() == CVlcPlayer::Playing; }));
        if (state == CVlcPlayer::Paused) {
            dlg->Player().Pause();
            ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetState() == state; }));
        }
    }

    // Hands over what was posted since the last call and empties both lists, so the next check
    // sees new commands only.
    QStringList TakeCommands()
    {
        QStringList c = sink.commands;
        sink.commands.clear();
        sink.arguments.clear();
        return c;
    }

    static TestMedia* s_media;
    QTemporaryDir folder;
    RecordingSink sink;
    // Declared before dlg, which holds its address, so it is destroyed after the window.
    CManualClock clock;
    std::unique_ptr<CPlayerDlg> dlg;
};
TestMedia* PlayerWindowTest::s_media = nullptr;

TEST_F(PlayerWindowTest, EachControlPostsItsCommandUnderItsCondition)
{
    const QString none;
    // Each row sets the shared state, clicks one control and names the command and the volume
    // expected. The volume moves by 10 and stops at the ends: 75 becomes 85, 195 becomes 200
    // rather than 205, and 5 becomes 0. A click at 200 or at 0 changes nothing and so posts
    // nothing. OnBuffering is neither playing nor paused nor stopped, and play/pause stays silent
    // there.
    const struct
    {
        int control;
        const char16_t* playState;
        const char16_t* mediaPath;
        int volume;
        const char16_t* posted; // empty: nothing
        int volumeAfter;
    } cases[] = {
        {CPlayerDlg::IDC_PLAYPAUSE, u"OnPlay", u"", 75, u"PelkSoftPlayerPause:", 75},
        {CPlayerDlg::IDC_PLAYPAUSE, u"OnPause", u"", 75, u"PelkSoftPlayerPlay:", 75},
        {CPlayerDlg::IDC_PLAYPAUSE, u"OnStop", u"", 75, u"PelkSoftPlayerPlay:", 75},
        {CPlayerDlg::IDC_PLAYPAUSE, u"OnBuffering", u"", 75, u"", 75},
        {CPlayerDlg::IDC_STOP, u"OnPlay", u"", 75, u"PelkSoftPlayerStop:", 75},
        {CPlayerDlg::IDC_STOP, u"OnStop", u"", 75, u"", 75},
        {CPlayerDlg::IDC_RESET, u"OnPlay", u"/m/a.mp4", 75, u"PelkSoftPlayerReset:", 75},
        {CPlayerDlg::IDC_RESET, u"OnPlay", u"", 75, u"", 75},
        {CPlayerDlg::IDC_PREVIOUS, u"", u"", 75, u"PelkSoftPlayerPlayPre:", 75},
        {CPlayerDlg::IDC_NEXT, u"", u"", 75, u"PelkSoftPlayerPlayNext:", 75},
        {CPlayerDlg::IDC_VOLUME_UP, u"", u"", 75, u"PelkSoftPlayerSetVolume:", 85},
        {CPlayerDlg::IDC_VOLUME_UP, u"", u"", 195, u"PelkSoftPlayerSetVolume:", 200},
        {CPlayerDlg::IDC_VOLUME_UP, u"", u"", 200, u"", 200},
        {CPlayerDlg::IDC_VOLUME_DOWN, u"", u"", 5, u"PelkSoftPlayerSetVolume:", 0},
        {CPlayerDlg::IDC_VOLUME_DOWN, u"", u"", 0, u"", 0},
        {CPlayerDlg::IDC_DOWNLOAD_LABEL, u"", u"", 75, u"OpenDownloaderWndFromPlayer:", 75},
        {CPlayerDlg::IDC_MUTE, u"OnPlay", u"", 75, u"", 75},
    };
    for (const auto& c : cases) {
        theApp.g_strPlayState = QString::fromUtf16(c.playState);
        theApp.g_strCurMediaPath = QString::fromUtf16(c.mediaPath);
        theApp.g_nVolume = c.volume;
        QToolButton* button = dlg->Control(c.control);
        ASSERT_NE(button, nullptr) << c.control;
        button->click();
        const QString posted = QString::fromUtf16(c.posted);
        // Comparing the complete list also catches a command posted twice, or an extra one beside
        // the right one.
        EXPECT_EQ(sink.commands, posted.isEmpty() ? QStringList() : QStringList{posted})
            << "control " << c.control << " in " << theApp.g_strPlayState.toStdString();
        // A command is posted with its own name as the argument, so the two lists are equal; when
        // nothing is posted both are empty.
        EXPECT_EQ(sink.arguments, sink.commands);
        EXPECT_EQ(theApp.g_nVolume, c.volumeAfter) << "control " << c.control;
        TakeCommands();
    }
    // The table holds a single mute row, so after the loop mute has been switched once and is on.
    // A second mute row would turn it off again and break this check.
    EXPECT_EQ(theApp.g_bMuted, 1) << "mute acts on the player, posting nothing";
    dlg->Control(CPlayerDlg::IDC_MUTE)->click();
    EXPECT_EQ(theApp.g_bMuted, 0);
}

TEST_F(PlayerWindowTest, ButtonPicturesAreSharpOnADoubleDensityScreen)
{
    for (int id : {CPlayerDlg::IDC_OPEN, CPlayerDlg::IDC_PLAYPAUSE, CPlayerDlg::IDC_MUTE,
                   CPlayerDlg::IDC_VOLUME_UP, CPlayerDlg::IDC_PROGRESS_LABEL}) {
        QToolButton* button = dlg->Control(id);
        const QSize size = button->iconSize();
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active}) {
            // QIcon does not enlarge a picture it holds, it returns a smaller one than asked for.
            // With an icon size of 32 by 32, the request at ratio 2.0 must give 64 by 64 device
            // pixels, which fails if the icon carries the single-density picture alone.
            const QPixmap twice = button->icon().pixmap(size, 2.0, mode);
            EXPECT_EQ(twice.size(), size * 2) << id << " drawn at twice the pixels, not scaled";
            EXPECT_EQ(button->icon().pixmap(size, 1.0, mode).size(), size) << id;
        }
        // The picture under the mouse differs from the one shown otherwise.
        EXPECT_NE(button->icon().pixmap(size, 1.0, QIcon::Normal).toImage(),
                  button->icon().pixmap(size, 1.0, QIcon::Active).toImage())
            << id;
    }
}

TEST_F(PlayerWindowTest, ArrowsJumpOnlyWhilePlayingAndEscapeIsKeptDocked)
{
    PlayUntil(s_media->video, CVlcPlayer::Playing);
    QWidget* video = dlg->VideoWidget();
    // The position has to be past 300 first, otherwise a reading below 300 after the jump would
    // prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetTime() > 300; }));
    QTest::keyClick(video, Qt::Key_Left); // ten seconds back from under a second is the start
    EXPECT_TRUE(WaitUntil([&] { return dlg->Player().GetTime() < 300; }));

    dlg->Player().Pause();
    ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetState() == CVlcPlayer::Paused; }));
    // Taken after the pause is confirmed, since the time still runs until then. The tolerance of
    // 100 below allows for a small drift and is far less than a ten-second jump.
    const qint64 held = dlg->Player().GetTime();
    QTest::keyClick(video, Qt::Key_Right);
    // A jump asked for while paused reads at once as its target.
    EXPECT_NEAR(dlg->Player().GetTime(), held, 100) << "no jump while paused";

    // Built by hand rather than with QTest::keyClick so that the event can be looked at
    // afterwards. A plain QWidget ignores a key it has no use for, so an event still accepted
    // after delivery was taken by a handler on its way.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(video, &escape);
    EXPECT_TRUE(escape.isAccepted()) << "swallowed, not left to the widgets";
    EXPECT_FALSE(dlg->IsFullScreen());
    EXPECT_TRUE(TakeCommands().isEmpty());
    dlg->Player().Stop();
}

TEST_F(PlayerWindowTest, ASeekBarClickBecomesAProgressCommandOnTheNextTick)
{
    theApp.g_strPlayState = u"OnPlay"_s;
    CBitSlider* bar = dlg->SeekBar();
    bar->show();
    // The width of 306 leaves 300 pixels of track between margins of 3. A click at x = 153 is 150
    // pixels along, half of the track, and gives 5000, so the full track stands for 10000. The bar
    // is hidden while the window is docked, which is why the test shows it and sizes it itself.
    bar->setGeometry(0, 0, 306, 15);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(3 + 150, 7));
    EXPECT_TRUE(TakeCommands().isEmpty()) << "the request waits for the timer";
    // The tick turns the request into a command: the wanted position moves from g_nSeekRequestPos
    // to g_nPlayProgressPos, and the request goes back to 0, which means none is waiting.
    clock.Advance(1000);
    EXPECT_EQ(TakeCommands(), QStringList{u"PelkSoftPlayerPlayProgress:"_s});
    EXPECT_EQ(theApp.g_nPlayProgressPos, 5000);
    EXPECT_EQ(theApp.g_nSeekRequestPos, 0);

    // The left end is position 0, which is no request: the bar follows the progress instead.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(3, 7));
    // Set after the click, so that a bar reading 1234 after the tick can have its value only from
    // the progress. The same tick copies the state text to its label.
    theApp.g_nPlayProgressPos = 1234;
    theApp.g_strPlayStateText = u"正在播放"_s;
    clock.Advance(1000);
    EXPECT_TRUE(TakeCommands().isEmpty());
    EXPECT_EQ(bar->value(), 1234);
    EXPECT_EQ(dlg->Control(CPlayerDlg::IDC_STATE_LABEL)->text(), u"正在播放"_s);
}

// The frame takes a seek only while the lesson plays: in any other state a click or a drag on
// the bar leaves its thumb where the lesson is, sends nothing and requests nothing, and a request
// made while playing that the tick meets after a pause is dropped.
TEST_F(PlayerWindowTest, TheSeekBarKeepsItsThumbWhereTheLessonIsWhileItDoesNotPlay)
{
    CBitSlider* bar = dlg->SeekBar();
    bar->show();
    bar->setGeometry(0, 0, 306, 15);
    // By the scale of the test above, 225 of 300 pixels is position 7500, far from the 1500 where
    // the lesson stands, so a thumb that followed the mouse would show at once.
    const QPoint track(3 + 225, 7);
    auto click = [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, track); };
    // The thumb is a widget of its own inside the bar, so the press goes to it in its own
    // coordinates, while the move and the release go to the bar. The move is built by hand because
    // QTest::mouseMove has no parameter for a held button; a move event names no button of its own
    // and lists the left one as held.
    auto drag = [&] {
        const QPoint onThumb = bar->ThumbWindowRect().center();
        QTest::mousePress(bar->Thumb(), Qt::LeftButton, {}, bar->Thumb()->mapFrom(bar, onThumb));
        QMouseEvent move(QEvent::MouseMove, QPointF(track), bar->mapToGlobal(QPointF(track)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, track);
    };
    auto doubleClick = [&] { QTest::mouseDClick(bar, Qt::LeftButton, {}, track); };
    struct Row
    {
        const char* what;
        QString stateAtTheMouse;
        std::function<void()> mouse;
    };
    // In the first five rows the lesson is not playing when the mouse acts, so the bar must refuse
    // at once. In the last two it plays at that moment and is paused before the tick, so the
    // request may be made but must not survive.
    const Row rows[] = {
        {"a click, paused", u"OnPause"_s, click},
        {"a click, stopped", u"OnStop"_s, click},
        {"a click, nothing opened", QString(), click},
        {"a drag of the thumb, paused", u"OnPause"_s, drag},
        {"a double click, paused", u"OnPause"_s, doubleClick},
        {"a click while playing, paused before the tick", u"OnPlay"_s, click},
        {"a drag while playing, paused before the tick", u"OnPlay"_s, drag},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        theApp.g_nPlayProgressPos = 1500; // where the lesson is
        // Brings the bar to a known 1500 through an ordinary tick and then drops old commands, so
        // a row does not depend on what the one before it left behind.
        clock.Advance(1000);
        ASSERT_EQ(bar->value(), 1500);
        TakeCommands();
        theApp.g_strPlayState = r.stateAtTheMouse;
        r.mouse();
        // While playing, the thumb may follow the mouse and a request may wait for the tick, so
        // the immediate checks apply to the other states alone.
        if (r.stateAtTheMouse != u"OnPlay"_s) {
            EXPECT_EQ(bar->value(), 1500) << "the thumb stays";
            EXPECT_EQ(theApp.g_nSeekRequestPos, 0);
        }
        // For the two playing rows this is the pause that comes between the mouse and the tick.
        // The tick must drop the request and bring the thumb back to 1500 without touching the
        // progress.
        theApp.g_strPlayState = u"OnPause"_s;
        clock.Advance(1000);
        EXPECT_TRUE(TakeCommands().isEmpty());
        EXPECT_EQ(bar->value(), 1500) << "the thumb is where the lesson is";
        EXPECT_EQ(theApp.g_nPlayProgressPos, 1500);
        EXPECT_EQ(theApp.g_nSeekRequestPos, 0);
        // Even a refused drag has to end with the release and leave the slider free.
        EXPECT_FALSE(bar->isSliderDown());
    }
}

TEST_F(PlayerWindowTest, ClicksOnTheVideoPlayOrPauseByThePlayersState)
{
    // A click with no current media does nothing, as the end of this test shows, so the path has
    // to be set although the player is opened separately.
    theApp.g_strCurMediaPath = s_media->wav;
    QWidget* video = dlg->VideoWidget();
    const QPoint middle(100, 100);

    PlayUntil(s_media->wav, CVlcPlayer::Playing);
    QTest::mouseClick(video, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(TakeCommands().isEmpty()) << "a click waits out the double-click time";
    clock.Advance(1000);
    EXPECT_EQ(TakeCommands(), QStringList{u"PelkSoftPlayerPause:"_s});

    // The Pause posted above was only recorded, so the player is paused here directly. What the
    // next click asks for depends on the player's own state.
    dlg->Player().Pause();
    ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetState() == CVlcPlayer::Paused; }));
    QTest::mouseClick(video, Qt::LeftButton, {}, middle);
    clock.Advance(1000);
    EXPECT_EQ(TakeCommands(), QStringList{u"PelkSoftPlayerPlay:"_s});

    // Space asks the same by the state; the arrows only jump while playing.
    QTest::keyClick(video, Qt::Key_Space);
    // The recorded Play was not carried out, so the player is still paused and Space asks for Play
    // again. It does so at once: unlike a click, a key has no double click to wait for, and the
    // clock is not advanced.
    EXPECT_EQ(TakeCommands(), QStringList{u"PelkSoftPlayerPlay:"_s});

    // Near the bottom of the screen, or with no media, a click does nothing.
    const QPoint bottom =
        video->mapFromGlobal(QPoint(100, video->screen()->geometry().bottom() - 50));
    // The point lies 50 pixels above the lower edge of the screen, in the video's coordinates, and
    // the video is made as tall as the screen so that it reaches there. On a screen 600 high with
    // the video's top at 100, y is 599 - 50 - 100 = 449, inside the new height.
    video->resize(500, video->screen()->geometry().height());
    QTest::mouseClick(video, Qt::LeftButton, {}, bottom);
    theApp.g_strCurMediaPath.clear();
    QTest::mouseClick(video, Qt::LeftButton, {}, middle);
    clock.Advance(1000);
    EXPECT_TRUE(TakeCommands().isEmpty());
    dlg->Player().Stop();
}

TEST_F(PlayerWindowTest, ADoubleClickTogglesFullScreenOnceAndNeverPlaysOrPauses)
{
    theApp.g_strCurMediaPath = s_media->wav;
    PlayUntil(s_media->wav, CVlcPlayer::Playing);
    QWidget* video = dlg->VideoWidget();
    // mouseDClick sends an ordinary press and release before the double click, so the window first
    // sees what could be a single click. That pending click must be dropped, or a Pause would turn
    // up among the commands below.
    QTest::mouseDClick(video, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(dlg->IsFullScreen());
    EXPECT_TRUE(dlg->isWindow());
    EXPECT_EQ(theApp.g_bFullScreen, 1);
    // A single click within a second after it is ignored as well.
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(100, 100));
    clock.Advance(600);
    // Full screen itself was entered at once; the command to the main frame follows on a later
    // tick. As it is alone in the list, neither the first half of the double click nor the click
    // after it has become a Pause.
    EXPECT_EQ(TakeCommands(), QStringList{u"MainFrameMiniMize:"_s});
    // The clock now stands 1200 after the double click, past the second in which clicks are
    // ignored, so the next click counts and posts its Pause once its own wait is over.
    clock.Advance(600);
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(100, 100));
    clock.Advance(1000);
    EXPECT_EQ(TakeCommands(), QStringList{u"PelkSoftPlayerPause:"_s});

    // The strip shows near the bottom and hides about five seconds after the count restarts.
    QSignalSpy controls(dlg.get(), &CPlayerDlg::FullScreenControlsChanged);
    const QRect screen = dlg->screen()->geometry();
    QPoint cursor(200, screen.bottom() - 300);
    // The window reads the pointer through this function instead of asking the system, so changing
    // the local variable moves the mouse. It starts 300 pixels above the lower edge, away from the
    // strip.
    dlg->SetCursorSource([&] { return cursor; });
    dlg->ShowControlStrip();
    EXPECT_TRUE(dlg->SeekBar()->isVisible());
    // The button is 32 wide and ends at the middle of the screen, 14 pixels above the lower edge.
    // On a screen of 800 by 600 it stands at (368, 554).
    EXPECT_EQ(dlg->Control(CPlayerDlg::IDC_PLAYPAUSE)->geometry(),
              QRect(screen.width() / 2 - 32, screen.height() - 46, 32, 32));
    theApp.g_bControlsShown = 1;
    // Longer than the five seconds, with the cursor at rest. The signal count of 1 shows that
    // hiding is announced once and not again on later ticks; showing the controls again makes it
    // 2.
    clock.Advance(7000);
    EXPECT_EQ(theApp.g_bControlsShown, 0);
    EXPECT_EQ(controls.count(), 1);
    cursor += QPoint(15, 0); // a hidden cursor that moves shows the controls again
    clock.Advance(1000);
    EXPECT_EQ(theApp.g_bControlsShown, 1);
    EXPECT_EQ(controls.count(), 2);

    QTest::keyClick(video, Qt::Key_Escape);
    EXPECT_FALSE(dlg->IsFullScreen());
    EXPECT_EQ(theApp.g_bFullScreen, 0);
    EXPECT_FALSE(dlg->SeekBar()->isVisible());
    clock.Advance(600);
    // As on entering, the window has already left full screen and the main frame's command comes
    // with a later tick.
    EXPECT_EQ(TakeCommands(), QStringList{u"MainFrameMormalMize:"_s});
    dlg->ShowControlStrip();
    EXPECT_FALSE(dlg->SeekBar()->isVisible()) << "docked, the strip never shows";
    dlg->Player().Stop();
}

TEST_F(PlayerWindowTest, TheMenusChecksAndEnablingFollowTheSharedState)
{
    LoadLesson();
    // These values decide the check marks below: mode 26 is the foreign line alone, order chneng
    // puts Chinese first, and play order 2 is random. While the state is OnPlay, the Play item is
    // checked and disabled, and Pause is the opposite.
    theApp.g_nSubtitleMode = 26;
    theApp.g_strSubtitleOrder = u"chneng"_s;
    theApp.g_strSubtitleColor = u"Pink"_s;
    theApp.g_strSubtitleSize = u"18"_s;
    theApp.g_nPlayOrder = 2;
    theApp.g_bMiniStyle = 1;
    theApp.g_strPlayState = u"OnPlay"_s;
    theApp.g_strCurMediaPath = s_media->wav;
    // The caller owns the menu. It shows the shared state at the moment it was built, so after a
    // change a new one has to be built, as is done further down.
    std::unique_ptr<QMenu> menu(dlg->BuildContextMenu());
    const struct
    {
        int id;
        bool enabled;
        bool checked;
    } items[] = {
        {CPlayerDlg::ID_PLAY, false, true},
        {CPlayerDlg::ID_PAUSE, true, false},
        {CPlayerDlg::ID_STOP, true, false},
        {CPlayerDlg::ID_SEEK_BACKWARD, true, false},
        {CPlayerDlg::ID_CLOSE_SUBTITLE, true, false},
        {CPlayerDlg::ID_SUBTITLE_BILINGUAL, true, false},
        {CPlayerDlg::ID_SUBTITLE_FOREIGN, true, true},
        {CPlayerDlg::ID_ORDER_CHINESE_FIRST, true, true},
        {CPlayerDlg::ID_ORDER_FOREIGN_FIRST, true, false},
        {2064, true, true}, // Pink
        {2055, true, false},
        {2068, true, true}, // size 18
        {CPlayerDlg::ID_ORDER_RANDOM, true, true},
        {CPlayerDlg::ID_ORDER_SEQUENTIAL, true, false},
        {CPlayerDlg::ID_MINI_STYLE, true, true},
    };
    for (const auto& item : items) {
        QAction* action = FindCommand(menu.get(), item.id);
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.id;
        EXPECT_EQ(action->isChecked(), item.checked) << item.id;
    }
    // Nothing plays: no embedded or audio tracks to show.
    EXPECT_TRUE(SubMenu(menu.get(), u"embedded"_s)->actions().isEmpty());
    // The track lists come from the player, which has opened nothing, and not from g_strPlayState,
    // which says OnPlay.
    EXPECT_TRUE(SubMenu(menu.get(), u"audio"_s)->actions().isEmpty());

    // Without a lesson the generated-subtitle popup keeps only its blank item; while a download
    // plays elsewhere, the playback items are off.
    theApp.g_strCurSubtitlePath = theApp.g_strBlankScriptPath;
    theApp.g_strNetPlayBusy = u"true"_s;
    // Play was disabled above because the state was OnPlay. With OnPause that reason is gone, so
    // the Play item can be off only because of the busy mark.
    theApp.g_strPlayState = u"OnPause"_s;
    menu.reset(dlg->BuildContextMenu());
    EXPECT_EQ(FindCommand(menu.get(), CPlayerDlg::ID_SUBTITLE_BILINGUAL), nullptr);
    EXPECT_EQ(SubMenu(menu.get(), u"generated"_s)->actions().size(), 1);
    EXPECT_FALSE(FindCommand(menu.get(), CPlayerDlg::ID_PLAY)->isEnabled());
    EXPECT_FALSE(FindCommand(menu.get(), CPlayerDlg::ID_NEXT)->isEnabled());
    theApp.g_strNetPlayBusy.clear();

    // Triggering an action changes theApp directly, although this menu was built before. The
    // command list checked below holds the mini style command alone, so a change of the play order
    // posts nothing.
    FindCommand(menu.get(), CPlayerDlg::ID_ORDER_REPEAT)->trigger();
    EXPECT_EQ(theApp.g_nPlayOrder, 3);
    FindCommand(menu.get(), CPlayerDlg::ID_MINI_STYLE)->trigger();
    EXPECT_EQ(theApp.g_bMiniStyle, 0);
    EXPECT_EQ(TakeCommands(), QStringList{u"PelkSoftPlayerCancelMiniStytle:"_s});
    FindCommand(menu.get(), CPlayerDlg::ID_OPEN_NET_URL)->trigger();
    EXPECT_EQ(theApp.g_strNetPlayRequest, u"OnOpenNetmedia:"_s);
}

TEST_F(PlayerWindowTest, AnotherSubtitleLookWritesNewFilesAndShowsTheNewOne)
{
    LoadLesson();
    PlayUntil(s_media->video, CVlcPlayer::Playing);
    theApp.g_nSubtitleMode = 26;
    // The numbers before the change are kept because the checks are relative: one new set of
    // files, one file given to the player and one track more.
    const int before = theApp.g_nAssFileNumber;
    const qsizetype tracks = dlg->Player().SubtitleTracks().size();
    const int givenBefore = dlg->Player().SubtitleFilesGiven();

    ASSERT_TRUE(dlg->OnCommand(2061)); // green
    // Read without waiting, since the file is handed over within the command. The track it becomes
    // appears later, so that is waited for below.
    EXPECT_EQ(dlg->Player().SubtitleFilesGiven(), givenBefore + 1);
    EXPECT_EQ(theApp.g_strSubtitleColor, u"Green"_s);
    EXPECT_EQ(theApp.g_nAssFileNumber, before + 1);
    QFile eng(theApp.g_strAssEngPath);
    ASSERT_TRUE(eng.open(QIODevice::ReadOnly)) << theApp.g_strAssEngPath.toStdString();
    const QByteArray text = eng.readAll();
    EXPECT_TRUE(text.contains("&H007FFF00")) << "the new colour";
    EXPECT_TRUE(text.contains("さようなら"));
    EXPECT_TRUE(QFile::exists(theApp.g_strAssBothPath));
    // Declared outside the lambda so that the list that ended the wait is still at hand. The new
    // track is its last entry, and the track shown is compared by id, not by position.
    QList<VlcTrackEntry> shown;
    ASSERT_TRUE(WaitUntil([&] {
        shown = dlg->Player().SubtitleTracks();
        return shown.size() > tracks;
    }));
    EXPECT_TRUE(WaitUntil([&] { return dlg->Player().GetSpu() == shown.last().id; }))
        << "the new file is the one shown";

    // With an embedded track shown, the files are written but none is given to the player.
    theApp.g_nSubtitleMode = 1;
    const int given = dlg->Player().SubtitleFilesGiven();
    ASSERT_TRUE(dlg->OnCommand(CPlayerDlg::ID_ORDER_CHINESE_FIRST));
    EXPECT_EQ(theApp.g_nAssFileNumber, before + 2);
    EXPECT_EQ(dlg->Player().SubtitleFilesGiven(), given);
    dlg->Player().Stop();
}

TEST_F(PlayerWindowTest, AfterTwelveRegenerationsTheNewestTrackIsShownAndChecked)
{
    LoadLesson();
    PlayUntil(s_media->video, CVlcPlayer::Playing);
    theApp.g_nSubtitleMode = 25;
    // Each regeneration's file is waited for as a track of the list itself.
    QList<VlcTrackEntry> all = dlg->Player().SubtitleTracks();
    for (int i = 0; i < 12; ++i) {
        const qsizetype count = all.size();
        // The two ids take turns, so each command differs from the one before it. The wait after
        // each keeps the tracks arriving one by one, which makes the last entry of the list the
        // newest file.
        dlg->OnCommand(i % 2 ? 2055 : 2058);
        ASSERT_TRUE(WaitUntil([&] {
            all = dlg->Player().SubtitleTracks();
            return all.size() > count;
        })) << i;
    }
    ASSERT_EQ(all.size(), 13) << "Disable and twelve files";
    ASSERT_TRUE(WaitUntil([&] { return dlg->Player().GetSpu() == all.last().id; }));

    std::unique_ptr<QMenu> menu(dlg->BuildContextMenu());
    const QList<QAction*> items = SubMenu(menu.get(), u"embedded"_s)->actions();
    // Thirteen tracks do not fit, so the menu keeps "Disable" and the newest ones. The newest
    // therefore stands last in the menu as well as in the full list.
    ASSERT_EQ(items.size(), CPlayerDlg::kMaxEmbeddedItems);
    EXPECT_EQ(items.first()->text(), u"Disable"_s);
    EXPECT_TRUE(items.last()->isChecked()) << "the newest is checked";
    for (int i = 0; i + 1 < items.size(); ++i)
        EXPECT_FALSE(items[i]->isChecked()) << i;

    // An older entry of the menu selects its own track, found in the whole list.
    items[1]->trigger();
    EXPECT_EQ(theApp.g_nSubtitleMode, 1);
    // The mode counts menu positions, so 1 is the item after "Disable". The entry's text ends in
    // "::" and the track id, and section(-1) takes the last part, so a "::" in the title does no
    // harm. With 13 tracks, all[13 - 7] is all[6], the first of the seven newest.
    const int older = theApp.g_arrSubtitleTracks[1].section(u"::"_s, -1).toInt();
    EXPECT_EQ(older, all[all.size() - 7].id);
    EXPECT_TRUE(WaitUntil([&] { return dlg->Player().GetSpu() == older; }));
    // The actions in items belong to the old menu and are deleted with it, so they must not be
    // used after this line.
    menu.reset(dlg->BuildContextMenu());
    EXPECT_TRUE(SubMenu(menu.get(), u"embedded"_s)->actions()[1]->isChecked());
    // And a position of the whole list reaches past the menu.
    EXPECT_EQ(dlg->Player().SetSpu(int(all.size()) - 1), 0);
    // SetSpu takes a position in the full list, here 12, while GetSpu answers with a track id.
    EXPECT_TRUE(WaitUntil([&] { return dlg->Player().GetSpu() == all.last().id; }));
    dlg->Player().Stop();
}

TEST_F(PlayerWindowTest, AnAudioTrackFromTheShortenedMenuIsKeptByItsId)
{
    // Six audio tracks: the menu holds "Disable" and the last four only.
    const QString clip = folder.filePath(u"six.mkv"_s);
    QStringList args = u"-hide_banner -loglevel error -y -f lavfi -i sine=frequency=300:duration=3"_s
                           .split(u' ');
    // Mapping the one generated stream six times gives a file with six audio tracks, which takes
    // no more input than a file with one.
    for (int i = 0; i < 6; ++i)
        args << u"-map"_s << u"0:a"_s;
    args << u"-c:a"_s << u"pcm_s16le"_s << clip;
    QByteArray errors;
    bool ok = true;
    RunTool(u"ffmpeg"_s, args, &errors, &ok);
    ASSERT_TRUE(ok) << errors.constData();

    PlayUntil(clip, CVlcPlayer::Playing);
    // Seven entries are "Disable" and the six tracks. They are not there as soon as the player
    // reports Playing, so the menu is built after this wait.
    ASSERT_TRUE(WaitUntil([&] { return dlg->Player().AudioTracks().size() == 7; }));
    const QList<VlcTrackEntry> all = dlg->Player().AudioTracks();
    std::unique_ptr<QMenu> menu(dlg->BuildContextMenu());
    const QList<QAction*> items = SubMenu(menu.get(), u"audio"_s)->actions();
    ASSERT_EQ(items.size(), CVlcPlayer::kMaxAudioTracks);
    // The menu holds "Disable" and all[3] to all[6], so its item 1 is all[3]. Taken as a position
    // in the full list, 1 would be the file's first track instead.
    items[1]->trigger(); // the third track of the file
    EXPECT_TRUE(WaitUntil([&] { return dlg->Player().GetAudioTrack() == all[3].id; }));

    // The next open takes the same track again, not the one at the menu's position.
    dlg->Player().Stop();
    PlayUntil(clip, CVlcPlayer::Playing);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Player().AudioTracks().size() == 7; }));
    // Called once the reopened file's tracks are listed, since the kept id has to be found among
    // them.
    dlg->ReapplyAudioTrack();
    EXPECT_TRUE(WaitUntil([&] { return dlg->Player().GetAudioTrack() == all[3].id; }))
        << dlg->Player().GetAudioTrack();
    dlg->Player().Stop();
}

TEST_F(PlayerWindowTest, OpeningLocalMediaReplacesTheQueueOnlyWithMedia)
{
    theApp.g_arrPlayQueue = QStringList{u"/old/one.mp4"_s};
    theApp.g_nPlayQueueIndex = 0;
    QStringList answer;
    QString folderAsked;
    // Replaces the file dialog. The lambda reads answer by reference, so the test changes the
    // variable between clicks; an empty list is a cancelled dialog.
    dlg->SetFileChooser([&](QWidget*, const QString&, const QString& start, bool several) {
        EXPECT_TRUE(several);
        folderAsked = start;
        return answer;
    });
    // A cancelled dialog and a choice without any media must both leave the old queue, its index
    // and the sink untouched.
    for (const QStringList& chosen : {QStringList(), QStringList{u"/a/notes.txt"_s}}) {
        answer = chosen;
        dlg->Control(CPlayerDlg::IDC_OPEN)->click();
        EXPECT_EQ(theApp.g_arrPlayQueue, QStringList{u"/old/one.mp4"_s});
        EXPECT_EQ(theApp.g_nPlayQueueIndex, 0);
        EXPECT_TRUE(TakeCommands().isEmpty());
    }
    EXPECT_EQ(folderAsked, theApp.g_strCacheFolder);
    answer = QStringList{u"/a/b.mp3"_s, u"/a/notes.txt"_s, u"/a/c.mp4"_s};
    ASSERT_TRUE(dlg->OnCommand(CPlayerDlg::ID_OPEN_LOCAL_MEDIA));
    // The text file is left out and the others keep their order. The index becomes -1 rather than
    // 0, and the two commands have to come in this order.
    EXPECT_EQ(theApp.g_arrPlayQueue, (QStringList{u"/a/b.mp3"_s, u"/a/c.mp4"_s}));
    EXPECT_EQ(theApp.g_nPlayQueueIndex, -1);
    EXPECT_EQ(TakeCommands(), (QStringList{u"PelkSoftPlayerPlayLocalFile:"_s,
                                           u"SelectFirstPlayLocalPlaylistFile:"_s}));
}

TEST_F(PlayerWindowTest, LoadingASubtitleFileShowsItOrRewritesTheDisplayFiles)
{
    LoadLesson();
    PlayUntil(s_media->video, CVlcPlayer::Playing);
    theApp.g_strCurMediaPath = s_media->video;
    theApp.g_nSubtitleMode = 26;
    QStringList answer;
    QString folderAsked;
    dlg->SetFileChooser([&](QWidget*, const QString& filter, const QString& start, bool several) {
        EXPECT_FALSE(several);
        EXPECT_TRUE(filter.contains(u"*.srt"_s));
        folderAsked = start;
        return answer;
    });

    const int files = theApp.g_nAssFileNumber;
    const QString lesson = theApp.g_strCurSubtitlePath;
    dlg->OnCommand(CPlayerDlg::ID_LOAD_SUBTITLE); // cancelled
    EXPECT_EQ(folderAsked, QFileInfo(s_media->video).absolutePath()) << "beside the media";
    EXPECT_EQ(theApp.g_nSubtitleMode, 26);
    EXPECT_EQ(theApp.g_nAssFileNumber, files);

    const qsizetype tracks = dlg->Player().SubtitleTracks().size();
    answer = QStringList{s_media->srt[0]};
    // An .srt file goes to the player as one more track. It does not become the lesson, so the
    // lesson path stays and no display files are written.
    dlg->OnCommand(CPlayerDlg::ID_LOAD_SUBTITLE);
    EXPECT_TRUE(WaitUntil([&] { return dlg->Player().SubtitleTracks().size() > tracks; }));
    EXPECT_EQ(theApp.g_strCurSubtitlePath, lesson);
    EXPECT_EQ(theApp.g_nAssFileNumber, files);

    // A lesson database becomes the lesson path; the display files are written anew and the
    // bilingual one is shown.
    const QString other = folder.filePath(u"Other.SCRIPT"_s);
    QFile(lesson).copy(other);
    answer = QStringList{other};
    dlg->OnCommand(CPlayerDlg::ID_LOAD_SUBTITLE);
    EXPECT_EQ(theApp.g_strCurSubtitlePath, other);
    EXPECT_EQ(theApp.g_nAssFileNumber, files + 1);
    EXPECT_TRUE(QFile::exists(theApp.g_strAssBothPath));
    EXPECT_EQ(theApp.g_nSubtitleMode, 25);

    // This file was never created, so its folder cannot serve as the starting point. The empty
    // answer cancels the dialog, leaving the folder it was opened with as the thing to check.
    theApp.g_strCurMediaPath = folder.filePath(u"gone.mp4"_s);
    answer.clear();
    dlg->OnCommand(CPlayerDlg::ID_LOAD_SUBTITLE);
    EXPECT_EQ(folderAsked, theApp.g_strCacheFolder) << "a missing media falls back";
    dlg->Player().Stop();
}

// QMainWindow calls createPopupMenu when a context menu event reaches it, to offer its list of
// docks and toolbars. Counting the calls shows whether an event got through, and returning null
// keeps a menu from opening and blocking the test.
class CountingMainWindow : public QMainWindow
{
public:
    QMenu* createPopupMenu() override
    {
        ++menus;
        return nullptr;
    }
    int menus = 0;
};

TEST(PlayerPane, FillsOnlyOnceAllowedAndShowsNoMenuOfItsOwn)
{
    // These tests have no fixture, so the global is cleared here and again at the end to keep it
    // from reaching other tests.
    theApp.g_strPlayerPaneFill.clear();
    CountingMainWindow frame;
    // The frame is the pane's parent and deletes it, so the pane is not deleted here.
    auto* pane = new CPlayerPane(&frame);
    frame.addDockWidget(Qt::LeftDockWidgetArea, pane);
    frame.resize(900, 700);
    frame.show();
    QCoreApplication::processEvents();
    CPlayerDlg& dlg = pane->PlayerDlg();
    EXPECT_EQ(dlg.size(), QSize(500, 500)) << "before the start-up layout";

    theApp.g_strPlayerPaneFill = u"true"_s;
    pane->widget()->resize(640, 360);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.size(), QSize(640, 360));
    EXPECT_EQ(dlg.VideoWidget()->geometry(), QRect(0, 0, 640, 360));

    QContextMenuEvent onCaption(QContextMenuEvent::Mouse, QPoint(10, 5),
                                pane->mapToGlobal(QPoint(10, 5)));
    // An event that the pane or the video did not accept would travel up to the main window and
    // raise its count. Both places are tried before the single check.
    QApplication::sendEvent(pane, &onCaption);
    QContextMenuEvent onVideo(QContextMenuEvent::Mouse, QPoint(10, 10),
                              dlg.VideoWidget()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(dlg.VideoWidget(), &onVideo);
    EXPECT_EQ(frame.menus, 0);

    // The right button over the video opens the player's own menu.
    QString shown;
    // The player's menu runs its own event loop, so mouseClick below returns only when the menu
    // closes. The timer must therefore be set beforehand; it fires inside that loop, notes the
    // menu's name and closes it. Without it the test would hang.
    QTimer::singleShot(300, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = popup->objectName();
            popup->close();
        }
    });
    QTest::mouseClick(dlg.VideoWidget(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(shown, u"492"_s);
    EXPECT_EQ(frame.menus, 0);
    theApp.g_strPlayerPaneFill.clear();
}

// The window manager may report the return from a full screen after the learner has asked for
// the next one: the window then still reads as full screen, and the next return goes back to
// the window as it was before the first.
TEST(PlayerPane, AFullScreenEnteredBeforeTheLastReturnWasReportedReturnsToTheWindow)
{
    QMainWindow frame;
    auto* pane = new CPlayerPane(&frame);
    frame.addDockWidget(Qt::LeftDockWidgetArea, pane);
    frame.showMaximized();
    QCoreApplication::processEvents();
    CPlayerDlg& dlg = pane->PlayerDlg();
    dlg.EnterFullScreen();
    ASSERT_TRUE(frame.isFullScreen());
    dlg.LeaveFullScreen();
    ASSERT_EQ(frame.windowState(), Qt::WindowMaximized);

    // The frame now reads as full screen although the player has left it. If the next entry took
    // this as the state to return to, leaving would end in full screen again instead of maximized.
    frame.setWindowState(Qt::WindowFullScreen); // the late report of the full screen just left
    dlg.EnterFullScreen();
    ASSERT_TRUE(dlg.IsFullScreen());
    dlg.LeaveFullScreen();
    EXPECT_EQ(frame.windowState(), Qt::WindowMaximized);
    EXPECT_FALSE(dlg.IsFullScreen());
}

// Full screen from the maximized window and from a small one whose central widget is hidden, as
// compact style leaves it, and back: the player covers the whole pane, and Qt is never asked
// for a negative size of the pane.
TEST(PlayerPane, FullScreenAndBackAskQtForNoNegativeSize)
{
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "from a compact window" : "from the maximized window");
        QMainWindow frame;
        frame.setCentralWidget(new QWidget);
        auto* pane = new CPlayerPane(&frame);
        pane->setObjectName(u"PlayerPane"_s);
        frame.addDockWidget(Qt::LeftDockWidgetArea, pane);
        if (compact) {
            // With the central widget hidden and a frame of 320 by 200, the pane has little room,
            // which is where a size computed by subtraction can fall below zero.
            frame.centralWidget()->hide();
            frame.setGeometry(320, 200, 320, 200);
            frame.show();
        } else {
            frame.showMaximized();
        }
        QCoreApplication::processEvents();
        // Created after the window is shown, so it counts the messages of the switch and not those
        // of the first layout.
        const QtMessageCounter negative(u"Negative sizes"_s);
        CPlayerDlg& dlg = pane->PlayerDlg();
        dlg.EnterFullScreen();
        // The window system may apply the new state later than the call, so it is waited for. The
        // events after it let the layout settle before sizes are compared.
        ASSERT_TRUE(WaitUntil([&] { return frame.isFullScreen(); }));
        QCoreApplication::processEvents();
        // A title bar would take height from the pane and push its widget down, so equal
        // rectangles mean that it takes none.
        EXPECT_EQ(pane->widget()->geometry(), pane->rect()) << "no title above the player";
        dlg.LeaveFullScreen();
        ASSERT_TRUE(WaitUntil([&] { return !frame.isFullScreen(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(negative.Count(), 0);
    }
}

} // namespace
