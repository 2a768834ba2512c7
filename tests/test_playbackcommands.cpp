// The home category's playback and display commands with their update states, the keys that
// steer playback and the clipboard look-up, on the real frame with real libvlc (dummy outputs).
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/bitslider.h"
#include "playback/doublelangformview.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "playback/vlcplayer.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/testutil.h"
#include "support/wavetestutil.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/wordonlineview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QToolButton>
#include <QWebEnginePage>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kLessonSeconds = 40;

// A frame on a temporary program folder whose timers run on a hand clock that the waits
// advance together with real time, so the real player moves while the frame's steps run.
class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/CommonData"_s)));
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        frame->resize(1000, 700);
        frame->show();
        QApplication::setActiveWindow(frame);
        theApp.m_openUrl = [this](const QUrl& url) {
            opened.append(url);
            return openerAnswers;
        };
        Run(1100); // the start-up step
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
        for (QString* flag :
             {&theApp.g_strPlayState, &theApp.g_strMediaStarted, &theApp.g_strCurMediaPath,
              &theApp.g_strNetPlayBusy, &theApp.g_strClickToRead})
            flag->clear();
        theApp.g_bSubtitleLoaded = 0;
        theApp.g_bMiniStyle = 0;
        theApp.g_nSentenceCount = 0;
    }

    void Run(int ms) { FrameClockRunner{clock}.Run(ms); }
    void Step() { FrameClockRunner{clock}.Step(); }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        return FrameClockRunner{clock}.RunUntil(done, timeoutMs);
    }

    // A lesson of kLessonSeconds (`name`: a tone, or a video for a name ending in ".mp4") with
    // a SubRip transcript beside it (`srt`, else one sentence every 2 s), played down the lesson
    // road from the play queue.
    void PlayLesson(const QByteArray& srt = {}, const QString& name = u"lesson.wav"_s)
    {
        const QString media = MakeLesson(dir.path(), name);
        if (!srt.isEmpty())
            WriteFile(dir.filePath(QFileInfo(name).completeBaseName() + u".srt"_s), srt);
        theApp.g_arrPlayQueue = {media};
        theApp.g_nPlayQueueIndex = 0;
        frame->PostStringCommand(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
        WaitForLessonStart();
    }
    // The media is a WAV file (or a small video), under a name the play-list tree lists if need
    // be.
    QString MakeLesson(const QString& folder, const QString& name = u"lesson.wav"_s)
    {
        const QString media = folder + u'/' + name;
        bool ok = true;
        QByteArray errors;
        const QString seconds = QString::number(kLessonSeconds);
        if (name.endsWith(u".mp4"_s))
            RunTool(u"ffmpeg"_s,
                    {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s,
                     u"-i"_s, u"testsrc=size=160x120:rate=10:duration="_s + seconds, u"-f"_s,
                     u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration="_s + seconds,
                     u"-c:v"_s, u"libx264"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s,
                     u"-shortest"_s, media},
                    &errors, &ok);
        else
            RunTool(u"sox"_s,
                    {u"-n"_s, u"-r"_s, u"22050"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-t"_s,
                     u"wav"_s, media, u"synth"_s, seconds, u"sine"_s, u"440"_s},
                    &errors, &ok);
        EXPECT_TRUE(ok) << errors.constData();
        QByteArray srt;
        for (int i = 0; i < kLessonSeconds / 2; ++i)
            srt += QByteArray::number(i + 1) +
                   "\n00:00:" + QByteArray::number(i * 2).rightJustified(2, '0') +
                   ",000 --> 00:00:" + QByteArray::number(i * 2 + 1).rightJustified(2, '0') +
                   ",500\n文" + QByteArray::number(i) + "です。\n句子。\n\n";
        WriteFile(folder + u'/' + QFileInfo(name).completeBaseName() + u".srt"_s, srt);
        return media;
    }
    void WaitForLessonStart()
    {
        ASSERT_TRUE(Playing());
        // The lesson start's own steps (rate and offset back to normal) are over.
        ASSERT_TRUE(RunUntil([this] {
            return !frame->Timers().IsRunning(CMainFrame::kTimerAssFiles) &&
                   !frame->Timers().IsRunning(CMainFrame::kTimerSubtitleDisplay);
        }));
    }
    bool Playing()
    {
        return RunUntil([this] {
            return Player().GetState() == CVlcPlayer::Playing && Player().GetTime() > 300 &&
                   theApp.g_strPlayState == u"OnPlay"_s;
        });
    }
    CVlcPlayer& Player() { return frame->MainPlayer(); }

    // Enabled and checked as the update pass left them on the element, or by the handler for
    // a command without an element.
    struct Ui
    {
        bool enabled, checked;
        bool operator==(const Ui&) const = default;
    };
    Ui State(int id)
    {
        frame->RunCommandUpdatePass();
        CRibbonBar* ribbon = frame->RibbonBar();
        if (ribbon->HasElement(id))
            return {ribbon->IsElementEnabled(id), ribbon->IsElementChecked(id)};
        if (QWidget* element = frame->RibbonStatusBar()->FindElement(id))
            return {element->isEnabled(), false};
        CMainFrame::CommandUiState state;
        EXPECT_TRUE(frame->OnUpdateCommand(id, state)) << id;
        return {state.enabled, state.checked};
    }

    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;
    QList<QUrl> opened;
    bool openerAnswers = true; // false: the desktop has no program for what is opened
};

