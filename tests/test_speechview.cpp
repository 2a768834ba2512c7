// The speech-practice view over real libvlc (dummy outputs) and the test wave device: the list,
// free recording and the four practice sequences.
#include "core/sqlitedb.h"
#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "mainframe/mainfrm.h"
#include "platform/facenames.h"
#include "platform/ribbonbar.h"
#include "platform/testwavedevice.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/purewmpdialog.h"
#include "playback/speechformview.h"
#include "playback/transcriptedit.h"
#include "playback/vlcplayer.h"
#include "playback/wavereader.h"
#include "playback/wavewriter.h"
#include "support/frametest.h"
#include "support/fulldisk.h"
#include "support/speechtestutil.h"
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

#include <algorithm>
#include <cstring>
#include <set>

#include <signal.h>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Id = CSpeechFormView;

// Samples what the players do while a sequence runs.
struct PlayerLog
{
    PlayerLog(CSpeechFormView& view, CVlcPlayer& main, CVlcPlayer& aux)
    {
        QObject::connect(&timer, &QTimer::timeout, [&view, &main, &aux, this] {
            const QString mrl = aux.GetMrl();
            // A short file can start and end between two samples on a loaded machine; one that
            // reached its end was played too.
            const int state = aux.GetState();
            if (state == CVlcPlayer::Playing || state == CVlcPlayer::Ended)
                auxPlayed.insert(QFileInfo(QUrl(mrl).toLocalFile()).fileName());
            samples.push_back({main.GetTime(), view.LessonVolume(),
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
        device = new CFaultyWaveDevice;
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
    // Waits at most `timeoutMs`: a ceiling for a busy machine, not a bound.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 60000)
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
    // Runs until the test device has captured `ms` more of its input (44.1 kHz): a length of
    // recording in the device's own time, however busy the machine; or until `stop` holds.
    bool RecordFor(
        int ms, const std::function<bool()>& stop = [] { return false; })
    {
        const int64_t from = device->FramesProduced();
        return RunUntil(
            [&] { return stop() || device->FramesProduced() >= from + int64_t(44100) * ms / 1000; },
            60000);
    }
    // Until the stopped take's file is finished (the recorder waits for the device's last
    // input on its own thread).
    bool TakeFinished()
    {
        return RunUntil([&] { return !view->IsFinishingTake(); });
    }
    // Whether any practice timer still runs, or a take is finishing (the sequence goes on
    // from its end).
    bool Idle() const
    {
        if (view->IsFinishingTake())
            return false;
        for (int id :
             {100, 200, 300, 400, 1100, 1200, 1300, 2100, 2200, 2300, 2400, 3100, 3200, 4100})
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
    CFaultyWaveDevice* device = nullptr;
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

    // Leaving the view stops practice, which makes no auxiliary player where none played.
    view->hide();
    EXPECT_FALSE(aux->HasPlayer());
}

TEST_F(SpeechView, FreeRecordingPauseResumeStopExportAndReplay)
{
    QElapsedTimer recording;
    recording.start();
    view->OnCommand(Id::ID_RECORD_START);
    ASSERT_TRUE(view->IsRecording());
    EXPECT_EQ(theApp.g_strPracticeMode, u"DIY"_s);
    ASSERT_TRUE(RecordFor(300));
    view->OnCommand(Id::ID_RECORD_START);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"正在录音中！"_s);
    qint64 recorded = recording.elapsed();
    view->OnCommand(Id::ID_RECORD_PAUSE);
    Run(300); // paused: nothing is recorded, however long
    view->OnCommand(Id::ID_RECORD_PAUSE);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"暂停中！"_s);
    recording.restart();
    view->OnCommand(Id::ID_RECORD_START); // resumes into the same file
    ASSERT_TRUE(RecordFor(300));
    EXPECT_FALSE(view->UpdateCommand(Id::ID_RECORD_REPLAY).enabled);
    recorded += recording.elapsed();
    view->OnCommand(Id::ID_RECORD_STOP);
    EXPECT_FALSE(view->IsRecording());
    EXPECT_EQ(theApp.g_strRecorderState, QString());
    ASSERT_TRUE(TakeFinished());
    // Nothing left to watch: the leave watch ends.
    EXPECT_TRUE(RunUntil([&] { return !view->Timers().IsRunning(9100); }, 60000));

    // The time from 录音 to 停止 without the pause, 600 ms of input and more, in a valid file
    // whose sizes match its data.
    const QString record = view->RecordPath();
    const int ms = RecordedMs(record);
    EXPECT_GT(ms, 500);
    EXPECT_NEAR(ms, recorded, 50);
    const SoxReport sox = AskSox(record);
    EXPECT_TRUE(sox.ran);
    EXPECT_EQ(sox.errors, QByteArray());
    EXPECT_EQ(sox.samples.toLongLong(), qint64(CWaveReader(record).DataBytes() / 4));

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
    // A take this short may have ended before a loaded machine polls it playing.
    EXPECT_TRUE(RunUntil([&] {
        const int state = aux->Player().GetState();
        return state == CVlcPlayer::Playing || state == CVlcPlayer::Ended;
    }));
    EXPECT_TRUE(aux->Player().GetMrl().endsWith(u"replay.wav"_s));
}

// A take's frames after its silent head are the test device's signal from frame 0, in order.
bool HoldsTheSignal(const QByteArray& data)
{
    const int64_t frames = data.size() / 4;
    int64_t head = 0;
    while (head < frames && std::all_of(data.constData() + head * 4,
                                        data.constData() + head * 4 + 4,
                                        [](char b) { return b == 0; }))
        ++head;
    head = std::max<int64_t>(head - 1, 0); // the signal's frame 0 is silent too
    char expected[4];
    for (int64_t k = head; k < frames; ++k) {
        CTestWaveDevice::SignalFrame(k - head, expected, 4);
        if (std::memcmp(data.constData() + k * 4, expected, 4) != 0)
            return false;
    }
    return true;
}

// A stop waits for the device's last input, late as a sound server's, on the recorder's own
// thread: the window's thread goes on handling events (a zero timer keeps firing) until the
// take's end is posted back. Then the take holds the time recorded (what came within the
// recorder's bound, when the input is later than that), a replay asked for meanwhile plays
// that take, and a recording asked for meanwhile starts after it, holding the time from its
// own start.
TEST_F(SpeechView, AStopWaitsForLateInputOffTheWindowsThread)
{
    struct Case
    {
        const char* name;
        int delayMs;
    };
    for (const Case c : {Case{"1.5 s late", 1500}, Case{"5 s late", 5000}}) {
        SCOPED_TRACE(c.name);
        device->SetInputDelay(std::chrono::milliseconds(c.delayMs));
        QElapsedTimer recording;
        recording.start();
        view->OnCommand(Id::ID_RECORD_START);
        ASSERT_TRUE(RecordFor(500)); // of input handed over: the device ran that much longer
        const qint64 recorded = recording.elapsed();
        int ticks = 0;
        QTimer zero;
        QObject::connect(&zero, &QTimer::timeout, [&] { ++ticks; });
        zero.start(0);
        view->OnCommand(Id::ID_RECORD_STOP);
        EXPECT_TRUE(view->IsFinishingTake());
        view->OnCommand(Id::ID_RECORD_REPLAY);
        recording.restart();
        view->OnCommand(Id::ID_RECORD_START);
        EXPECT_TRUE(view->IsRecording());
        EXPECT_EQ(theApp.g_strRecorderState, u"record"_s);
        ASSERT_TRUE(TakeFinished());
        const int ticksWhileFinishing = ticks;
        zero.stop();
        EXPECT_GT(ticksWhileFinishing, 20);

        // Each take holds the time recorded; with input later than the recorder's bound, what
        // came within it. After its silent head comes the signal, in order.
        const int lostToTheBound = std::max(0, c.delayMs - CWaveIOBase::kInputDrainTimeoutMs);
        const auto expectTake = [&](const QByteArray& file, qint64 recordedMs) {
            ASSERT_GT(file.size(), 44);
            const QByteArray samples = file.mid(44);
            const qint64 takeMs = samples.size() / 4 * 1000 / 44100;
            EXPECT_LE(takeMs, recordedMs - lostToTheBound + 50);
            EXPECT_GE(takeMs, recordedMs - lostToTheBound - 50);
            EXPECT_TRUE(HoldsTheSignal(samples));
        };
        // The first take, as the replay copied it before the second began.
        expectTake(FileBytes(view->ReplayPath()), recorded);

        // The second, from its own start to its stop.
        ASSERT_TRUE(view->IsRecording());
        ASSERT_TRUE(RecordFor(300));
        const qint64 second = recording.elapsed();
        view->OnCommand(Id::ID_RECORD_STOP);
        ASSERT_TRUE(TakeFinished());
        expectTake(FileBytes(view->RecordPath()), second);
        EXPECT_EQ(theApp.g_strTimedMessageText, QString());
    }
}

TEST_F(SpeechView, AutomaticShadowingRecordsAndReplaysEachSentence)
{
    PlayerLog log(*view, player->Player(), aux->Player());
    view->OnCommand(Id::ID_SENTENCE_AUTO);
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentenceauto"_s);
    ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(2)); }));
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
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
    ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(1)); }));
    EXPECT_NEAR(RecordedMs(view->ShadowPath(1)), view->EndTime(1) - view->StartTime(1), 100);
    EXPECT_FALSE(QFileInfo::exists(view->ShadowPath(0)));
    EXPECT_TRUE(
        RunUntil([&] { return aux->Player().GetMrl().endsWith(u"shadow-1.wav"_s); }, 60000));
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

    PlayerLog log(*view, player->Player(), aux->Player());
    view->OnCommand(Id::ID_SELECT_START);
    ASSERT_TRUE(RunUntil([&] { return view->Timers().IsRunning(2400); }));
    EXPECT_NEAR(RecordedMs(view->RolePath(0)), view->EndTime(0) - view->StartTime(0), 100);
    EXPECT_NEAR(RecordedMs(view->RolePath(2)), view->EndTime(2) - view->StartTime(2), 100);
    EXPECT_FALSE(QFileInfo::exists(view->RolePath(1)));
    const size_t playbackFrom = log.samples.size();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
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
    std::string seen;
    for (size_t k = playbackFrom; k < log.samples.size(); k += 4)
        seen += std::to_string(log.samples[k].mainTime) + ":" +
                std::to_string(log.samples[k].mainVolume) + ":" +
                log.samples[k].auxPlaying.toStdString() + " ";
    EXPECT_TRUE(lessonHeard) << seen;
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
    PlayerLog log(*view, player->Player(), aux->Player());
    view->OnCommand(Id::ID_ALLTEXT);
    EXPECT_TRUE(view->IsRecording());
    ASSERT_TRUE(view->UpdateCommand(Id::ID_ALLTEXT_FINISH).enabled);
    ASSERT_TRUE(RunUntil([&] { return view->PracticeIndex() == 3; }));
    for (const PlayerLog::Sample& s : log.samples)
        EXPECT_LE(s.mainVolume, 0);
    view->OnCommand(Id::ID_ALLTEXT_FINISH);
    EXPECT_FALSE(view->IsRecording());
    EXPECT_EQ(theApp.g_strPracticeMode, u"sentenceallfinish"_s);
    ASSERT_TRUE(TakeFinished());
    // One file over the lesson: from the lead-in to past the last sentence.
    EXPECT_GT(RecordedMs(view->RecordPath()), view->EndTime(2) - view->StartTime(0));
    EXPECT_EQ(FileBytes(view->TmpRecordPath()), FileBytes(view->RecordPath()));

    const size_t replayFrom = log.samples.size();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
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
    ASSERT_TRUE(RecordFor(300));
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
    // A short recording may have ended before a loaded machine polls it playing.
    EXPECT_TRUE(RunUntil(
        [&] {
            const int state = aux->Player().GetState();
            return state == CVlcPlayer::Playing || state == CVlcPlayer::Ended;
        }));
}

