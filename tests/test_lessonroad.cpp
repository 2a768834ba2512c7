// The main window's string commands, the road of a lesson from the play queue to playback,
// and the frame timers, with real libvlc (dummy outputs) and generated lessons.
#include "core/mediafingerprint.h"
#include "core/scriptpackagestore.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/localviewtree.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/mycaptionbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/loopbackserver.h"
#include "support/stopgate.h"
#include "support/testutil.h"
#include "support/wavetestutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include <minizip/zip.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Sentence
{
    qint64 start;
    qint64 end;
    QString foreign;
    QString chinese;
};

// A lesson database of `sentences` at `path`.
void WriteLesson(const QString& path, const std::vector<Sentence>& sentences)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                        u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt)"_s));
    ASSERT_TRUE(db.Exec(u"begin"_s));
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"_s);
    for (size_t i = 0; i < sentences.size(); ++i) {
        insert.Bind(1, qint64(i));
        insert.Bind(2, sentences[i].start);
        insert.Bind(3, sentences[i].end);
        insert.Bind(4, sentences[i].foreign);
        insert.Bind(5, sentences[i].chinese);
        ASSERT_TRUE(insert.Run());
        insert.Reset();
    }
    ASSERT_TRUE(db.Exec(u"commit"_s));
}

// One sentence a second over `seconds`.
std::vector<Sentence> EverySecond(int seconds)
{
    std::vector<Sentence> rows;
    for (int i = 0; i < seconds; ++i)
        rows.push_back({i * 1000, i * 1000 + 900, u"文%1です。"_s.arg(i), u"句子%1。"_s.arg(i)});
    return rows;
}

// A tone of `seconds` as an mp3 at `path`.
bool MakeAudio(const QString& path, int seconds)
{
    // Made under a plain name: the tool may not take Chinese names in the test's locale.
    const QString plain = QFileInfo(path).absolutePath() + u"/tone-in-progress.mp3"_s;
    bool ok = true;
    QByteArray errors;
    RunTool(u"ffmpeg"_s,
            {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
             u"sine=frequency=440:duration=%1"_s.arg(seconds), plain},
            &errors, &ok);
    return ok && QFile::rename(plain, path);
}

// A video with sound of `seconds` as an mp4 at `path`.
bool MakeVideo(const QString& path, int seconds)
{
    bool ok = true;
    QByteArray errors;
    RunTool(u"ffmpeg"_s,
            u"-hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=%1 "
            "-f lavfi -i sine=frequency=440:duration=%1 -c:v libx264 -pix_fmt yuv420p -c:a aac "
            "-shortest"_s.arg(seconds)
                    .split(u' ') +
                QStringList{path},
            &errors, &ok);
    return ok;
}

// A frame on a temporary program folder. Its timers run on a hand clock that the waits advance
// together with real time, so the real player moves while the frame's steps run.
class LessonRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/CommonData"_s)));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"Media"_s)));
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        document = theApp.m_pDocument;
        frame->resize(1000, 700);
        frame->show();
        theApp.m_openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        // The start-up step hands the main player to the transcript view.
        Run(1100);
        theApp.g_nPlayOrder = 1;
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }

    void Run(int ms) { FrameClockRunner{clock}.Run(ms); }
    void Step() { FrameClockRunner{clock}.Step(); }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        return FrameClockRunner{clock}.RunUntil(done, timeoutMs);
    }

    QString MediaPath(const QString& name) const { return dir.filePath(u"Media/"_s + name); }
    // A generated lesson: an mp3 of `seconds` and its lesson database, named `stem`.
    QString MakeLesson(const QString& stem, int seconds)
    {
        const QString media = MediaPath(stem + u".mp3"_s);
        EXPECT_TRUE(MakeAudio(media, seconds));
        WriteLesson(MediaPath(stem + u".script"_s), EverySecond(seconds));
        return media;
    }
    void Queue(const QStringList& items, int index)
    {
        theApp.g_arrPlayQueue = items;
        theApp.g_nPlayQueueIndex = index;
    }
    void PlayQueued()
    {
        frame->PostStringCommand(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
        QCoreApplication::processEvents();
    }
    // The last timed message, whether the message bar has taken it up yet or not.
    QString LastMessage() const
    {
        return theApp.g_strTimedMessageText.isEmpty() ? frame->CaptionBar()->Text()
                                                      : theApp.g_strTimedMessageText;
    }
    bool Playing()
    {
        return RunUntil([this] {
            return frame->MainPlayer().GetState() == CVlcPlayer::Playing &&
                   frame->MainPlayer().GetTime() > 300 && theApp.g_strPlayState == u"OnPlay"_s;
        });
    }
    QString StatusText(int id) const { return frame->RibbonStatusBar()->ElementText(id); }

    QTemporaryDir dir;
    CManualClock clock;
    CVelmoraDoc* document = nullptr;
    CMainFrame* frame = nullptr;
    QList<QUrl> opened;
};

