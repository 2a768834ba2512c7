// The speech-practice view over real libvlc (dummy outputs) and the test wave device: the list,
// free recording, the four practice sequences, and leaving a sequence in the middle.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "mainframe/mainfrm.h"
#include "platform/ribbonbar.h"
#include "platform/testwavedevice.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/purewmpdialog.h"
#include "playback/speechformview.h"
#include "playback/transcriptedit.h"
#include "playback/vlcplayer.h"
#include "playback/wavereader.h"
#include "support/frametest.h"
#include "support/testutil.h"
#include "support/wavetestutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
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

struct Line
{
    int start, end;
    QString foreign, chinese;
};

// Three sentences of 600 ms; practised from 200 ms before each (800 ms).
const std::vector<Line> kThree = {
    {700, 1300, u"一つ目の文です。"_s, u"第一句。"_s},
    {1800, 2400, u"二つ目の\n文です。"_s, u"第二句。"_s},
    {2900, 3500, u"三つ目です。"_s, u"第三句。"_s},
};

bool MakeTone(const QString& path, double seconds)
{
    QByteArray errors;
    bool ok = true;
    RunTool(u"sox"_s,
            {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, u"-b"_s, u"16"_s, path, u"synth"_s,
             QString::number(seconds), u"sine"_s, u"440"_s},
            &errors, &ok);
    return ok;
}

void SetSentences(const std::vector<Line>& lines)
{
    theApp.ForeignLines.clear();
    theApp.ChineseLines.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        theApp.ForeignLines << lines[i].foreign;
        theApp.ChineseLines << lines[i].chinese;
        SentenceRecord& r = theApp.SentenceRecords[i];
        r = SentenceRecord{};
        r.linecnt = int(i);
        r.starttime = lines[i].start;
        r.endtime = lines[i].end;
    }
    theApp.g_nSentenceCount = int(lines.size());
}

// Milliseconds of audio in a recording.
int RecordedMs(const QString& path)
{
    try {
        CWaveReader reader(path);
        return int(qint64(reader.DataBytes()) * 1000 / reader.GetFormat().AvgBytesPerSec());
    } catch (...) {
        return -1;
    }
}

// Samples what the players do while a sequence runs.
struct PlayerLog
{
    PlayerLog(CVlcPlayer& main, CVlcPlayer& aux)
    {
        QObject::connect(&timer, &QTimer::timeout, [&main, &aux, this] {
            const QString mrl = aux.GetMrl();
            if (aux.GetState() == CVlcPlayer::Playing)
                auxPlayed.insert(QFileInfo(QUrl(mrl).toLocalFile()).fileName());
            samples.push_back({main.GetTime(), main.GetVolume(),
                               aux.GetState() == CVlcPlayer::Playing
                                   ? QFileInfo(QUrl(mrl).toLocalFile()).fileName()
                                   : QString()});
        });
        timer.start(20);
    }
    struct Sample
    {
        qint64 mainTime;
        int mainVolume;
        QString auxPlaying;
    };
    QTimer timer;
    std::set<QString> auxPlayed;
    std::vector<Sample> samples;
};

