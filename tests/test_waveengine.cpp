#include "platform/portaudiowavedevice.h"
#include "platform/queuedcall.h"
#include "platform/testwavedevice.h"
#include "playback/waveerrors.h"
#include "playback/waveplayer.h"
#include "playback/wavereader.h"
#include "playback/waverecorder.h"
#include "playback/wavewriter.h"
#include "support/testutil.h"
#include "support/wavetestutil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kFrameBytes = 4; // 16 bits, 2 channels

// The test device's signal for frames [0, frames).
QByteArray Signal(int64_t frames)
{
    QByteArray out(int(frames * kFrameBytes), '\0');
    for (int64_t k = 0; k < frames; ++k)
        CTestWaveDevice::SignalFrame(k, out.data() + k * kFrameBytes, kFrameBytes);
    return out;
}

// Index of the first frame of `data` that is not the signal, or -1.
int64_t FirstWrongFrame(const QByteArray& data)
{
    const QByteArray expected = Signal(data.size() / kFrameBytes);
    for (int64_t k = 0; k < data.size() / kFrameBytes; ++k) {
        if (std::memcmp(data.constData() + k * kFrameBytes, expected.constData() + k * kFrameBytes,
                        kFrameBytes) != 0)
            return k;
    }
    return -1;
}

// A take's samples, as its file holds them.
QByteArray TakeData(const QString& path)
{
    CWaveReader reader(path);
    QByteArray data(int(reader.DataBytes()), '\0');
    uint32_t length = reader.DataBytes();
    reader.Read(data.data(), length);
    return data;
}

// Two threads that spin while it lives, when `on`: a busy machine.
class CBusyLoad
{
public:
    explicit CBusyLoad(bool on) : m_spin(on)
    {
        for (int i = 0; on && i < 2; ++i)
            m_threads.emplace_back([this] {
                while (m_spin) {
                }
            });
    }
    ~CBusyLoad()
    {
        m_spin = false;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_spin;
    std::vector<std::thread> m_threads;
};

// Waits until the test device's clock has ended `n` more ticks (5 ms each).
bool WaitForTicks(const CTestWaveDevice& device, int n)
{
    const int64_t until = device.Ticks() + n;
    return WaitUntil([&] { return device.Ticks() >= until; }, 60000);
}

// Errors as the UI thread sees them, with the thread each arrived on.
struct ErrorLog
{
    explicit ErrorLog(CWaveIOBase& engine)
    {
        QObject::connect(&engine, &CWaveIOBase::errorOccurred, &context,
                         [this](CWaveIOBase::Error error) {
                             errors.push_back(error);
                             onUiThread = onUiThread && QThread::currentThread() ==
                                                            QCoreApplication::instance()->thread();
                         });
    }
    QObject context;
    std::vector<CWaveIOBase::Error> errors;
    bool onUiThread = true;
};

// A device that misbehaves: it keeps every buffer it is given, even through Reset, or it
// refuses every buffer.
class CBrokenDevice : public CWaveDevice
{
public:
    enum class Fault { KeepsBuffers, RefusesBuffers };
    explicit CBrokenDevice(Fault fault) : m_fault(fault) {}

    bool Open(WaveDirection, const WaveFormat&, DoneCallback) override { return m_open = true; }
    bool IsOpen() const override { return m_open; }
    bool Prepare(CWaveHdr* b) override { return b->prepared = true; }
    bool Unprepare(CWaveHdr* b) override { return !(b->prepared = false); }
    bool Add(CWaveHdr*) override
    {
        ++added;
        return m_fault == Fault::KeepsBuffers;
    }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    bool Reset() override { return true; }
    void Close() override { m_open = false; }

    std::atomic<int> added{0};

private:
    Fault m_fault;
    bool m_open = false;
};

// The test device, noting how many buffers it had been given when it was started.
class CStartWatchDevice : public CTestWaveDevice
{
public:
    bool Add(CWaveHdr* buffer) override
    {
        const bool added = CTestWaveDevice::Add(buffer);
        if (added)
            ++m_added;
        return added;
    }
    bool Start() override
    {
        addedAtStart = m_added.load();
        return CTestWaveDevice::Start();
    }