// The list and the caption take the face mapping the transcript uses, so both draw in the
// family the transcript draws in.
TEST_F(SpeechView, FontsFollowTheTranscriptsFaceMapping)
{
    InstallFaceSubstitutes();
    for (const QString& face : {u"微软雅黑"_s, u"宋体"_s, u"Arial"_s, u"没有这种字体"_s}) {
        SCOPED_TRACE(face.toStdString());
        theApp.g_strSubtitleFontFace = face;
        theApp.g_nSubtitleFontSize = 14;
        ++theApp.g_nFormatCounter;
        view->ApplyFontIfChanged();
        const QString transcript = DrawnFamily(ChineseFont(face, 14, true));
        EXPECT_EQ(DrawnFamily(view->SentenceList()->font()), transcript);
        EXPECT_EQ(DrawnFamily(view->SentenceList()->document()->defaultFont()), transcript);
        EXPECT_EQ(DrawnFamily(view->Caption()->font()), transcript);
    }
}

enum class Fault { InputLost, DiskFull, StartFails };
struct FaultCase
{
    const char* what;
    Fault fault;
    const char16_t* message;
};
const FaultCase kFaultCases[] = {
    {"InputLost", Fault::InputLost, u"录音失败：话筒的声音没有全部录下，这段录音已删除！"},
    {"DiskFull", Fault::DiskFull,
     u"录音失败：录音文件写不进磁盘（磁盘可能已满），这段录音已删除！"},
    {"StartFails", Fault::StartFails, u"录音失败！"},
};

