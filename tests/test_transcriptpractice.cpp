// Reading with the transcript: click-to-read, the held button, repeats and the repeat-count
// command on real libvlc playing a generated lesson; the selection menu; the lesson's words and
// phrases marked in every layout; the word popup's place; the edit menu's look-ups.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "platform/stringcommandsink.h"
#include "platform/windowtimers.h"
#include "playback/playbackclock.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "playback/vlcplaybackclock.h"
#include "playback/vlcplayer.h"
#include "res/resource.h"
#include "support/mousegesture.h"
#include "support/testutil.h"
#include "support/wavetestutil.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/minihtmldlg.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <dlfcn.h>
#include <vlc/vlc.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A seek that reached libvlc, with the state libvlc was in when it came.
struct LibvlcSeek
{
    // Read just before the seek is handed on, so it tells whether libvlc was paused at the moment
    // the seek arrived.
    libvlc_state_t state;
    // The target in milliseconds, as libvlc received it.
    qint64 to;
};
// The hook below runs on whichever thread calls libvlc, so the list is read and written only under
// this lock.
std::mutex g_libvlcSeeksMutex;
std::vector<LibvlcSeek> g_libvlcSeeks;

// Returns the noted seeks and empties the list in one locked step, so no seek is lost or reported
// twice. Calling it and dropping the result starts a new count, which the repeat test does after
// its own positioning seeks.
std::vector<LibvlcSeek> TakeLibvlcSeeks()
{
    std::lock_guard lock(g_libvlcSeeksMutex);
    return std::exchange(g_libvlcSeeks, {});
}

} // namespace

// The test binary's own libvlc_media_player_set_time comes before libvlc's: it notes each seek
// the player makes and hands it on.
extern "C" void libvlc_media_player_set_time(libvlc_media_player_t* player, libvlc_time_t time)
{
    using SetTime = void (*)(libvlc_media_player_t*, libvlc_time_t);
    // RTLD_NEXT looks the name up in the libraries after this binary. A plain look-up could find
    // this very function again and recurse without end. The static keeps the address, so the
    // search runs once.
    static const auto libvlcs =
        reinterpret_cast<SetTime>(dlsym(RTLD_NEXT, "libvlc_media_player_set_time"));
    {
        // This inner block ends before the real call, so the lock is not held while libvlc works.
        // The state must also be read here, before the seek can change it.
        std::lock_guard lock(g_libvlcSeeksMutex);
        g_libvlcSeeks.push_back({libvlc_media_player_get_state(player), time});
    }
    libvlcs(player, time);
}

namespace {

// One sentence of a generated lesson. Start and end are in milliseconds, and the rows in this file
// end both texts with a line break.
struct Row
{
    int start;
    int end;
    QString foreign;
    QString chinese;
};

// Writes a lesson database with its sentences and, when given, word and phrase tables.
void WriteLesson(const QString& path, const std::vector<Row>& rows,
                 const std::vector<std::pair<QString, QString>>& words = {},
                 const std::vector<std::pair<QString, QString>>& phrases = {})
{
    // The path must not hold these tables yet, or the create statements fail. Callers either
    // remove the old file first or use a fresh name. A failed ASSERT leaves only this helper, so
    // the caller goes on and meets the failure at its own check, such as the one on LoadSubtitles.
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    // The position and length columns are stored as 0 for every row. The tests take those values
    // from theApp.SentenceRecords after loading, never from this table.
    ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                        u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt)"_s));
    ASSERT_TRUE(db.Exec(u"create table wordlist(stroriginalword text, stroccurrences text)"_s));
    ASSERT_TRUE(db.Exec(u"create table phaselist(stroriginalphase text, stroccurrences text)"_s));
    // One prepared statement serves all rows. Each run is followed by Reset, because SQLite does
    // not accept new bindings on a statement that has been stepped and not reset.
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"_s);
    for (size_t i = 0; i < rows.size(); ++i) {
        insert.Bind(1, qint64(i));
        insert.Bind(2, qint64(rows[i].start));
        insert.Bind(3, qint64(rows[i].end));
        insert.Bind(4, rows[i].foreign);
        insert.Bind(5, rows[i].chinese);
        ASSERT_TRUE(insert.Run());
        insert.Reset();
    }
    // Both tables have the same two-column shape, so one loop fills them. The lists are passed as
    // pointers to avoid copying them into the initializer list.
    for (const auto& [table, pairs] : {std::pair{u"wordlist"_s, &words},
                                       std::pair{u"phaselist"_s, &phrases}}) {
        // SQL parameters stand for values only, so the table name has to be joined into the text
        // while the word and its cell are bound.
        CSqliteStatement add(db, u"insert into "_s + table + u" values(?1, ?2)"_s);
        for (const auto& [word, cell] : *pairs) {
            add.Bind(1, word);
            add.Bind(2, cell);
            ASSERT_TRUE(add.Run());
            add.Reset();
        }
    }
}

// The frame's side of the pause and play commands, run at once on the main player.
class CPlayerSink : public CStringCommandSink
{
public:
    void PostStringCommand(const QString& command, const QString& argument) override
    {
        // With queued off the command has finished before the view's call returns. With it on, the
        // view carries on with the player still in its old state, and the change comes in a later
        // turn of the event loop.
        if (queued) {
            // As the frame does: the command runs on a later turn of the event loop.
            QMetaObject::invokeMethod(
                qApp, [this, command, argument] { Run(command); }, Qt::QueuedConnection);
            return;
        }
        Run(command);
    }
    void Run(const QString& command)
    {
        // Noted when the command runs, not when it is posted, so a queued command shows up here
        // only after the event loop has turned. It is noted even when there is no player.
        commands << command;
        if (!player)
            return;
        if (command == u"PelkSoftPlayerPause:") {
            // A libvlc pause works as a toggle, so it is sent only to a player that is playing.
            // The play state below becomes OnPause either way.
            if (player->GetState() == CVlcPlayer::Playing)
                player->Pause();
            theApp.g_strPlayState = u"OnPause"_s;
        } else if (command == u"PelkSoftPlayerPlay:") {
            player->Play();
            theApp.g_strPlayState = u"OnPlay"_s;
        }
    }
    // Not owned. The fixture sets it once the player exists; while it is null, commands are only
    // noted.
    CVlcPlayer* player = nullptr;
    QStringList commands;
    bool queued = false;
};

// The main player as the view sees it, keeping every seek with the time it was made at, and
// every pause.
class CSeekLog : public CPlaybackClock
{
public:
    // Keeps a reference to the player and wraps it in the real clock, so the player must outlive
    // this object. The fixture's TearDown keeps that order.
    explicit CSeekLog(CVlcPlayer& p) : player(p), clock(p) {}
    // Every read by the view also stores its result, which is why lastRead is mutable in a const
    // method. Pause uses it to tell which time the view had seen when it decided to stop.
    qint64 GetTime() const override { return lastRead = clock.GetTime(); }
    void SetTime(qint64 ms) override
    {
        // Asks the inner clock directly instead of this class's GetTime, so that logging a seek
        // does not overwrite the time the view itself last read.
        seeks.push_back({clock.GetTime(), ms});
        clock.SetTime(ms);
    }
    void Pause() override
    {
        // Notes the time already read rather than a new one: libvlc may have moved on by now, and
        // the tests judge the view's decision, not the delay of the pause.
        pauses.push_back(lastRead);
        clock.Pause();
    }
    void Play() override { clock.Play(); }
    int GetState() const override { return clock.GetState(); }

    // One jump: where playback stood before it, and the target it was given. The repeat tests use
    // the first to see that a pass had reached its end.
    struct Seek
    {
        qint64 at;
        qint64 to;
    };
    CVlcPlayer& player;
    CVlcPlaybackClock clock;
    std::vector<Seek> seeks;
    // For each pause, the time last read before it.
    std::vector<qint64> pauses;
    // Stays -1 until the view first asks for the time.
    mutable qint64 lastRead = -1;
};

// A player whose time is set by hand.
class CHandPlayer : public CPlaybackClock
{
public:
    qint64 GetTime() const override { return time; }
    void SetTime(qint64 ms) override { time = ms; }
    // A toggle: kPlaying becomes 4, and any other state becomes kPlaying, so a second Pause
    // resumes.
    void Pause() override { state = state == kPlaying ? 4 : kPlaying; }
    void Play() override { state = kPlaying; }
    int GetState() const override { return state; }
    // Does not advance by itself. A test moves it to place playback, and a seek by the view
    // appears in it at once, so it can be compared right after the call.
    qint64 time = 0;
    int state = kPlaying;
};