TEST(FrameHelpers, PlayOrderSeekAndTimeTables)
{
    struct Order
    {
        int order, index, count, previous, next;
    };
    const Order orders[] = {
        {1, 2, 3, 1, 0}, {1, 0, 3, 0, 1}, {1, 1, 3, 0, 2}, {3, 1, 3, 1, 1}, {2, 0, 0, 1, 1},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(testing::Message() << o.order << " " << o.index << " " << o.count);
        EXPECT_EQ(CMainFrame::PreviousIndex(o.order, o.index, o.count), o.previous);
        EXPECT_EQ(CMainFrame::NextIndex(o.order, o.index, o.count), o.next);
    }
    for (int i = 0; i < 50; ++i) {
        const int random = CMainFrame::NextIndex(2, 0, 3);
        EXPECT_TRUE(random >= 0 && random < 3) << random;
    }

    struct Seek
    {
        int p;
        qint64 length;
        bool net;
        quint64 total, downloaded;
        qint64 target;
    };
    const Seek seeks[] = {
        {5000, 999, false, 0, 0, -1},
        {5000, 1000, false, 0, 0, 500},
        {2900, 100000, true, 3000000, 1000000, 29000},
        {3000, 100000, true, 3000000, 1000000, 30000},
        {3100, 100000, true, 3000000, 1000000, 30000},
        {5000, 100000, true, 3000000, 100000, -1},
        {5000, 100000, true, 0, 5000, 50000},
    };
    for (const Seek& s : seeks) {
        SCOPED_TRACE(testing::Message() << s.p << " " << s.length << " " << s.downloaded);
        EXPECT_EQ(CMainFrame::SeekTargetMs(s.p, s.length, s.net, s.total, s.downloaded), s.target);
    }

    EXPECT_EQ(CMainFrame::FormatMinSec(0), u"00:00"_s);
    EXPECT_EQ(CMainFrame::FormatMinSec(10000), u"00:10"_s);
    EXPECT_EQ(CMainFrame::FormatMinSec(59999), u"00:59"_s);
    EXPECT_EQ(CMainFrame::FormatMinSec(600000), u"10:00"_s);
    EXPECT_EQ(CMainFrame::FormatMinSec(60000), u"01:00"_s);
    EXPECT_EQ(CMainFrame::FormatMinSec(3725000), u"62:05"_s);

    const struct
    {
        qint64 t, length;
        int position;
        const char* text;
    } progress[] = {
        {0, 120000, 0, "00:00/02:00"},
        {999, 120000, 83, "00:00/02:00"}, // the first second shows as 00:00
        {30000, 120000, 2500, "00:30/02:00"},
        {119999, 120000, 9999, "01:59/02:00"},
        {3725000, 7200000, 5173, "62:05/120:00"},
        {130000, 120000, 10000, "02:10/02:00"}, // a time past the length keeps the slider full
        {0, 999, 0, "00:00/00:00"},             // length not known yet
    };
    for (const auto& p : progress) {
        SCOPED_TRACE(testing::Message() << p.t << " of " << p.length);
        EXPECT_EQ(CMainFrame::ProgressPosition(p.t, p.length), p.position);
        EXPECT_EQ(CMainFrame::ProgressText(p.t, p.length), QString::fromUtf8(p.text));
    }
}

