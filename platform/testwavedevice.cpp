/*
 * Runs a wave device on one thread that wakes about every 5 ms, turns the time spent started into
 * a number of frames due, and passes them in chunks to CaptureInput or RenderOutput. OpenStream
 * clears the counts and played bytes before it starts that thread; CloseStream raises m_quit,
 * wakes the thread and joins it. The thread holds m_runLock except while it waits, and
 * m_playedLock separately guards the bytes that Played copies.
 */
#include "platform/testwavedevice.h"

#include "platform/sanitizerhints.h"

#include <chrono>

namespace {
constexpr auto kTick = std::chrono::milliseconds(5);
constexpr int64_t kChunkFrames = 1024;
} // namespace

CTestWaveDevice::CTestWaveDevice() = default;

CTestWaveDevice::~CTestWaveDevice()
{
    // Must run here: in the base destructor CloseStream would no longer reach this class, and
    // destroying a joinable std::thread ends the program.
    Close();
    ForgetMutex(m_runLock);
    ForgetMutex(m_playedLock);
}

void CTestWaveDevice::SignalFrame(int64_t frame, char* out, int blockAlign)
{
    const auto value = static_cast<uint64_t>(frame);
    // Frame 258 with a block of 4 gives the bytes 2, 1, 0, 0; past 8 bytes the pattern starts
    // again.
    for (int i = 0; i < blockAlign; ++i)
        out[i] = static_cast<char>((value >> (8 * (i % 8))) & 0xFF);
}

std::vector<char> CTestWaveDevice::Played() const
{
    std::lock_guard lock(m_playedLock);
    return m_played;
}

bool CTestWaveDevice::OpenStream(WaveDirection direction, const WaveFormat& format)
{
    m_quit = false;
    m_framesProduced = 0;
    m_framesLost = 0;
    {
        std::lock_guard lock(m_playedLock);
        m_played.clear();
    }
    const auto opened = std::chrono::steady_clock::now();
    m_thread = std::thread(&CTestWaveDevice::Run, this, direction, format);
    if (m_openTime.count() > 0) {
        std::unique_lock lock(m_runLock);
        // A tick time left from an earlier run lies before `opened`, so it cannot end this wait.
        m_tickCv.wait(lock, [&] { return m_tickAt - opened >= m_openTime; });
    }
    return true;
}

void CTestWaveDevice::CloseStream()
{
    {
        std::lock_guard lock(m_runLock);
        m_quit = true;
    }
    m_runCv.notify_all();
    // The lock is released by now, since the thread must take it again to leave its wait.
    if (m_thread.joinable())
        m_thread.join();
}

void CTestWaveDevice::Run(WaveDirection direction, WaveFormat format)
{
    using Clock = std::chrono::steady_clock;
    const int blockAlign = format.BlockAlign();
    std::vector<char> chunk(static_cast<size_t>(kChunkFrames * blockAlign));
    Clock::duration runningTime{};
    auto last = Clock::now();
    int64_t framesDone = 0; // frames produced or consumed so far

    std::unique_lock lock(m_runLock);
    while (!m_runCv.wait_for(lock, kTick, [this] { return m_quit; })) {
        const auto now = Clock::now();
        // `last` moves on even while stopped, so a pause is not caught up later.
        if (IsRunning())
            runningTime += now - last;
        last = now;
        const auto delivered = direction == WaveDirection::Input
                                   ? runningTime - m_inputDelay - m_startUpTime
                                   : runningTime;
        // Counting from the total keeps rounding from adding up: at 44100 frames per second, 5 ms
        // gives 220 frames and 10 ms gives 441, so the second tick moves 221.
        const int64_t due =
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(delivered).count()) *
                format.samplesPerSec / 1'000'000'000 -
            framesDone;
        for (int64_t left = due; left > 0;) {
            const int64_t frames = std::min(left, kChunkFrames);
            const size_t bytes = static_cast<size_t>(frames * blockAlign);
            if (direction == WaveDirection::Input) {
                for (int64_t i = 0; i < frames; ++i)
                    SignalFrame(framesDone + i, chunk.data() + i * blockAlign, blockAlign);
                // Frame framesDone was captured this far back in its running time.
                const auto back = runningTime - m_startUpTime -
                                  std::chrono::nanoseconds(framesDone * 1'000'000'000 /
                                                           format.samplesPerSec);
                // With 35 ms of running time and 5 ms of start-up, frame 441 at 44100 per second
                // lies 10 ms into the signal, so it is stamped 20 ms before now.
                const auto taken = CaptureInput(
                    chunk.data(), bytes,
                    now - std::chrono::duration_cast<Clock::duration>(back));
                if (!taken)
                    break; // stopped since the tick began: these frames come after the restart
                m_framesProduced += frames;
                m_framesLost += static_cast<int64_t>((bytes - *taken) / blockAlign);
            } else {
                // framesDone advances by the whole chunk even when fewer bytes were given, so
                // playing keeps its pace through silence.
                const size_t given = RenderOutput(chunk.data(), bytes);
                std::lock_guard playedLock(m_playedLock);
                m_played.insert(m_played.end(), chunk.data(), chunk.data() + given);
            }
            framesDone += frames;
            left -= frames;
        }
        ++m_ticks;
        m_tickAt = now;
        m_tickCv.notify_all();
    }
}