class RecordingFault : public SpeechView, public ::testing::WithParamInterface<FaultCase>
{
};

// A recording that failed says so, leaves no file behind and cannot be exported.
TEST_P(RecordingFault, ShowsTheFailureAndKeepsNoTake)
{
    const FaultCase& c = GetParam();
    device->failStart = c.fault == Fault::StartFails;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    view->OnCommand(Id::ID_RECORD_START);
    if (c.fault == Fault::DiskFull) {
        // The disk fills up a few buffers into the recording.
        rlimit full = saved;
        full.rlim_cur = 44 + 3 * 17640;
        setrlimit(RLIMIT_FSIZE, &full);
    }
    RecordFor(700, [&] { return !view->IsRecording(); });
    if (c.fault == Fault::InputLost)
        device->lost = 4410;
    if (view->IsRecording())
        view->OnCommand(Id::ID_RECORD_STOP);
    ASSERT_TRUE(TakeFinished());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(theApp.g_strTimedMessageText, QString::fromUtf16(c.message));
    EXPECT_FALSE(view->IsRecording());
    EXPECT_EQ(theApp.g_strRecorderState, QString());
    EXPECT_EQ(theApp.g_strPracticeMode, QString());
    EXPECT_FALSE(QFileInfo::exists(view->RecordPath()));
    EXPECT_FALSE(view->UpdateCommand(Id::ID_SPEECH_EXPORT).enabled);
    EXPECT_FALSE(view->UpdateCommand(Id::ID_RECORD_REPLAY).enabled);

    // The next recording is whole again.
    device->failStart = false;
    device->lost = 0;
    theApp.g_strTimedMessageText.clear();
    view->OnCommand(Id::ID_RECORD_START);
    ASSERT_TRUE(RecordFor(300));
    view->OnCommand(Id::ID_RECORD_STOP);
    ASSERT_TRUE(TakeFinished());
    EXPECT_EQ(theApp.g_strTimedMessageText, QString());
    EXPECT_GT(RecordedMs(view->RecordPath()), 200);
}