TEST_F(Commands, NothingOpenedLeavesThePlayerCommandsInert)
{
    frame->RunCommandUpdatePass();
    CRibbonStatusBar* bar = frame->RibbonStatusBar();
    for (const int id : {ID_PLAYER_PLAY, ID_PLAYER_PAUSE, ID_PLAYER_STOP, ID_PLAYER_RESET}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(bar->FindElement(id)->isEnabled());
    }
    // A click on the disabled button and the command itself, as the ribbon sends it.
    QTest::mouseClick(bar->FindElement(ID_PLAYER_PLAY), Qt::LeftButton);
    frame->OnCommand(ID_PLAYER_PLAY);
    EXPECT_EQ(theApp.g_strPlayState, QString());
    EXPECT_EQ(theApp.g_strMediaStarted, QString());
    theApp.g_bMayRestartDownloader = 1;
    frame->OnCommand(ID_PLAYER_RESET);
    EXPECT_TRUE(frame->m_arrDownloaderQueue.isEmpty());
    EXPECT_EQ(Player().GetMrl(), QString());

    // A display-only element has no handler and shows disabled; a pane command is enabled.
    EXPECT_EQ(State(ID_SCRIPT_DIFF_NEW), (Ui{false, false}));
    EXPECT_EQ(State(ID_PLAYLIST), (Ui{true, false}));
    // A command registered later is enabled by its own handler, the way every view's is.
    bool on = false;
    frame->AddCommandUpdateHandler(ID_SCRIPT_DIFF_NEW, [&on] {
        return CMainFrame::CommandUiState{on, false};
    });
    EXPECT_EQ(State(ID_SCRIPT_DIFF_NEW), (Ui{false, false}));
    on = true;
    EXPECT_EQ(State(ID_SCRIPT_DIFF_NEW), (Ui{true, false}));
}

TEST_F(Commands, UpdateStatesWhileNothingALessonAndADownloadPlay)
{
    struct Row
    {
        int id;
        Ui idle, lesson, download;
    };
    const Ui off{false, false}, on{true, false}, onChecked{true, true}, offChecked{false, true};
    // Start values: skipping silence on, the local dictionary, click mode "Pause", rate 1.0.
    const Row rows[] = {
        {ID_PLAY_PROGRESS, off, on, on},
        {ID_VOLUME_ICON, on, on, on},
        {ID_VOLUME_SLIDER, on, on, on},
        {ID_SENTENCE_PROGRESS, on, on, on},
        {ID_DOWNLOAD_INFO, on, on, on},
        {ID_OPEN_MEDIA_FOLDER, on, on, on},
        {ID_SHOW_RIBBON, on, on, on},
        {ID_JUMP, offChecked, onChecked, offChecked},
        {ID_FAST5, off, on, on},
        {ID_SLOW5, off, on, on},
        {ID_SCRIPT_DIFF_RESET, off, on, on},
        {ID_SCRIPT_DIFF_NEW, off, off, off},
        {ID_MEDIA_RATE, off, on, on},
        {ID_MEDIA_NORMAL, onChecked, onChecked, onChecked},
        {ID_RATE_FAST1, on, on, on},
        {ID_RATE_SLOW5, on, on, on},
        {ID_MAIN_ONLINE_WORD, on, on, on},
        {ID_MAIN_LOCAL_WORD, onChecked, onChecked, onChecked},
        {ID_CLICKMODE_PAUSE, offChecked, offChecked, offChecked},
        {ID_CLICKMODE_CONTINUE, off, off, off},
        {ID_REOPEN_AT_TIME, off, off, off}, // an audio lesson keeps the player pane hidden
        {ID_UPDATE_SOFT, on, on, on},
        {ID_PLAYER_PLAY, off, off, off},
        {ID_PLAYER_PAUSE, off, on, on},
        {ID_PLAYER_STOP, off, on, on},
        {ID_PLAYER_RESET, off, on, on},
    };
    auto check = [&](const char* phase, Ui Row::*column) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << phase << " " << r.id);
            const Ui expected = r.*column;
            const Ui seen = State(r.id);
            EXPECT_EQ(seen.enabled, expected.enabled);
            EXPECT_EQ(seen.checked, expected.checked);
        }
    };
    check("idle", &Row::idle);
    PlayLesson();
    // The length is the progress poll's reading, which comes on the frame's clock.
    EXPECT_TRUE(RunUntil([] { return theApp.g_nMediaLength > 10000; }))
        << "length " << theApp.g_nMediaLength;
    check("lesson", &Row::lesson);
    theApp.g_strNetPlayBusy = u"true"_s;
    check("download", &Row::download);
}

