// The media player over the real libvlc, playing generated media with dummy outputs.
#include "core/velmora.h"
#include "playback/vlcplayer.h"
#include "support/stopgate.h"
#include "support/testmedia.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <vlc/vlc.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// The test binary's own libvlc calls come before libvlc's, to make libvlc lag as a busy one
// does: a track count can be read one track behind the list libvlc gives next, and pauses can be
// held back from libvlc and handed on later, in order.
namespace {

std::atomic<int> g_countsBehind{0};
std::mutex g_pausesMutex;
bool g_holdPauses = false;
std::vector<int> g_pausesAsked;
std::vector<std::pair<libvlc_media_player_t*, int>> g_heldPauses;

template <typename Function>
Function Libvlcs(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using SetPause = void (*)(libvlc_media_player_t*, int);

// While it lives, the pauses the player asks for are noted and kept from libvlc, which goes on
// showing what it did before; they reach libvlc when it ends.
class CHeldPauses
{
public:
    CHeldPauses()
    {
        std::lock_guard lock(g_pausesMutex);
        g_holdPauses = true;
        g_pausesAsked.clear();
    }
    ~CHeldPauses()
    {
        std::vector<std::pair<libvlc_media_player_t*, int>> held;
        {
            std::lock_guard lock(g_pausesMutex);
            g_holdPauses = false;
            held = std::exchange(g_heldPauses, {});
        }
        static const auto libvlcs = Libvlcs<SetPause>("libvlc_media_player_set_pause");
        for (const auto& [player, doPause] : held)
            libvlcs(player, doPause);
    }
    // 1 for each pause asked, 0 for each resume.
    std::vector<int> Asked() const
    {
        std::lock_guard lock(g_pausesMutex);
        return g_pausesAsked;
    }
    // The libvlc player the first pause held was asked of.
    libvlc_media_player_t* Player() const
    {
        std::lock_guard lock(g_pausesMutex);
        return g_heldPauses.empty() ? nullptr : g_heldPauses.front().first;
    }
};

// While it lives, libvlc's track counts are one behind its lists.
struct CCountsBehind
{
    CCountsBehind() { g_countsBehind = 1; }
    ~CCountsBehind() { g_countsBehind = 0; }
};

} // namespace

extern "C" int libvlc_video_get_spu_count(libvlc_media_player_t* player)
{
    using Count = int (*)(libvlc_media_player_t*);
    static const auto libvlcs = Libvlcs<Count>("libvlc_video_get_spu_count");
    return libvlcs(player) - g_countsBehind;
}

extern "C" int libvlc_audio_get_track_count(libvlc_media_player_t* player)
{
    using Count = int (*)(libvlc_media_player_t*);
    static const auto libvlcs = Libvlcs<Count>("libvlc_audio_get_track_count");
    return libvlcs(player) - g_countsBehind;
}

extern "C" void libvlc_media_player_set_pause(libvlc_media_player_t* player, int doPause)
{
    static const auto libvlcs = Libvlcs<SetPause>("libvlc_media_player_set_pause");
    {
        std::lock_guard lock(g_pausesMutex);
        g_pausesAsked.push_back(doPause);
        if (g_holdPauses) {
            g_heldPauses.emplace_back(player, doPause);
            return;
        }
    }
    libvlcs(player, doPause);
}

namespace {

class VlcPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_media = new TestMedia; }
    static void TearDownTestSuite()
    {
        delete s_media;
        s_media = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_media->error.isEmpty()) << s_media->error.toStdString(); }

    static bool WaitState(CVlcPlayer& p, int state, int ms = 60000)
    {
        return WaitUntil([&] { return p.GetState() == state; }, ms);
    }
    // Plays the wave file on a player of its own until its media time has gone on by `ms`:
    // meanwhile a player that kept playing would have moved about as far.
    static void PlayAnotherFor(qint64 ms)
    {
        CVlcPlayer other;
        ASSERT_TRUE(other.OpenPath(s_media->wav));
        ASSERT_EQ(other.Play(), 0);
        ASSERT_TRUE(WaitUntil([&] { return other.GetTime() > 0; }));
        const qint64 from = other.GetTime();
        ASSERT_TRUE(WaitUntil([&] { return other.GetTime() >= from + ms; }));
        other.Stop();
    }

    static TestMedia* s_media;
};
TestMedia* VlcPlayerTest::s_media = nullptr;