// Notes commands without carrying them out. The play state and the hand-set player therefore stay
// as the test left them, and a test can check that a command was posted without its effects.
class CRecordingSink : public CStringCommandSink
{
public:
    void PostStringCommand(const QString& command, const QString&) override { commands << command; }
    QStringList commands;
};

// theApp is one object shared by every test in the process, so what a test leaves behind would
// reach the next. Both fixtures call this before they build a view. The startup defaults come
// first because the lines after them override some of them with a lesson that is loaded and
// playing.
void ResetPracticeState()
{
    theApp.ApplyStartupDefaults();
    theApp.ResetSentenceTable();
    theApp.g_strMediaStarted = u"true"_s;
    theApp.g_strPlayState = u"OnPlay"_s;
    theApp.g_bSubtitleLoaded = 1;
    theApp.g_strTranscriptLoaded = u"true"_s;
    theApp.g_strSkipSilence.clear();
    theApp.g_strClickToRead.clear();
    theApp.g_strNetPlayBusy.clear();
    theApp.g_nRepeatCount = 0;
    theApp.g_strRepeatStarted.clear();
    theApp.g_strShowChinese.clear();
    theApp.g_strTranscriptLayout = u"script"_s;
    theApp.SubtitleTimeOffset = 0;
    theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
    theApp.g_nSubtitleFontSize = 14;
    theApp.g_nTextColor = MakeColorRef(0, 0, 0);
    theApp.g_nTextBackColor = MakeColorRef(255, 255, 255);
    theApp.g_strTimedMessageText.clear();
}

// ---- On real libvlc -----------------------------------------------------------------------

// Sentences 2-3 run from 10000 to 14000 ms, sentence 7 from 30000 to 33000 ms.
const std::vector<Row> kTimedLesson = {
    {2000, 5000, u"Zero.\n"_s, u"零。\n"_s},        {6000, 9000, u"One.\n"_s, u"一。\n"_s},
    {10000, 12000, u"Two.\n"_s, u"二。\n"_s},       {12500, 14000, u"Three.\n"_s, u"三。\n"_s},
    {15000, 18000, u"Four.\n"_s, u"四。\n"_s},      {19000, 22000, u"Five.\n"_s, u"五。\n"_s},
    {23000, 27000, u"Six.\n"_s, u"六。\n"_s},       {30000, 33000, u"Seven.\n"_s, u"七。\n"_s},
    {34500, 37000, u"Eight.\n"_s, u"八。\n"_s},     {37500, 39000, u"Nine.\n"_s, u"九。\n"_s},
};

// The media is made once for the suite, since it is only read. The lesson database, the player and
// the view are built anew for each test, so no position, rate or repeat carries over.
class RealPlayback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set only when the environment has no value, so a run can choose other outputs. The dummy
        // outputs let libvlc play without a sound device or a window, and they are set here before
        // SetUp makes the first player.
        if (qEnvironmentVariableIsEmpty("VELMORA_VLC_ARGS"))
            qputenv("VELMORA_VLC_ARGS", "--aout=dummy --vout=dummy");
        s_dir = new QTemporaryDir;
        s_media = s_dir->filePath(u"lesson.wav"_s);
        // A failure is recorded as an empty path. SetUp checks for that, so each test fails with a
        // clear message instead of waiting on media that does not exist.
        if (!MakeLessonTone(s_media, 42))
            s_media.clear();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes its folder with the media and the lesson in it.
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_media.isEmpty()) << "sox could not make the lesson's media";
        ResetPracticeState();
        player = std::make_unique<CVlcPlayer>();
        ASSERT_TRUE(player->IsValid());
        sink.player = player.get();
        theApp.m_pCommandSink = &sink;
        log = std::make_unique<CSeekLog>(*player);
        view = std::make_unique<CVelmoraView>(nullptr);
        // The view gets the log and not the player itself, so each seek and pause it makes passes
        // through the record on its way to libvlc.
        view->SetPlayer(log.get());
        view->resize(640, 400);
        view->show();
        const QString path = s_dir->filePath(u"lesson.script"_s);
        // The folder is shared by the suite and the name is always the same. A file left by the
        // previous test would already hold the tables and make WriteLesson fail.
        QFile::remove(path);
        WriteLesson(path, kTimedLesson);
        theApp.g_strCurSubtitlePath = path;
        ASSERT_TRUE(view->LoadSubtitles().Ok());
        view->MeasureSentencePositions();
        view->OnScriptLayout();
        ASSERT_TRUE(player->OpenPath(s_media));
        ASSERT_EQ(player->Play(), 0);
        // Play returns before libvlc has really started. Waiting for the Playing state ensures
        // that following starts on a running lesson.
        ASSERT_TRUE(WaitUntil([this] { return player->GetState() == CVlcPlayer::Playing; }, 8000));
        view->StartFollowing();
    }
    void TearDown() override
    {
        // The view uses the log and the log refers to the player, so they are destroyed in that
        // order. The command sink is unhooked after the view is gone.
        view.reset();
        log.reset();
        theApp.m_pCommandSink = nullptr;
        // SetUp can stop before a player is made, and TearDown still runs then.
        if (player)
            player->Stop();
        player.reset();
    }

    static QTemporaryDir* s_dir;
    static QString s_media;
    CPlayerSink sink;
    std::unique_ptr<CVlcPlayer> player;
    std::unique_ptr<CSeekLog> log;
    std::unique_ptr<CVelmoraView> view;
};
QTemporaryDir* RealPlayback::s_dir = nullptr;
QString RealPlayback::s_media;

// Click-to-read on sentence 7 with the offset +1000, in both click modes.
TEST_F(RealPlayback, ClickedSentencePausesAtItsEndOrPlaysOn)
{
    // With the offset, sentence 7 runs from 31000 to 34000 ms and sentence 8 starts at 35500. A
    // click starts 500 ms early, which gives the expected seek to 31000 - 500 = 30500.
    for (const QString& mode : {u"Pause"_s, u"Continue"_s}) {
        SCOPED_TRACE(mode.toStdString());
        theApp.SubtitleTimeOffset = 1000;
        theApp.g_strClickMode = mode;
        // OnClickMode is a toggle, so the flag is emptied first to make sure the next call
        // switches the mode on.
        theApp.g_strClickToRead.clear();
        view->OnClickMode();
        ASSERT_EQ(theApp.g_strClickToRead, u"true"_s);
        // The click acts on the sentence the mouse rests on. Setting it by hand makes the point
        // passed to the button-up handler irrelevant.
        view->m_nHoverSentence = 7;
        log->seeks.clear();
        view->OnLeftButtonUp(QPoint());
        ASSERT_FALSE(log->seeks.empty());
        EXPECT_EQ(log->seeks.front().to, 30500);
        if (mode == u"Pause") {
            EXPECT_TRUE(view->Timers().IsRunning(CVelmoraView::kClickStopTimer));
            // libvlc may report a pause of its own while it seeks; the click's pause is the one
            // after which the stop timer has ended.
            ASSERT_TRUE(WaitUntil(
                [this] {
                    // Both conditions are needed: the state alone could be a passing pause during
                    // the seek, and the timer alone says nothing about the player.
                    return player->GetState() == CVlcPlayer::Paused &&
                           !view->Timers().IsRunning(CVelmoraView::kClickStopTimer);
                },
                15000));
            // Where the view saw the lesson when it paused: past the sentence's end, before the
            // next sentence (libvlc's own pause lands a little later).
            ASSERT_FALSE(log->pauses.empty());
            // The last pause counts, since earlier entries could belong to other pauses. The lower
            // bound is the shifted end, 33000 + 1000, and the upper one the shifted start of
            // sentence 8, 34500 + 1000.
            const qint64 pausedAt = log->pauses.back();
            EXPECT_GE(pausedAt, 34000);
            EXPECT_LT(pausedAt, 34500 + 1000);
            EXPECT_FALSE(view->Timers().IsRunning(CVelmoraView::kClickStopTimer));
            EXPECT_EQ(theApp.g_nCurSentence, 7);
            // The click's pause goes straight to the player and not through the command sink,
            // which would have set OnPause. For the rest of the program the lesson still counts as
            // playing.
            EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s);
        } else {
            EXPECT_FALSE(view->Timers().IsRunning(CVelmoraView::kClickStopTimer));
            // Reaching sentence 8 proves that playback ran past the end of the clicked sentence
            // without stopping.
            ASSERT_TRUE(WaitUntil([] { return theApp.g_nCurSentence == 8; }, 15000))
                << "time " << player->GetTime() << ", state " << player->GetState();
            EXPECT_EQ(player->GetState(), CVlcPlayer::Playing);
            EXPECT_GT(player->GetTime(), 34000);
        }
        // The toggle also resumes a lesson that the click had paused, so both modes leave the loop
        // playing and the next round starts from the same state.
        view->OnClickMode(); // off again: playback goes on
        EXPECT_TRUE(theApp.g_strClickToRead.isEmpty());
        EXPECT_TRUE(WaitUntil([this] { return player->GetState() == CVlcPlayer::Playing; }, 5000));
    }
}

