// The speech-practice view in the whole frame, over real libvlc (dummy outputs) and the test wave
// device: the speech category, and each sequence left in the middle.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "core/ui/uitext.h"
#include "mainframe/mainfrm.h"
#include "mainframe/visuallook.h"
#include "platform/ribbonbar.h"
#include "platform/testwavedevice.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/purewmpdialog.h"
#include "playback/speechformview.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "playback/vlcplayer.h"
#include "playback/wavereader.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/speechtestutil.h"
#include "support/testutil.h"
#include "support/wavetestutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using Id = CSpeechFormView;

// The whole program's frame on a temporary program folder, with the view recording from the test
// device. The frame's timers run on a hand clock that the waits advance with real time.
class SpeechFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/CommonData"_s)));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"Media"_s)));
        ASSERT_TRUE(MakeTone(dir.filePath(u"AppData/CommonData/complete.wav"_s), 0.2));
        for (const char16_t* name : {u"first", u"second"}) {
            const QString stem = dir.filePath(u"Media/"_s + QString::fromUtf16(name));
            ASSERT_TRUE(MakeTone(stem + u".wav"_s, 6));
            WriteLesson(stem + u".script"_s, kThree);
        }
        CSpeechFormView::InputDeviceFactory() = [] { return std::make_unique<CTestWaveDevice>(); };
        CSpeechFormView::MicrophoneProbe() = [] { return true; };
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        frame->resize(1000, 700);
        frame->show();
        Run(1100);
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
        CSpeechFormView::InputDeviceFactory() = nullptr;
    }
    void Run(int ms) { FrameClockRunner{clock}.Run(ms); }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        return FrameClockRunner{clock}.RunUntil(done, timeoutMs);
    }
    QString Media(const char16_t* stem) const
    {
        return dir.filePath(u"Media/"_s + QString::fromUtf16(stem) + u".wav"_s);
    }
    void PlayLesson(const char16_t* stem)
    {
        theApp.g_arrPlayQueue = QStringList{Media(stem)};
        theApp.g_nPlayQueueIndex = 0;
        frame->PostStringCommand(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
        ASSERT_TRUE(RunUntil([&] {
            return MainMedia() == Media(stem) &&
                   frame->MainPlayer().GetState() == CVlcPlayer::Playing &&
                   theApp.g_strPlayState == u"OnPlay"_s && theApp.g_bSubtitleLoaded;
        }));
    }
    void Choose(int category)
    {
        frame->RibbonBar()->SetActiveCategory(category);
        Run(100);
    }
    QString MainMedia() { return QUrl(frame->MainPlayer().GetMrl()).toLocalFile(); }
    CSpeechFormView* EnterSpeech()
    {
        PlayLesson(u"first");
        Choose(3);
        auto* view = frame->findChild<CSpeechFormView*>();
        if (view && frame->ActiveView() == view && view->SentenceCount() == 3)
            return view;
        ADD_FAILURE() << "no speech view";
        return nullptr;
    }
    static void ClickLine(CSpeechFormView* view, int n)
    {
        CTranscriptEdit* list = view->SentenceList();
        const QPoint at =
            list->PosFromChar(list->LineIndex(n) + 3) + QPoint(2, list->LineDistance() / 2);
        QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &press);
    }

    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;
};

TEST_F(SpeechFrame, TheSpeechCategoryShowsTheLessonsSentences)
{
    PlayLesson(u"first");
    Choose(3);
    auto* view = frame->findChild<CSpeechFormView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->ActiveView(), view);
    EXPECT_EQ(theApp.g_strActiveView, u"CSpeechFormView"_s);
    EXPECT_EQ(theApp.g_strSpeechPracticeOn, u"true"_s);
    EXPECT_EQ(view->SentenceCount(), 3);
    // The ribbon's speech commands reach the view and show its state.
    frame->OnCommand(Id::ID_SENTENCE_MANUAL);
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentencemanu"_s);
    EXPECT_TRUE(frame->RibbonBar()->IsElementChecked(Id::ID_SENTENCE_MANUAL));
    view->ShowSentence(1);
    view->HighlightSentence(1);
    Run(300);

    const QString folder = qEnvironmentVariable("VELMORA_SCREENS_DIR", u"screens"_s);
    QDir().mkpath(folder);
    const QImage shot = frame->grab().toImage();
    ASSERT_TRUE(shot.save(folder + u"/speech-view.png"_s));

    // Another lesson: the list is built again on the next entry.
    PlayLesson(u"second");
    Choose(0);
    Choose(3);
    EXPECT_EQ(view->RecordingFolder().contains(u"second-"_s), true);
}