TEST_F(VlcPlayerTest, PlaysAWaveFileToItsEnd)
{
    CVlcPlayer player;
    ASSERT_TRUE(player.IsValid());
    EXPECT_EQ(player.GetTime(), -1);
    EXPECT_EQ(player.GetState(), CVlcPlayer::NothingSpecial);
    ASSERT_TRUE(player.OpenPath(s_media->wav));
    EXPECT_TRUE(player.GetMrl().startsWith(u"file://"_s));
    EXPECT_EQ(player.GetState(), CVlcPlayer::NothingSpecial) << "opening does not play";

    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() > 0; }, 60000));
    const qint64 first = player.GetTime();
    EXPECT_NEAR(player.GetLength(), 3000, 50);
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() > first; }, 60000)) << "time advances";
    EXPECT_GT(player.GetPosition(), 0.0f);
    EXPECT_GT(player.GetReadBytes(), 0);
    EXPECT_TRUE(WaitState(player, CVlcPlayer::Ended, 60000));
}

struct SeekCase
{
    const char* name;
    bool beforePlay;
    bool reopen; // a new open between the seek and Play drops the seek
    qint64 target;
    qint64 expectLow;
    qint64 expectHigh;
};

class VlcPlayerSeekTest : public VlcPlayerTest, public ::testing::WithParamInterface<SeekCase>
{
};

TEST_P(VlcPlayerSeekTest, SeekBeforeTheMediaPlaysTakesEffectOnceItPlays)
{
    const SeekCase& c = GetParam();
    CVlcPlayer player;
    ASSERT_TRUE(player.OpenPath(s_media->video));
    if (c.beforePlay)
        player.SetTime(c.target);
    if (c.reopen) {
        ASSERT_TRUE(player.OpenPath(s_media->video));
    }
    ASSERT_EQ(player.Play(), 0);
    if (!c.beforePlay)
        player.SetTime(c.target);
    if (!c.reopen) {
        EXPECT_EQ(player.GetTime(), std::max<qint64>(c.target, 0))
            << "the pending target is the time";
    }

    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
    qint64 landed = -1;
    ASSERT_TRUE(WaitUntil([&] { return (landed = player.GetTime()) > 0; }, 60000));
    EXPECT_GE(landed, c.expectLow);
    EXPECT_LE(landed, c.expectHigh);
    player.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VlcPlayerSeekTest,
    ::testing::Values(SeekCase{"RightAfterPlay", false, false, 2500, 2300, 3600},
                      SeekCase{"BeforePlay", true, false, 2000, 1800, 3100},
                      SeekCase{"DroppedByNewOpen", true, true, 3000, 0, 1500},
                      SeekCase{"NegativeIsStart", false, false, -5000, 0, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VlcPlayerTest, ASeekNearTheStartIsAppliedNotTakenForDone)
{
    // A target within a second of the start must still be sought to: played from 0 instead,
    // the media's time would run about the wall clock's time behind the target.
    for (const qint64 target : {600, 1200}) {
        CVlcPlayer player;
        ASSERT_TRUE(player.OpenPath(s_media->wav));
        player.SetTime(target);
        ASSERT_EQ(player.Play(), 0);
        ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
        // The time reads as the target until the seek has landed (within a tenth of a second
        // of it); the first time after that is near the target, not near the start.
        qint64 first = -1;
        ASSERT_TRUE(WaitUntil([&] {
            first = player.GetTime();
            return first > 0 && first != target;
        }));
        EXPECT_GE(first, target * 3 / 4) << "target " << target;
        player.Stop();
    }
}

TEST_F(VlcPlayerTest, SeekWhilePlayingLandsNearItsTarget)
{
    CVlcPlayer player;
    ASSERT_TRUE(player.OpenPath(s_media->video));
    player.Play();
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() > 0; }, 60000));
    player.SetTime(3000);
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() >= 2900; }, 60000));
    EXPECT_LE(player.GetTime(), 4000);
}