INSTANTIATE_TEST_SUITE_P(Faults, RecordingFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A take whose writer never finished it (the program was killed while recording) is not
// exported as if it were whole.
TEST_F(SpeechView, ExportRefusesATakeCutShort)
{
    view->OnCommand(Id::ID_RECORD_START);
    ASSERT_TRUE(RecordFor(300));
    view->OnCommand(Id::ID_RECORD_STOP);
    ASSERT_TRUE(TakeFinished());
    QByteArray bytes = FileBytes(view->RecordPath());
    ASSERT_GT(bytes.size(), 44);
    const QByteArray openSizes("\x24\0\0\0", 4); // RIFF size of a file still being written
    bytes.replace(4, 4, openSizes);
    bytes.replace(40, 4, QByteArray(4, '\0'));
    ASSERT_TRUE(WriteFileBytes(view->RecordPath(), bytes));

    const QString target = dir.filePath(u"exported.wav"_s);
    view->SetExportPathChooser([&] { return target; });
    view->OnCommand(Id::ID_SPEECH_EXPORT);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"录音文件不完整，不能导出！"_s);
    EXPECT_FALSE(QFileInfo::exists(target));
}

// A take exported over a file the learner has replaces it only whole: on a disk that takes half
// of the copy the file keeps its bytes, no temporary file is left and the export says it failed.
TEST_F(SpeechView, AnExportTheDiskRefusesPartWayLeavesTheFileAsItWas)
{
    const QString exports = dir.filePath(u"导出"_s);
    const QString target = exports + u"/我的录音.wav"_s;
    view->SetExportPathChooser([&] { return target; });
    const struct
    {
        const char* what;
        uint32_t sampleBytes;
    } cases[] = {
        {"a take within one write buffer", 8000},
        {"a take larger than the buffer", 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(view->RecordPath()).absolutePath());
        {
            CWaveWriter take(view->RecordPath(), 44100, 16, 2);
            const QByteArray samples(int(c.sampleBytes), '\x11');
            ASSERT_TRUE(take.Write(samples.constData(), c.sampleBytes));
            ASSERT_TRUE(take.Close());
        }
        const QByteArray recorded = FileBytes(view->RecordPath());
        WriteFile(target, "the learner's earlier take\n");
        const auto before = TreeBytes(exports);
        theApp.g_strTimedMessageText.clear();
        {
            const CFileSizeLimit full(recorded.size() / 2);
            view->OnCommand(Id::ID_SPEECH_EXPORT);
        }
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), u"导出失败！"_s.toStdString());
        const auto after = TreeBytes(exports);
        EXPECT_TRUE(after == before) << TreeChanges(before, after);

        view->OnCommand(Id::ID_SPEECH_EXPORT);
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), u"保存完了！"_s.toStdString());
        EXPECT_EQ(FileBytes(target), recorded);
    }
}