// "复读4次" over sentences 2-3 and the repeat-count command with 3 on sentence 4, played four
// times faster so that the passes take seconds.
TEST_F(RealPlayback, RepeatsJumpBackAsOftenAsTheCountSaysThenPlayOn)
{
    ASSERT_EQ(player->SetRate(4.0f), 0);
    // Expected jumps of one repeat. A repeat goes back to 500 ms before the first sentence once
    // 500 ms after the last has passed: for sentences 2-3 that is 10000 - 500 = 9500 and 14000 +
    // 500 = 14500, for sentence 4 it is 14500 and 18500.
    struct Case
    {
        const char* name;
        // A repeat of a selection begins exactly at the sentence, 10000, while the repeat-count
        // command already begins 500 ms early, 15000 - 500 = 14500.
        qint64 firstSeek;
        qint64 repeatFrom;
        qint64 repeatAfter;
        // The first pass plus the repeats, so 1 + 4 = 5 and 1 + 3 = 4. Each pass begins with one
        // seek, so this is also the expected number of seeks.
        int passes;
        int nextSentence;
    };
    for (const Case c : {Case{"four repeats of 2-3", 10000, 9500, 14500, 5, 4},
                         Case{"repeat count 3 on 4", 14500, 14500, 18500, 4, 5}}) {
        SCOPED_TRACE(c.name);
        log->seeks.clear();
        // The number of passes also tells the cases apart: 5 is the one driven by a selection, 4
        // the one driven by the repeat-count box.
        if (c.passes == 5) {
            const SentenceRecord& two = theApp.SentenceRecords[2];
            const SentenceRecord& three = theApp.SentenceRecords[3];
            view->Edit()->SetSel(two.fgnstartpos, three.fgnstartpos + three.fgntxtlen);
            // The commands step by two repeats: ID_REPEAT_2 sets 2, and the next id sets 4.
            view->OnCommand(ID_REPEAT_2 + 1);
            EXPECT_EQ(theApp.g_nRepeatCount, 4);
            EXPECT_EQ(view->m_nRepeatFirst, 2);
            EXPECT_EQ(view->m_nRepeatLast, 3);
        } else {
            // The repeat-count command takes the current sentence and no selection, so the test
            // names it directly instead of waiting for playback to get there.
            theApp.g_nCurSentence = 4;
            view->OnRepeatCountCombo(u"3"_s);
            EXPECT_EQ(theApp.g_nRepeatCount, 3);
            EXPECT_EQ(theApp.g_strRepeatStarted, u"true"_s);
        }
        ASSERT_TRUE(WaitUntil([] { return theApp.g_nRepeatCount == 0; }, 30000));
        // The seeks are counted only after the following sentence has been reached. Counting as
        // soon as the count is 0 would overlook one jump too many.
        ASSERT_TRUE(WaitUntil([&] { return theApp.g_nCurSentence == c.nextSentence; }, 10000));
        ASSERT_EQ(int(log->seeks.size()), c.passes);
        EXPECT_EQ(log->seeks.front().to, c.firstSeek);
        for (size_t k = 1; k < log->seeks.size(); ++k) {
            EXPECT_EQ(log->seeks[k].to, c.repeatFrom);
            // The jump must come from beyond the end margin. An earlier jump would have cut the
            // last sentence short.
            EXPECT_GT(log->seeks[k].at, c.repeatAfter);
        }
        EXPECT_TRUE(theApp.g_strRepeatStarted.isEmpty());
        EXPECT_EQ(player->GetState(), CVlcPlayer::Playing);
        EXPECT_TRUE(view->Timers().IsRunning(CVelmoraView::kFollowTimer));
    }
}

// "复读2次" on sentence 4, chosen while the lesson plays, while it is paused inside that sentence
// and while it is paused before it, with the commands run later as the frame runs them: the
// sentence plays three times, then the lesson plays on, and no seek reaches libvlc while it is
// paused.
TEST_F(RealPlayback, RepeatFromAPauseOrWhilePlayingPlaysTheSentenceThreeTimes)
{
    ASSERT_EQ(player->SetRate(4.0f), 0);
    // With commands queued, the repeat has to cope with a Play command that takes effect only
    // after the view's call has returned.
    sink.queued = true;
    struct Case
    {
        const char* name;
        qint64 pauseAt; // -1: chosen while playing
    };
    for (const Case c : {Case{"paused inside sentence 4", 16000}, Case{"playing", -1},
                         Case{"paused before sentence 4", 9500}}) {
        SCOPED_TRACE(c.name);
        theApp.g_nRepeatCount = 0;
        // Moves the player directly, past the log, to 1500 ms before the wished pause: 14500 for
        // the pause at 16000 and 8000 for the one at 9500. The lesson then really plays up to the
        // point. While playing, the start is 14000, just before sentence 4.
        player->SetTime(c.pauseAt >= 0 ? c.pauseAt - 1500 : 14000);
        ASSERT_TRUE(WaitUntil([this] { return player->GetState() == CVlcPlayer::Playing; }, 60000));
        if (c.pauseAt >= 0) {
            ASSERT_TRUE(WaitUntil([&] { return player->GetTime() >= c.pauseAt; }, 60000));
            // Paused through the sink rather than on the player, so that the play state becomes
            // OnPause as it does when the user pauses.
            sink.PostStringCommand(u"PelkSoftPlayerPause:"_s, QString());
            ASSERT_TRUE(WaitUntil([this] { return player->GetState() == CVlcPlayer::Paused; }, 60000));
        }
        // The positioning above also seeked, so both records are emptied here and hold only what
        // the repeat does.
        log->seeks.clear();
        TakeLibvlcSeeks();
        const SentenceRecord& four = theApp.SentenceRecords[4];
        view->Edit()->SetSel(four.fgnstartpos, four.fgnstartpos + four.fgntxtlen);
        view->OnCommand(ID_REPEAT_2);
        ASSERT_EQ(theApp.g_nRepeatCount, 2);
        ASSERT_TRUE(WaitUntil([] { return theApp.g_nRepeatCount == 0; }, 60000))
            << "time " << player->GetTime() << ", state " << player->GetState();
        ASSERT_TRUE(WaitUntil([] { return theApp.g_nCurSentence == 5; }, 60000));
        // Three passes: the first seek goes to the start, 15000, and the two repeats go to 15000 -
        // 500 = 14500, each after 18000 + 500 = 18500 has passed.
        ASSERT_EQ(int(log->seeks.size()), 3);
        EXPECT_EQ(log->seeks[0].to, 15000);
        EXPECT_EQ(log->seeks[1].to, 14500);
        EXPECT_EQ(log->seeks[2].to, 14500);
        EXPECT_GT(log->seeks[1].at, 18500);
        EXPECT_GT(log->seeks[2].at, 18500);
        EXPECT_EQ(player->GetState(), CVlcPlayer::Playing);
        EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s);
        // Some libvlc builds lose a seek made while paused, or never end an input given one.
        const std::vector<LibvlcSeek> made = TakeLibvlcSeeks();
        // This list comes from the hook, below the player. It shows what libvlc received and when,
        // while the log shows only what the view asked for. Its length is not checked, only its
        // first target and the state at each seek.
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.front().to, 15000);
        for (const LibvlcSeek& seek : made)
            EXPECT_NE(seek.state, libvlc_Paused) << "libvlc was paused for the seek to " << seek.to;
    }
}