class SpeechView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + u"/程序 folder/"_s;
        ASSERT_TRUE(QDir().mkpath(folder + u"AppData/CommonData"_s));
        ASSERT_TRUE(QDir().mkpath(folder + u"AppData/Temp"_s));
        ASSERT_TRUE(QDir().mkpath(folder + u"Media"_s));
        theApp.SetProgramFolder(folder);
        theApp.BuildAppPaths(folder);
        ASSERT_TRUE(MakeTone(theApp.g_strCompleteWavPath, 0.2));
        WriteFileBytes(theApp.g_strBlankAssPath, "[Script Info]\n");
        lesson = folder + u"Media/lesson.wav"_s;
        ASSERT_TRUE(MakeTone(lesson, 5));
        theApp.g_strCurMediaPath = lesson;
        theApp.g_nPreRollUnit = 100;
        theApp.g_nVolume = 80;
        theApp.SubtitleTimeOffset = 0;
        theApp.g_strActiveView = u"CSpeechFormView"_s;
        theApp.g_strSpeechListBuilt.clear();
        theApp.g_strPracticeMode.clear();
        theApp.g_strRecorderState.clear();
        theApp.g_strTimedMessageText.clear();
        SetSentences(kThree);
        player = std::make_unique<CPlayerDlg>();
        aux = std::make_unique<CPureWMPDialog>();
        device = new CTestWaveDevice;
        view = std::make_unique<CSpeechFormView>(player.get(), aux.get(), nullptr,
                                                 std::unique_ptr<CWaveDevice>(device));
        view->SetMicrophoneProbe([] { return true; });
        view->resize(800, 500);
        view->show();
        view->OnEnterView();
    }
    void TearDown() override
    {
        view.reset();
        aux.reset();
        player.reset();
        theApp.SetProgramFolder(QString());
    }

    void Run(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            Run(10);
        }
        return true;
    }
    // Whether any practice timer still runs.
    bool Idle() const
    {
        for (int id : {100, 200, 300, 400, 1100, 1200, 1300, 2100, 2200, 2300, 2400, 3100, 3200,
                       4100})
            if (view->Timers().IsRunning(id))
                return false;
        return true;
    }
    // A point inside line `n`'s text, in the list's viewport.
    QPoint PointOnLine(int n) const
    {
        CTranscriptEdit* list = view->SentenceList();
        return list->PosFromChar(list->LineIndex(n) + 3) + QPoint(2, list->LineDistance() / 2);
    }
    void Mouse(QEvent::Type type, QPoint at)
    {
        QWidget* target = view->SentenceList()->viewport();
        QMouseEvent event(type, at, target->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    bool LineHighlighted(int n) const
    {
        CTranscriptEdit* list = view->SentenceList();
        QTextCursor cursor(list->document());
        cursor.setPosition(list->LineIndex(n) + 2);
        return cursor.charFormat().background().color() == QColor(0xFF, 0x99, 0x12);
    }

    QTemporaryDir dir;
    QString lesson;
    std::unique_ptr<CPlayerDlg> player;
    std::unique_ptr<CPureWMPDialog> aux;
    CTestWaveDevice* device = nullptr;
    std::unique_ptr<CSpeechFormView> view;
};

TEST_F(SpeechView, ListsTheLessonsSentences)
{
    ASSERT_EQ(view->SentenceCount(), 3);
    EXPECT_EQ(view->SentenceList()->Text(),
              u"1. 一つ目の文です。\n2. 二つ目の文です。\n3. 三つ目です。\n"_s);
    EXPECT_EQ(view->SentenceText(1), u" 二つ目の文です。"_s);
    EXPECT_EQ(view->ChineseText(2), u" 第三句。"_s);
    EXPECT_EQ(view->StartTime(0), 500); // 200 ms pre-roll
    EXPECT_EQ(view->EndTime(0), 1300);

    // The offset moves both ends; the list is rebuilt only for another lesson.
    theApp.SubtitleTimeOffset = 400;
    view->OnEnterView();
    EXPECT_EQ(view->StartTime(0), 500);
    theApp.g_strSpeechListBuilt.clear();
    view->OnEnterView();
    EXPECT_EQ(view->StartTime(0), 900);
    EXPECT_EQ(view->EndTime(2), 3900);

    // The recordings of two lessons of one name never meet.
    const QString first = view->RecordingFolder();
    EXPECT_TRUE(first.contains(u"AppData/UserData/Recordings/lesson-"_s)) << first.toStdString();
    const QString other = QFileInfo(lesson).absolutePath() + u"/sub/lesson.wav"_s;
    QDir().mkpath(QFileInfo(other).absolutePath());
    QFile::copy(lesson, other);
    theApp.g_strCurMediaPath = other;
    view->OnEnterView();
    EXPECT_NE(view->RecordingFolder(), first);

    // Show a sentence: selected with its line break, its Chinese text in the caption.
    view->ShowSentence(1);
    EXPECT_EQ(view->SentenceList()->SelStart(), view->SentenceList()->LineIndex(1));
    EXPECT_EQ(view->SentenceList()->SelEnd() - view->SentenceList()->SelStart(),
              view->SentenceList()->LineLength(1) + 1);
    EXPECT_EQ(view->Caption()->text(), u" 第二句。"_s);
}

TEST_F(SpeechView, FreeRecordingPauseResumeStopExportAndReplay)
{
    view->OnCommand(Id::ID_RECORD_START);
    ASSERT_TRUE(view->IsRecording());
    EXPECT_EQ(theApp.g_strPracticeMode, u"DIY"_s);
    Run(300);
    view->OnCommand(Id::ID_RECORD_START);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"正在录音中！"_s);
    view->OnCommand(Id::ID_RECORD_PAUSE);
    Run(300);
    view->OnCommand(Id::ID_RECORD_PAUSE);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"暂停中！"_s);
    view->OnCommand(Id::ID_RECORD_START); // resumes into the same file
    Run(300);
    EXPECT_FALSE(view->UpdateCommand(Id::ID_RECORD_REPLAY).enabled);
    view->OnCommand(Id::ID_RECORD_STOP);
    EXPECT_FALSE(view->IsRecording());
    EXPECT_EQ(theApp.g_strRecorderState, QString());

    // About 600 ms recorded (the pause not), a valid file whose sizes match its data.
    const QString record = view->RecordPath();
    const int ms = RecordedMs(record);
    EXPECT_GT(ms, 500);
    EXPECT_LT(ms, 900);
    const SoxReport sox = AskSox(record);
    EXPECT_TRUE(sox.ran);
    EXPECT_EQ(sox.errors, QByteArray());
    EXPECT_EQ(sox.samples.toLongLong(), qint64(ms) * 44100 / 1000 + (ms * 44100 % 1000 ? 1 : 0))
        << sox.samples.toStdString();

    // Export onto an existing file replaces it once the user said so.
    const QString target = dir.filePath(u"exported.wav"_s);
    WriteFileBytes(target, "old");
    view->SetExportPathChooser([&] { return target; });
    ASSERT_TRUE(view->UpdateCommand(Id::ID_SPEECH_EXPORT).enabled);
    view->OnCommand(Id::ID_SPEECH_EXPORT);
    EXPECT_EQ(FileBytes(target), FileBytes(record));
    EXPECT_EQ(theApp.g_strTimedMessageText, u"保存完了！"_s);
    view->SetExportPathChooser([] { return QString(); }); // cancelled: nothing happens
    theApp.g_strTimedMessageText.clear();
    view->OnCommand(Id::ID_SPEECH_EXPORT);
    EXPECT_EQ(theApp.g_strTimedMessageText, QString());

    view->OnCommand(Id::ID_RECORD_REPLAY);
    EXPECT_EQ(FileBytes(view->ReplayPath()), FileBytes(record));
    EXPECT_TRUE(RunUntil([&] { return aux->Player().GetState() == CVlcPlayer::Playing; }, 5000));
    EXPECT_TRUE(aux->Player().GetMrl().endsWith(u"replay.wav"_s));
}