enum class Shadowing { Auto, Manual, RolePlay };
struct MediaEndCase
{
    const char* what;
    Shadowing kind;
    double seconds; // the lesson's length; its sentence ends at 3.5 s
};
const MediaEndCase kMediaEndCases[] = {
    {"AutoJustPast", Shadowing::Auto, 3.6},         {"AutoAt", Shadowing::Auto, 3.5},
    {"AutoBefore", Shadowing::Auto, 3.2},           {"ManualJustPast", Shadowing::Manual, 3.6},
    {"ManualAt", Shadowing::Manual, 3.5},           {"ManualBefore", Shadowing::Manual, 3.2},
    {"RolePlayJustPast", Shadowing::RolePlay, 3.6}, {"RolePlayAt", Shadowing::RolePlay, 3.5},
    {"RolePlayBefore", Shadowing::RolePlay, 3.2},
};

class ShadowingAtTheEnd : public SpeechView, public ::testing::WithParamInterface<MediaEndCase>
{
};

// A sentence that ends at or past the end of the media is recorded once the media has ended;
// role play's replay then ends with the media, though a later line of the transcript never
// comes.
TEST_P(ShadowingAtTheEnd, FinishesTheLastSentence)
{
    const MediaEndCase& c = GetParam();
    ASSERT_TRUE(MakeTone(lesson, c.seconds));
    const bool rolePlay = c.kind == Shadowing::RolePlay;
    if (rolePlay)
        SetSentences({kThree[2], {4000, 4600, u"四つ目です。"_s, u"第四句。"_s}});
    else
        SetSentences({kThree[2]});
    theApp.g_strSpeechListBuilt.clear();
    view->OnEnterView();
    ASSERT_EQ(view->SentenceCount(), rolePlay ? 2 : 1);
    if (c.kind == Shadowing::Auto) {
        view->OnCommand(Id::ID_SENTENCE_AUTO);
    } else if (c.kind == Shadowing::Manual) {
        view->OnCommand(Id::ID_SENTENCE_MANUAL);
        Mouse(QEvent::MouseMove, PointOnLine(0));
        Mouse(QEvent::MouseButtonPress, PointOnLine(0));
    } else {
        view->OnCommand(Id::ID_RECORD_SENTENCE);
        view->ToggleMineSentence(0);
        view->OnCommand(Id::ID_SELECT_START);
    }
    if (rolePlay) { // its takes are checked by the role-play tests
        ASSERT_TRUE(RunUntil([&] { return view->Timers().IsRunning(2400); }));
    } else {
        ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(0)); }));
        EXPECT_NEAR(RecordedMs(view->ShadowPath(0)), view->EndTime(0) - view->StartTime(0), 100);
    }
    EXPECT_TRUE(RunUntil([&] { return Idle(); }));
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShadowingAtTheEnd, ::testing::ValuesIn(kMediaEndCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A second round over the same lesson replaces each take and plays the new one.
TEST_F(SpeechView, ShadowingTwiceKeepsTheSecondRoundsTakes)
{
    SetSentences({kThree[0]});
    theApp.g_strSpeechListBuilt.clear();
    view->OnEnterView();
    view->OnCommand(Id::ID_SENTENCE_AUTO);
    ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(view->ShadowPath(0)) && Idle(); }));
    const QByteArray first = FileBytes(view->ShadowPath(0));

    PlayerLog log(*view, player->Player(), aux->Player());
    view->OnCommand(Id::ID_SENTENCE_AUTO);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    const QByteArray second = FileBytes(view->ShadowPath(0));
    EXPECT_NE(second, first); // the test signal counts on, so a new take differs
    EXPECT_NEAR(RecordedMs(view->ShadowPath(0)), view->EndTime(0) - view->StartTime(0), 100);
    EXPECT_FALSE(QFileInfo::exists(view->RecordPath()));
    EXPECT_TRUE(log.auxPlayed.count(u"shadow-0.wav"_s));
}