TEST_F(VlcPlayerTest, PauseHoldsTheTimeAndPauseAgainResumes)
{
    CVlcPlayer player;
    ASSERT_TRUE(player.OpenPath(s_media->video));
    player.Pause(); // nothing started: no effect
    EXPECT_EQ(player.GetState(), CVlcPlayer::NothingSpecial);
    player.Play();
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() > 0; }, 60000));

    player.Pause();
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Paused, 60000));
    const qint64 held = player.GetTime();
    PlayAnotherFor(500);
    EXPECT_EQ(player.GetState(), CVlcPlayer::Paused);
    EXPECT_NEAR(player.GetTime(), held, 60);

    player.Pause();
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing, 60000));
    EXPECT_TRUE(WaitUntil([&] { return player.GetTime() > held + 200; }, 60000));

    QElapsedTimer stopping;
    stopping.start();
    player.Stop();
    // A stop waits for libvlc at most its own bound.
    EXPECT_LT(stopping.elapsed(), CVlcPlayer::kStopWaitMs + kBusyMachineRoomMs);
    EXPECT_EQ(player.GetState(), CVlcPlayer::Stopped);
}

// A pause libvlc has not acted on yet is reported at once, and the next pause resumes while
// libvlc still shows the play: a learner's quick pause and resume are not lost to the lag.
TEST_F(VlcPlayerTest, WhileLibvlcLagsBehindAPauseTheNextPauseResumes)
{
    CVlcPlayer player;
    ASSERT_TRUE(player.OpenPath(s_media->video));
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return player.GetState() == CVlcPlayer::Playing && player.GetTime() > 0; }));
    libvlc_media_player_t* libvlcPlayer = nullptr;
    {
        CHeldPauses held;
        player.Pause();
        EXPECT_EQ(player.GetState(), CVlcPlayer::Paused) << "the pause asked for";
        player.Pause();
        EXPECT_EQ(player.GetState(), CVlcPlayer::Playing) << "the next pause resumes";
        player.Pause();
        EXPECT_EQ(player.GetState(), CVlcPlayer::Paused);
        EXPECT_EQ(held.Asked(), (std::vector{1, 0, 1}));
        libvlcPlayer = held.Player();
    }
    // libvlc has them all now and ends paused, as reported; a pause then resumes it.
    ASSERT_NE(libvlcPlayer, nullptr);
    ASSERT_TRUE(
        WaitUntil([&] { return libvlc_media_player_get_state(libvlcPlayer) == libvlc_Paused; }));
    EXPECT_EQ(player.GetState(), CVlcPlayer::Paused);
    const qint64 heldAt = player.GetTime();
    player.Pause();
    EXPECT_TRUE(WaitUntil([&] { return player.GetTime() > heldAt + 200; }));
    EXPECT_EQ(player.GetState(), CVlcPlayer::Playing);
    player.Stop();
}