TEST_F(LessonRoad, TheTranscriptBesideAMediaIsTakenInItsOrder)
{
    const QString media = dir.filePath(u"Media/talk.mp4"_s);
    WriteFile(media, "m");
    const struct
    {
        const char* name;
        QStringList beside;
        const char* taken;
    } cases[] = {
        {"a lesson and an SRT", {u".srt"_s, u".script"_s}, ".script"},
        {"SRT, ASS and LRC", {u".lrc"_s, u".ass"_s, u".srt"_s}, ".srt"},
        {"ASS and LRC", {u".lrc"_s, u".ass"_s}, ".ass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& suffix : {u".script"_s, u".srt"_s, u".ass"_s, u".lrc"_s})
            QFile::remove(dir.filePath(u"Media/talk"_s + suffix));
        for (const QString& suffix : c.beside)
            WriteFile(dir.filePath(u"Media/talk"_s + suffix), "x");
        frame->MatchSubtitleForMedia(media);
        EXPECT_EQ(theApp.g_strMatchedSubtitlePath,
                  dir.filePath(u"Media/talk"_s + QString::fromUtf8(c.taken)));
    }
    frame->Timers().KillTimer(CMainFrame::kTimerSubtitleWait);
}

TEST_F(LessonRoad, CommandsRunOnlyFromTheHeadOfTheText)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* stateAfter;
    };
    // The state word shows which player command ran.
    const Case cases[] = {
        {u"x PelkSoftPlayerStop: y", u"OnPause"},
        {u"  PelkSoftPlayerStop: y", u"OnStop"},
        {u"PelkSoftPlayerPlay: PelkSoftPlayerPause:", u"OnPlay"},
        {u"PelkSoftPlayerPause:", u"OnPause"},
        {u"playlist+abc", u"OnPause"},
        {u"PlayFromPanPane", u"OnPause"},
        {u"PelkSoftPlayerPlayNow", u"OnPause"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        theApp.g_strPlayState = u"OnPause"_s;
        frame->ExecuteCommandString(QString::fromUtf16(c.text), QString());
        EXPECT_EQ(theApp.g_strPlayState, QString::fromUtf16(c.stateAfter));
    }

    // Progress while not playing changes nothing.
    QSlider* progress = frame->RibbonStatusBar()->FindSlider(ID_PLAY_PROGRESS);
    theApp.g_strPlayState = u"OnPause"_s;
    theApp.g_nPlayProgressPos = 4321;
    frame->ExecuteCommandString(u"PelkSoftPlayerPlayProgress:"_s, QString());
    EXPECT_EQ(progress->value(), 0);

    // Update results appear in the message bar; "ManualPelkSoftUpdate:" is not "NoUpdate".
    frame->ExecuteCommandString(u"ManualPelkSoftUpdate:"_s, QString());
    EXPECT_TRUE(frame->CaptionBar()->isHidden());
    frame->ExecuteCommandString(u"ManualPelkSoftNoUpdate:"_s, QString());
    EXPECT_EQ(frame->CaptionBar()->Text(), u"您的软件已经是最新版本，不需要更新。"_s);

    // An address holding a command inside a download-and-play text hides nothing; the stored
    // command is what goes to the downloader.
    theApp.g_strStopOtherDownloads = u"true"_s;
    theApp.g_strLastDlAndPlayCommand = u"stored command"_s;
    frame->m_arrDownloaderQueue.clear();
    frame->ExecuteCommandString(
        u"PelkSoftDlAndPlay:    http://h/MainFrameMiniMize:/a.mp4    f    pelksoft.mp4"_s,
        QString());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->m_arrDownloaderQueue,
              (QStringList{u"StopAllDownloadTask: "_s, u"stored command"_s}));
    EXPECT_TRUE(frame->Timers().IsRunning(CMainFrame::kTimerNetPlayWatch));
    EXPECT_EQ(StatusText(ID_FILENAME_PANE), u"正在下载......"_s);

    // Compact style on a 1920 x 1080 screen, then back.
    theApp.g_nScreenWidth = 1920;
    theApp.g_nScreenHeight = 1080;
    frame->ExecuteCommandString(u"PelkSoftPlayerSetMiniStytle:"_s, QString());
    // The size is asked for; the window keeps the minimum its contents need.
    EXPECT_EQ(frame->geometry().topLeft(), QPoint(480, 270));
    EXPECT_TRUE(frame->RibbonStatusBar()->isHidden());
    frame->ExecuteCommandString(u"PelkSoftPlayerCancelMiniStytle:"_s, QString());
    EXPECT_FALSE(frame->RibbonStatusBar()->isHidden());
    EXPECT_TRUE(frame->Timers().IsRunning(CMainFrame::kTimerShowPlayerPane));

    theApp.g_strFrameRestoreMode = u"Normal"_s;
    frame->ExecuteCommandString(u"MainFrameMiniMize:"_s, QString());
    EXPECT_FALSE(frame->isVisible());
    frame->ExecuteCommandString(u"MainFrameMormalMize:"_s, QString());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->windowState() & Qt::WindowMaximized) << "\"Normal\" restores unmaximised";
    EXPECT_TRUE(theApp.g_strFrameRestoreMode.isEmpty());
    frame->ExecuteCommandString(u"MainFrameMiniMize:"_s, QString());
    frame->ExecuteCommandString(u"MainFrameMormalMize:"_s, QString());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized) << "no mode restores maximised";
}