enum class Leave { Category, OtherLesson, CloseWindow };
struct LeaveCase
{
    const char* what;
    int command; // starts the sequence
    Leave leave;
};
const LeaveCase kLeaveCases[] = {
    {"AutoHome", Id::ID_SENTENCE_AUTO, Leave::Category},
    {"AutoOtherLesson", Id::ID_SENTENCE_AUTO, Leave::OtherLesson},
    {"AutoClose", Id::ID_SENTENCE_AUTO, Leave::CloseWindow},
    {"ManualHome", Id::ID_SENTENCE_MANUAL, Leave::Category},
    {"ManualOtherLesson", Id::ID_SENTENCE_MANUAL, Leave::OtherLesson},
    {"ManualClose", Id::ID_SENTENCE_MANUAL, Leave::CloseWindow},
    {"RoleHome", Id::ID_SELECT_START, Leave::Category},
    {"RoleOtherLesson", Id::ID_SELECT_START, Leave::OtherLesson},
    {"RoleClose", Id::ID_SELECT_START, Leave::CloseWindow},
    {"DubHome", Id::ID_ALLTEXT, Leave::Category},
    {"DubOtherLesson", Id::ID_ALLTEXT, Leave::OtherLesson},
    {"DubClose", Id::ID_ALLTEXT, Leave::CloseWindow},
};

class LeftInTheMiddle : public SpeechFrame, public ::testing::WithParamInterface<LeaveCase>
{
};