// A libvlc stop that does not end (its thread held as a stuck input holds it): Stop, a new open
// and the destructor come back, the player plays the next media on a new libvlc player at the
// learner's speed, and the old one is released once its stop ends. A media never played has no input to end: its stop
// is never held.
TEST_F(VlcPlayerTest, AStopThatDoesNotEndHoldsNeitherTheCallerNorTheNextMedia)
{
    {
        CVlcPlayer player;
        ASSERT_TRUE(player.OpenPath(s_media->video));
        {
            CStopGate unplayed;
            player.Stop();
            EXPECT_EQ(unplayed.Held(), 0);
        }
        ASSERT_EQ(player.Play(), 0);
        ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
        ASSERT_EQ(player.SetRate(0.75f), 0);
        CStopGate gate;
        player.Stop();
        EXPECT_EQ(gate.Held(), 1);
        EXPECT_FALSE(gate.HeldTooLong()) << "the stop held its caller";
        EXPECT_EQ(player.GetState(), CVlcPlayer::Stopped);
        EXPECT_GE(CVlcPlayer::StopsStillRunning(), 1);
        EXPECT_FLOAT_EQ(player.GetRate(), 0.75f) << "the new player keeps the learner's speed";

        // The stopped media plays again, then the next one.
        ASSERT_EQ(player.Play(), 0);
        EXPECT_TRUE(WaitUntil([&] { return player.GetTime() > 200; }, 60000));
        ASSERT_TRUE(player.OpenPath(s_media->wav));
        ASSERT_EQ(player.Play(), 0);
        ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing, 60000));
        EXPECT_TRUE(WaitUntil([&] { return player.GetTime() > 200; }, 60000));
        EXPECT_TRUE(player.GetMrl().endsWith(u"tone.wav"_s));
        gate.Open();
        EXPECT_FALSE(gate.HeldTooLong());
    }
    EXPECT_TRUE(WaitUntil([] { return CVlcPlayer::StopsStillRunning() == 0; }, 60000));
}

// A seek while paused is held, read back as the time, and made once playback resumes: libvlc
// never seeks a paused input. Pause, seek and play in one go (as a repeat's jump back does)
// lands too.
TEST_F(VlcPlayerTest, ASeekWhilePausedIsMadeOnTheResume)
{
    CVlcPlayer player;
    ASSERT_TRUE(player.OpenPath(s_media->video));
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() > 1500; }, 60000));
    player.Pause();
    EXPECT_EQ(player.GetState(), CVlcPlayer::Paused); // asked for, even while libvlc lags
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() > 0 && player.GetState() == CVlcPlayer::Paused; }, 60000));
    const float pausedAt = player.GetPosition();
    ASSERT_GT(pausedAt, 0.3f); // past 1.5 s of 4 s
    player.SetTime(500);
    EXPECT_EQ(player.GetTime(), 500);
    PlayAnotherFor(300);
    EXPECT_EQ(player.GetTime(), 500);
    EXPECT_EQ(player.GetState(), CVlcPlayer::Paused);
    // libvlc itself has not been moved while paused.
    EXPECT_NEAR(player.GetPosition(), pausedAt, 0.02f);
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing, 60000));
    ASSERT_TRUE(WaitUntil([&] { return player.GetTime() > 600; }, 60000));
    EXPECT_LT(player.GetTime(), 1400);

    player.Pause();
    player.SetTime(200);
    player.Play();
    ASSERT_TRUE(WaitUntil([&] { return player.GetState() == CVlcPlayer::Playing && player.GetTime() > 250; }, 60000));
    EXPECT_LT(player.GetTime(), 1200);
}

TEST_F(VlcPlayerTest, RateOneAndAHalfPlaysFaster)
{
    // Media time gained per wall-clock time, measured from the first time libvlc reports.
    auto speed = [&](float rate) {
        CVlcPlayer player;
        player.OpenPath(s_media->video);
        EXPECT_EQ(player.SetRate(rate), 0);
        player.Play();
        EXPECT_TRUE(WaitUntil([&] { return player.GetTime() > 0; }, 60000));
        const qint64 start = player.GetTime();
        QElapsedTimer wall;
        wall.start();
        EXPECT_TRUE(WaitUntil([&] { return player.GetTime() >= start + 1500; }));
        const double gained = double(player.GetTime() - start);
        const double ratio = gained / double(wall.elapsed());
        EXPECT_FLOAT_EQ(player.GetRate(), rate);
        player.Stop();
        return ratio;
    };
    const double normal = speed(1.0f);
    const double fast = speed(1.5f);
    EXPECT_GT(fast, normal * 1.25) << "normal " << normal << ", fast " << fast;
}