TEST_F(LessonRoad, PlaysAQueuedLessonAndDrivesIt)
{
    const QString first = MakeLesson(u"第一课"_s, 12);
    const QString second = MakeLesson(u"第二课"_s, 12);
    // The tree lists the new queue under its root.
    CLocalViewTree* tree = frame->PlayListPane()->Tree();
    tree->clear();
    new QTreeWidgetItem(tree, {u"当前播放列表"_s});
    Queue({first, second}, -1);
    PlayQueued();
    // A lesson on disk opens without waiting for a tick of the subtitle wait.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(frame->Timers().IsRunning(CMainFrame::kTimerSubtitleWait));
    EXPECT_EQ(theApp.g_strCurMediaPath, first);
    EXPECT_EQ(theApp.g_nSentenceCount, 12);

    ASSERT_TRUE(Playing()) << theApp.g_strTimedMessageText.toStdString();
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 0);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), u"第二课.mp3"_s);
    // Each new item has the picture of its kind of media.
    EXPECT_EQ(CLocalViewTree::ItemImage(tree->topLevelItem(0)->child(1)),
              theApp.GetMediaKind(second) + 2);
    EXPECT_FALSE(tree->topLevelItem(0)->child(1)->icon(0).isNull());
    EXPECT_EQ(theApp.g_nSentenceCount, 12);
    EXPECT_EQ(theApp.g_strCurMediaPath, first);
    EXPECT_EQ(theApp.g_strCurSubtitlePath, MediaPath(u"第一课.script"_s));
    EXPECT_EQ(theApp.g_strMediaStarted, u"true"_s);
    EXPECT_EQ(StatusText(ID_FILENAME_PANE), u"播放中"_s);
    EXPECT_EQ(frame->windowTitle(), u"第一课.mp3 - PelkJapanese[岚沃日语]"_s);
    EXPECT_TRUE(frame->MainView()->Edit()->isReadOnly());
    EXPECT_TRUE(frame->MainView()->Edit()->toPlainText().contains(u"文0です。"_s));
    EXPECT_TRUE(theApp.KeyValueExists(theApp.g_strUserDataDbPath, theApp.g_strPlayHistoryTable,
                                      u"第一课.mp3"_s));

    // The time in the status bar advances and the highlighted sentence follows playback.
    ASSERT_TRUE(RunUntil([this] {
        return StatusText(ID_STATUSBAR_PROGRESS_PANE) == u"00:02/00:12"_s;
    })) << StatusText(ID_STATUSBAR_PROGRESS_PANE).toStdString();
    ASSERT_TRUE(RunUntil([] { return theApp.g_nCurSentence >= 2; }));
    EXPECT_EQ(StatusText(ID_SENTENCE_PROGRESS), u"第%1句/共12句"_s.arg(theApp.g_nCurSentence + 1));
    EXPECT_TRUE(
        frame->MainView()->Edit()->SelectedText().contains(u"文%1"_s.arg(theApp.g_nCurSentence)));
    // The display subtitle files were written for the player.
    EXPECT_TRUE(RunUntil([] { return QFile::exists(theApp.g_strAssBothPath); }));

    // Pause keeps its time; a second pause does not resume.
    frame->ExecuteCommandString(u"PelkSoftPlayerPause:"_s, QString());
    ASSERT_TRUE(RunUntil([this] { return frame->MainPlayer().GetState() == CVlcPlayer::Paused; }));
    const int saved = theApp.g_nSavedPlayTime;
    EXPECT_GT(saved, 1500);
    frame->ExecuteCommandString(u"PelkSoftPlayerPause:"_s, QString());
    Run(300);
    EXPECT_EQ(frame->MainPlayer().GetState(), CVlcPlayer::Paused);
    EXPECT_EQ(theApp.g_strPlayState, u"OnPause"_s);
    EXPECT_TRUE(frame->OnUpdatePlayerPlay());
    EXPECT_FALSE(frame->OnUpdatePlayerPause());

    // Reset continues at the saved time.
    frame->ExecuteCommandString(u"PelkSoftPlayerReset:"_s, QString());
    ASSERT_TRUE(Playing());
    EXPECT_GE(frame->MainPlayer().GetTime(), saved - 200);

    // A pause asked for while libvlc is still opening: the state word and the player agree.
    frame->ExecuteCommandString(u"PelkSoftPlayerReset:"_s, QString());
    ASSERT_NE(frame->MainPlayer().GetState(), CVlcPlayer::Playing);
    frame->ExecuteCommandString(u"PelkSoftPlayerPause:"_s, QString());
    ASSERT_TRUE(RunUntil([this] {
        const int state = frame->MainPlayer().GetState();
        return state == CVlcPlayer::Playing || state == CVlcPlayer::Paused;
    }));
    Run(500);
    EXPECT_EQ(theApp.g_strPlayState, frame->MainPlayer().GetState() == CVlcPlayer::Paused
                                         ? u"OnPause"_s
                                         : u"OnPlay"_s);
    if (theApp.g_strPlayState == u"OnPause"_s)
        frame->ExecuteCommandString(u"PelkSoftPlayerPlay:"_s, QString());
    ASSERT_TRUE(Playing());

    frame->ExecuteCommandString(u"PelkSoftPlayerStop:"_s, QString());
    EXPECT_EQ(theApp.g_strPlayState, u"OnStop"_s);
    EXPECT_EQ(StatusText(ID_STATUSBAR_PROGRESS_PANE), u"00:00/00:00"_s);
    EXPECT_FALSE(frame->Timers().IsRunning(CMainFrame::kTimerProgress));

    // Next and previous by the sequential order.
    frame->ExecuteCommandString(u"PelkSoftPlayerPlayNext:"_s, QString());
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 1);
    EXPECT_EQ(theApp.g_strCurMediaPath, second);
    frame->ExecuteCommandString(u"PelkSoftPlayerPlayPre:"_s, QString());
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 0);
    EXPECT_EQ(theApp.g_strCurMediaPath, first);
}