// The first press is released after 250 ms, and the wait of 900 ms after it would let a hold that
// was wrongly still pending fire. The second press is released only after the pause has been seen.
TEST_F(RealPlayback, HoldingTheLeftButtonPausesAShortPressDoesNot)
{
    QWidget* viewport = view->Edit()->viewport();
    const QPoint inside(20, 10);
    QTest::mousePress(viewport, Qt::LeftButton, {}, inside);
    QTest::qWait(250);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, inside);
    QTest::qWait(900);
    EXPECT_FALSE(sink.commands.contains(u"PelkSoftPlayerPause:"_s));
    EXPECT_EQ(player->GetState(), CVlcPlayer::Playing);

    QTest::mousePress(viewport, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(WaitUntil([this] { return player->GetState() == CVlcPlayer::Paused; }, 5000));
    // The whole list is compared, so this also proves that the short press posted nothing and the
    // long one posted its command once.
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPause:"_s});
    EXPECT_EQ(theApp.g_strPlayState, u"OnPause"_s);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, inside);
}

// ---- On a player set by hand ---------------------------------------------------------------

class Practice : public ::testing::Test
{
protected:
    // Builds everything on a hand-set player and a manual clock, so nothing depends on real time:
    // a test sets player.time, then advances the clock or calls FollowPlayback itself.
    void SetUp() override
    {
        ResetPracticeState();
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + u"/"_s;
        // Points the program's paths into this test's temporary folder, so the word book and the
        // dictionary a test opens are its own and start out absent.
        theApp.BuildAppPaths(folder);
        // SQLite creates a missing database file but not a missing folder, so the folders have to
        // exist before a test creates a database in them.
        QDir().mkpath(folder + u"AppData/UserData"_s);
        QDir().mkpath(folder + u"AppData/BasicDict"_s);
        theApp.m_pCommandSink = &sink;
        view = std::make_unique<CVelmoraView>(nullptr, nullptr, &clock);
        view->SetPlayer(&player);
        view->resize(640, 400);
        view->show();
    }
    void TearDown() override
    {
        // The view goes before the sink is unhooked, so a command posted while it closes still
        // finds its receiver.
        view.reset();
        theApp.m_pCommandSink = nullptr;
    }

    // Writes a new lesson under a numbered name, so a test may load more than once without meeting
    // existing tables. Following starts at once, and the clock is moved 500 ms so that timers due
    // by then have run before the test looks at the view.
    void Load(const std::vector<Row>& rows,
              const std::vector<std::pair<QString, QString>>& words = {},
              const std::vector<std::pair<QString, QString>>& phrases = {})
    {
        const QString path = dir.path() + u"/lesson%1.script"_s.arg(++lessons);
        WriteLesson(path, rows, words, phrases);
        theApp.g_strCurSubtitlePath = path;
        ASSERT_TRUE(view->LoadSubtitles().Ok());
        view->StartFollowing();
        clock.Advance(500);
    }

    // The end of a range is exclusive, so its length is end minus start.
    QString MarkedText(const CVelmoraView::MarkedRange& m) const
    {
        return view->Edit()->Text().mid(m.start, m.end - m.start);
    }
    QStringList MarkedTexts() const
    {
        QStringList texts;
        for (const auto& m : view->MarkedRanges())
            texts << MarkedText(m);
        return texts;
    }
    // The format the character is drawn with: its own, then its block's layout formats.
    QTextCharFormat FormatAt(int position) const
    {
        QTextCursor c(view->Edit()->document());
        // QTextCursor reports the format of the character before the cursor, so the cursor is
        // placed one past the wanted position.
        c.setPosition(position + 1);
        QTextCharFormat format = c.charFormat();
        const QTextBlock b = view->Edit()->document()->findBlock(position);
        // Layout formats count from the start of their block, hence the subtraction. They are
        // drawn over the character's own format, so a later merge wins as it does on the screen.
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (position - b.position() >= r.start && position - b.position() < r.start + r.length)
                format.merge(r.format);
        return format;
    }
    // Pixels of the lesson marks' colour in the view as drawn; the picture goes to screens/.
    int MarkPixels(const QString& name) const
    {
        const QImage picture = view->grab().toImage();
        QDir().mkpath(u"screens"_s);
        picture.save(u"screens/transcript-marks-%1.png"_s.arg(name));
        int count = 0;
        // Only the exact colour counts. Pixels blended at the edges of letters are left out, so
        // callers compare with a rough lower bound, or with 0 when no mark may remain.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += picture.pixelColor(x, y) == QColor(46, 139, 87) ? 1 : 0;
        return count;
    }

    QTemporaryDir dir;
    int lessons = 0;
    CManualClock clock;
    CHandPlayer player;
    CRecordingSink sink;
    // Declared last and so destroyed first, which also holds when a test ends early: the clock,
    // player and sink it points to are still there.
    std::unique_ptr<CVelmoraView> view;
};