TEST_F(Commands, EachCommandChangesThePlayerAndTheSharedState)
{
    PlayLesson();
    QSlider* progress = frame->RibbonStatusBar()->FindSlider(ID_PLAY_PROGRESS);
    QSlider* volume = frame->RibbonStatusBar()->FindSlider(ID_VOLUME_SLIDER);
    CRibbonBar* ribbon = frame->RibbonBar();
    auto near = [&](qint64 ms) {
        EXPECT_TRUE(RunUntil([&] { return std::abs(Player().GetTime() - ms) < 1500; }, 5000))
            << Player().GetTime();
    };
    auto offset = [&](int ms, const char16_t* shown) {
        EXPECT_EQ(theApp.SubtitleTimeOffset, ms);
        EXPECT_EQ(ribbon->ElementText(ID_SCRIPT_DIFF_NEW), QString::fromUtf16(shown));
    };
    auto rate = [&](float value, int checkedId) {
        EXPECT_FLOAT_EQ(Player().GetRate(), value);
        for (const int id : {ID_MEDIA_NORMAL, ID_RATE_FAST5, ID_RATE_SLOW1 + 2})
            EXPECT_EQ(ribbon->IsElementChecked(id), id == checkedId) << id;
    };
    const int lines = theApp.g_nLinesPerView;
    qint64 reopenFrom = 0;
    auto nothing = [] {};
    struct Row
    {
        const char* what;
        int id;
        std::function<void()> before, after;
    };
    // In this order, on the playing lesson; each row sends its command as the ribbon does.
    const Row rows[] = {
        {"seek: half of the slider is half of the lesson", ID_PLAY_PROGRESS,
         [&] { progress->setValue(5000); }, [&] { near(20000); }},
        {"seek during a download: a thirtieth of the file before what has arrived",
         ID_PLAY_PROGRESS,
         [&] {
             theApp.g_strNetPlayBusy = u"true"_s;
             theApp.g_nDownloadTotalBytes = 3000000;
             frame->m_nDownloadedBound = 1000000;
             progress->setValue(9000);
         },
         [&] { near(12000); }},
        {"skipping silence cannot change during a download", ID_JUMP, nothing,
         [&] { EXPECT_EQ(theApp.g_strSkipSilence, u"true"_s); }},
        // The dummy audio output of the tests keeps no volume of its own to compare.
        {"volume slider", ID_VOLUME_SLIDER,
         [&] {
             theApp.g_strNetPlayBusy.clear();
             volume->setValue(40);
         },
         [&] { EXPECT_EQ(theApp.g_nVolume, 40); }},
        {"volume button puts the shared volume on the slider", ID_VOLUME_ICON,
         [&] { theApp.g_nVolume = 60; }, [&] { EXPECT_EQ(volume->value(), 60); }},
        {"skipping silence off", ID_JUMP, nothing,
         [&] {
             EXPECT_EQ(theApp.g_strSkipSilence, QString());
             EXPECT_FALSE(ribbon->IsElementChecked(ID_JUMP));
         }},
        {"skipping silence on from a text too short to be on", ID_JUMP,
         [&] { theApp.g_strSkipSilence = u"x"_s; },
         [&] {
             EXPECT_EQ(theApp.g_strSkipSilence, u"true"_s);
             EXPECT_TRUE(ribbon->IsElementChecked(ID_JUMP));
         }},
        {"subtitles 200 ms earlier", ID_FAST5, nothing, [&] { offset(-200, u"200"); }},
        {"and again 300 ms later", ID_FAST5, [&] { clock.Advance(300); },
         [&] { offset(-400, u"400"); }},
        {"three clicks within a second: one refresh a second after the last", ID_FAST5,
         [&] { clock.Advance(300); },
         [&] {
             offset(-600, u"600");
             EXPECT_EQ(frame->Timers().Interval(CMainFrame::kTimerOffsetRefresh), 1000);
             clock.Advance(999);
             EXPECT_TRUE(frame->Timers().IsRunning(CMainFrame::kTimerOffsetRefresh));
             clock.Advance(1);
             EXPECT_FALSE(frame->Timers().IsRunning(CMainFrame::kTimerOffsetRefresh));
         }},
        {"offset reset", ID_SCRIPT_DIFF_RESET, nothing,
         [&] { EXPECT_EQ(theApp.SubtitleTimeOffset, 0); }},
        {"subtitles 200 ms later", ID_SLOW5, nothing, [&] { offset(200, u"-200"); }},
        {"rate 0.7", ID_RATE_SLOW1 + 2, nothing, [&] { rate(0.7f, ID_RATE_SLOW1 + 2); }},
        {"rate 2.0", ID_RATE_FAST5, nothing, [&] { rate(2.0f, ID_RATE_FAST5); }},
        {"normal rate", ID_MEDIA_NORMAL, nothing, [&] { rate(1.0f, ID_MEDIA_NORMAL); }},
        {"online dictionary", ID_MAIN_ONLINE_WORD, nothing,
         [&] {
             EXPECT_EQ(theApp.g_strDictMode, u"OnWordWeb"_s);
             EXPECT_TRUE(ribbon->IsElementChecked(ID_MAIN_ONLINE_WORD));
             EXPECT_FALSE(ribbon->IsElementChecked(ID_MAIN_LOCAL_WORD));
         }},
        {"local dictionary", ID_MAIN_LOCAL_WORD, nothing,
         [&] { EXPECT_EQ(theApp.g_strDictMode, u"OnWordHome"_s); }},
        {"click mode while click-to-read is off: disabled", ID_CLICKMODE_CONTINUE, nothing,
         [&] { EXPECT_EQ(theApp.g_strClickMode, u"Pause"_s); }},
        {"click mode continue", ID_CLICKMODE_CONTINUE, [&] { theApp.g_strClickToRead = u"true"_s; },
         [&] {
             EXPECT_EQ(theApp.g_strClickMode, u"Continue"_s);
             EXPECT_TRUE(ribbon->IsElementChecked(ID_CLICKMODE_CONTINUE));
         }},
        {"click mode pause", ID_CLICKMODE_PAUSE, nothing,
         [&] { EXPECT_EQ(theApp.g_strClickMode, u"Pause"_s); }},
        {"ribbon down to its tabs", ID_SHOW_RIBBON, [&] { theApp.g_strClickToRead.clear(); },
         [&] {
             EXPECT_TRUE(ribbon->ArePanelsHidden());
             EXPECT_EQ(theApp.g_nLinesPerView, lines + 3);
         }},
        {"ribbon back", ID_SHOW_RIBBON, nothing,
         [&] {
             EXPECT_FALSE(ribbon->ArePanelsHidden());
             EXPECT_EQ(theApp.g_nLinesPerView, lines);
         }},
        {"sentence label: nothing", ID_SENTENCE_PROGRESS, nothing,
         [&] { EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s); }},
        {"program folder", ID_OPEN_MEDIA_FOLDER, nothing,
         [&] {
             ASSERT_EQ(opened.size(), 1);
             EXPECT_EQ(QDir(opened[0].toLocalFile()), QDir(dir.path()));
         }},
        {"program folder where the desktop has no opener", ID_OPEN_MEDIA_FOLDER,
         [&] {
             openerAnswers = false;
             theApp.g_strTimedMessageText.clear();
         },
         [&] {
             EXPECT_EQ(opened.size(), 2);
             EXPECT_TRUE(theApp.g_strTimedMessageText.startsWith(u"没有可以打开文件夹的程序："_s))
                 << theApp.g_strTimedMessageText.toStdString();
         }},
        {"help where the desktop has no opener", ID_APP_ABOUT,
         [&] {
             WriteFile(theApp.g_strHelpPagePath, "<html></html>");
             theApp.g_strTimedMessageText.clear();
         },
         [&] {
             ASSERT_EQ(opened.size(), 3);
             EXPECT_EQ(opened[2], QUrl::fromLocalFile(theApp.g_strHelpPagePath));
             EXPECT_TRUE(theApp.g_strTimedMessageText.startsWith(u"没有可以打开帮助页面的程序："_s))
                 << theApp.g_strTimedMessageText.toStdString();
             openerAnswers = true;
         }},
        {"downloader window", ID_DOWNLOAD_INFO, nothing,
         [&] {
             EXPECT_EQ(frame->m_arrDownloaderQueue, QStringList{u"ShowPelkSoftDownloader: "_s});
         }},
        {"update check", ID_UPDATE_SOFT, nothing,
         [&] {
             EXPECT_EQ(frame->Timers().Interval(CMainFrame::kTimerManualUpdate), 1000);
             frame->Timers().KillTimer(CMainFrame::kTimerManualUpdate);
         }},
        {"reopen where the player was, while the player pane shows", ID_REOPEN_AT_TIME,
         [&] {
             frame->PlayerPane()->show();
             reopenFrom = Player().GetTime();
         },
         [&] {
             EXPECT_NEAR(theApp.g_nSavedPlayTime, reopenFrom, 500);
             EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s);
             EXPECT_TRUE(RunUntil([&] {
                 return Player().GetState() == CVlcPlayer::Playing &&
                        std::abs(Player().GetTime() - reopenFrom) < 1500;
             }));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.before();
        frame->RunCommandUpdatePass();
        frame->OnCommand(r.id);
        r.after();
    }
}

