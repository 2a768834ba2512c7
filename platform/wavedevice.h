#pragma once

#include "platform/waveformat.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// One audio buffer lent to a wave device. The caller owns the header and its data block and must
// not touch either between Add and the buffer's return through the done callback.
struct CWaveHdr
{
    char* data = nullptr;
    uint32_t bufferLength = 0;  // input: room in the block; output: bytes to play
    uint32_t bytesRecorded = 0; // input: bytes the device filled
    bool prepared = false;
};

enum class WaveDirection { Input, Output };

// A wave-in or wave-out device. Buffers are queued with Add and come back, in the order they were
// added, through the done callback given to Open. Open, Close, Start, Stop, Pause, Resume and
// Reset come from the owner's thread; Prepare, Add and Unprepare may come from any thread (the
// engine's workers), one thread at a time for any one buffer. Every call is safe against the
// device's own thread. A result of false means the call did nothing.
class CWaveDevice
{
public:
    // Runs on the device's thread, or on the caller's inside Stop, Reset and Close, while the
    // device holds its lock: it may note the buffer but must not call into the device.
    using DoneCallback = std::function<void(CWaveHdr* buffer)>;

    virtual ~CWaveDevice() = default;

    // Opens the default device for the direction. An input device starts stopped; an output
    // device plays what is added at once. False when no device takes the format.
    virtual bool Open(WaveDirection direction, const WaveFormat& format, DoneCallback done) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Prepare(CWaveHdr* buffer) = 0;
    virtual bool Unprepare(CWaveHdr* buffer) = 0;
    // Queues a prepared buffer: an empty one to fill (input) or a full one to play (output).
    virtual bool Add(CWaveHdr* buffer) = 0;
    // Starts capturing (input) or playing (output).
    virtual bool Start() = 0;
    // Stops moving data; an input device returns its partly filled buffer, as far as it is filled.
    virtual bool Stop() = 0;
    // Stops moving data and keeps every buffer, the current one included.
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    // Stops and returns every queued buffer at once. Input then waits for Start; output plays
    // what is added next.
    virtual bool Reset() = 0;
    // Resets and closes. No callback runs once it has returned.
    virtual void Close() = 0;
    // Any thread. Bytes of input captured while started that found no queued buffer (or that
    // the system dropped before they reached the device), since Open.
    virtual uint64_t DroppedBytes() const { return 0; }
    // Any thread. Bytes of input handed to buffers since Open; nothing when the device does not
    // count them.
    virtual std::optional<uint64_t> CapturedBytes() const { return std::nullopt; }
    // Any thread. When the first input handed to a buffer since Open or Reset was captured, on
    // the steady clock; nothing before any came. A device that counts CapturedBytes tells it.
    virtual std::optional<std::chrono::steady_clock::time_point> FirstCapturedAt() const
    {
        return std::nullopt;
    }
};