    std::atomic<int> addedAtStart{-1};

private:
    std::atomic<int> m_added{0};
};

// A recording store that takes nothing and cannot move.
class CFullDiskStore : public CWaveDataStore
{
public:
    bool Write(const char*, uint32_t) override { return false; }
    WaveFormat GetFormat() const override { return {44100, 16, 2}; }
    bool Seek(int64_t, bool) override { throw WaveErrors::FileOperation(); }
};

// A device that keeps its last three buffers through its first Reset (a stalled driver; buffers
// come back in order) and gives them back only when asked, later. It notes a buffer added again
// while it still holds it: the engine took back a buffer the device could still write into.
class CLateDevice : public CWaveDevice
{
public:
    bool Open(WaveDirection, const WaveFormat&, DoneCallback done) override
    {
        m_done = std::move(done);
        return m_open = true;
    }
    bool IsOpen() const override { return m_open; }
    bool Prepare(CWaveHdr* b) override { return b->prepared = true; }
    bool Unprepare(CWaveHdr* b) override { return !(b->prepared = false); }
    bool Add(CWaveHdr* buffer) override
    {
        std::lock_guard lock(m_lock);
        if (std::find(m_held.begin(), m_held.end(), buffer) != m_held.end() ||
            std::find(m_kept.begin(), m_kept.end(), buffer) != m_kept.end())
            addedWhileHeld = true;
        m_held.push_back(buffer);
        ++added;
        return true;
    }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    bool Reset() override
    {
        std::lock_guard lock(m_lock);
        if (!m_stalledOnce) {
            m_stalledOnce = true;
            m_kept.assign(m_held.end() - 3, m_held.end());
            m_held.erase(m_held.end() - 3, m_held.end());
        }
        for (CWaveHdr* buffer : m_held)
            m_done(buffer);
        m_held.clear();
        return true;
    }
    void Close() override
    {
        Reset();
        m_open = false;
    }
    // The kept buffers come back, from the driver's own thread.
    void ReturnLate()
    {
        std::thread([this] {
            std::lock_guard lock(m_lock);
            for (CWaveHdr* buffer : m_kept)
                m_done(buffer);
            m_kept.clear();
        }).join();
    }

    std::atomic<int> added{0};
    std::atomic<bool> addedWhileHeld{false};

private:
    std::mutex m_lock;
    DoneCallback m_done;
    std::vector<CWaveHdr*> m_held, m_kept;
    bool m_stalledOnce = false;
    bool m_open = false;
};

// A recording store on a slow or hung disk: each Write waits until `release` or for `delayMs`.
class CSlowDiskStore : public CWaveDataStore
{
public:
    explicit CSlowDiskStore(int delayMs) : m_delayMs(delayMs) {}
    bool Write(const char*, uint32_t length) override
    {
        std::unique_lock lock(m_lock);
        ++writes;
        m_cv.wait_for(lock, std::chrono::milliseconds(m_delayMs), [this] { return m_released; });
        bytes += length;
        return true;
    }
    WaveFormat GetFormat() const override { return {44100, 16, 2}; }
    bool Seek(int64_t, bool) override { return true; }
    void Release()
    {
        {
            std::lock_guard lock(m_lock);
            m_released = true;
        }
        m_cv.notify_all();
    }
    std::atomic<int> writes{0};
    std::atomic<uint64_t> bytes{0};

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_released = false;
    int m_delayMs;
};

class WaveEngineTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(WaveEngineTest, RecordsTheSignalForTwoSecondsAcrossPauseAndResume)
{
    auto* device = new CTestWaveDevice;
    CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
    ErrorLog log(recorder);
    const QString path = Path(u"record.wav"_s);
    CWaveWriter writer(path, 44100, 16, 2);

    ASSERT_TRUE(recorder.Open(&writer));
    EXPECT_EQ(recorder.BufferSize(), 17640);
    EXPECT_EQ(recorder.BufferCount(), 8);
    ASSERT_TRUE(recorder.Start());
    ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 * 7 / 10; }));

    // Paused, the device captures nothing; the workers keep running.
    recorder.Pause();
    ASSERT_TRUE(WaitForTicks(*device, 2)); // a tick begun after the pause has ended
    const int64_t atPause = device->FramesProduced();
    ASSERT_TRUE(WaitForTicks(*device, 60));
    EXPECT_EQ(device->FramesProduced(), atPause);
    recorder.Resume();
    // A second pause and resume right after, so a buffer returned part-filled comes back too.
    ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 + 1000; }));
    recorder.Pause();
    recorder.Resume();

    ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 2 * 44100; }));
    EXPECT_TRUE(recorder.Close());
    EXPECT_EQ(recorder.BufferCount(), 0);
    ASSERT_TRUE(writer.Close());

    // What the device produced after the stop is not the recording's: the file holds the
    // signal up to the stop, in order.
    const int64_t produced = device->FramesProduced();
    const int64_t frames = writer.DataBytes() / kFrameBytes;
    EXPECT_EQ(device->FramesLost(), 0);
    EXPECT_LT(produced, 2 * 44100 + 44100 / 5); // recording ends within a fifth of a second
    EXPECT_LE(frames, produced);

    const QByteArray decoded = ExpectRecordingFormat(path, frames);
    ASSERT_EQ(decoded.size(), frames * kFrameBytes);
    EXPECT_EQ(FirstWrongFrame(decoded), -1);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(WaveEngineTest, StopRightAfterStartKeepsEveryByteAndTheEngineIsReusable)
{
    auto* device = new CStartWatchDevice;
    CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        const QString path = Path(u"%1.wav"_s.arg(cycle));
        CWaveWriter writer(path, 44100, 16, 2);
        ASSERT_TRUE(recorder.Open(&writer));
        ASSERT_TRUE(recorder.Start());
        // Like a sound card, the device drops what it captures without a buffer: every buffer
        // must be queued before it starts.
        EXPECT_EQ(device->addedAtStart, CWaveIOBase::kBufferCount * (cycle + 1));
        if (cycle == 2)
            QThread::msleep(250);
        EXPECT_TRUE(recorder.Close());
        ASSERT_TRUE(writer.Close());
        // Stop returns only once every buffer is back: what the device produced is in the file.
        EXPECT_EQ(device->FramesLost(), 0);
        CWaveReader reader(path);
        EXPECT_LE(reader.DataBytes(), uint32_t(device->FramesProduced() * kFrameBytes));
        EXPECT_EQ(reader.DataBytes() % kFrameBytes, 0u);
        QByteArray data(int(reader.DataBytes()), '\0');
        uint32_t length = reader.DataBytes();
        reader.Read(data.data(), length);
        EXPECT_EQ(FirstWrongFrame(data), -1);
    }
}