TEST_F(Practice, SelectionOfSeveralWordsOpensTheEditMenuOnce)
{
    CVelmoraView::RegisterEditMenu();
    Load({{0, 1000, u"ab cd ef\n"_s, u"一\n"_s},
          {1000, 2000, u"a bc\n"_s, u"二\n"_s},
          {2000, 3000, u"日本語を話します\n"_s, u"三\n"_s}});
    const QString text = view->Edit()->Text();
    struct Case
    {
        QString selected;
        bool clickToRead;
        bool opens;
    };
    // The cases run in order on one view and build on each other. The second repeats the first
    // selection and must not open the menu again. The last repeats the fifth, which click-to-read
    // had held back, and opens: a held-back selection does not count as already shown.
    const Case cases[] = {
        {u"ab cd"_s, false, true},
        {u"ab cd"_s, false, false}, // the same selection again
        {u"a bc"_s, false, false},
        {u"日本語を話します"_s, false, false},
        {u"cd ef"_s, true, false},
        {u"cd ef"_s, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        theApp.g_strClickToRead = c.clickToRead ? u"true"_s : QString();
        const int at = int(text.indexOf(c.selected));
        ASSERT_GE(at, 0);
        view->Edit()->SetSel(at, at + int(c.selected.size()));
        view->OnLeftButtonDown();
        view->OnLeftButtonUp(QPoint(100, 100));
        EXPECT_EQ(view->EditMenu()->isVisible(), c.opens);
        // Hidden again so that the next case sees only what its own click did.
        view->EditMenu()->hide();
    }

    // The menu acts on the selection it opened with, though following moved on meanwhile.
    theApp.g_strClickToRead.clear();
    // Characters 0 to 5 are "ab cd". The first line with its break takes 9 characters, so the
    // later selection from 9 to 13 is "a bc", and the looked-up word tells which of the two was
    // used.
    view->Edit()->SetSel(0, 5);
    view->OnContextMenu(QPoint(100, 100));
    ASSERT_TRUE(view->EditMenu()->isVisible());
    view->Edit()->SetSel(9, 13);
    QAction* lookUp = nullptr;
    for (QAction* action : view->EditMenu()->actions())
        if (action->data().toInt() == ID_LOOKUP_LOCAL_DICT)
            lookUp = action;
    ASSERT_NE(lookUp, nullptr);
    lookUp->trigger();
    EXPECT_EQ(theApp.g_strCurWord, u"ab cd"_s);
    view->EditMenu()->hide();
}

TEST_F(Practice, ClickWhilePausedPlaysTheSentenceAndTheLesson)
{
    Load({{0, 1000, u"One.\n"_s, u"一\n"_s}, {2000, 3000, u"Two.\n"_s, u"二\n"_s}});
    theApp.g_strClickToRead = u"true"_s;
    theApp.g_strPlayState = u"OnPause"_s;
    // The mouse rests on sentence 1, then clicks.
    view->OnMouseMove(view->Edit()->PosFromChar(theApp.SentenceRecords[1].fgnstartpos + 1) +
                      QPoint(1, 2));
    // The click relies on the sentence found by the mouse move, so that step is checked before the
    // click.
    ASSERT_EQ(view->m_nHoverSentence, 1);
    view->OnLeftButtonUp(QPoint());
    // Sentence 1 starts at 2000, and a click starts 500 ms early.
    EXPECT_EQ(player.time, 1500);
    // The sentence before the clicked one is current right after the click, because the new time,
    // 1500, still lies before sentence 1.
    EXPECT_EQ(theApp.g_nCurSentence, 0);
    // The clicked sentence has to be heard, so a paused lesson is started through the main
    // window's command and not on the player directly.
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPlay:"_s});
    // Switching click-to-read off while the main window has paused resumes through it too.
    sink.commands.clear();
    view->OnClickMode();
    EXPECT_TRUE(theApp.g_strClickToRead.isEmpty());
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPlay:"_s});
}

TEST_F(Practice, SelectionOutsideTheSentencesRepeatsNothing)
{
    Load({{0, 1000, u"One.\n"_s, u"一\n"_s}, {2000, 3000, u"Two.\n"_s, u"二\n"_s}});
    // Neither a start nor an end of a sentence, so any seek would show as a changed time.
    player.time = 700;
    // A caret before the first character ends in no sentence.
    view->Edit()->SetSel(0, 0);
    view->OnRepeatSelection(ID_REPEAT_12);
    EXPECT_EQ(theApp.g_nRepeatCount, 0);
    EXPECT_EQ(player.time, 700);
    EXPECT_TRUE(view->Timers().IsRunning(CVelmoraView::kFollowTimer));
}

TEST_F(Practice, RepeatInTheParagraphLayoutMapsTheSentencesAsShown)
{
    std::vector<Row> rows;
    // Row i runs from i * 1000 to i * 1000 + 800, so the sentence number can be read off the
    // expected times.
    for (int i = 0; i < 24; ++i)
        rows.push_back({i * 1000, i * 1000 + 800, u"Sentence %1.\n"_s.arg(i), u"句\n"_s});
    Load(rows);
    view->OnParaLayout();
    // Sentences 21-22 lie in the second paragraph, shifted by its indent and break.
    int s21 = 0;
    // The paragraph layout moves the text, so positions are searched in what is shown and not
    // taken from the records.
    const QString text = view->Edit()->Text();
    s21 = int(text.indexOf(u"Sentence 21."_s));
    // "Sentence 22." has 12 characters, so this is the exclusive end of the selection.
    const int e22 = int(text.indexOf(u"Sentence 22."_s)) + 12;
    view->Edit()->SetSel(s21, e22);
    view->OnRepeatSelection(ID_REPEAT_2);
    EXPECT_EQ(view->m_nRepeatFirst, 21);
    EXPECT_EQ(view->m_nRepeatLast, 22);
    // The range is widened by 500 ms on each side: 21000 - 500 = 20500 and 22800 + 500 = 23300.
    EXPECT_EQ(theApp.g_nRepeatStart, 21000 - 500);
    EXPECT_EQ(theApp.g_nRepeatEnd, 22800 + 500);
}

TEST_F(Practice, PracticeCommandsSetTheirModeAndValues)
{
    // The order matters: the last command leaves mode 1, which the listening-count check below
    // starts from.
    for (const auto& [id, mode] : {std::pair{CVelmoraView::kListeningTestCommand, 3},
                                   std::pair{CVelmoraView::kRepeatReadingCommand, 2},
                                   std::pair{CVelmoraView::kFollowReadingCommand, 1}}) {
        view->OnCommand(id);
        EXPECT_EQ(theApp.g_nPracticeMode, mode);
        EXPECT_TRUE(view->UpdateCommand(id).checked);
    }
    view->OnListenCountCombo(u"7"_s); // mode 1: the listening count stays
    EXPECT_EQ(theApp.g_nModeCount, 1);
    // The number in front of the unit is taken. The text without a number comes after 3.0, so its
    // result of 0.0 shows that the factor is set to zero and not merely left alone.
    for (const auto& [text, factor] : {std::pair{u"1.5倍句长"_s, 1.5}, std::pair{u"0.0倍句长"_s, 0.0},
                                       std::pair{u"3.0倍句长"_s, 3.0}, std::pair{u"x"_s, 0.0}}) {
        view->OnPauseFactorCombo(text);
        EXPECT_DOUBLE_EQ(theApp.g_dPauseFactor, factor) << text.toStdString();
    }
    // In this mode the listening count is accepted, with 10 as the largest value tried here that
    // works: 11 leaves the 10 in place.
    view->OnListeningTest();
    view->OnListenCountCombo(u"10"_s);
    EXPECT_EQ(theApp.g_nModeCount, 10);
    view->OnListenCountCombo(u"11"_s);
    EXPECT_EQ(theApp.g_nModeCount, 10);

    // Click-to-read is enabled only while nothing else steers playback.
    EXPECT_TRUE(view->UpdateCommand(CVelmoraView::kClickModeCommand).enabled);
    // Each condition is set by itself, with the other one cleared, so each is shown to disable the
    // command alone.
    theApp.g_strRepeatStarted = u"true"_s;
    EXPECT_FALSE(view->UpdateCommand(CVelmoraView::kClickModeCommand).enabled);
    theApp.g_strRepeatStarted.clear();
    theApp.g_strNetPlayBusy = u"true"_s;
    EXPECT_FALSE(view->UpdateCommand(CVelmoraView::kClickModeCommand).enabled);
}

TEST_F(Practice, RepeatCountZeroPlaysOnAndResetsThePauseFactor)
{
    Load({{0, 1000, u"One.\n"_s, u"一\n"_s}});
    QString shown;
    QObject::connect(view.get(), &CVelmoraView::pauseFactorShown,
                     [&shown](const QString& t) { shown = t; });
    // Both values start away from zero, so the zeros below are the work of the command.
    theApp.g_dPauseFactor = 2.0;
    theApp.g_nRepeatCount = 5;
    // Zero ends a repeat: the count and the pause factor go back to 0, the factor's box is told
    // its new text by signal, and the lesson is started through the main window.
    view->OnRepeatCountCombo(u"0次"_s);
    EXPECT_EQ(theApp.g_nRepeatCount, 0);
    EXPECT_DOUBLE_EQ(theApp.g_dPauseFactor, 0.0);
    EXPECT_EQ(shown, u"0.0倍句长"_s);
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPlay:"_s});
    EXPECT_TRUE(view->Timers().IsRunning(CVelmoraView::kFollowTimer));
    // Before any sentence is current there is nothing to repeat.
    theApp.g_nCurSentence = -1;
    view->OnRepeatCountCombo(u"4"_s);
    EXPECT_EQ(theApp.g_nRepeatCount, 0);
    EXPECT_TRUE(theApp.g_strRepeatStarted.isEmpty());
}

// ---- Word marks -------------------------------------------------------------------------------

// Offsets count code-page-936 bytes of the sentence with its blanks removed.
const std::vector<Row> kWordLesson = {
    {0, 1000, u"Don't be late, Ken.\n"_s, u"别迟到，肯。\n"_s},
    {1000, 2000, u"今天 天气 很好。\n"_s, u"今天天气很好。\n"_s},
    {2000, 3000, u"お 願い します。\n"_s, u"拜托了。\n"_s},
    {3000, 4000, u"See you tomorrow.\n"_s, u"明天见。\n"_s},
};
// Each cell holds tokens of word, sentence number and byte offset. In sentence 1 the two
// characters before the word take 2 bytes each, so its offset is 4. In sentence 3, "Seeyou"
// without blanks gives 6.
const std::vector<std::pair<QString, QString>> kWordRows = {
    // Not in the book: a statement built from a book word would reach it first.
    {u"unused"_s, u"(See:3:0)"_s},
    {u"don't"_s, u"(don't:0:0)"_s},
    {u"天气"_s, u" (天气:1:4) "_s},
    {u"tomorrow"_s, u"(tomorrow:3:6)"_s},
    // A word's second row: a look-up of the word finds the first.
    {u"天气"_s, u"(See:3:0)"_s},
};
// Only the first row can be marked: one character of 2 bytes stands before it. The others have no
// complete token, a sentence that is no number or does not exist, a negative sentence, an offset
// past the end, or no closing bracket. All must be passed over without a mark.
const std::vector<std::pair<QString, QString>> kPhraseRows = {
    {u"願いします"_s, u"(願いします:2:2)"_s},
    {u"damaged"_s, u"x)(ab"_s},
    {u"no sentence"_s, u"(3:)(99999:word:1)(word:99999:1)(word:-1:0)(late:0:99)"_s},
    {u"cut off"_s, u"(be:0:5"_s},
};

TEST_F(Practice, LessonWordsAndPhrasesAreMarkedAtTheirCharactersInEveryLayout)
{
    {
        CSqliteDb book;
        // Opened in its own scope, so the book is closed again before the view reads it.
        ASSERT_TRUE(book.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(book.Exec(u"create table tablename(stroriginalword text)"_s));
        // The word with blanks around it must still match its row. The one with quotes would, if
        // joined into a statement as text, match every row and bring up "See", which the expected
        // lists do not contain. The last word has no row in the lesson.
        for (const QString& w : {u"don't"_s, u"天气"_s, u" tomorrow "_s, u"x' or '1'='1"_s, u"a"_s}) {
            CSqliteStatement add(book, u"insert into tablename values(?1)"_s);
            ASSERT_TRUE(add.Bind(1, w) && add.Run());
        }
    }
    Load(kWordLesson, kWordRows, kPhraseRows);
    // Compared with the file at the end: marking may only read the lesson, whatever the layout.
    const QByteArray lessonBefore = ReadFile(theApp.g_strCurSubtitlePath);

    for (const QString& layout : {u"script"_s, u"para"_s, u"engchn"_s}) {
        SCOPED_TRACE(layout.toStdString());
        if (layout == u"para")
            view->OnParaLayout();
        else if (layout == u"engchn")
            view->OnBilingualLayout();
        else
            view->OnScriptLayout();

        view->OnCommand(CVelmoraView::kMarkLessonWordsCommand);
        EXPECT_EQ(view->m_bLessonWordMarks, 1);
        // The marks show the lesson's own spelling, "Don't", though the tables write the word in
        // small letters.
        EXPECT_EQ(MarkedTexts(), (QStringList{u"Don't"_s, u"天气"_s, u"tomorrow"_s}));
        for (const auto& m : view->MarkedRanges()) {
            EXPECT_EQ(FormatAt(m.start).background().color(), QColor(46, 139, 87));
            EXPECT_EQ(FormatAt(m.end - 1).foreground().color(), QColor(Qt::white));
            // The end is exclusive, so the character at it must not carry the mark's colour.
            EXPECT_NE(FormatAt(m.end).background().color(), QColor(46, 139, 87));
        }
        // Sentence number and word alternate in one flat list, and sentences without a marked
        // word, such as 2, are left out.
        EXPECT_EQ(view->m_arrSentenceWords,
                  (QStringList{u"0"_s, u"don't"_s, u"1"_s, u"天气"_s, u"3"_s, u"tomorrow"_s}));
        EXPECT_GT(MarkPixels(layout), 200);

        // Phrases replace the word marks; damaged tokens mark nothing and end.
        view->OnCommand(CVelmoraView::kMarkLessonPhrasesCommand);
        EXPECT_EQ(view->m_bLessonWordMarks, 0);
        EXPECT_EQ(view->m_bLessonPhraseMarks, 1);
        // The table writes the phrase without a blank and the sentence has one inside it. The
        // range covers the blank too, so 5 characters of the phrase become 6 in the text.
        EXPECT_EQ(MarkedTexts(), QStringList{u"願い します"_s});
        const int phraseStart = view->MarkedRanges().front().start;
        EXPECT_EQ(FormatAt(phraseStart).background().color(), QColor(46, 139, 87));
        EXPECT_NE(FormatAt(int(view->Edit()->Text().indexOf(u"Don't"_s))).background().color(),
                  QColor(46, 139, 87));

        // The second toggle switches off without reading the lesson again.
        const QString path = theApp.g_strCurSubtitlePath;
        // With the path pointing at no file, any attempt to read the lesson would leave a message,
        // and the check for an empty message below would fail.
        theApp.g_strCurSubtitlePath = dir.path() + u"/gone.script"_s;
        view->OnCommand(CVelmoraView::kMarkLessonPhrasesCommand);
        theApp.g_strCurSubtitlePath = path;
        EXPECT_EQ(view->m_bLessonPhraseMarks, 0);
        EXPECT_TRUE(view->MarkedRanges().empty());
        // The brush must be gone altogether. A background painted in the page's colour would pass
        // a check of colours but not this one.
        EXPECT_FALSE(FormatAt(phraseStart).hasProperty(QTextFormat::BackgroundBrush));
        EXPECT_EQ(MarkPixels(layout + u"-cleared"_s), 0);
        EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
    }
    EXPECT_EQ(ReadFile(theApp.g_strCurSubtitlePath), lessonBefore);
}

TEST_F(Practice, MarksGoWithTheLayoutAndMissingDatabasesSaySo)
{
    Load(kWordLesson, kWordRows, kPhraseRows);
    view->OnMarkLessonPhrases();
    ASSERT_EQ(view->MarkedRanges().size(), 1u);
    // A layout change builds the text anew, so the old ranges would no longer fit their characters
    // and are dropped.
    view->OnScriptLayout();
    EXPECT_TRUE(view->MarkedRanges().empty());

    // No new-word book in this program folder.
    view->OnMarkLessonWords();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"打开数据文件失败!"_s);
    // The mark mode counts as on even though the book could not be opened. The next call therefore
    // switches it off instead of trying again.
    EXPECT_EQ(view->m_bLessonWordMarks, 1);
    view->OnMarkLessonWords();
    EXPECT_EQ(view->m_bLessonWordMarks, 0);

    theApp.g_strTimedMessageText.clear();
    // The lesson's own database failing has a different message from the missing word book, so the
    // user can tell which file is meant.
    theApp.g_strCurSubtitlePath = dir.path() + u"/gone.script"_s;
    view->OnMarkLessonPhrases();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"打开当前播放数据文件失败!"_s);
    EXPECT_EQ(view->m_bLessonPhraseMarks, 1);
}