TEST_F(VlcPlayerTest, AudioTracksAreListedAndChosenByMenuPosition)
{
    CVlcPlayer player;
    player.OpenPath(s_media->video);
    player.Play();
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
    ASSERT_TRUE(WaitUntil([&] { return player.AudioTracks().size() == 3; }, 60000));

    theApp.g_arrAudioTracks = QStringList{u"stale"_s};
    player.ListAudioTracks();
    const QList<VlcTrackEntry> tracks = player.AudioTracks();
    ASSERT_EQ(theApp.g_arrAudioTracks.size(), 3);
    EXPECT_EQ(theApp.g_arrAudioTracks[0], u"Disable::-1"_s);
    EXPECT_EQ(theApp.g_arrAudioTracks[1], u"Japanese::"_s + QString::number(tracks[1].id));
    EXPECT_EQ(theApp.g_arrAudioTracks[2], u"Chinese::"_s + QString::number(tracks[2].id));

    // Positions are mapped to libvlc's ids, which are not the positions.
    EXPECT_EQ(player.SetAudioTrack(2), 0);
    EXPECT_TRUE(WaitUntil([&] { return player.GetAudioTrack() == tracks[2].id; }, 60000));
    EXPECT_EQ(player.SetAudioTrack(1), 0);
    EXPECT_TRUE(WaitUntil([&] { return player.GetAudioTrack() == tracks[1].id; }, 60000));
    EXPECT_EQ(player.SetAudioTrack(5), -1) << "no such entry";
    EXPECT_EQ(player.GetAudioTrack(), tracks[1].id);
}

// A track count read apart from libvlc's list may be one behind it, as libvlc adds a track while
// the media plays: the lists, the menus and the choice by position come from the list alone.
TEST_F(VlcPlayerTest, TrackListsAndMenusAreOneReadOfLibvlcsList)
{
    CVlcPlayer player;
    player.OpenPath(s_media->video);
    player.Play();
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
    ASSERT_TRUE(player.SetSubtitleFile(s_media->srt[0]));
    ASSERT_TRUE(WaitUntil(
        [&] { return player.SubtitleTracks().size() == 2 && player.AudioTracks().size() == 3; },
        60000));

    CCountsBehind behind;
    EXPECT_EQ(player.SubtitleTracks().size(), 2);
    EXPECT_EQ(player.AudioTracks().size(), 3);
    player.ListSubtitleTracks();
    player.ListAudioTracks();
    EXPECT_EQ(theApp.g_arrSubtitleTracks.size(), 2) << "the newest subtitle track is in the menu";
    EXPECT_EQ(theApp.g_arrAudioTracks.size(), 3);
    EXPECT_EQ(player.SetSpu(1), 0);
    EXPECT_EQ(player.SetAudioTrack(2), 0);
    player.Stop();
}