struct MarkCase
{
    const char* what;
    std::vector<int> marked; // of the three lines
};
const MarkCase kMarkCases[] = {
    {"FirstTwo", {0, 1}},
    {"LastOnly", {2}},
};

class RolePlayMarks : public SpeechView, public ::testing::WithParamInterface<MarkCase>
{
};

// Role play records exactly the marked lines, whichever they are.
TEST_P(RolePlayMarks, RecordsOnlyTheMarkedLines)
{
    const MarkCase& c = GetParam();
    view->OnCommand(Id::ID_RECORD_SENTENCE);
    for (int n : c.marked)
        view->ToggleMineSentence(n);
    view->OnCommand(Id::ID_SELECT_START);
    ASSERT_TRUE(RunUntil([&] { return view->Timers().IsRunning(2400); }));
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const bool mine = std::find(c.marked.begin(), c.marked.end(), n) != c.marked.end();
        EXPECT_EQ(QFileInfo::exists(view->RolePath(n)), mine);
        if (mine) {
            EXPECT_NEAR(RecordedMs(view->RolePath(n)), view->EndTime(n) - view->StartTime(n), 100);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, RolePlayMarks, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.what); });

enum class Practice { Shadowing, RolePlay, Dubbing, FreeWithReplay };
struct SwitchCase
{
    const char* what;
    Practice practice;
    const char16_t* take; // the file the take ends as in its own lesson's folder
};
const SwitchCase kSwitchCases[] = {
    {"Shadowing", Practice::Shadowing, u"shadow-0.wav"},
    {"RolePlay", Practice::RolePlay, u"0.wav"},
    {"Dubbing", Practice::Dubbing, u"record.wav"},
    {"FreeWithReplay", Practice::FreeWithReplay, u"record.wav"},
};