// A take is as long as the time recorded, within 50 ms, also from a device that hands over its
// input late (as a sound server does): the last buffers are waited for at the stop and at a
// pause, and what the device captured past the recorded time is left out. Run beside two busy
// threads as well.
TEST_F(WaveEngineTest, ATakeHoldsTheWholeTimeRecordedUpToItsStop)
{
    struct Case
    {
        const char* name;
        int delayMs;
        bool pause;
        bool busy;
    };
    for (const Case c : {Case{"on time", 0, false, false}, Case{"400 ms late", 400, false, false},
                         Case{"400 ms late with a pause", 400, true, false},
                         Case{"400 ms late, busy machine", 400, false, true}}) {
        SCOPED_TRACE(c.name);
        std::optional<CBusyLoad> load(std::in_place, c.busy);
        auto* device = new CTestWaveDevice;
        device->SetInputDelay(std::chrono::milliseconds(c.delayMs));
        CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
        const QString path = Path(u"take.wav"_s);
        CWaveWriter writer(path, 44100, 16, 2);
        ASSERT_TRUE(recorder.Open(&writer));
        QElapsedTimer recording;
        recording.start();
        ASSERT_TRUE(recorder.Start());
        qint64 recorded = 0;
        if (c.pause) {
            ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 / 2; }, 60000));
            recorded += recording.elapsed();
            recorder.Pause();
            ASSERT_TRUE(WaitForTicks(*device, 20));
            recording.restart();
            recorder.Resume();
        }
        ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 * 3 / 2; }, 60000));
        recorded += recording.elapsed();
        EXPECT_TRUE(recorder.Close());
        ASSERT_TRUE(writer.Close());
        load.reset();
        const qint64 takeMs = qint64(writer.DataBytes() / kFrameBytes) * 1000 / 44100;
        EXPECT_NEAR(takeMs, recorded, 50);
        EXPECT_EQ(device->FramesLost(), 0);
        const QByteArray data = TakeData(path);
        EXPECT_EQ(FirstWrongFrame(data), -1);
    }
}