TEST_F(SpeechView, AutomaticShadowingRecordsAndReplaysEachSentence)
{
    PlayerLog log(player->Player(), aux->Player());
    view->OnCommand(Id::ID_SENTENCE_AUTO);
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentenceauto"_s);
    ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(2)); }, 30000));
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 10000));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int length = view->EndTime(i) - view->StartTime(i);
        EXPECT_NEAR(RecordedMs(view->ShadowPath(i)), length, 100);
        EXPECT_TRUE(log.auxPlayed.count(u"shadow-%1.wav"_s.arg(i)));
    }
    // Stops after the third: nothing more plays, no recording left open.
    EXPECT_EQ(view->PracticeIndex(), 2);
    EXPECT_FALSE(view->IsRecording());
    EXPECT_FALSE(QFileInfo::exists(view->RecordPath()));
}

TEST_F(SpeechView, ManualShadowingOfAClickedSentence)
{
    view->OnCommand(Id::ID_SENTENCE_MANUAL);
    Mouse(QEvent::MouseMove, PointOnLine(1));
    EXPECT_EQ(view->PracticeIndex(), 1);
    EXPECT_EQ(view->Caption()->text(), u" 第二句。"_s);
    EXPECT_EQ(view->SentenceList()->SelStart(), view->SentenceList()->LineIndex(1));
    EXPECT_FALSE(LineHighlighted(1));

    Mouse(QEvent::MouseButtonPress, PointOnLine(0));
    EXPECT_TRUE(LineHighlighted(0));
    Mouse(QEvent::MouseMove, PointOnLine(1));
    Mouse(QEvent::MouseButtonPress, PointOnLine(1)); // while still hearing: plays this one
    EXPECT_TRUE(LineHighlighted(1));
    EXPECT_FALSE(LineHighlighted(0));
    ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(1)); }, 15000));
    EXPECT_NEAR(RecordedMs(view->ShadowPath(1)), view->EndTime(1) - view->StartTime(1), 100);
    EXPECT_FALSE(QFileInfo::exists(view->ShadowPath(0)));
    EXPECT_TRUE(RunUntil([&] { return aux->Player().GetMrl().endsWith(u"shadow-1.wav"_s); },
                         3000));
}