TEST_F(Commands, KeysSteerPlaybackButNotWhileTypingGoesElsewhere)
{
    PlayLesson();
    QWidget* transcript = frame->MainView()->Edit();
    QLineEdit* wordBox = frame->WordPane()->WordBox();
    frame->WordPane()->show();
    auto press = [](QWidget* target, Qt::Key key) {
        target->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, key);
    };
    auto seekTo = [&](qint64 ms) {
        Player().SetTime(ms);
        return RunUntil([&] { return std::abs(Player().GetTime() - ms) < 400; }, 5000);
    };
    struct Row
    {
        const char* what;
        bool typing;       // the key goes to the word box
        const char* state; // "play" or "pause" before the key
        qint64 from;       // player time before the key, -1 to leave it
        Qt::Key key;
        const char* stateAfter;
        qint64 to; // expected time, -1 for "where it was"
    };
    const Row rows[] = {
        {"Right: 10 s on", false, "play", 15000, Qt::Key_Right, "play", 25000},
        {"Left: 10 s back", false, "play", 25000, Qt::Key_Left, "play", 15000},
        {"Left near the start: the start", false, "play", 3000, Qt::Key_Left, "play", 0},
        {"Space while playing pauses", false, "play", -1, Qt::Key_Space, "pause", -1},
        {"Right while paused: nothing", false, "pause", -1, Qt::Key_Right, "pause", -1},
        {"Left while paused: nothing", false, "pause", -1, Qt::Key_Left, "pause", -1},
        {"Space while paused plays", false, "pause", -1, Qt::Key_Space, "play", -1},
        {"Space in the word box", true, "play", -1, Qt::Key_Space, "play", -1},
        {"Right in the word box", true, "play", 15000, Qt::Key_Right, "play", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const bool wantPlay = std::string(r.state) == "play";
        if (wantPlay && theApp.g_strPlayState != u"OnPlay"_s)
            frame->OnPlayerPlay();
        if (!wantPlay && theApp.g_strPlayState == u"OnPlay"_s)
            frame->OnPlayerPause();
        const int playerState = wantPlay ? CVlcPlayer::Playing : CVlcPlayer::Paused;
        ASSERT_TRUE(RunUntil([&] { return Player().GetState() == playerState; }, 5000));
        if (r.from >= 0) {
            ASSERT_TRUE(seekTo(r.from));
        }
        const qint64 before = Player().GetTime();
        press(r.typing ? static_cast<QWidget*>(wordBox) : transcript, r.key);
        const bool playAfter = std::string(r.stateAfter) == "play";
        EXPECT_EQ(theApp.g_strPlayState, playAfter ? u"OnPlay"_s : u"OnPause"_s);
        EXPECT_TRUE(RunUntil(
            [&] {
                return Player().GetState() ==
                       (playAfter ? CVlcPlayer::Playing : CVlcPlayer::Paused);
            },
            5000));
        const qint64 expected = r.to >= 0 ? r.to : before;
        // A playing lesson moves on while the key is checked; a paused one stays.
        const qint64 after = Player().GetTime();
        EXPECT_GE(after, expected - 300) << after;
        EXPECT_LE(after, expected + (playAfter ? 1500 : 300)) << after;
    }

    // Down asks for the next item of the play queue (Up the previous one), while playing.
    QStringList executed;
    QObject::connect(frame, &CMainFrame::stringCommandExecuted, frame,
                     [&executed](const QString& c) { executed.append(c); });
    press(transcript, Qt::Key_Down);
    EXPECT_TRUE(RunUntil([&] { return executed.contains(u"PelkSoftPlayerPlayNext:"_s); }, 3000))
        << executed.join(u' ').toStdString();
}

