#pragma once

#include "platform/queuedwavedevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A wave device without sound hardware, for tests. It runs at the format's real pace, timed by
// a steady clock, only while started. As input it produces a known signal: frame k carries the
// little-endian bytes of k (see SignalFrame), counted over every frame produced, so a lost or
// repeated buffer shows as a jump. As output it keeps every byte it plays, in order.
class CTestWaveDevice : public CQueuedWaveDevice
{
public:
    CTestWaveDevice();
    ~CTestWaveDevice() override;

    // Writes frame `frame` of the test signal: its index as little-endian bytes, repeated to
    // fill `blockAlign` bytes.
    static void SignalFrame(int64_t frame, char* out, int blockAlign);

    // Any thread. Frames produced while running, and those of them that found no buffer.
    int64_t FramesProduced() const { return m_framesProduced.load(); }
    int64_t FramesLost() const { return m_framesLost.load(); }
    // Any thread. Ticks of its clock ended so far, running or not: a tick begun after a call
    // returned has seen what the call did.
    int64_t Ticks() const { return m_ticks.load(); }
    // Any thread. A copy of every byte played from buffers, in order; silence is not kept.
    std::vector<char> Played() const;
    // Input reaches the buffers this long after its time, as a sound server's does. Before Open.
    void SetInputDelay(std::chrono::milliseconds delay) { m_inputDelay = delay; }
    // Open returns once its clock has run this long, as a sound system that opens slowly does.
    // Before Open.
    void SetOpenTime(std::chrono::milliseconds time) { m_openTime = time; }
    // Its first input frame is captured this long into its running time: before it, as at the
    // start of a sound server's stream, there is no input at all. Before Open.
    void SetStartUpTime(std::chrono::milliseconds time) { m_startUpTime = time; }

protected:
    bool OpenStream(WaveDirection direction, const WaveFormat& format) override;
    void CloseStream() override;

private:
    void Run(WaveDirection direction, WaveFormat format);

    std::thread m_thread;
    std::mutex m_runLock;
    std::condition_variable m_runCv;
    std::condition_variable m_tickCv;
    std::chrono::steady_clock::time_point m_tickAt{}; // under m_runLock
    bool m_quit = false;
    std::atomic<int64_t> m_framesProduced{0};
    std::atomic<int64_t> m_framesLost{0};
    std::atomic<int64_t> m_ticks{0};
    std::chrono::milliseconds m_inputDelay{0};
    std::chrono::milliseconds m_openTime{0};
    std::chrono::milliseconds m_startUpTime{0};
    mutable std::mutex m_playedLock;
    std::vector<char> m_played;
};