// libvlc's stop of the lesson that plays does not end (held as a stuck input holds it): the
// window goes on, the next lesson opens and plays, a stop while it plays and the close come back.
TEST_F(LessonRoad, AStopThatNeverEndsHoldsNeitherTheWindowNorTheNextLesson)
{
    const QString first = MakeLesson(u"第一课"_s, 12);
    const QString second = MakeLesson(u"第二课"_s, 12);
    Queue({first, second}, 0);
    PlayQueued();
    ASSERT_TRUE(Playing());
    {
        CStopGate gate;
        frame->ExecuteCommandString(u"PelkSoftPlayerPlayNext:"_s, QString());
        EXPECT_EQ(gate.Held(), 1);
        EXPECT_FALSE(gate.HeldTooLong()) << "the window waited for the stop";
        ASSERT_TRUE(Playing()) << theApp.g_strTimedMessageText.toStdString();
        EXPECT_EQ(theApp.g_strCurMediaPath, second);
        EXPECT_EQ(theApp.g_nPlayQueueIndex, 1);
        EXPECT_EQ(StatusText(ID_FILENAME_PANE), u"播放中"_s);
        EXPECT_GE(CVlcPlayer::StopsStillRunning(), 1);
        // The new player steers as the old one did.
        frame->ExecuteCommandString(u"PelkSoftPlayerPause:"_s, QString());
        ASSERT_TRUE(RunUntil([this] { return frame->MainPlayer().GetState() == CVlcPlayer::Paused; }));
        frame->ExecuteCommandString(u"PelkSoftPlayerPlay:"_s, QString());
        ASSERT_TRUE(Playing());
        frame->RunCloseSequence();
        EXPECT_FALSE(gate.HeldTooLong());
    }
    EXPECT_TRUE(RunUntil([] { return CVlcPlayer::StopsStillRunning() == 0; }, 60000));
}