TEST_F(VlcPlayerTest, AnAddedSubtitleFileBecomesATrack)
{
    CVlcPlayer player;
    player.OpenPath(s_media->video);
    player.Play();
    ASSERT_TRUE(WaitState(player, CVlcPlayer::Playing));
    EXPECT_LE(player.GetSpuCount(), 0);
    ASSERT_TRUE(player.SetSubtitleFile(s_media->srt[0]));
    ASSERT_TRUE(WaitUntil([&] { return player.SubtitleTracks().size() == 2; }, 60000));

    player.ListSubtitleTracks();
    const QList<VlcTrackEntry> tracks = player.SubtitleTracks();
    ASSERT_EQ(theApp.g_arrSubtitleTracks.size(), 2);
    EXPECT_EQ(theApp.g_arrSubtitleTracks[0], u"Disable::-1"_s);
    EXPECT_TRUE(theApp.g_arrSubtitleTracks[1].endsWith(u"::"_s + QString::number(tracks[1].id)));
    EXPECT_TRUE(WaitUntil([&] { return player.GetSpu() == tracks[1].id; }, 60000)) << "shown";

    EXPECT_EQ(player.SetSpu(-1), 0);
    EXPECT_TRUE(WaitUntil([&] { return player.GetSpu() == -1; }, 60000));
    EXPECT_EQ(player.SetSpu(1), 0);
    EXPECT_TRUE(WaitUntil([&] { return player.GetSpu() == tracks[1].id; }, 60000));
    EXPECT_EQ(player.SetSpu(2), -1);
}

struct FailureCase
{
    const char* name;
    int kind; // 0 missing file, 1 text file named .mp4, 2 closed loopback port
};

class VlcPlayerFailureTest : public VlcPlayerTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(VlcPlayerFailureTest, UnplayableMediaEndsInTheErrorStateWithinBoundedTime)
{
    CVlcPlayer player;
    switch (GetParam().kind) {
    case 0:
        ASSERT_TRUE(player.OpenPath(s_media->missing));
        break;
    case 1:
        ASSERT_TRUE(player.OpenPath(s_media->textMp4));
        break;
    default:
        ASSERT_TRUE(player.OpenLocation(u"http://127.0.0.1:%1/x.mp4"_s.arg(ClosedLoopbackPort()),
                                        u":network-caching=20000"_s));
    }
    ASSERT_EQ(player.Play(), 0);
    player.SetTime(1500);
    EXPECT_TRUE(WaitUntil([&] { return player.GetState() == CVlcPlayer::Error; }));
    EXPECT_LE(player.GetLength(), 0);
    QElapsedTimer stopping;
    stopping.start();
    player.Stop();
    // A stop waits for libvlc at most its own bound.
    EXPECT_LT(stopping.elapsed(), CVlcPlayer::kStopWaitMs + kBusyMachineRoomMs);

    // The same player still plays a good file afterwards.
    ASSERT_TRUE(player.OpenPath(s_media->wav));
    player.Play();
    EXPECT_TRUE(WaitState(player, CVlcPlayer::Playing));
}