TEST_F(Practice, FollowingLooksUpTheWordOfEachNewSentence)
{
    theApp.g_strDictMode = u"OnWordWeb"_s;
    theApp.g_strJcDictSite = u"https://words.example"_s;
    CDetailWordPane pane(nullptr, &clock);
    view->SetWordPane(&pane);
    Load(kWordLesson, kWordRows, kPhraseRows);
    // The words looked up while following come from the marks, so phrases are marked before the
    // sentence words are switched on.
    view->OnMarkLessonPhrases();
    view->OnShowSentenceWords();
    EXPECT_TRUE(view->UpdateCommand(CVelmoraView::kShowSentenceWordsCommand).checked);
    // Inside sentence 2, which runs from 2000 to 3000 and is the only one with a marked phrase.
    player.time = 2500;
    view->FollowPlayback();
    ASSERT_EQ(theApp.g_nCurSentence, 2);
    EXPECT_EQ(theApp.g_strCurWord, u"願いします"_s);
    EXPECT_EQ(pane.BrowserView()->RequestedUrl(), OnlineDictionaryAddress(u"願いします"));
    EXPECT_TRUE(pane.isVisible());
    // Emptied first, so that an empty word after the next step means that nothing was looked up.
    theApp.g_strCurWord.clear();
    player.time = 3500; // a sentence without a word
    view->FollowPlayback();
    ASSERT_EQ(theApp.g_nCurSentence, 3);
    EXPECT_TRUE(theApp.g_strCurWord.isEmpty());
}

// The shipped sample lesson: every word and phrase of its tables lands on its own text, in its
// own sentence, with the book holding every word of the lesson.
TEST_F(Practice, SampleLessonWordsAndPhrasesLandOnTheirText)
{
    const QString lesson = QString::fromLocal8Bit(qgetenv("VELMORA_SOURCE_DIR")) +
                           u"/res/Playlist/Lesson01_Weekend.script"_s;
    // Without the environment variable the path starts at the root and does not exist, so a wrong
    // setup fails here and not further on.
    ASSERT_TRUE(QFile::exists(lesson));
    QueryResult words;
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(lesson, CSqliteDb::OpenMode::ReadOnly));
        ASSERT_TRUE(db.QueryAll(u"select stroriginalword from wordlist"_s, words));
        CSqliteDb book;
        ASSERT_TRUE(book.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(book.Exec(u"create table tablename(stroriginalword text)"_s));
        // Cell 0 is the column's heading and the values begin at 1. With a single column, the row
        // number is also the index of the cell.
        for (int row = 1; row <= words.rows; ++row) {
            CSqliteStatement add(book, u"insert into tablename values(?1)"_s);
            ASSERT_TRUE(add.Bind(1, words.cells.value(row)) && add.Run());
        }
    }
    // Guards against a lesson with hardly any words, for which the checks below would prove
    // little.
    ASSERT_GE(words.rows, 3);
    theApp.g_strCurSubtitlePath = lesson;
    ASSERT_TRUE(view->LoadSubtitles().Ok());
    clock.Advance(500);
    // Removes the ASCII blank and the ideographic one, U+3000. The tables and the sentences may
    // place blanks differently, so both sides are compared without them.
    auto withoutBlanks = [](QString t) { return t.remove(u' ').remove(QChar(0x3000)); };
    for (const int command :
         {CVelmoraView::kMarkLessonWordsCommand, CVelmoraView::kMarkLessonPhrasesCommand}) {
        view->OnCommand(command);
        // The loop below passes on an empty list, so an empty result has to be ruled out first.
        ASSERT_FALSE(view->MarkedRanges().empty()) << command;
        for (const auto& m : view->MarkedRanges()) {
            SCOPED_TRACE(m.word.toStdString());
            EXPECT_EQ(withoutBlanks(MarkedText(m)), withoutBlanks(m.word));
            EXPECT_EQ(FormatAt(m.start).background().color(), QColor(46, 139, 87));
        }
    }
    EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
}

