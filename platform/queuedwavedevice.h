#pragma once

#include "platform/wavedevice.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

// The buffer bookkeeping that every wave device shares: the queue of lent buffers, the running
// state and the copy between the stream and the buffers. A subclass supplies the stream, whose
// thread calls CaptureInput or RenderOutput with each period of audio. A subclass must call
// Close in its own destructor, while its stream still exists.
class CQueuedWaveDevice : public CWaveDevice
{
public:
    ~CQueuedWaveDevice() override;

    bool Open(WaveDirection direction, const WaveFormat& format, DoneCallback done) override;
    bool IsOpen() const override;
    bool Prepare(CWaveHdr* buffer) override;
    bool Unprepare(CWaveHdr* buffer) override;
    bool Add(CWaveHdr* buffer) override;
    bool Start() override;
    bool Stop() override;
    bool Pause() override;
    bool Resume() override;
    bool Reset() override;
    void Close() override;
    uint64_t DroppedBytes() const override { return m_dropped.load(); }
    std::optional<uint64_t> CapturedBytes() const override { return m_captured.load(); }
    std::optional<std::chrono::steady_clock::time_point> FirstCapturedAt() const override;

protected:
    CQueuedWaveDevice() = default;

    // Start and end the stream. OpenStream runs with the format and direction already set;
    // CloseStream must not return while the stream's thread may still call in.
    virtual bool OpenStream(WaveDirection direction, const WaveFormat& format) = 0;
    virtual void CloseStream() = 0;

    // Stream thread. Copies captured bytes into the queued buffers and returns how many were
    // taken; the rest found no buffer and count as dropped. Nothing while the device is stopped.
    // `capturedAt` is when the first of them was captured.
    std::optional<size_t> CaptureInput(const char* bytes, size_t length,
                                       std::chrono::steady_clock::time_point capturedAt);
    // Stream thread: input the system lost before it reached CaptureInput.
    void NoteDropped(size_t bytes) { m_dropped += bytes; }
    // Stream thread. Fills `bytes` from the queued buffers and returns how many came from them;
    // the rest is silence.
    size_t RenderOutput(char* bytes, size_t length);

    bool IsRunning() const;
    WaveFormat Format() const;
    WaveDirection Direction() const;

private:
    bool SetRunning(bool running);
    void ReturnFront(uint32_t bytesRecorded); // with m_lock held

    mutable std::mutex m_lock;
    std::vector<CWaveHdr*> m_queued;
    uint32_t m_frontOffset = 0; // bytes of the front buffer already filled or played
    DoneCallback m_done;
    WaveFormat m_format;
    WaveDirection m_direction = WaveDirection::Input;
    bool m_open = false;
    bool m_running = false;
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_captured{0};
    std::optional<std::chrono::steady_clock::time_point> m_firstCaptured;
};