// Each sequence left while its second recording runs: the recorder stops, the finished
// recordings stay as they were, the main player stays on the lesson the frame goes on with.
TEST_P(LeftInTheMiddle, StopsAndKeepsTheRecordings)
{
    const LeaveCase& c = GetParam();
    {
        PlayLesson(u"first");
        Choose(3);
        QPointer<CSpeechFormView> view = frame->findChild<CSpeechFormView*>();
        ASSERT_TRUE(view);
        ASSERT_EQ(frame->ActiveViewId(), CMainFrame::kSpeechViewId);
        ASSERT_EQ(view->SentenceCount(), 3);

        // Into the sequence until one recording is finished and the next one runs.
        QString finished;
        if (c.command == Id::ID_SELECT_START) {
            frame->OnCommand(Id::ID_RECORD_SENTENCE);
            view->ToggleMineSentence(0);
            view->ToggleMineSentence(1);
        }
        frame->OnCommand(c.command);
        if (c.command == Id::ID_SENTENCE_MANUAL)
            ClickLine(view, 0);
        if (c.command == Id::ID_SENTENCE_AUTO)
            finished = view->ShadowPath(0);
        else if (c.command == Id::ID_SENTENCE_MANUAL)
            finished = view->ShadowPath(0);
        else if (c.command == Id::ID_SELECT_START)
            finished = view->RolePath(0);
        if (c.command == Id::ID_SELECT_START) {
            // Line 0 is recorded once the sequence goes on to line 1.
            ASSERT_TRUE(RunUntil([&] { return view->PracticeIndex() == 1; }, 20000));
            ASSERT_TRUE(RunUntil([&] { return view->IsRecording(); }, 20000));
        } else if (!finished.isEmpty()) {
            ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(finished); }, 20000));
            if (c.command == Id::ID_SENTENCE_MANUAL) {
                Run(300);
                ClickLine(view, 1);
            }
            ASSERT_TRUE(RunUntil([&] { return view->IsRecording(); }, 20000));
        } else {
            ASSERT_TRUE(view->IsRecording());
        }
        Run(300);
        const QByteArray finishedBytes = FileBytes(finished);

        QString lessonAfter = Media(u"first");
        switch (c.leave) {
        case Leave::Category:
            Choose(0);
            break;
        case Leave::OtherLesson:
            PlayLesson(u"second");
            lessonAfter = Media(u"second");
            break;
        case Leave::CloseWindow:
            frame->close();
            break;
        }
        ASSERT_TRUE(view);
        // The take that was cut off is finished once the device's last input came.
        EXPECT_TRUE(RunUntil([&] { return !view->IsRecording() && !view->IsFinishingTake(); },
                             60000));
        EXPECT_EQ(view->Recorder().BufferCount(), 0);
        EXPECT_EQ(view->LessonVolume(), theApp.g_nVolume); // a muted lesson is heard again
        // No step of the sequence is left to fire later and take the player off the lesson.
        for (int id :
             {100, 200, 300, 400, 1100, 1200, 1300, 2100, 2200, 2300, 2400, 3100, 3200, 4100, 8000})
            EXPECT_FALSE(view->Timers().IsRunning(id)) << id;
        QStringList mediaSeen;
        for (int t = 0; t < 1000; t += 20) {
            FrameClockRunner{clock}.Step();
            if (!mediaSeen.contains(MainMedia()))
                mediaSeen << MainMedia();
        }
        EXPECT_FALSE(view->IsRecording());
        EXPECT_EQ(mediaSeen, QStringList{lessonAfter}) << mediaSeen.join(u" | "_s).toStdString();
        if (!finished.isEmpty()) {
            EXPECT_EQ(FileBytes(finished), finishedBytes);
            EXPECT_GT(RecordedMs(finished), 500);
        }
        // The recording that was cut off is a whole file too.
        if (QFileInfo::exists(view->RecordPath())) {
            EXPECT_TRUE(AskSox(view->RecordPath()).errors.isEmpty());
        } else if (c.command == Id::ID_SELECT_START) {
            EXPECT_TRUE(AskSox(view->RolePath(1)).errors.isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, LeftInTheMiddle, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A new look while the view is shown reaches its list at once.
TEST_F(SpeechFrame, TheListTakesANewLookWhileShown)
{
    PlayLesson(u"first");
    theApp.g_nTextBackColor = 0x00FF00;
    theApp.g_nFormatCounter = theApp.g_nFormatSeenSpeech + 1; // changed while away
    Choose(3);
    auto* view = frame->findChild<CSpeechFormView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->SentenceList()->palette().color(QPalette::Base), QColor(0, 0xFF, 0));

    const int other = theApp.g_nAppLook == CVisualLook::kFirstId ? CVisualLook::kFirstId + 1
                                                                 : CVisualLook::kFirstId;
    frame->OnApplicationLook(other);
    EXPECT_EQ(view->SentenceList()->palette().color(QPalette::Base),
              ColorRefToColor(theApp.g_nTextBackColor));
    EXPECT_EQ(view->SentenceList()->palette().color(QPalette::Text),
              ColorRefToColor(theApp.g_nTextColor));
    EXPECT_NE(theApp.g_nTextBackColor, 0x00FF00);
}

// Lines marked for role play stay marked while the learner is elsewhere, and "开始" then
// records them.
TEST_F(SpeechFrame, MarksOutliveLeavingTheView)
{
    CSpeechFormView* view = EnterSpeech();
    ASSERT_TRUE(view);
    frame->OnCommand(Id::ID_RECORD_SENTENCE);
    view->ToggleMineSentence(1);
    Choose(0);
    Choose(3);
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentenceselect"_s);
    EXPECT_TRUE(view->IsMine(1));
    frame->OnCommand(Id::ID_SELECT_START);
    ASSERT_TRUE(RunUntil([&] { return view->Timers().IsRunning(2400); }, 20000));
    EXPECT_GT(RecordedMs(view->RolePath(1)), 500);
    EXPECT_FALSE(QFileInfo::exists(view->RolePath(0)));
    EXPECT_FALSE(QFileInfo::exists(view->RolePath(2)));
}

// Dubbing chosen the moment the speech category shows, its lesson playing before the frame
// handles any event: the lesson left at home was paused then and there, so nothing pauses the
// dubbing's own lesson later, and the dubbing follows it to its last sentence while it records.
TEST_F(SpeechFrame, DubbingChosenAtOnceFollowsItsLesson)
{
    PlayLesson(u"first");
    frame->RibbonBar()->SetActiveCategory(3);
    auto* view = frame->findChild<CSpeechFormView*>();
    ASSERT_TRUE(view && frame->ActiveView() == view);
    frame->OnCommand(Id::ID_ALLTEXT);
    // libvlc reports from threads of its own, so the wait handles none of the frame's events.
    CVlcPlayer& player = frame->MainPlayer();
    QDeadlineTimer ceiling(60000);
    while (player.GetState() != CVlcPlayer::Playing && !ceiling.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(player.GetState(), CVlcPlayer::Playing);
    EXPECT_TRUE(RunUntil([&] { return view->PracticeIndex() == 3; }))
        << "sentence " << view->PracticeIndex() << ", player " << player.GetState() << " at "
        << player.GetTime();
    EXPECT_TRUE(view->IsRecording());
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentenceall"_s);
}

enum class Into { Recording, Replay };
struct FullScreenCase
{
    const char* what;
    int command;
    Into into;
};
const FullScreenCase kFullScreenCases[] = {
    {"AutoRecording", Id::ID_SENTENCE_AUTO, Into::Recording},
    {"ManualRecording", Id::ID_SENTENCE_MANUAL, Into::Recording},
    {"RoleRecording", Id::ID_SELECT_START, Into::Recording},
    {"RoleReplay", Id::ID_SELECT_START, Into::Replay},
    {"DubRecording", Id::ID_ALLTEXT, Into::Recording},
    {"DubReplay", Id::ID_ALLTEXT, Into::Replay},
};

class IntoFullScreen : public SpeechFrame, public ::testing::WithParamInterface<FullScreenCase>
{
};

// Full screen hides the view under the player; the sequence goes on where it was and comes to
// its own end.
TEST_P(IntoFullScreen, GoesOnWhereItWas)
{
    const FullScreenCase& c = GetParam();
    CSpeechFormView* view = EnterSpeech();
    ASSERT_TRUE(view);
    if (c.command == Id::ID_SELECT_START) {
        frame->OnCommand(Id::ID_RECORD_SENTENCE);
        view->ToggleMineSentence(1);
    }
    frame->OnCommand(c.command);
    if (c.command == Id::ID_SENTENCE_MANUAL)
        ClickLine(view, 1);
    if (c.into == Into::Recording) {
        ASSERT_TRUE(RunUntil([&] { return view->IsRecording(); }, 20000));
    } else if (c.command == Id::ID_SELECT_START) {
        ASSERT_TRUE(RunUntil([&] { return view->Timers().IsRunning(2400); }, 20000));
    } else {
        ASSERT_TRUE(RunUntil([&] { return view->PracticeIndex() == 1; }, 20000));
        frame->OnCommand(Id::ID_ALLTEXT_FINISH);
        // The replay begins once the take is finished.
        ASSERT_TRUE(RunUntil([&] { return !view->IsFinishingTake(); }, 60000));
    }
    const QString mode = theApp.g_strPracticeMode;
    const int index = view->PracticeIndex();
    const int volume = view->LessonVolume();

    CPlayerDlg& player = frame->PlayerPane()->PlayerDlg();
    player.EnterFullScreen();
    EXPECT_TRUE(RunUntil([&] { return !view->isVisible(); }, 60000));
    EXPECT_EQ(theApp.g_strPracticeMode, mode);
    EXPECT_GE(view->PracticeIndex(), index);
    if (c.command != Id::ID_SENTENCE_AUTO) { // shadowing's next sentence is heard again
        EXPECT_EQ(view->LessonVolume(), volume);
    }
    player.LeaveFullScreen();
    EXPECT_TRUE(RunUntil([&] { return view->isVisible(); }, 60000));
    EXPECT_EQ(theApp.g_strPracticeMode, mode);

    switch (c.command) {
    case Id::ID_SENTENCE_AUTO:
        EXPECT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(2)); }, 30000));
        break;
    case Id::ID_SENTENCE_MANUAL:
        EXPECT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(1)); }, 15000));
        break;
    case Id::ID_SELECT_START:
        EXPECT_TRUE(RunUntil([&] { return view->PracticeIndex() == 3; }, 20000));
        EXPECT_GT(RecordedMs(view->RolePath(1)), 500);
        break;
    default:
        EXPECT_TRUE(RunUntil([&] { return view->PracticeIndex() == 3; }, 20000));
        EXPECT_EQ(view->IsRecording(), c.into == Into::Recording);
        break;
    }
    EXPECT_EQ(theApp.g_strPracticeMode, mode);
}