// Wherever the focus is, a key the frame steers the player with never also reaches a ribbon
// control (Space toggling a check box again, the arrows switching the category); typing boxes
// keep their keys; the arrows of a list move through the list, those of the player window step
// once.
TEST_F(Commands, KeysReachThePlayerWhereverTheFocusIsAndNeverARibbonControl)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/UserData"_s)));
    const QString folder = dir.filePath(u"Lessons"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    MakeLesson(folder, u"lesson.mp3"_s);
    ASSERT_TRUE(theApp.SaveKeyValue(theApp.g_strPlaylistTable, u"Lessons"_s, folder, {}, {}, {},
                                    {}));
    frame->RefreshLocalPlaylistTree();
    frame->OnCommand(ID_PLAYLIST);
    Run(200);

    CRibbonBar* ribbon = frame->RibbonBar();
    auto* tabs = ribbon->findChild<QTabBar*>(u"RibbonTabs"_s);
    ASSERT_NE(tabs, nullptr);
    auto* jump = qobject_cast<QCheckBox*>(ribbon->FindById(ID_JUMP));
    auto* clickMode = qobject_cast<QCheckBox*>(ribbon->FindById(CVelmoraView::kClickModeCommand));
    auto* fontSize = qobject_cast<QComboBox*>(ribbon->FindById(ID_FONT_FONTSIZE));
    ASSERT_TRUE(jump && clickMode && fontSize);
    QWidget* transcript = frame->MainView()->Edit();
    CDetailWordPane* wordPane = frame->WordPane();
    QWidget* web = wordPane->BrowserView()->WebWidget();
    CLocalViewTree* tree = frame->PlayListPane()->Tree();
    CPlayerDlg& playerDlg = frame->PlayerPane()->PlayerDlg();

    QStringList executed;
    QObject::connect(frame, &CMainFrame::stringCommandExecuted, frame,
                     [&executed](const QString& c) { executed.append(c); });
    // Keys go where the desktop sends them: to the focus, else to the window; each press has
    // a time of its own, as the desktop's do.
    ulong stamp = 1000;
    auto press = [&](Qt::Key key) {
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus ? focus : static_cast<QWidget*>(frame);
        const QString text = key == Qt::Key_Space ? u" "_s : QString();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(stamp += 50);
            QApplication::sendEvent(target, &event);
        }
        Run(100);
    };
    auto focusOn = [this](QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(RunUntil([w] { return w->hasFocus(); }, 60000));
    };
    // A click on a ribbon control leaves the keyboard where it was.
    auto click = [&](QWidget* w) {
        focusOn(transcript);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
        Run(200);
        EXPECT_EQ(QApplication::focusWidget(), transcript);
    };
    // At the window's width the box may stand in a collapsed panel, which the learner opens
    // first.
    auto clickFontSizeBox = [&] {
        if (QToolButton* panel = ribbon->CollapsedPanelButton(fontSize)) {
            panel->click();
            ASSERT_TRUE(RunUntil([&] { return fontSize->isVisible(); }));
        }
        QTest::mouseClick(fontSize->lineEdit(), Qt::LeftButton);
    };
    // What the keys could change on the ribbon.
    auto ribbonState = [&] {
        frame->RunCommandUpdatePass();
        return QList<int>{ribbon->GetActiveCategory(), int(jump->isChecked()),
                          int(clickMode->isChecked())};
    };

    struct Row
    {
        const char* what;
        std::function<void()> place;
        bool space;          // Space pauses and plays
        bool seeks;          // Right and Left seek 10 s, once each
        bool upDownSkipNone; // Up and Down are pressed too, and play no other lesson
    };
    const Row rows[] = {
        {"the play-list tree after a double click on the lesson",
         [&] {
             QTreeWidgetItem* root = nullptr;
             for (int i = 0; i < tree->topLevelItemCount(); ++i)
                 if (tree->topLevelItem(i)->text(0) == u"Lessons"_s)
                     root = tree->topLevelItem(i);
             ASSERT_NE(root, nullptr);
             tree->setFocus(Qt::MouseFocusReason);
             tree->setCurrentItem(root);
             tree->OnTimer(CLocalViewTree::kClickTimer);
             ASSERT_EQ(root->childCount(), 1);
             tree->expandItem(root);
             Run(100);
             const QRect rect = tree->visualItemRect(root->child(0));
             // The desktop's double click: a click, then a second press that is a double one.
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
             QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, rect.center());
             QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
             ASSERT_TRUE(RunUntil([&] {
                 return executed.contains(u"PelkSoftPlayerPlayLocalFile:"_s);
             }));
             WaitForLessonStart();
         },
         true, true, false},
        // The arrows move through the rows of the tree.
        {"the play-list tree holding the focus", [&] { focusOn(tree); }, true, false, true},
        {"the ribbon's tab bar holding the focus", [&] { focusOn(tabs); }, true, true, false},
        // Round the whole chain, back to where it began: the keyboard never moves on to the
        // ribbon.
        {"Tab through the window's focus chain",
         [&] {
             focusOn(transcript);
             QWidget* focus = transcript;
             for (int step = 0; step < 200; ++step) {
                 QTest::keyClick(focus, Qt::Key_Tab);
                 focus = QApplication::focusWidget();
                 ASSERT_NE(focus, nullptr);
                 EXPECT_FALSE(ribbon->isAncestorOf(focus)) << focus->metaObject()->className();
                 if (focus == transcript)
                     break;
             }
             EXPECT_EQ(focus, transcript);
         },
         true, true, false},
        {"the check box 跳过空白 holding the focus", [&] { focusOn(jump); }, true, true, false},
        {"a click on the check box 跳过空白", [&] { click(jump); }, true, true, false},
        {"a click on the check box 启用点读", [&] { click(clickMode); }, true, true, false},
        {"typing in the font size box",
         [&] {
             clickFontSizeBox();
             Run(100);
             EXPECT_EQ(QApplication::focusWidget(), fontSize);
         },
         false, false, false},
        {"Left, then a digit, in the font size box",
         [&] {
             QLineEdit* edit = fontSize->lineEdit();
             clickFontSizeBox();
             Run(100);
             ASSERT_EQ(QApplication::focusWidget(), fontSize);
             edit->setText(u"14"_s);
             edit->end(false);
             press(Qt::Key_Left);
             QTest::keyClick(fontSize, Qt::Key_2);
             EXPECT_EQ(edit->text(), u"124"_s);
         },
         false, false, false},
        {"a size chosen in the font size box",
         [&] {
             focusOn(transcript);
             clickFontSizeBox();
             fontSize->lineEdit()->selectAll();
             QTest::keyClicks(fontSize->lineEdit(), u"20"_s);
             QTest::keyClick(fontSize->lineEdit(), Qt::Key_Return);
             Run(100);
             // The keyboard is back where it was before the box took it.
             EXPECT_EQ(QApplication::focusWidget(), transcript);
         },
         true, true, false},
        {"the transcript", [&] { focusOn(transcript); }, true, true, false},
        {"the word box", [&] { focusOn(wordPane->WordBox()); }, false, false, false},
        {"the cloud pane's address box",
         [&] {
             frame->OnCommand(ID_PLAYFROMPAN);
             Run(200);
             focusOn(frame->PanPane()->AddressBox());
         },
         false, false, false},
        {"a web view",
         [&] {
             wordPane->show();
             ASSERT_TRUE(WaitUntil([&] { return web->focusProxy() != nullptr; }, 20000));
             focusOn(web->focusProxy());
         },
         false, false, false},
        {"the player window",
         [&] {
             frame->OnShowPlayerPane();
             Run(200);
             focusOn(&playerDlg);
         },
         true, true, false},
        {"the bilingual view's list",
         [&] {
             ASSERT_TRUE(frame->SwitchView(CMainFrame::kBilingualViewId));
             Run(200);
             auto* view = qobject_cast<CDoubleLangFormView*>(frame->centralWidget());
             ASSERT_NE(view, nullptr);
             focusOn(view->ListControl());
         },
         true, false, true},
    };
    bool started = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (started) {
            if (theApp.g_strPlayState != u"OnPlay"_s)
                frame->OnPlayerPlay();
            ASSERT_TRUE(RunUntil([&] { return Player().GetState() == CVlcPlayer::Playing; }));
        }
        r.place();
        started = true;
        if (::testing::Test::HasFatalFailure())
            return;
        Player().SetTime(15000);
        ASSERT_TRUE(RunUntil([&] { return std::abs(Player().GetTime() - 15000) < 400; }, 60000));
        QWidget* focus = QApplication::focusWidget();
        const QString focusName = focus ? QString::fromLatin1(focus->metaObject()->className())
                                        : u"none"_s;
        SCOPED_TRACE(focusName.toStdString());
        const QList<int> ribbonBefore = ribbonState();
        executed.clear();

        // A seek lands within a minute; meanwhile the lesson plays on by no more than the real
        // time that passed.
        QElapsedTimer since;
        since.start();
        const qint64 before = Player().GetTime();
        press(Qt::Key_Right);
        const qint64 step = r.seeks ? 10000 : 0;
        EXPECT_TRUE(RunUntil([&] { return Player().GetTime() >= before + step - 300; }, 60000));
        const qint64 afterRight = Player().GetTime();
        // libvlc lands a seek on a key frame, up to about a second past its target.
        EXPECT_LE(afterRight, before + step + since.elapsed() + 1200);
        since.start();
        press(Qt::Key_Left);
        EXPECT_TRUE(RunUntil(
            [&] { return Player().GetTime() <= afterRight - step + since.elapsed() + 1200; },
            60000));
        const qint64 afterLeft = Player().GetTime();
        EXPECT_GE(afterLeft, afterRight - step - 300);

        press(Qt::Key_Space);
        EXPECT_EQ(theApp.g_strPlayState.toStdString(), r.space ? "OnPause" : "OnPlay");
        const int paused = r.space ? CVlcPlayer::Paused : CVlcPlayer::Playing;
        EXPECT_TRUE(RunUntil([&] { return Player().GetState() == paused; }, 60000));
        // A second Space would toggle a check box back.
        EXPECT_EQ(ribbonState(), ribbonBefore) << "after one Space";
        press(Qt::Key_Space);
        EXPECT_EQ(theApp.g_strPlayState.toStdString(), "OnPlay");
        EXPECT_TRUE(RunUntil([&] { return Player().GetState() == CVlcPlayer::Playing; }, 60000));
        if (r.upDownSkipNone) {
            press(Qt::Key_Down);
            press(Qt::Key_Up);
        }
        EXPECT_FALSE(executed.contains(u"PelkSoftPlayerPlayNext:"_s) ||
                     executed.contains(u"PelkSoftPlayerPlayPre:"_s))
            << executed.join(u' ').toStdString();
        EXPECT_EQ(ribbonState(), ribbonBefore);
    }
}