// A take holds the time from the learner's start, taken before Open, to its stop, within 50 ms,
// however long the device takes to open and its stream to give the first frame (on the device's
// own clock): that time is the take's silent head, and the signal follows from its first frame up
// to the stop. The head ends where the first frame was captured, not where it arrived.
TEST_F(WaveEngineTest, ATakeHoldsTheTimeTheDeviceTookToOpenAndStartAsASilentHead)
{
    struct Case
    {
        const char* name;
        int openMs;
        int startUpMs;
        int delayMs;
        bool stopAtOnce; // before the first frame
        bool busy;
    };
    for (const Case c : {Case{"quick open", 20, 0, 0, false, false},
                         Case{"slow open", 400, 0, 0, false, false},
                         Case{"slow stream start, input late", 150, 300, 400, false, false},
                         Case{"slow stream start, input late, busy", 150, 300, 400, false, true},
                         Case{"stop before the first frame", 100, 1000, 0, true, false}}) {
        SCOPED_TRACE(c.name);
        std::optional<CBusyLoad> load(std::in_place, c.busy);
        auto* device = new CTestWaveDevice;
        device->SetOpenTime(std::chrono::milliseconds(c.openMs));
        device->SetStartUpTime(std::chrono::milliseconds(c.startUpMs));
        device->SetInputDelay(std::chrono::milliseconds(c.delayMs));
        CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
        ErrorLog log(recorder);
        const QString path = Path(u"head.wav"_s);
        CWaveWriter writer(path, 44100, 16, 2);
        QElapsedTimer sinceStart;
        sinceStart.start();
        const auto requested = std::chrono::steady_clock::now();
        ASSERT_TRUE(recorder.Open(&writer));
        const qint64 openedMs = sinceStart.elapsed();
        ASSERT_TRUE(recorder.Start(requested));
        if (!c.stopAtOnce) {
            ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100; }, 60000));
        }
        const qint64 recorded = sinceStart.elapsed();
        EXPECT_TRUE(recorder.Close());
        ASSERT_TRUE(writer.Close());
        load.reset();

        const QByteArray data = TakeData(path);
        const int64_t frames = data.size() / kFrameBytes;
        EXPECT_NEAR(frames * 1000 / 44100, recorded, 50);
        int64_t silent = 0;
        while (silent < frames &&
               std::all_of(data.constData() + silent * kFrameBytes,
                           data.constData() + (silent + 1) * kFrameBytes,
                           [](char b) { return b == 0; }))
            ++silent;
        if (c.stopAtOnce) {
            EXPECT_EQ(silent, frames);
        } else {
            const int64_t head = silent - 1; // the signal's frame 0 is silent too
            EXPECT_NEAR(head * 1000 / 44100, openedMs + c.startUpMs, 50);
            EXPECT_EQ(FirstWrongFrame(data.mid(int(head * kFrameBytes))), -1);
        }
        EXPECT_EQ(device->FramesLost(), 0);
        EXPECT_TRUE(log.errors.empty());
    }
}

// PauseWhenDrained and CloseWhenDrained leave the caller at once: the wait for input 1.5 s late
// runs on the engine's own thread while the caller's thread goes on handling events (a zero timer
// keeps firing), and the end comes back to it. A resume asked while the pause waits restarts the
// device once it has paused, and the take holds the two stretches recorded, the signal in order.
TEST_F(WaveEngineTest, ADrainWaitsOnTheEnginesThreadAndItsEndComesBack)
{
    auto* device = new CTestWaveDevice;
    device->SetInputDelay(std::chrono::milliseconds(1500));
    CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
    ErrorLog log(recorder);
    const QString path = Path(u"drained.wav"_s);
    CWaveWriter writer(path, 44100, 16, 2);
    int ticks = 0;
    QTimer zero;
    QObject::connect(&zero, &QTimer::timeout, [&] { ++ticks; });
    zero.start(0);

    ASSERT_TRUE(recorder.Open(&writer));
    QElapsedTimer stretch;
    stretch.start();
    ASSERT_TRUE(recorder.Start());
    ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 / 5; }));
    qint64 recorded = stretch.elapsed();
    recorder.PauseWhenDrained();
    EXPECT_TRUE(recorder.IsDraining());
    recorder.Resume();
    int before = ticks;
    ASSERT_TRUE(WaitUntil([&] { return !recorder.IsDraining(); }));
    stretch.restart(); // the device runs again from here
    EXPECT_GT(ticks - before, 20);

    const int64_t produced = device->FramesProduced();
    ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= produced + 44100 / 5; }));
    recorded += stretch.elapsed();
    std::optional<bool> closed;
    recorder.CloseWhenDrained([&](bool ok) { closed = ok; });
    EXPECT_TRUE(recorder.IsDraining());
    EXPECT_FALSE(closed.has_value());
    before = ticks;
    ASSERT_TRUE(WaitUntil([&] { return closed.has_value(); }));
    EXPECT_GT(ticks - before, 20);
    EXPECT_TRUE(*closed);
    EXPECT_FALSE(recorder.IsDraining());
    EXPECT_EQ(recorder.BufferCount(), 0);
    ASSERT_TRUE(writer.Close());

    const QByteArray data = TakeData(path);
    EXPECT_NEAR(qint64(data.size() / kFrameBytes) * 1000 / 44100, recorded, 50);
    EXPECT_EQ(FirstWrongFrame(data), -1);
    EXPECT_TRUE(log.errors.empty());
}