// Stop puts the status bar's slider back at the start with its clock, and both stay there.
TEST_F(LessonRoad, StopPutsTheSliderBackToTheStartWithTheClock)
{
    const QString lesson = MakeLesson(u"停止"_s, 12);
    Queue({lesson}, 0);
    PlayQueued();
    ASSERT_TRUE(Playing());
    QSlider* slider = frame->RibbonStatusBar()->FindSlider(ID_PLAY_PROGRESS);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(RunUntil([&] { return slider->value() > 0; }));
    frame->ExecuteCommandString(u"PelkSoftPlayerStop:"_s, QString());
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(theApp.g_nPlayProgressPos, 0);
    EXPECT_EQ(StatusText(ID_STATUSBAR_PROGRESS_PANE).toStdString(), "00:00/00:00");
    Run(1500);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(StatusText(ID_STATUSBAR_PROGRESS_PANE).toStdString(), "00:00/00:00");
}

TEST_F(LessonRoad, FailuresAreToldAndTheNextOpenWorks)
{
    const QString good = MakeLesson(u"good"_s, 8);

    // A queue item that is not there: the message, and nothing else changes.
    theApp.g_strPlayState = u"OnStop"_s;
    Queue({MediaPath(u"missing.mp3"_s)}, 0);
    EXPECT_FALSE(frame->OpenQueueItem());
    EXPECT_EQ(theApp.g_strTimedMessageText, u"播放文件不存在！"_s);
    EXPECT_FALSE(frame->Timers().IsRunning(CMainFrame::kTimerSubtitleWait));

    // A media that cannot be played ends with a message instead of waiting for ever.
    const QString broken = MediaPath(u"broken.mp3"_s);
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    WriteLesson(MediaPath(u"broken.script"_s), EverySecond(5));
    theApp.g_strTimedMessageText.clear();
    Queue({broken, good}, 0);
    PlayQueued();
    ASSERT_TRUE(RunUntil([this] { return LastMessage() == u"播放文件无法打开！"_s; }, 20000))
        << LastMessage().toStdString();
    EXPECT_FALSE(frame->Timers().IsRunning(CMainFrame::kTimerConfirmPlay));
    EXPECT_EQ(theApp.g_strPlayState, u"OnStop"_s);

    frame->ExecuteCommandString(u"PelkSoftPlayerPlayNext:"_s, QString());
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_strCurMediaPath, good);

    // A damaged transcript is told; the media still plays, and the next open works.
    const QString damaged = MediaPath(u"damaged.mp3"_s);
    ASSERT_TRUE(QFile::copy(good, damaged));
    {
        QFile f(MediaPath(u"damaged.script"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3\0 this is not a lesson database at all", 54);
    }
    theApp.g_strTimedMessageText.clear();
    Queue({damaged, good}, 0);
    PlayQueued();
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_strCurMediaPath, damaged);
    EXPECT_EQ(LastMessage(), u"打开播放数据文件失败!"_s);
    EXPECT_LE(theApp.g_nSentenceCount, 0);
    frame->ExecuteCommandString(u"PelkSoftPlayerPlayNext:"_s, QString());
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_strCurMediaPath, good);
    EXPECT_EQ(theApp.g_nSentenceCount, 8);
}

TEST_F(LessonRoad, TheLessonShowsInTheTranscriptViewAndAMissingTalkFileStillPlaysOn)
{
    const QString first = MakeLesson(u"第一课"_s, 12);
    Queue({first}, -1);
    PlayQueued();
    ASSERT_TRUE(Playing()) << theApp.g_strTimedMessageText.toStdString();

    // Loading the lesson brings the transcript view back from another view.
    ASSERT_TRUE(frame->SwitchView(CMainFrame::kSettingsViewId));
    theApp.g_strActiveView = u"CUpdateFormView"_s;
    EXPECT_TRUE(frame->OpenDownloadedSubtitle());
    EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kTranscriptViewId);
    EXPECT_EQ(theApp.g_strActiveView, u"CVelmoraView"_s);

    // A talk file that is gone leaves the lesson playing.
    frame->MainPlayer().Pause();
    ASSERT_TRUE(RunUntil([this] { return frame->MainPlayer().GetState() == CVlcPlayer::Paused; }));
    frame->PlayTalkFile(MediaPath(u"gone.mp4"_s));
    EXPECT_TRUE(RunUntil([this] { return frame->MainPlayer().GetState() == CVlcPlayer::Playing; }));
    EXPECT_EQ(theApp.g_strCurMediaPath, first);
}