TEST_F(SpeechView, RolePlayRecordsTheMarkedLinesAndPlaysThemInPlace)
{
    view->OnCommand(Id::ID_SELECT_START); // nothing marked
    EXPECT_EQ(theApp.g_strTimedMessageText, u"请选择要模仿的句子！"_s);
    EXPECT_TRUE(Idle());

    view->OnCommand(Id::ID_RECORD_SENTENCE);
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentenceselect"_s);
    Mouse(QEvent::MouseMove, PointOnLine(0));
    Mouse(QEvent::MouseButtonPress, PointOnLine(0));
    Mouse(QEvent::MouseMove, PointOnLine(2));
    Mouse(QEvent::MouseButtonPress, PointOnLine(2));
    EXPECT_TRUE(view->IsMine(0));
    EXPECT_FALSE(view->IsMine(1));
    EXPECT_TRUE(view->IsMine(2));
    EXPECT_TRUE(LineHighlighted(2));

    PlayerLog log(player->Player(), aux->Player());
    view->OnCommand(Id::ID_SELECT_START);
    ASSERT_TRUE(RunUntil([&] { return view->Timers().IsRunning(2400); }, 20000));
    EXPECT_NEAR(RecordedMs(view->RolePath(0)), view->EndTime(0) - view->StartTime(0), 100);
    EXPECT_NEAR(RecordedMs(view->RolePath(2)), view->EndTime(2) - view->StartTime(2), 100);
    EXPECT_FALSE(QFileInfo::exists(view->RolePath(1)));
    const size_t playbackFrom = log.samples.size();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 15000));
    Run(400);

    // During the replay the lesson is muted while a learner's line plays, and heard otherwise.
    bool heardOwnLine = false, lessonDuringOwn = false, lessonHeard = false;
    for (size_t k = playbackFrom; k < log.samples.size(); ++k) {
        const PlayerLog::Sample& s = log.samples[k];
        if (s.auxPlaying == u"0.wav"_s || s.auxPlaying == u"2.wav"_s) {
            heardOwnLine = true;
            lessonDuringOwn = lessonDuringOwn || s.mainVolume > 0;
        }
        if (s.mainTime > view->StartTime(1) + 150 && s.mainTime < view->EndTime(1))
            lessonHeard = lessonHeard || s.mainVolume == 80;
    }
    EXPECT_TRUE(heardOwnLine);
    EXPECT_FALSE(lessonDuringOwn);
    EXPECT_TRUE(lessonHeard);
    if (!lessonHeard)
        for (size_t k = playbackFrom; k < log.samples.size(); k += 5)
            ADD_FAILURE() << log.samples[k].mainTime << " " << log.samples[k].mainVolume << " "
                          << log.samples[k].auxPlaying.toStdString();
    EXPECT_TRUE(log.auxPlayed.count(u"2.wav"_s)); // the last line too

    // Reset clears every mark and the highlight.
    view->OnCommand(Id::ID_SPEECH_RESET);
    EXPECT_FALSE(view->IsMine(0));
    EXPECT_FALSE(LineHighlighted(2));
    EXPECT_EQ(view->Highlighted(), -1);
    EXPECT_TRUE(QFileInfo::exists(view->RolePath(2))); // recordings stay
}