// Waits until the test device's clock has ended `n` more ticks while this thread handles no
// events: a queued end meanwhile waits, as behind a busy window.
bool WaitForTicksHoldingEvents(const CTestWaveDevice& device, int n)
{
    const int64_t until = device.Ticks() + n;
    QDeadlineTimer ceiling(60000);
    while (device.Ticks() < until) {
        if (ceiling.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// A take paused with input 1.5 s late and stopped at once holds the time up to the pause and
// nothing the device captured after it: closed at once, the close first waits for the pause's
// input; closed once drained, the device is stopped when that input came, however long the
// drain's end then waits for this thread.
TEST_F(WaveEngineTest, ATakePausedWithLateInputAndStoppedAtOnceHoldsTheTimeUpToThePause)
{
    struct Case
    {
        const char* name;
        bool closeAtOnce; // Close here and now, else CloseWhenDrained
    };
    for (const Case c : {Case{"closed at once", true}, Case{"closed once drained", false}}) {
        SCOPED_TRACE(c.name);
        auto* device = new CTestWaveDevice;
        device->SetInputDelay(std::chrono::milliseconds(1500));
        CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
        ErrorLog log(recorder);
        const QString path = Path(u"paused.wav"_s);
        CWaveWriter writer(path, 44100, 16, 2);
        ASSERT_TRUE(recorder.Open(&writer));
        QElapsedTimer stretch;
        stretch.start();
        ASSERT_TRUE(recorder.Start());
        ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 / 5; }));
        const qint64 recorded = stretch.elapsed();
        recorder.PauseWhenDrained();
        ASSERT_TRUE(recorder.IsDraining());
        std::optional<bool> closed;
        if (c.closeAtOnce) {
            closed = recorder.Close();
        } else {
            recorder.CloseWhenDrained([&](bool ok) { closed = ok; });
            // The pause's input comes in, and the device's clock runs on well past it before
            // the drain's end is handled.
            const int64_t nearlyDue = (recorded - 100) * 44100 / 1000;
            QDeadlineTimer ceiling(60000);
            while (device->FramesProduced() < nearlyDue && !ceiling.hasExpired())
                QThread::msleep(1);
            ASSERT_GE(device->FramesProduced(), nearlyDue);
            ASSERT_TRUE(WaitForTicksHoldingEvents(*device, 100));
            EXPECT_FALSE(closed.has_value());
            ASSERT_TRUE(WaitUntil([&] { return closed.has_value(); }));
        }
        EXPECT_TRUE(*closed);
        EXPECT_FALSE(recorder.IsDraining());
        ASSERT_TRUE(writer.Close());
        QCoreApplication::processEvents(); // errors reported meanwhile

        const QByteArray data = TakeData(path);
        EXPECT_NEAR(qint64(data.size() / kFrameBytes) * 1000 / 44100, recorded, 50);
        EXPECT_EQ(FirstWrongFrame(data), -1);
        EXPECT_TRUE(log.errors.empty());
    }
}

// Input the device never hands over, because it found no buffer or because a drain gave up on
// it, is waited for once at most: the next pause and the stop wait only for what is due since.
TEST_F(WaveEngineTest, InputThatNeverCameDoesNotHoldUpTheNextPauseOrStop)
{
    // The test device that stays stopped at its second start (the first resume), as a sound
    // server that stalls does: the pause after it waits the whole bound and gives up.
    class CStallingDevice : public CTestWaveDevice
    {
    public:
        bool Start() override { return ++m_starts == 2 || CTestWaveDevice::Start(); }

    private:
        int m_starts = 0;
    };
    struct Case
    {
        const char* name;
        bool stall;
    };
    for (const Case c : {Case{"after a drain that gave up", true}, Case{"after a drop", false}}) {
        SCOPED_TRACE(c.name);
        auto* device = c.stall ? new CStallingDevice : new CTestWaveDevice;
        CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
        CSlowDiskStore store(c.stall ? 0 : 60'000);
        ASSERT_TRUE(recorder.Open(&store));
        ASSERT_TRUE(recorder.Start());
        // A second and more of the input goes missing.
        if (c.stall) {
            ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 / 5; }, 60000));
            recorder.Pause();
            recorder.Resume();
            ASSERT_TRUE(WaitForTicks(*device, 240));
            recorder.Pause();
            recorder.Resume();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return device->FramesLost() >= 44100 * 6 / 5; }, 60000));
            store.Release();
        }
        // Ticks of the device's clock each call lasts: waiting for the missing input again
        // would take 240 of them or more.
        const auto ticksOf = [&](const auto& call) {
            const int64_t before = device->Ticks();
            call();
            return device->Ticks() - before;
        };
        const int64_t produced = device->FramesProduced();
        ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= produced + 44100 / 5; },
                              60000));
        EXPECT_LT(ticksOf([&] { recorder.Pause(); }), 120);
        recorder.Resume();
        ASSERT_TRUE(WaitForTicks(*device, 40));
        EXPECT_LT(ticksOf([&] { recorder.Close(); }), 120);
        store.Release();
    }
}