TEST(WordMarkText, OccurrenceTokensAndRanges)
{
    // Text outside brackets and tokens without all their parts are skipped, and blanks around a
    // token are trimmed.
    EXPECT_EQ(ParseOccurrenceTokens(u" (ab:1:2) junk (c) ( cd:2:0 )"_s),
              (QStringList{u"ab:1:2"_s, u"cd:2:0"_s}));
    EXPECT_TRUE(ParseOccurrenceTokens(u"x)(ab"_s).isEmpty());
    EXPECT_EQ(ParseOccurrenceTokens(u"(ab:1:2)(cut"_s), QStringList{u"ab:1:2"_s});
    // A long run of opening brackets holds no token, and the parser has to get through it to an
    // end.
    EXPECT_TRUE(ParseOccurrenceTokens(QString(100000, u'(')).isEmpty());

    struct Case
    {
        QString sentence;
        int bytes;
        QString word;
        int start; // -1: no range
        int length;
    };
    // The byte offset skips blanks, while the range counts them. In the first case 6 bytes cover
    // "See" and "you", and with the two blanks the word starts at index 8. In the fourth case the
    // word itself has a blank, yet the range is the same as in the third, so blanks in the word do
    // not matter. The last word is longer than the text left from byte 4.
    const Case cases[] = {
        {u"See you tomorrow."_s, 6, u"tomorrow"_s, 8, 8},
        {u"今天 天气 很好。"_s, 4, u"天气"_s, 3, 2},
        {u"お 願い します。"_s, 2, u"願いします"_s, 2, 6},
        {u"お 願い します。"_s, 2, u"願い します"_s, 2, 6},
        {u"　全角　空白"_s, 4, u"空白"_s, 4, 2},
        {u"今天"_s, 1, u"天"_s, -1, 0},  // inside a character
        {u"Short."_s, 40, u"x"_s, -1, 0}, // past the end
        {u"Short."_s, 4, u"rt.xyz"_s, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString() + " " + c.word.toStdString());
        int start = -1;
        int length = 0;
        const bool found = OccurrenceRange(c.sentence, c.bytes, c.word, &start, &length);
        EXPECT_EQ(found, c.start >= 0);
        // The outputs are compared only on success; nothing is expected of them otherwise.
        if (found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
    }
}

// ---- The resting-mouse look-up ----------------------------------------------------------------

TEST(WordPopup, HoverWordsAreCleanedAndThePopupStaysOnTheScreen)
{
    // Punctuation is stripped at both ends and only the first line is kept. The full-width stop
    // stays, and a text of punctuation alone leaves nothing.
    for (const auto& [raw, clean] : {std::pair{u"(word),"_s, u"word"_s},
                                     std::pair{u" word\nnext"_s, u"word"_s},
                                     std::pair{u"\"Hi!\""_s, u"Hi"_s},
                                     std::pair{u"言葉。"_s, u"言葉。"_s},
                                     std::pair{u"(.)"_s, QString()}})
        EXPECT_EQ(CleanHoverWord(raw), clean) << raw.toStdString();

    const QRect screen(0, 0, 1280, 800);
    struct Case
    {
        QRect client;
        QPoint cursor;
        QPoint popup;
    };
    // The popup is 500 by 350 and normally opens 20 beyond the cursor. With 781, 451 it would pass
    // the view's edges, so x becomes 1280 - 520 = 760 and y becomes 451 - 370 = 81. At 780, 450 it
    // just fits, and the extra 20 is cut off by the screen. In the low view, 200 - 370 is negative
    // and becomes 0.
    const Case cases[] = {
        {screen, {100, 100}, {120, 120}},
        {screen, {780, 450}, {780, 450}}, // beside the cursor would pass the screen's edges
        {screen, {781, 451}, {760, 81}},
        {screen, {1279, 799}, {760, 429}},
        {screen, {0, 0}, {20, 20}},
        {screen, {100, 200}, {120, 220}},
        {QRect(900, 0, 380, 800), {1000, 100}, {760, 120}}, // a narrow view: right - 520
        {QRect(0, 0, 1280, 300), {100, 200}, {120, 0}},     // above the top edge: kept inside
        {QRect(0, 0, 1800, 1000), {1700, 900}, {780, 450}}, // a view larger than the screen
    };
    for (const Case& c : cases) {
        const QPoint at = PlaceWordPopup(c.cursor, c.client, screen);
        EXPECT_EQ(at, c.popup) << c.cursor.x() << "," << c.cursor.y();
        // Checked apart from the expected point, so a wrong number in the table cannot let a popup
        // leave the screen unnoticed.
        EXPECT_TRUE(screen.contains(QRect(at, QSize(500, 350)))) << c.cursor.x() << "," << c.cursor.y();
    }
}

// A resting mouse over a word: looked up after a second, shown in the popup beside the cursor,
// highlighted, and both go once the mouse has left the popup.
TEST_F(Practice, RestingMouseLooksUpTheWordUnderItInThePopup)
{
    theApp.g_strSearchDictSite = u"https://search.example"_s;
    theApp.g_strDictMode = u"OnWordWeb"_s;
    theApp.g_nRibbonCategory = 1;
    theApp.g_arrLookupHistory.clear();
    CMiniHtmlDlg popup;
    // A global pointer to an object on this test's stack. It must be emptied on each way out,
    // including the skip below, or later tests would reach a popup that no longer exists.
    theApp.g_dlgWordBrowser = &popup;
    Load({{0, 1000, u"See (tomorrow), Ken.\n"_s, u"明天见。\n"_s}});
    view->OnCommand(CVelmoraView::kMouseWordCommand);
    ASSERT_TRUE(view->UpdateCommand(CVelmoraView::kMouseWordCommand).checked);

    // Points into the middle of the word, so the look-up has to find both its ends and leave out
    // the brackets around it.
    const int inWord = int(view->Edit()->Text().indexOf(u"morrow"_s));
    const QPoint cursor =
        view->Edit()->viewport()->mapToGlobal(view->Edit()->PosFromChar(inWord) + QPoint(2, 4));
    QCursor::setPos(cursor);
    // Some platforms ignore a program's wish to move the cursor. The look-up depends on the real
    // position, so the test is skipped there instead of failing.
    if (QCursor::pos() != cursor) {
        theApp.g_dlgWordBrowser = nullptr;
        GTEST_SKIP() << "this platform does not move the cursor";
    }
    clock.Advance(1000);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.pos(), PlaceWordPopup(cursor, QRect(view->Edit()->viewport()->mapToGlobal(
                                                            QPoint(0, 0)),
                                                        view->Edit()->viewport()->size()),
                                          QGuiApplication::primaryScreen()->geometry()));
    EXPECT_EQ(popup.Browser()->RequestedUrl(), SearchDictionaryAddress(u"tomorrow"));
    EXPECT_EQ(theApp.g_arrLookupHistory, QStringList{u"tomorrow"_s});
    // The resting-mouse colour differs from that of the lesson marks, so the two can be told
    // apart.
    EXPECT_EQ(FormatAt(inWord).background().color(), QColor(255, 153, 18));
    EXPECT_EQ(theApp.g_strQuietSave, u"true"_s);

    // Resting on the same word again looks nothing up.
    clock.Advance(1000);
    EXPECT_EQ(theApp.g_arrLookupHistory.size(), 1);
    // The cursor leaves the popup: at the next check it hides and the word is plain again.
    QCursor::setPos(popup.geometry().bottomRight() + QPoint(40, 40));
    clock.Advance(2000);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_NE(FormatAt(inWord).background().color(), QColor(255, 153, 18));

    view->OnCommand(CVelmoraView::kMouseWordCommand);
    EXPECT_FALSE(view->Timers().IsRunning(CVelmoraView::kHoverLookupTimer));
    theApp.g_dlgWordBrowser = nullptr;
}