INSTANTIATE_TEST_SUITE_P(Cases, VlcPlayerFailureTest,
                         ::testing::Values(FailureCase{"MissingFile", 0},
                                           FailureCase{"TextFileNamedMp4", 1},
                                           FailureCase{"ClosedPort", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VlcPlayerTest, AFailedInstanceMakesEveryOperationASafeFailure)
{
    const QByteArray saved = qgetenv("VELMORA_VLC_ARGS");
    qputenv("VELMORA_VLC_ARGS", "--no-such-option-of-velmora");
    CVlcPlayer player;
    qputenv("VELMORA_VLC_ARGS", saved);

    EXPECT_FALSE(player.IsValid());
    EXPECT_EQ(theApp.g_nTimedMessageKind, 1) << "the user is told";
    EXPECT_EQ(theApp.g_strTimedMessageText, u"播放器无法启动，不能播放媒体。"_s);
    EXPECT_FALSE(player.OpenPath(s_media->wav));
    EXPECT_FALSE(player.OpenLocation(u"http://127.0.0.1:1/x.mp4"_s, QString()));
    EXPECT_EQ(player.Play(), -1);
    player.Pause();
    player.SetTime(1000);
    player.Stop();
    EXPECT_EQ(player.GetState(), CVlcPlayer::NothingSpecial);
    EXPECT_EQ(player.GetTime(), -1);
    EXPECT_EQ(player.GetLength(), -1);
    EXPECT_EQ(player.SetVolume(50), -1);
    EXPECT_FALSE(player.IsMuted());
    EXPECT_FALSE(player.SetSubtitleFile(s_media->srt[0]));
    EXPECT_EQ(player.SetSpu(0), -1);
    EXPECT_EQ(player.SetAudioTrack(-1), -1);
    EXPECT_EQ(player.GetReadBytes(), 0);
    EXPECT_TRUE(player.GetMrl().isEmpty());
    theApp.g_arrAudioTracks = QStringList{u"stale"_s};
    player.ListAudioTracks();
    EXPECT_TRUE(theApp.g_arrAudioTracks.isEmpty());
}

TEST_F(VlcPlayerTest, APreparedInstanceServesOnlyAPlayerOfTheSameArguments)
{
    const QByteArray saved = qgetenv("VELMORA_VLC_ARGS");
    const QByteArray broken = "--no-such-option-of-velmora";
    // Prepared with one set of arguments, the next player is made with another: the prepared
    // instance must not stand in for it, whether it failed or worked.
    for (const auto& [prepareWith, playWith] :
         {std::pair{saved, saved}, std::pair{saved, broken}, std::pair{broken, saved}}) {
        qputenv("VELMORA_VLC_ARGS", prepareWith);
        CVlcPlayer::PrepareInstance();
        qputenv("VELMORA_VLC_ARGS", playWith);
        CVlcPlayer player;
        qputenv("VELMORA_VLC_ARGS", saved);
        SCOPED_TRACE(prepareWith.toStdString() + " / " + playWith.toStdString());
        ASSERT_EQ(player.IsValid(), playWith == saved);
        if (player.IsValid()) {
            ASSERT_TRUE(player.OpenPath(s_media->wav));
            ASSERT_EQ(player.Play(), 0);
            EXPECT_TRUE(WaitState(player, CVlcPlayer::Playing));
        }
    }
    // One nobody took is released; dropping again does nothing.
    CVlcPlayer::PrepareInstance();
    CVlcPlayer::DropPreparedInstance();
    CVlcPlayer::DropPreparedInstance();
    CVlcPlayer after;
    EXPECT_TRUE(after.IsValid());
}

TEST_F(VlcPlayerTest, ThreePlayersPlayAtTheSameTimeEachWithItsOwnInstance)
{
    CVlcPlayer players[3];
    for (CVlcPlayer& p : players) {
        ASSERT_TRUE(p.IsValid());
        ASSERT_TRUE(p.OpenPath(s_media->wav));
        ASSERT_EQ(p.Play(), 0);
    }
    for (CVlcPlayer& p : players)
        EXPECT_TRUE(WaitState(p, CVlcPlayer::Playing));
    // The frame sets the main and the auxiliary player's volume one after the other.
    EXPECT_EQ(players[0].SetVolume(80), 0);
    EXPECT_EQ(players[1].SetVolume(80), 0);
    players[1].Stop();
    EXPECT_EQ(players[0].GetState(), CVlcPlayer::Playing);
    EXPECT_EQ(players[2].GetState(), CVlcPlayer::Playing);
}

TEST(VlcTrackList, DescriptionsBecomeTracks)
{
    auto d = [](int id, const char* name) { return VlcTrackDescription{id, QByteArray(name)}; };
    const struct
    {
        QList<VlcTrackDescription> descriptions;
        QStringList expected;
    } cases[] = {
        {{d(-1, "Disable"), d(3, "chs")}, {u"Disable::-1"_s, u"chs::3"_s}},
        // Blank and one-character names are left out; the later ones move up.
        {{d(-1, "Disable"), d(1, " x "), d(2, "   "), d(3, "  jpn  ")},
         {u"Disable::-1"_s, u"jpn::3"_s}},
        // One Chinese character is three bytes: it stays.
        {{d(5, "中")}, {u"中::5"_s}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVlcPlayer::FormatTrackList(CVlcPlayer::FilterTracks(c.descriptions)),
                  c.expected);
}

TEST(VlcTrackList, MenusKeepDisableAndTheNewestTracks)
{
    QList<VlcTrackEntry> fourteen{{-1, u"Disable"_s}};
    for (int id = 1; id <= 13; ++id)
        fourteen.append({id, u"Track"_s});
    auto ids = [](const QList<VlcTrackEntry>& tracks) {
        QList<int> result;
        for (const VlcTrackEntry& t : tracks)
            result.append(t.id);
        return result;
    };
    EXPECT_EQ(ids(CVlcPlayer::MenuTracks(fourteen, 8)), (QList<int>{-1, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(ids(CVlcPlayer::MenuTracks(fourteen.mid(1), 5)), (QList<int>{9, 10, 11, 12, 13}));
    EXPECT_EQ(ids(CVlcPlayer::MenuTracks(fourteen.mid(0, 3), 8)), (QList<int>{-1, 1, 2}));
    EXPECT_TRUE(CVlcPlayer::MenuTracks({}, 8).isEmpty());
}

TEST_F(VlcPlayerTest, LibvlcMessagesGoToABoundedLogNotToStandardError)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid() && QDir(program.path()).mkdir(u"AppData"_s));
    theApp.SetProgramFolder(program.path());
    // Standard error into a file for the test's span.
    QTemporaryDir errors;
    const QByteArray errorPath = QFile::encodeName(errors.filePath(u"stderr"_s));
    const int saved = ::dup(2);
    FILE* capture = std::fopen(errorPath.constData(), "w");
    ASSERT_NE(capture, nullptr);
    ::dup2(::fileno(capture), 2);
    {
        CVlcPlayer player;
        ASSERT_TRUE(player.IsValid());
        // A missing file makes libvlc report errors.
        ASSERT_TRUE(player.OpenPath(s_media->missing));
        player.Play();
        EXPECT_TRUE(WaitState(player, CVlcPlayer::Error));
        player.Stop();
    }
    ::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);
    QFile log(CVlcPlayer::LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << CVlcPlayer::LogPath().toStdString();
    EXPECT_TRUE(log.readAll().contains("error: ")) << "libvlc's error is in the log";
    QFile err(QString::fromLocal8Bit(errorPath));
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_FALSE(err.readAll().contains("cannot open")) << "nothing of libvlc's on stderr";

    // The bound: at most two files of at most kMaxLogBytes each, however much is written.
    const QByteArray line(999, 'x');
    for (qint64 written = 0; written < 3 * CVlcPlayer::kMaxLogBytes; written += line.size() + 1)
        CVlcPlayer::WriteLogLine(line);
    EXPECT_LE(QFileInfo(CVlcPlayer::LogPath()).size(), CVlcPlayer::kMaxLogBytes);
    EXPECT_LE(QFileInfo(CVlcPlayer::LogPath() + u".1"_s).size(), CVlcPlayer::kMaxLogBytes);
    EXPECT_EQ(QDir(QFileInfo(CVlcPlayer::LogPath()).absolutePath()).entryList(QDir::Files).size(),
              2);

    // The log stays open between messages (libvlc writes dozens while it starts): one
    // descriptor of the program's names it, however many lines were written.
    const auto openLogs = [] {
        int count = 0;
        const QString log = QFileInfo(CVlcPlayer::LogPath()).canonicalFilePath();
        for (const QFileInfo& fd : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::Files | QDir::System))
            count += fd.symLinkTarget() == log;
        return count;
    };
    CVlcPlayer::WriteLogLine("one");
    CVlcPlayer::WriteLogLine("two");
    EXPECT_EQ(openLogs(), 1);
    theApp.SetProgramFolder(QString());
    CVlcPlayer::WriteLogLine("none");
    theApp.SetProgramFolder(program.path());
    EXPECT_EQ(openLogs(), 0) << "a program folder's log is closed when the folder changes";
    theApp.SetProgramFolder(QString());
}

} // namespace