class LessonSwitch : public SpeechView, public ::testing::WithParamInterface<SwitchCase>
{
};

// A take whose input comes 2 s late is still finishing when the learner leaves, opens another
// lesson and comes back: it ends in its own lesson's folder as what it was recorded for, and
// the other lesson's recordings stay as they were.
TEST_P(LessonSwitch, ATakeFinishedAfterwardsStaysWithItsLesson)
{
    const SwitchCase& c = GetParam();
    const QString other = QFileInfo(lesson).absolutePath() + u"/other.wav"_s;
    ASSERT_TRUE(MakeTone(other, 5));
    device->SetInputDelay(std::chrono::milliseconds(2000));
    switch (c.practice) {
    case Practice::Shadowing:
        view->OnCommand(Id::ID_SENTENCE_AUTO);
        break;
    case Practice::RolePlay:
        view->OnCommand(Id::ID_RECORD_SENTENCE);
        view->ToggleMineSentence(0);
        view->OnCommand(Id::ID_SELECT_START);
        break;
    case Practice::Dubbing:
        view->OnCommand(Id::ID_ALLTEXT);
        ASSERT_TRUE(RecordFor(600));
        view->OnCommand(Id::ID_ALLTEXT_FINISH);
        break;
    case Practice::FreeWithReplay:
        view->OnCommand(Id::ID_RECORD_START);
        ASSERT_TRUE(RecordFor(600));
        view->OnCommand(Id::ID_RECORD_STOP);
        view->OnCommand(Id::ID_RECORD_REPLAY); // heard once the take is finished
        break;
    }
    ASSERT_TRUE(RunUntil([&] { return view->IsFinishingTake(); }));
    const QString own = view->RecordingFolder();

    view->hide();
    theApp.g_strCurMediaPath = other;
    view->show();
    view->OnEnterView();
    const QString others = view->RecordingFolder();
    ASSERT_NE(others, own);
    ASSERT_TRUE(view->IsFinishingTake());
    const QStringList names{u"record.wav"_s, u"shadow-0.wav"_s, u"0.wav"_s, u"replay.wav"_s,
                            u"tmprecord.wav"_s};
    const auto othersTake = [](const QString& name) -> QByteArray {
        return QByteArray("the other lesson's ") + name.toUtf8();
    };
    QDir().mkpath(others);
    for (const QString& name : names)
        ASSERT_TRUE(WriteFileBytes(others + name, othersTake(name)));
    ASSERT_TRUE(TakeFinished());

    for (const QString& name : names)
        EXPECT_EQ(FileBytes(others + name), othersTake(name));
    const QString take = own + QString::fromUtf16(c.take);
    const QByteArray bytes = FileBytes(take);
    ASSERT_GT(bytes.size(), 44) << take.toStdString();
    EXPECT_TRUE(HoldsTheSignal(bytes.mid(44)));
    EXPECT_GT(RecordedMs(take), 500);
    if (take != own + u"record.wav"_s) {
        EXPECT_FALSE(QFileInfo::exists(own + u"record.wav"_s));
    }
    EXPECT_EQ(theApp.g_strTimedMessageText, QString());
}

INSTANTIATE_TEST_SUITE_P(Practices, LessonSwitch, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