// ---- Look-ups of the edit menu ----------------------------------------------------------------

TEST_F(Practice, LookUpsReachTheirPagesEncodedAndOnlineOnesPause)
{
    // All services get the same host, so only the rest of the address tells which page was asked
    // for.
    const QString site = u"https://words.example"_s;
    theApp.g_strJcDictSite = site;
    theApp.g_strTranslatorSite = site;
    theApp.g_strTranslatorSite2 = site;
    CDetailWordPane pane(nullptr, &clock);
    int docked = 0;
    int refreshed = 0;
    view->SetWordPane(&pane);
    view->SetWordPaneDocker([&docked] { ++docked; });
    view->SetTrackRefresher([&refreshed] { ++refreshed; });
    Load({{0, 1000, u"  日本 語&a#b  \n"_s, u"一\n"_s}});
    const QString text = view->Edit()->Text();
    // UTF-8 with percent signs, outer blanks trimmed and the inner one kept as %20. Left as they
    // are, the ampersand and the hash would be read as parts of the address and cut the text
    // short.
    const QByteArray encoded = "%E6%97%A5%E6%9C%AC%20%E8%AA%9E%26a%23b";
    struct Case
    {
        int id;
        QByteArray address;
        bool pauses;
    };
    const Case cases[] = {
        {ID_LOOKUP_ONLINE_DICT, "https://words.example/jp/jc/" + encoded, true},
        {ID_TRANSLATE_BAIDU, "https://words.example/#auto2auto%7C" + encoded, true},
        {ID_TRANSLATE_GOOGLE, "https://words.example/#auto/zh-CN/" + encoded, true},
        {CVelmoraView::kTranslateSelectionCommand,
         "https://words.example/?hl=zh-CN&tab=wT#en/zh-CN/" + encoded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Set back for each case, because the online look-ups change the mode and the next case
        // has to start from the same one.
        theApp.g_strDictMode = u"OnWordHome"_s;
        sink.commands.clear();
        player.state = CPlaybackClock::kPlaying;
        view->Edit()->SetSel(0, int(text.size()));
        view->OnCommand(c.id);
        EXPECT_EQ(pane.BrowserView()->RequestedUrl().toEncoded().toStdString(),
                  c.address.toStdString());
        EXPECT_EQ(view->LastAddress(), pane.BrowserView()->RequestedUrl());
        EXPECT_TRUE(pane.isVisible());
        EXPECT_EQ(sink.commands.contains(u"PelkSoftPlayerPause:"_s), c.pauses);
        // The look-ups that pause also switch the pane to the web. The plain translation leaves
        // both the mode and the playback as they were.
        EXPECT_EQ(theApp.g_strDictMode, c.pauses ? u"OnWordWeb"_s : u"OnWordHome"_s);
        if (c.pauses) {
            EXPECT_EQ(pane.WordBox()->text(), u"日本 語&a#b"_s);
        }
    }
    // The pane was opened by the first case and stayed visible, so the other three did not dock it
    // again.
    EXPECT_EQ(docked, 1); // only when the pane was hidden
    EXPECT_EQ(refreshed, 3);

    // A lesson that is not playing is left alone.
    sink.commands.clear();
    // Any state other than kPlaying will do here. A pause sent now would be pointless, and with a
    // toggling pause it would even start the lesson.
    player.state = 4;
    view->OnCommand(ID_LOOKUP_ONLINE_DICT);
    EXPECT_TRUE(sink.commands.isEmpty());

    // Nothing selected: the local look-up and the save warn, also after an earlier selection.
    for (const auto& [id, warning] : {std::pair{ID_LOOKUP_LOCAL_DICT, u"请选择要查询的词汇。"_s},
                                      std::pair{ID_SAVE_TO_WORDBOOK, u"请选择要保存的词汇。"_s}}) {
        theApp.g_strTimedMessageText.clear();
        // A caret without a selection. The word of the earlier look-up is still stored, and it
        // must be neither used again nor changed.
        view->Edit()->SetSel(3, 3);
        const QString before = theApp.g_strCurWord;
        view->OnCommand(id);
        EXPECT_EQ(theApp.g_strTimedMessageText, warning);
        EXPECT_EQ(theApp.g_nTimedMessageKind, 2);
        EXPECT_EQ(theApp.g_strCurWord, before);
    }
    // The local look-up keeps the lesson playing.
    sink.commands.clear();
    player.state = CPlaybackClock::kPlaying;
    // The text starts with two blanks, so characters 2 to 4 are its first two written ones.
    view->Edit()->SetSel(2, 4);
    view->OnCommand(ID_LOOKUP_LOCAL_DICT);
    EXPECT_EQ(theApp.g_strCurWord, u"日本"_s);
    EXPECT_EQ(pane.WordBox()->text(), u"日本"_s);
    EXPECT_EQ(theApp.g_strDictMode, u"OnWordHome"_s);
    EXPECT_TRUE(sink.commands.isEmpty());
}

// A word double-clicked in the sentence being followed, while the lesson plays on into the
// next one: the local look-up shows its entry in the pane, and it is saved to the book.
TEST_F(Practice, AWordOfTheCurrentSentenceIsLookedUpAndSaved)
{
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(theApp.g_strBaseDictPath, CSqliteDb::OpenMode::ReadWriteCreate));
        // Exec runs both statements, the table and its one entry. The doubled backslash stores a
        // backslash and an n in the entry, not a line break.
        ASSERT_TRUE(
            db.Exec(u"create table oxford7(keyword varchar(255) primary key, "
                    u"detailtxt text);"
                    u"insert into oxford7 values('週末', '週末　【しゅうまつ】\\n周末')"_s));
    }
    theApp.g_strDictMode = u"OnWordHome"_s;
    theApp.g_strQuietSave.clear(); // the resting-mouse look-up's
    CDetailWordPane pane(nullptr, &clock);
    view->SetWordPane(&pane);
    Load({{0, 3000, u"週末に何をしますか。\n"_s, u"周末做什么？\n"_s},
          {3000, 6000, u"土曜日は映画を見ます。\n"_s, u"星期六看电影。\n"_s}});
    player.time = 1000;
    clock.Advance(100);
    // The highlight covering sentence 0 shows that following has taken it up, which is the
    // situation the double click is meant to happen in.
    ASSERT_EQ(view->Edit()->HighlightEnd(), theApp.SentenceRecords[0].fgntxtlen);
    CTranscriptEdit* edit = view->Edit();
    // Aims inside the second character of the word at half the line's height, so the click is
    // clear of the line's edges and the selection has to grow backwards to the word's start.
    DoubleClickAt(edit->viewport(), edit->PosFromChar(1) + QPoint(2, view->GetLineHeight() / 2));
    ASSERT_EQ(edit->SelectedText(), u"週末"_s);
    // Time 4000 lies in sentence 1. Following moves its highlight there, and the selected word
    // must outlive that for the commands below.
    player.time = 4000;
    clock.Advance(1000);
    ASSERT_EQ(theApp.g_nCurSentence, 1);

    view->OnCommand(ID_LOOKUP_LOCAL_DICT);
    EXPECT_EQ(pane.WordBox()->text(), u"週末"_s);
    EXPECT_EQ(theApp.g_strLookupResult, u"true"_s);
    // The entry is shown from a local page written for it, so the pane's address and the file's
    // content are checked separately.
    EXPECT_EQ(pane.BrowserView()->RequestedUrl(),
              QUrl::fromLocalFile(theApp.g_strDictEntryPagePath));
    EXPECT_TRUE(ReadFile(theApp.g_strDictEntryPagePath).contains("周末"));
    view->OnCommand(ID_SAVE_TO_WORDBOOK);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"保存成功！"_s);
    CSqliteDb book;
    QueryResult rows;
    // The test never creates the book, so opening it read-only succeeds only if saving the word
    // made it.
    ASSERT_TRUE(book.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadOnly));
    ASSERT_TRUE(book.QueryAll(u"select stroriginalword from tablename"_s, rows));
    // The first cell is the column's heading. What follows must be the one saved word and nothing
    // else.
    EXPECT_EQ(rows.cells.mid(1), QStringList{u"週末"_s});
}

} // namespace