TEST_F(Commands, EscLeavesTheCompactStyleOnly)
{
    QWidget* transcript = frame->MainView()->Edit();
    auto esc = [&] {
        transcript->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : transcript,
                        Qt::Key_Escape);
    };
    // Outside the compact style Esc leaves the window as it is.
    frame->ExecuteCommandString(u"PelkSoftPlayerSetMiniStytle:"_s, QString());
    ASSERT_TRUE(frame->RibbonBar()->isHidden());
    esc();
    EXPECT_TRUE(frame->RibbonBar()->isHidden());

    theApp.g_bMiniStyle = 1;
    esc();
    EXPECT_FALSE(frame->RibbonBar()->isHidden());
    EXPECT_FALSE(frame->RibbonStatusBar()->isHidden());
    EXPECT_EQ(theApp.g_bMiniStyle, 0);
    EXPECT_EQ(frame->Timers().Interval(CMainFrame::kTimerShowPlayerPane), 500);
}

// A press and release on a seek bar's track seek the lesson to that point, wherever the learner
// meets the bar: the status bar's slider in the window, and the player window's own bar in full
// screen, entered from the window and from the compact style. Paused, neither bar seeks: the
// lesson stays where it is, the thumb with it, and play goes on from there.
TEST_F(Commands, AClickOnTheSeekBarsTrackSeeksThere)
{
    PlayLesson({}, u"lesson.mp4"_s);
    ASSERT_TRUE(frame->PlayerPane()->isVisible());
    CPlayerDlg& dlg = frame->PlayerPane()->PlayerDlg();
    QSlider* progress = frame->RibbonStatusBar()->FindSlider(ID_PLAY_PROGRESS);
    ASSERT_NE(progress, nullptr);
    auto fullScreen = [&] {
        dlg.EnterFullScreen();
        ASSERT_TRUE(RunUntil([&] { return dlg.IsFullScreen() && frame->isFullScreen(); }));
        dlg.ShowControlStrip();
        ASSERT_TRUE(dlg.SeekBar()->isVisible());
    };
    auto leaveFullScreen = [&] {
        dlg.LeaveFullScreen();
        dlg.HideControlStrip();
        Run(1100);
    };
    struct Place
    {
        const char* name;
        std::function<void()> enter;
        std::function<QSlider*()> bar;
        std::function<void()> leave;
    };
    const Place places[] = {
        {"the window's status bar", [] {}, [&] { return progress; }, [] {}},
        {"full screen", fullScreen, [&] { return static_cast<QSlider*>(dlg.SeekBar()); },
         leaveFullScreen},
        {"full screen from the compact style",
         [&] {
             dlg.OnMiniStyle();
             ASSERT_TRUE(RunUntil([&] { return frame->RibbonStatusBar()->isHidden(); }));
             fullScreen();
         },
         [&] { return static_cast<QSlider*>(dlg.SeekBar()); },
         [&] {
             leaveFullScreen();
             dlg.OnMiniStyle();
             ASSERT_TRUE(RunUntil([&] { return !frame->RibbonStatusBar()->isHidden(); }));
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        place.enter();
        ASSERT_TRUE(Playing());
        QSlider* bar = place.bar();
        ASSERT_TRUE(bar->isVisible());
        // The status bar's slider is enabled once the lesson's length is known.
        ASSERT_TRUE(RunUntil([&] {
            frame->RunCommandUpdatePass();
            return bar->isEnabled();
        }));
        // Three quarters of the track, then a quarter: a point far from where the lesson is.
        for (const double along : {0.75, 0.25}) {
            const int x = int(along * bar->width());
            const int wanted = int(along * 10000);
            theApp.g_nSeekRequestPos = 0;
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
            // The thumb sits where the mouse was (give or take half a thumb).
            EXPECT_NEAR(bar->value(), wanted, 800) << "x " << x << " of " << bar->width();
            if (bar != progress) {
                EXPECT_EQ(theApp.g_nSeekRequestPos, bar->value());
            }
            const qint64 target = qint64(bar->value()) * kLessonSeconds * 1000 / 10000;
            EXPECT_TRUE(RunUntil([&] { return std::abs(Player().GetTime() - target) < 1500; },
                                 10000))
                << "the lesson is at " << Player().GetTime() << ", the click asked for "
                << target;
        }

        frame->OnPlayerPause();
        ASSERT_TRUE(RunUntil([&] { return Player().GetState() == CVlcPlayer::Paused; }));
        Run(1100); // the bar has taken the paused lesson's place
        frame->RunCommandUpdatePass();
        const qint64 paused = Player().GetTime();
        const int thumb = bar->value();
        EXPECT_NEAR(thumb, int(paused * 10000 / (kLessonSeconds * 1000)), 300);
        if (bar == progress) {
            EXPECT_FALSE(bar->isEnabled()) << "the window's slider is disabled while paused";
        }
        theApp.g_nSeekRequestPos = 0;
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          QPoint(int(0.75 * bar->width()), bar->height() / 2));
        EXPECT_EQ(bar->value(), thumb) << "the thumb stays where the lesson is";
        EXPECT_EQ(theApp.g_nSeekRequestPos, 0);
        Run(2100);
        EXPECT_NEAR(Player().GetTime(), paused, 300) << "the lesson stays";
        EXPECT_EQ(bar->value(), thumb);
        frame->OnPlayerPlay();
        ASSERT_TRUE(Playing());
        EXPECT_LT(std::abs(Player().GetTime() - paused), 3000)
            << "play goes on from " << paused << ", not from the click";
        place.leave();
    }
}

// Counts the passes through one sentence: a pass starts by its start and ends at its end.
struct PassCounter
{
    qint64 start;
    qint64 end;
    int passes = 0;
    bool started = false;

    void Sample(qint64 t)
    {
        if (t >= start - 600 && t < start + 1000)
            started = true;
        else if (started && t >= end) {
            ++passes;
            started = false;
        }
    }
};

// "复读2次" chosen from the edit menu while the lesson is paused inside the sentence, with
// click-to-read off (the sentence pressed on, as at the start of a drag) and on (the sentence
// first clicked, as a learner picks it): the sentence plays three times in all, each pass to its
// end, then the lesson plays on and says so.
TEST_F(Commands, RepeatFromAPauseInsideTheSentencePlaysEveryPassWithClickToReadOffOrOn)
{
    // Sentence 1 runs from 3 to 6 s: long enough to pause inside it.
    QByteArray srt;
    const int times[][2] = {{1000, 2000}, {3000, 6000}, {7000, 9000}, {10000, 12000},
                            {13000, 15000}, {16000, 18000}};
    for (int i = 0; i < int(std::size(times)); ++i) {
        auto stamp = [](int ms) -> QByteArray {
            return "00:00:" + QByteArray::number(ms / 1000).rightJustified(2, '0') + ',' +
                   QByteArray::number(ms % 1000).rightJustified(3, '0');
        };
        srt += QByteArray::number(i + 1) + '\n' + stamp(times[i][0]) + " --> " +
               stamp(times[i][1]) + "\n文" + QByteArray::number(i) + "です。\n句子。\n\n";
    }
    PlayLesson(srt);
    ASSERT_EQ(theApp.g_nSentenceCount, int(std::size(times)));
    CVelmoraView::RegisterEditMenu(); // as the program's start does
    CVelmoraView* view = frame->MainView();
    QWidget* viewport = view->Edit()->viewport();
    const SentenceRecord& one = theApp.SentenceRecords[1];
    ASSERT_EQ(one.starttime, 3000);
    ASSERT_EQ(one.endtime, 6000);
    QTextCursor inOne(view->Edit()->document());
    inOne.setPosition(one.fgnstartpos + 1);
    const QPoint onOne = view->Edit()->cursorRect(inOne).center();
    auto playerText = [this] {
        return frame->PlayerPane()->PlayerDlg().Control(CPlayerDlg::IDC_STATE_LABEL)->text();
    };

    for (const bool clickToRead : {false, true}) {
        SCOPED_TRACE(clickToRead ? "click-to-read on" : "click-to-read off");
        if (clickToRead) {
            frame->OnCommand(CVelmoraView::kClickModeCommand);
            ASSERT_EQ(theApp.g_strClickToRead, u"true"_s);
            ASSERT_EQ(theApp.g_strClickMode, u"Pause"_s);
            QTest::mouseMove(viewport, onOne);
            ASSERT_TRUE(RunUntil([&] { return view->m_nHoverSentence == 1; }));
            // The click plays the sentence and is to pause at its end.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, onOne);
            ASSERT_TRUE(view->Timers().IsRunning(CVelmoraView::kClickStopTimer));
        } else {
            Player().SetTime(one.starttime);
        }
        // Well inside, where a pass that starts there would not count, and not before the
        // seek to the sentence has landed.
        ASSERT_TRUE(RunUntil(
            [&] {
                const qint64 t = Player().GetTime();
                return Player().GetState() == CVlcPlayer::Playing && t >= one.starttime + 1200 &&
                       t < one.endtime - 1000;
            },
            60000));
        QTest::keyClick(view->Edit(), Qt::Key_Space);
        ASSERT_TRUE(RunUntil([&] { return Player().GetState() == CVlcPlayer::Paused; }, 60000));
        ASSERT_EQ(theApp.g_strPlayState, u"OnPause"_s);
        ASSERT_LT(Player().GetTime(), one.endtime) << "paused inside the sentence";
        if (!clickToRead) {
            // A press on the sentence whose release the view never sees, as when a drag ends
            // outside it, then the sentence selected.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(onOne),
                              viewport->mapToGlobal(QPointF(onOne)), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &press);
            Run(700);
            view->Edit()->SetSel(one.fgnstartpos, one.fgnstartpos + one.fgntxtlen);
        }
        // The sentence is what the menu repeats.
        ASSERT_EQ(view->Edit()->SelStart(), one.fgnstartpos);
        ASSERT_EQ(view->Edit()->SelEnd(), one.fgnstartpos + one.fgntxtlen);

        view->OnContextMenu(viewport->mapToGlobal(onOne));
        ASSERT_TRUE(view->EditMenu()->isVisible());
        QAction* twice = nullptr;
        for (QAction* action : view->EditMenu()->findChildren<QAction*>())
            if (action->data().toInt() == ID_REPEAT_2)
                twice = action;
        ASSERT_NE(twice, nullptr);
        twice->trigger();
        view->EditMenu()->hide();
        ASSERT_EQ(theApp.g_nRepeatCount, 2);

        PassCounter counter{one.starttime, one.endtime};
        ASSERT_TRUE(RunUntil(
            [&] {
                counter.Sample(Player().GetTime());
                return theApp.g_nRepeatCount == 0;
            },
            60000))
            << counter.passes << " passes, then at " << Player().GetTime() << " in state "
            << Player().GetState() << ", shown as " << theApp.g_strPlayStateText.toStdString();
        // The last pass, then on past the sentence.
        ASSERT_TRUE(RunUntil(
            [&] {
                counter.Sample(Player().GetTime());
                return Player().GetTime() > one.endtime + 1500;
            },
            60000));
        EXPECT_EQ(counter.passes, 3);
        EXPECT_EQ(Player().GetState(), CVlcPlayer::Playing);
        EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s);
        EXPECT_EQ(frame->RibbonStatusBar()->ElementText(ID_FILENAME_PANE), u"播放中"_s);
        Run(1100); // the player window's labels follow on its next tick
        EXPECT_EQ(playerText(), u"播放中"_s);
        // Playing: no play button, and a pause button where click-to-read leaves one.
        EXPECT_FALSE(State(ID_PLAYER_PLAY).enabled);
        EXPECT_EQ(State(ID_PLAYER_PAUSE).enabled, !clickToRead);
    }
}