INSTANTIATE_TEST_SUITE_P(Sequences, IntoFullScreen, ::testing::ValuesIn(kFullScreenCases),
                         [](const auto& info) { return std::string(info.param.what); });

enum class Until { End, HalfWay };
struct BackHomeCase
{
    const char* what;
    int command;
    Until until;
    bool playingBefore; // the lesson played as the learner went to the speech category
    int back = 0;       // the category gone back to: 主页, or 1 for 播放列表
};
const BackHomeCase kBackHomeCases[] = {
    {"AutoToItsEnd", Id::ID_SENTENCE_AUTO, Until::End, false},
    {"AutoHalfWay", Id::ID_SENTENCE_AUTO, Until::HalfWay, false},
    {"ManualToItsEnd", Id::ID_SENTENCE_MANUAL, Until::End, false},
    {"ManualHalfWay", Id::ID_SENTENCE_MANUAL, Until::HalfWay, false},
    {"ManualNothingClickedFromPlaying", Id::ID_SENTENCE_MANUAL, Until::HalfWay, true},
    {"RoleToItsEnd", Id::ID_SELECT_START, Until::End, false},
    {"RoleHalfWay", Id::ID_SELECT_START, Until::HalfWay, false},
    {"DubToItsEnd", Id::ID_ALLTEXT, Until::End, false},
    {"DubHalfWay", Id::ID_ALLTEXT, Until::HalfWay, false},
    {"DubToItsEndFromPlaying", Id::ID_ALLTEXT, Until::End, true},
    {"DubToItsEndBackByThePlayList", Id::ID_ALLTEXT, Until::End, false, 1},
    {"RoleHalfWayBackByThePlayList", Id::ID_SELECT_START, Until::HalfWay, false, 1},
};