TEST_F(WaveEngineTest, LifecycleWithoutRecording)
{
    QElapsedTimer timer;
    timer.start();
    {
        // Never opened: Close does nothing harmful; a null store opens nothing; the destructor
        // ends both waiting workers.
        CWaveRecorder recorder{std::make_unique<CTestWaveDevice>()};
        EXPECT_TRUE(recorder.Close());
        EXPECT_TRUE(recorder.Open(nullptr));
        EXPECT_FALSE(recorder.Start());
        EXPECT_EQ(recorder.BufferCount(), 0);
        EXPECT_FALSE(recorder.Seek(0, true));
        EXPECT_TRUE(recorder.Close());
    }
    {
        CWavePlayer player{std::make_unique<CTestWaveDevice>()};
    }
    EXPECT_LT(timer.elapsed(), CWaveIOBase::kWorkerStopTimeoutMs + kBusyMachineRoomMs);
}

TEST_F(WaveEngineTest, PlaysEverySampleInOrder)
{
    // One second and a bit of the signal, not a whole number of buffers.
    const QByteArray samples = Signal(44100 + 1234);
    const QString path = Path(u"play.wav"_s);
    {
        CWaveWriter writer(path, 44100, 16, 2);
        ASSERT_TRUE(writer.Write(samples.constData(), uint32_t(samples.size())));
    }
    CWaveReader reader(path);
    auto* device = new CTestWaveDevice;
    CWavePlayer player{std::unique_ptr<CWaveDevice>(device)};
    ErrorLog log(player);
    ASSERT_TRUE(player.Open(&reader));
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(WaitUntil([&] { return device->Played().size() >= 17640 * 3; }));
    player.Pause();
    ASSERT_TRUE(WaitForTicks(*device, 2)); // the device's current period ends
    const size_t atPause = device->Played().size();
    ASSERT_TRUE(WaitForTicks(*device, 40));
    EXPECT_EQ(device->Played().size(), atPause);
    player.Resume();
    ASSERT_TRUE(WaitUntil([&] { return device->Played().size() >= size_t(samples.size()); }));
    ASSERT_TRUE(WaitForTicks(*device, 20)); // nothing more comes once the store is used up
    EXPECT_TRUE(player.Close());
    const std::vector<char> played = device->Played();
    EXPECT_EQ(QByteArray(played.data(), qsizetype(played.size())), samples);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(WaveEngineTest, ADeviceThatKeepsItsBuffersCannotHangStop)
{
    auto* device = new CBrokenDevice(CBrokenDevice::Fault::KeepsBuffers);
    auto recorder = std::make_unique<CWaveRecorder>(std::unique_ptr<CWaveDevice>(device));
    ErrorLog log(*recorder);
    CWaveWriter writer(Path(u"stalled.wav"_s), 44100, 16, 2);
    ASSERT_TRUE(recorder->Open(&writer));
    ASSERT_TRUE(recorder->Start());
    ASSERT_TRUE(WaitUntil([&] { return device->added >= 8; }));

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(recorder->Close());
    EXPECT_LT(timer.elapsed(), CWaveIOBase::kDeviceReturnTimeoutMs + kBusyMachineRoomMs);
    EXPECT_EQ(recorder->LastError(), CWaveIOBase::Error::DeviceStalled);
    ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors, std::vector{CWaveIOBase::Error::DeviceStalled});
    EXPECT_TRUE(log.onUiThread);

    // A new cycle gets fresh buffers and the same verdict; the destructor returns.
    CWaveWriter again(Path(u"again.wav"_s), 44100, 16, 2);
    ASSERT_TRUE(recorder->Open(&again));
    EXPECT_EQ(recorder->LastError(), CWaveIOBase::Error::None);
    const int addedBefore = device->added;
    ASSERT_TRUE(recorder->Start());
    ASSERT_TRUE(WaitUntil([&] { return device->added > addedBefore; }));
    EXPECT_FALSE(recorder->Close());
    timer.restart();
    recorder.reset();
    EXPECT_LT(timer.elapsed(), CWaveIOBase::kWorkerStopTimeoutMs + kBusyMachineRoomMs);
}