TEST_F(SpeechView, DubbingRecordsOverTheMutedLessonAndReplaysIt)
{
    PlayerLog log(player->Player(), aux->Player());
    view->OnCommand(Id::ID_ALLTEXT);
    EXPECT_TRUE(view->IsRecording());
    ASSERT_TRUE(view->UpdateCommand(Id::ID_ALLTEXT_FINISH).enabled);
    ASSERT_TRUE(RunUntil([&] { return view->PracticeIndex() == 3; }, 15000));
    for (const PlayerLog::Sample& s : log.samples)
        EXPECT_LE(s.mainVolume, 0);
    view->OnCommand(Id::ID_ALLTEXT_FINISH);
    EXPECT_FALSE(view->IsRecording());
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentenceallfinish"_s);
    // One file over the lesson: from the lead-in to past the last sentence.
    EXPECT_GT(RecordedMs(view->RecordPath()), view->EndTime(2) - view->StartTime(0));
    EXPECT_EQ(FileBytes(view->TmpRecordPath()), FileBytes(view->RecordPath()));

    const size_t replayFrom = log.samples.size();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 15000));
    bool recordingHeard = false, lessonMutedMeanwhile = true;
    for (size_t k = replayFrom; k < log.samples.size(); ++k) {
        const PlayerLog::Sample& s = log.samples[k];
        if (s.auxPlaying == u"tmprecord.wav"_s) {
            recordingHeard = true;
            lessonMutedMeanwhile = lessonMutedMeanwhile && s.mainVolume <= 0;
        }
    }
    EXPECT_TRUE(recordingHeard);
    EXPECT_TRUE(lessonMutedMeanwhile);
}

TEST_F(SpeechView, WithoutAMicrophoneTheListStaysAndOldRecordingsPlay)
{
    view->OnCommand(Id::ID_RECORD_START);
    Run(300);
    view->OnCommand(Id::ID_RECORD_STOP);
    ASSERT_TRUE(QFileInfo::exists(view->RecordPath()));

    view->SetMicrophoneProbe([] { return false; });
    theApp.g_strSpeechListBuilt.clear();
    view->OnEnterView();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"请接入话筒！"_s);
    EXPECT_EQ(theApp.g_strSpeechPracticeOn, QString());
    EXPECT_EQ(view->SentenceCount(), 3);
    EXPECT_FALSE(view->SentenceList()->Text().isEmpty());
    for (int id : {Id::ID_RECORD_START, Id::ID_RECORD_FOLLOW, Id::ID_RECORD_SENTENCE,
                   Id::ID_ALLTEXT, Id::ID_SENTENCE_AUTO, Id::ID_SELECT_START})
        EXPECT_FALSE(view->UpdateCommand(id).enabled) << id;
    ASSERT_TRUE(view->UpdateCommand(Id::ID_RECORD_REPLAY).enabled);
    view->OnCommand(Id::ID_RECORD_REPLAY);
    EXPECT_TRUE(RunUntil([&] { return aux->Player().GetState() == CVlcPlayer::Playing; }, 5000));
}

// A lesson database of `lines` at `path`.
void WriteLesson(const QString& path, const std::vector<Line>& lines)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                        u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt)"_s));
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"_s);
    for (size_t i = 0; i < lines.size(); ++i) {
        insert.Bind(1, qint64(i));
        insert.Bind(2, qint64(lines[i].start));
        insert.Bind(3, qint64(lines[i].end));
        insert.Bind(4, lines[i].foreign);
        insert.Bind(5, lines[i].chinese);
        ASSERT_TRUE(insert.Run());
        insert.Reset();
    }
}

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
    void Step()
    {
        clock.Advance(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
    }
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            Step();
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        for (int t = 0; t < timeoutMs; t += 20) {
            if (done())
                return true;
            Step();
        }
        return done();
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
        auto clickLine = [&](int n) {
            CTranscriptEdit* list = view->SentenceList();
            const QPoint at = list->PosFromChar(list->LineIndex(n) + 3) +
                              QPoint(2, list->LineDistance() / 2);
            QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &move);
            QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &press);
        };
        if (c.command == Id::ID_SELECT_START) {
            frame->OnCommand(Id::ID_RECORD_SENTENCE);
            view->ToggleMineSentence(0);
            view->ToggleMineSentence(1);
        }
        frame->OnCommand(c.command);
        if (c.command == Id::ID_SENTENCE_MANUAL)
            clickLine(0);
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
                clickLine(1);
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
        Run(400);
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->IsRecording());
        EXPECT_EQ(view->Recorder().BufferCount(), 0);
        // Nothing of the sequence fires later to take the player off the lesson.
        QStringList mediaSeen;
        for (int t = 0; t < 2500; t += 20) {
            Step();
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
        if (QFileInfo::exists(view->RecordPath()))
            EXPECT_TRUE(AskSox(view->RecordPath()).errors.isEmpty());
        else if (c.command == Id::ID_SELECT_START)
            EXPECT_TRUE(AskSox(view->RolePath(1)).errors.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, LeftInTheMiddle, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