TEST_F(LessonRoad, MediaWithoutTranscriptPlaysWithTheBlankSubtitle)
{
    const QString media = MediaPath(u"alone.MP3"_s);
    ASSERT_TRUE(MakeAudio(media, 6));
    // A side file is found whatever the case of its name.
    const QString srt = MediaPath(u"withsrt.mp3"_s);
    ASSERT_TRUE(QFile::copy(media, srt));
    {
        QFile f(MediaPath(u"WithSrt.SRT"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n00:00:00,200 --> 00:00:01,500\nこんにちは\n你好\n\n");
    }
    Queue({media, srt}, 0);
    PlayQueued();
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_strCurSubtitlePath, theApp.g_strBlankScriptPath);
    EXPECT_EQ(LastMessage(), u"没有匹配到字幕文件！"_s);

    frame->ExecuteCommandString(u"PelkSoftPlayerPlayNext:"_s, QString());
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_strCurSubtitlePath, MediaPath(u"WithSrt.SRT"_s));
    EXPECT_EQ(theApp.g_nSentenceCount, 1);
}

// The media's end moves on to the next item (the one item again, in the sequential order)
// behind whatever the learner has in front, and a media without a transcript is told so only
// when it is opened; an open the learner asks for still shows the lesson and its player.
TEST_F(LessonRoad, TheMediasEndMovesOnBehindWhatTheLearnerHasInFront)
{
    const QString alone = MediaPath(u"alone.mp4"_s);
    ASSERT_TRUE(MakeVideo(alone, 4));
    const QString first = MediaPath(u"第一课.mp4"_s);
    const QString second = MediaPath(u"第二课.mp4"_s);
    ASSERT_TRUE(QFile::copy(alone, first) && QFile::copy(alone, second));
    WriteLesson(MediaPath(u"第一课.script"_s), EverySecond(4));
    WriteLesson(MediaPath(u"第二课.script"_s), EverySecond(3));
    CPlayerPane* player = frame->PlayerPane();
    CPlayFromPanPane* pan = frame->PanPane();
    struct Case
    {
        const char* name;
        QStringList queue;
        std::function<void()> front;   // the learner turns to it while the media plays
        std::function<bool()> inFront; // it is still there
    };
    const Case cases[] = {
        {"the cloud pane, one video without a transcript",
         {alone},
         [&] { frame->OnCommand(ID_PLAYFROMPAN); },
         [&] { return pan->isVisible() && player->isHidden(); }},
        {"the settings view, one video without a transcript",
         {alone},
         [&] {
             ASSERT_TRUE(frame->SwitchView(CMainFrame::kSettingsViewId));
             player->hide();
         },
         [&] {
             return frame->ActiveViewId() == CMainFrame::kSettingsViewId && player->isHidden();
         }},
        {"the cloud pane, two lessons",
         {first, second},
         [&] { frame->OnCommand(ID_PLAYFROMPAN); },
         [&] { return pan->isVisible() && player->isHidden(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue(c.queue, 0);
        PlayQueued();
        ASSERT_TRUE(Playing());
        ASSERT_TRUE(RunUntil([&] {
            return !frame->Timers().IsRunning(CMainFrame::kTimerConfirmPlay) && player->isVisible();
        })) << "the player for a video";
        if (c.queue.first() == alone)
            EXPECT_EQ(LastMessage(), u"没有匹配到字幕文件！"_s);

        c.front();
        ASSERT_TRUE(c.inFront()) << "view " << frame->ActiveViewId() << ", the cloud pane "
                                 << pan->isVisible() << ", the player " << player->isVisible();
        theApp.g_strTimedMessageText.clear();
        frame->CaptionBar()->SetText(QString());
        int opens = 0;
        const QMetaObject::Connection counting =
            QObject::connect(frame, &CMainFrame::stringCommandExecuted, [&](const QString& cmd) {
                opens += cmd.startsWith(u"PelkSoftPlayerPlayLocalFile:"_s) ? 1 : 0;
            });
        // Two moves, each to a media that then plays.
        int played = 0;
        ASSERT_TRUE(RunUntil(
            [&] {
                if (opens > played && theApp.g_strPlayState == u"OnPlay"_s &&
                    frame->MainPlayer().GetTime() > 300 &&
                    theApp.g_strMediaStarted == u"true"_s)
                    played = opens;
                return played >= 2;
            },
            90000))
            << opens << " moves";
        QObject::disconnect(counting);
        EXPECT_TRUE(c.inFront()) << "view " << frame->ActiveViewId() << ", the cloud pane "
                                 << pan->isVisible() << ", the player " << player->isVisible();
        EXPECT_EQ(LastMessage().toStdString(), "") << "nothing told again";
        EXPECT_EQ(theApp.g_strCurMediaPath, c.queue.first()) << "the queue went round";
        if (c.queue.size() > 1)
            EXPECT_EQ(theApp.g_nSentenceCount, 4) << "the lesson loaded behind the pane";

        // An open the learner asks for.
        PlayQueued();
        ASSERT_TRUE(Playing());
        EXPECT_TRUE(RunUntil([&] {
            return !frame->Timers().IsRunning(CMainFrame::kTimerConfirmPlay) && player->isVisible();
        }));
        EXPECT_TRUE(pan->isHidden());
        EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kTranscriptViewId);
        frame->ExecuteCommandString(u"PelkSoftPlayerStop:"_s, QString());
    }
}

TEST_F(LessonRoad, AMediaWhoseLessonIsOnlyOnlinePlaysWithTheDownloadedLesson)
{
    const QString media = MediaPath(u"online.mp3"_s);
    ASSERT_TRUE(MakeAudio(media, 6));
    // The online store serves the zipped lesson database under the media's fingerprint.
    QTemporaryDir work;
    const QString lesson = work.filePath(u"lesson.script"_s);
    WriteLesson(lesson, EverySecond(6));
    const QString zipPath = work.filePath(u"p.zip"_s);
    const QByteArray bytes = ReadFile(lesson);
    zipFile zip = zipOpen64(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, "lesson.script", &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    const std::string package = ReadFile(zipPath).toStdString();
    const QString key = CMediaFingerprint().HashFileHead(media);
    CLoopbackServer server;
    server.server.Get(
        QString(u"/subtitles/"_s + key.left(1) + u'/' + key + u".jpg"_s).toStdString(),
        [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "image/jpeg");
        });
    theApp.g_strSubtitleHost = QString::fromLatin1(server.Url("")).mid(7);

    Queue({media}, 0);
    PlayQueued();
    // A lesson still to be downloaded keeps the wait.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(frame->Timers().IsRunning(CMainFrame::kTimerSubtitleWait));
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_strCurSubtitlePath, MediaPath(u"online.script"_s));
    EXPECT_EQ(theApp.g_nSentenceCount, 6);
    // The frame keeps the package, so the next match finds it without the network.
    EXPECT_TRUE(RunUntil([&] { return CScriptPackageStore().HasScriptPackage(key); }));
}

TEST_F(LessonRoad, PlaysTheShippedSampleLessonFromItsDatabaseAndItsSubRipCopy)
{
    const QString shipped = qEnvironmentVariable("VELMORA_PROGRAM_DIR") + u"/Playlist/"_s;
    const QStringList files = {u"Lesson01_Weekend.mp4"_s, u"Lesson01_Weekend.script"_s,
                               u"SubRip/Lesson01_Weekend_SubRip.mp4"_s,
                               u"SubRip/Lesson01_Weekend_SubRip.srt"_s};
    for (const QString& file : files)
        ASSERT_TRUE(QFile::copy(shipped + file, MediaPath(QFileInfo(file).fileName())))
            << QString(shipped + file).toStdString();
    const QString lesson = MediaPath(u"Lesson01_Weekend.mp4"_s);
    const QString subRip = MediaPath(u"Lesson01_Weekend_SubRip.mp4"_s);
    Queue({lesson, subRip}, 0);
    PlayQueued();
    ASSERT_TRUE(Playing());
    const int sentences = theApp.g_nSentenceCount;
    EXPECT_GE(sentences, 10);
    // A video shows its player pane once playback is confirmed.
    EXPECT_TRUE(RunUntil([this] { return frame->PlayerPane()->isVisible(); }));
    EXPECT_GT(frame->PlayerPane()->width(), 50);
    EXPECT_GT(frame->MainView()->width(), 50);
    const QString firstLine = frame->MainView()->Edit()->toPlainText().section(u'\n', 0, 0);
    EXPECT_FALSE(firstLine.isEmpty());

    frame->ExecuteCommandString(u"PelkSoftPlayerPlayNext:"_s, QString());
    ASSERT_TRUE(Playing());
    EXPECT_EQ(theApp.g_strCurSubtitlePath, MediaPath(u"Lesson01_Weekend_SubRip.srt"_s));
    EXPECT_EQ(theApp.g_nSentenceCount, sentences);
    EXPECT_EQ(frame->MainView()->Edit()->toPlainText().section(u'\n', 0, 0), firstLine);
}

} // namespace