TEST_F(Commands, CopiedTextIsLookedUpOnceInTheWordPane)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    CDetailWordPane* pane = frame->WordPane();
    // Each look-up of a word names it as the current word.
    auto lookUp = [&](const QString& copied) {
        clipboard->setText(copied);
        theApp.g_strCurWord.clear();
        frame->LookupClipboardText();
        return theApp.g_strCurWord;
    };
    EXPECT_EQ(lookUp(u" \t食べる \r\n"_s), u"食べる"_s);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->WordBox()->text(), u"食べる"_s);
    EXPECT_EQ(QApplication::focusWidget(), pane->WordBox());
    // The same text again, as the second of the callers' two calls: nothing.
    EXPECT_EQ(lookUp(u"食べる"_s), QString());
    EXPECT_EQ(lookUp(u"飲む"_s), u"飲む"_s);
    EXPECT_EQ(lookUp(u"食べる"_s), u"食べる"_s);
    // An empty clipboard changes nothing.
    clipboard->clear();
    theApp.g_strCurWord.clear();
    frame->LookupClipboardText();
    EXPECT_EQ(theApp.g_strCurWord, QString());
    EXPECT_EQ(pane->WordBox()->text(), u"食べる"_s);
    // Two words go to the online translation.
    const QUrl before = pane->BrowserView()->RequestedUrl();
    EXPECT_EQ(lookUp(u"good morning"_s), QString());
    EXPECT_NE(pane->BrowserView()->RequestedUrl(), before);
    EXPECT_EQ(pane->WordBox()->text(), u"good morning"_s);

    // A word pasted into the word box is looked up a moment later.
    clipboard->setText(u"走る"_s);
    theApp.g_strCurWord.clear();
    pane->WordBox()->clear();
    pane->WordBox()->setFocus(Qt::OtherFocusReason);
    QTest::keySequence(pane->WordBox(), QKeySequence::Paste);
    clock.Advance(CDetailWordPane::kPastedWordDelayMs);
    EXPECT_EQ(theApp.g_strCurWord, u"走る"_s);

    // A double click on a word of the pane's page copies it and looks it up, once.
    QWebEnginePage* page = pane->BrowserView()->page();
    QWidget* web = pane->BrowserView()->WebWidget();
    ASSERT_NE(page, nullptr);
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&loaded] { loaded = true; });
    page->setHtml(u"<html><body style='margin:0'><p style='font-size:40px;margin:0'>"
                  "apple</p></body></html>"_s);
    ASSERT_TRUE(WaitUntil([&] { return loaded && web->focusProxy(); }, 20000));
    theApp.g_strCurWord.clear();
    EXPECT_TRUE(WaitUntil(
        [&] {
            QTest::mouseDClick(web->focusProxy(), Qt::LeftButton, {}, QPoint(40, 20));
            return RunUntil([] { return theApp.g_strCurWord == u"apple"_s; }, 1500);
        },
        15000))
        << clipboard->text().toStdString();
    EXPECT_EQ(pane->WordBox()->text(), u"apple"_s);

    // A playing lesson pauses for the look-up.
    PlayLesson();
    EXPECT_EQ(lookUp(u"歌う"_s), u"歌う"_s);
    EXPECT_EQ(theApp.g_strPlayState, u"OnPause"_s);
    EXPECT_EQ(frame->Timers().Interval(CMainFrame::kTimerSubtitleDisplay), 200);
}

} // namespace