TEST_F(WaveEngineTest, RefusedBuffersAndAFailingStoreAreReported)
{
    {
        auto* device = new CBrokenDevice(CBrokenDevice::Fault::RefusesBuffers);
        CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
        ErrorLog log(recorder);
        CWaveWriter writer(Path(u"refused.wav"_s), 44100, 16, 2);
        ASSERT_TRUE(recorder.Open(&writer));
        ASSERT_TRUE(recorder.Start());
        ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }));
        EXPECT_EQ(log.errors, std::vector{CWaveIOBase::Error::DeviceRefusedBuffer});
        EXPECT_TRUE(log.onUiThread);
        // Every refused buffer went back, so Stop has nothing to wait for.
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(recorder.Close());
        EXPECT_LT(timer.elapsed(), CWaveIOBase::kDeviceReturnTimeoutMs) << "Close waited";
        EXPECT_EQ(recorder.BufferCount(), 0);
    }
    {
        auto* device = new CTestWaveDevice;
        CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
        ErrorLog log(recorder);
        CFullDiskStore store;
        ASSERT_TRUE(recorder.Open(&store));
        ASSERT_TRUE(recorder.Start());
        ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }));
        EXPECT_EQ(log.errors, std::vector{CWaveIOBase::Error::StoreFailed});
        // The store's exception stays inside the engine.
        EXPECT_FALSE(recorder.Rewind());
        EXPECT_FALSE(recorder.Close());
        EXPECT_EQ(recorder.LastError(), CWaveIOBase::Error::StoreFailed);
    }
}

// A device that opens but will not start (taken by another program meanwhile).
class CNoStartDevice : public CTestWaveDevice
{
public:
    bool Start() override { return false; }
};