class BackHome : public SpeechFrame, public ::testing::WithParamInterface<BackHomeCase>
{
};

// After a sequence (and its replay) has run to its end or been left half-way, the player and
// its commands agree back on the home category or the play list: Space pauses and plays, the offset
// buttons follow, and play goes on where the lesson was paused, not from its start.
TEST_P(BackHome, ThePlayerAndItsCommandsAgree)
{
    const BackHomeCase& c = GetParam();
    const QString lesson = dir.filePath(u"Media/long.wav"_s);
    ASSERT_TRUE(MakeTone(lesson, 40));
    WriteLesson(dir.filePath(u"Media/long.script"_s), kThree);
    PlayLesson(u"long");
    ASSERT_TRUE(RunUntil([&] { return !frame->Timers().IsRunning(CMainFrame::kTimerConfirmPlay); }));
    CVlcPlayer& player = frame->MainPlayer();
    player.SetTime(20000);
    ASSERT_TRUE(RunUntil([&] { return player.GetTime() >= 20000; }));
    if (!c.playingBefore) {
        frame->OnPlayerPause();
        ASSERT_TRUE(RunUntil([&] { return player.GetState() == CVlcPlayer::Paused; }));
    }
    Choose(3);
    auto* view = frame->findChild<CSpeechFormView*>();
    ASSERT_TRUE(view && frame->ActiveView() == view);
    ASSERT_EQ(theApp.g_strPlayState, u"OnPause"_s);
    const qint64 pausedAt = theApp.g_nSavedPlayTime;
    ASSERT_GE(pausedAt, 20000);

    // Each sequence and its replay, to the end or until half-way.
    auto idle = [&] {
        for (int id : {100, 200, 300, 400, 1100, 1200, 1300, 2100, 2200, 2300, 2400, 3100, 3200,
                       4100})
            if (view->Timers().IsRunning(id))
                return false;
        return true;
    };
    const bool toEnd = c.until == Until::End;
    if (c.command == Id::ID_SELECT_START) {
        frame->OnCommand(Id::ID_RECORD_SENTENCE);
        view->ToggleMineSentence(1);
    }
    frame->OnCommand(c.command);
    switch (c.command) {
    case Id::ID_SENTENCE_AUTO:
        ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(toEnd ? 2 : 0)); },
                             30000));
        break;
    case Id::ID_SENTENCE_MANUAL:
        if (c.playingBefore)
            break; // the player parked, no line clicked
        ClickLine(view, 2);
        ASSERT_TRUE(RunUntil([&] { return view->IsRecording(); }, 10000));
        break;
    case Id::ID_SELECT_START:
        ASSERT_TRUE(RunUntil([&] { return view->Timers().IsRunning(2400); }, 20000));
        ASSERT_TRUE(RunUntil([&] { return view->PracticeIndex() >= 2; }, 10000));
        break;
    default:
        ASSERT_TRUE(RunUntil([&] { return view->PracticeIndex() >= 2; }, 10000));
        frame->OnCommand(Id::ID_ALLTEXT_FINISH);
        ASSERT_TRUE(RunUntil([&] { return !view->IsFinishingTake(); }, 60000));
        ASSERT_TRUE(RunUntil([&] { return view->PracticeIndex() >= 1; }, 10000));
        break;
    }
    if (toEnd) {
        ASSERT_TRUE(RunUntil(idle, 30000));
    }

    // Real time since the step's command: a playing lesson moves on by no more than that.
    QElapsedTimer sinceCommand;
    sinceCommand.start();
    Choose(c.back);
    EXPECT_TRUE(RunUntil([&] { return MainMedia() == lesson; }, 60000));
    auto at = [&](const char* step, bool playing, qint64 from) {
        SCOPED_TRACE(step);
        EXPECT_EQ(theApp.g_strPlayState, playing ? u"OnPlay"_s : u"OnPause"_s);
        EXPECT_TRUE(RunUntil(
            [&] {
                return player.GetState() == (playing ? CVlcPlayer::Playing : CVlcPlayer::Paused);
            },
            60000))
            << player.GetState();
        const qint64 t = player.GetTime();
        EXPECT_GE(t, from - 300);
        EXPECT_LE(t, from + (playing ? sinceCommand.elapsed() + 500 : 600));
        sinceCommand.start();
        frame->RunCommandUpdatePass();
        EXPECT_EQ(frame->RibbonBar()->IsElementEnabled(ID_FAST5), playing);
        EXPECT_EQ(frame->RibbonBar()->IsElementEnabled(ID_SLOW5), playing);
        EXPECT_EQ(frame->OnUpdatePlayerPlay(), !playing);
    };
    ulong stamp = 1000;
    auto press = [&](Qt::Key key) {
        sinceCommand.start();
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus ? focus : static_cast<QWidget*>(frame);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? u" "_s : QString());
            event.setTimestamp(stamp += 50);
            QApplication::sendEvent(target, &event);
        }
        Run(100);
    };
    frame->MainView()->Edit()->setFocus(Qt::OtherFocusReason);
    if (c.playingBefore) {
        at("home, going on", true, pausedAt);
        const qint64 before = player.GetTime();
        press(Qt::Key_Space);
        at("Space pauses", false, before);
    } else {
        at("home", false, pausedAt);
    }
    qint64 t = player.GetTime();
    sinceCommand.start();
    frame->OnCommand(ID_PLAYER_PLAY);
    at("play", true, t);
    t = player.GetTime();
    press(Qt::Key_Space);
    at("Space pauses", false, t);
    t = player.GetTime();
    press(Qt::Key_Space);
    at("Space plays", true, t);
    t = player.GetTime();
    press(Qt::Key_Right);
    at("Right", true, t + 10000);
}

INSTANTIATE_TEST_SUITE_P(Sequences, BackHome, ::testing::ValuesIn(kBackHomeCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