TEST_F(WaveEngineTest, ADeviceThatWillNotStartIsReported)
{
    CWaveRecorder recorder{std::make_unique<CNoStartDevice>()};
    ErrorLog log(recorder);
    CWaveWriter writer(Path(u"nostart.wav"_s), 44100, 16, 2);
    ASSERT_TRUE(recorder.Open(&writer));
    EXPECT_FALSE(recorder.Start());
    EXPECT_EQ(recorder.LastError(), CWaveIOBase::Error::DeviceStartFailed);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(recorder.Close());
    EXPECT_LT(timer.elapsed(), CWaveIOBase::kDeviceReturnTimeoutMs) << "Close waited";
    EXPECT_EQ(recorder.BufferCount(), 0);
    EXPECT_EQ(writer.DataBytes(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors, std::vector{CWaveIOBase::Error::DeviceStartFailed});
}

TEST_F(WaveEngineTest, BuffersAStalledDeviceReturnsLateAreNotTakenBackTwice)
{
    auto* device = new CLateDevice;
    CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
    CWaveWriter writer(Path(u"late.wav"_s), 44100, 16, 2);
    ASSERT_TRUE(recorder.Open(&writer));
    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(device->added, 8);

    // The rewind's Stop gives up the three buffers the device keeps; they are not counted.
    recorder.Rewind();
    EXPECT_EQ(recorder.LastError(), CWaveIOBase::Error::DeviceStalled);
    EXPECT_EQ(recorder.BufferCount(), 5);

    // The next cycle lends the five it has; the late three come back while those are out.
    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(device->added, 13);
    device->ReturnLate();
    QThread::msleep(200);
    EXPECT_FALSE(device->addedWhileHeld);
    EXPECT_EQ(device->added, 13);

    EXPECT_FALSE(recorder.Close());
    EXPECT_EQ(recorder.BufferCount(), 0);

    // Every buffer is whole again for the next recording.
    CWaveWriter again(Path(u"late2.wav"_s), 44100, 16, 2);
    ASSERT_TRUE(recorder.Open(&again));
    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(device->added, 21);
    EXPECT_TRUE(recorder.Close());
    EXPECT_FALSE(device->addedWhileHeld);
}

TEST_F(WaveEngineTest, InputCapturedWithoutABufferIsReported)
{
    // Each write takes 1.5 s: the eight buffers (0.8 s of audio) run out and the device drops
    // what it captures meanwhile.
    auto* device = new CTestWaveDevice;
    CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
    ErrorLog log(recorder);
    CSlowDiskStore store(1500);
    ASSERT_TRUE(recorder.Open(&store));
    ASSERT_TRUE(recorder.Start());
    ASSERT_TRUE(WaitUntil([&] { return device->FramesLost() > 0; }));
    EXPECT_GT(device->DroppedBytes(), 0u);
    store.Release();
    EXPECT_FALSE(recorder.Close());
    EXPECT_EQ(recorder.LastError(), CWaveIOBase::Error::InputLost);
    ASSERT_TRUE(WaitUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors, std::vector{CWaveIOBase::Error::InputLost});
}

TEST_F(WaveEngineTest, AHungDiskCannotHangStop)
{
    auto* device = new CTestWaveDevice;
    CWaveRecorder recorder{std::unique_ptr<CWaveDevice>(device)};
    CSlowDiskStore store(60'000);
    ASSERT_TRUE(recorder.Open(&store));
    ASSERT_TRUE(recorder.Start());
    ASSERT_TRUE(WaitUntil([&] { return store.writes > 0; }));

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(recorder.Close());
    EXPECT_LT(timer.elapsed(), CWaveIOBase::kWorkerStopTimeoutMs + kBusyMachineRoomMs);
    EXPECT_EQ(recorder.LastError(), CWaveIOBase::Error::StoreStalled);
    EXPECT_TRUE(recorder.StoreInUse());
    CWaveWriter other(Path(u"other.wav"_s), 44100, 16, 2);
    EXPECT_FALSE(recorder.Open(&other));

    // The disk comes back: the engine finishes its clean-up and records again.
    store.Release();
    ASSERT_TRUE(WaitUntil([&] { return !recorder.StoreInUse(); }));
    EXPECT_EQ(recorder.BufferCount(), 0);
    ASSERT_TRUE(recorder.Open(&other));
    ASSERT_TRUE(recorder.Start());
    ASSERT_TRUE(WaitUntil([&] { return device->FramesProduced() >= 44100 / 10; }, 60000));
    EXPECT_TRUE(recorder.Close());
    EXPECT_GT(other.DataBytes(), 0u);
}

TEST_F(WaveEngineTest, TheSoundCardOpensOrFailsCleanly)
{
    // Without a sound card (as in CI) opening fails and the recorder says so. Where some device
    // exists, a short recording must come back within its bounds all the same.
    const bool haveInput = CPortAudioWaveDevice::InputDeviceCount() > 0;
    QElapsedTimer timer;
    timer.start();
    const QString path = Path(u"card.wav"_s);
    {
        CWaveRecorder recorder;
        CWaveWriter writer(path, 44100, 16, 2);
        const bool opened = recorder.Open(&writer);
        if (!haveInput) {
            EXPECT_FALSE(opened);
        }
        if (opened) {
            EXPECT_TRUE(recorder.Start());
            QThread::msleep(300);
            recorder.Close();
        } else {
            EXPECT_EQ(recorder.LastError(), CWaveIOBase::Error::DeviceOpenFailed);
            EXPECT_FALSE(recorder.Start());
            EXPECT_FALSE(recorder.Close());
        }
        EXPECT_TRUE(writer.Close());
    }
    CWaveReader reader(path);
    EXPECT_EQ(reader.GetFormat(), (WaveFormat{44100, 16, 2}));
    {
        CWavePlayer player;
        if (player.Open(&reader)) {
            EXPECT_TRUE(player.Start());
            QThread::msleep(100);
        } else {
            EXPECT_EQ(player.LastError(), CWaveIOBase::Error::DeviceOpenFailed);
        }
        player.Close();
    }
    // Every call came back, none held past its bound by a device; the minute is for a loaded
    // machine, where starting the sound library loads its plug-ins and all they bring (tens of
    // libraries, slow under a sanitizer).
    EXPECT_LT(timer.elapsed(), 3 * CWaveIOBase::kDeviceReturnTimeoutMs + 60000);
}

// A call a worker posts runs on the receiver's thread and sees what the worker wrote before the
// post; one still queued when the receiver goes is dropped, its captures freed there. Nothing but
// Qt's queue orders the worker before the call or the drop (the worker only says it posted
// through a relaxed flag, which orders nothing), so ThreadSanitizer reports both unless it sees
// the hand-over.
TEST(QueuedCall, AWorkersCallRunsOnTheReceiversThreadOrIsDroppedWithIt)
{
    auto awaitRelaxed = [](const std::atomic<bool>& flag) {
        QDeadlineTimer deadline(60000);
        while (!flag.load(std::memory_order_relaxed) && !deadline.hasExpired())
            std::this_thread::yield();
        return flag.load(std::memory_order_relaxed);
    };
    QObject receiver;
    std::vector<int> seen;
    bool onReceiversThread = false;
    std::thread worker([&] {
        std::vector<int> written{1, 2, 3};
        PostQueuedCall(&receiver, [&, written = std::move(written)] {
            seen = written;
            onReceiversThread = QThread::currentThread() == receiver.thread();
        });
    });
    EXPECT_TRUE(WaitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector{1, 2, 3}));
    EXPECT_TRUE(onReceiversThread);
    worker.join();

    bool ran = false;
    std::atomic<bool> posted{false};
    std::thread late;
    {
        QObject gone;
        late = std::thread([&] {
            PostQueuedCall(&gone, [&ran, kept = std::vector<int>(64, 7)] { ran = !kept.empty(); });
            posted.store(true, std::memory_order_relaxed);
        });
        const bool wasPosted = awaitRelaxed(posted);
        EXPECT_TRUE(wasPosted);
        if (!wasPosted)
            late.join(); // the receiver does not go under the post
    }
    QCoreApplication::processEvents();
    if (late.joinable())
        late.join();
    EXPECT_FALSE(ran);
}

} // namespace
