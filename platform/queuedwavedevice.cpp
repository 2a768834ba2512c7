/*
 * Moves audio between a stream supplied by a subclass and a queue of buffers lent by the caller.
 * After Open, the caller prepares and adds buffers; the stream's thread fills or drains the front
 * one in CaptureInput or RenderOutput, and ReturnFront hands it back through the done callback.
 * One mutex guards the queue, the offset and the flags for both threads. The callback runs with
 * that mutex held, so it must not call a method here that locks it again.
 */
#include "platform/queuedwavedevice.h"

#include "platform/sanitizerhints.h"

#include <algorithm>
#include <cstring>

namespace {
// More than any caller lends at once, so the queue does not allocate while audio runs.
constexpr size_t kQueueReserve = 64;
} // namespace

CQueuedWaveDevice::~CQueuedWaveDevice()
{
    ForgetMutex(m_lock);
}

bool CQueuedWaveDevice::Open(WaveDirection direction, const WaveFormat& format, DoneCallback done)
{
    {
        std::lock_guard lock(m_lock);
        if (m_open || !format.IsValid())
            return false;
        m_direction = direction;
        m_format = format;
        m_done = std::move(done);
        m_queued.clear();
        m_queued.reserve(kQueueReserve);
        m_frontOffset = 0;
        // Output plays as soon as a buffer is queued; input waits for Start.
        m_running = direction == WaveDirection::Output;
        m_open = true;
        m_dropped = 0;
        m_captured = 0;
        m_firstCaptured.reset();
    }
    // Called without the lock, because the stream's thread may call in before OpenStream returns.
    // The state it reads is already set by then.
    if (OpenStream(direction, format))
        return true;
    std::lock_guard lock(m_lock);
    m_open = false;
    m_running = false;
    return false;
}

bool CQueuedWaveDevice::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_open;
}

bool CQueuedWaveDevice::Prepare(CWaveHdr* buffer)
{
    if (!buffer || !buffer->data)
        return false;
    std::lock_guard lock(m_lock);
    buffer->prepared = true;
    return true;
}

bool CQueuedWaveDevice::Unprepare(CWaveHdr* buffer)
{
    if (!buffer)
        return false;
    std::lock_guard lock(m_lock);
    buffer->prepared = false;
    return true;
}

bool CQueuedWaveDevice::Add(CWaveHdr* buffer)
{
    std::lock_guard lock(m_lock);
    if (!m_open || !buffer || !buffer->prepared)
        return false;
    buffer->bytesRecorded = 0;
    m_queued.push_back(buffer);
    return true;
}

bool CQueuedWaveDevice::Start()
{
    return SetRunning(true);
}

bool CQueuedWaveDevice::Stop()
{
    std::lock_guard lock(m_lock);
    if (!m_open)
        return false;
    m_running = false;
    // A partly filled input buffer goes back with what it holds, say 300 of 1000 bytes; untouched
    // buffers stay queued for the next Start.
    if (m_direction == WaveDirection::Input && m_frontOffset > 0 && !m_queued.empty())
        ReturnFront(m_frontOffset);
    return true;
}

bool CQueuedWaveDevice::Pause()
{
    // Unlike Stop, this keeps a partly filled front buffer queued, so Resume goes on at the same
    // offset.
    return SetRunning(false);
}

bool CQueuedWaveDevice::Resume()
{
    return Start();
}

bool CQueuedWaveDevice::Reset()
{
    std::lock_guard lock(m_lock);
    if (!m_open)
        return false;
    m_running = m_direction == WaveDirection::Output;
    m_firstCaptured.reset();
    // ReturnFront zeroes the offset, so just the first buffer reports recorded bytes and those
    // behind it report 0.
    while (!m_queued.empty())
        ReturnFront(m_direction == WaveDirection::Input ? m_frontOffset : 0);
    return true;
}

void CQueuedWaveDevice::Close()
{
    // Reset fails on a device that is not open, which makes a second Close do nothing.
    if (!Reset())
        return;
    // Outside the lock: the stream's thread may be waiting for it while the stream is closed.
    CloseStream();
    std::lock_guard lock(m_lock);
    m_queued.clear();
    m_open = false;
    m_running = false;
}

std::optional<std::chrono::steady_clock::time_point> CQueuedWaveDevice::FirstCapturedAt() const
{
    std::lock_guard lock(m_lock);
    return m_firstCaptured;
}

std::optional<size_t> CQueuedWaveDevice::CaptureInput(
    const char* bytes, size_t length, std::chrono::steady_clock::time_point capturedAt)
{
    std::lock_guard lock(m_lock);
    // An empty result means stopped; 0 means running but without a queued buffer.
    if (!m_running)
        return std::nullopt;
    if (!m_firstCaptured && length > 0 && !m_queued.empty())
        m_firstCaptured = capturedAt;
    size_t taken = 0;
    while (taken < length && !m_queued.empty()) {
        CWaveHdr* front = m_queued.front();
        // With 800 of 1000 bytes filled and 500 arriving, 200 complete this buffer and the next
        // turn puts 300 into the one behind it.
        const size_t count = std::min<size_t>(front->bufferLength - m_frontOffset, length - taken);
        std::memcpy(front->data + m_frontOffset, bytes + taken, count);
        m_frontOffset += static_cast<uint32_t>(count);
        taken += count;
        if (m_frontOffset >= front->bufferLength)
            ReturnFront(m_frontOffset);
    }
    m_dropped += length - taken;
    m_captured += taken;
    return taken;
}

size_t CQueuedWaveDevice::RenderOutput(char* bytes, size_t length)
{
    std::lock_guard lock(m_lock);
    size_t given = 0;
    // While paused nothing is taken: the whole period becomes silence and the offset stays for
    // Resume.
    while (m_running && given < length && !m_queued.empty()) {
        CWaveHdr* front = m_queued.front();
        const size_t count = std::min<size_t>(front->bufferLength - m_frontOffset, length - given);
        std::memcpy(bytes + given, front->data + m_frontOffset, count);
        m_frontOffset += static_cast<uint32_t>(count);
        given += count;
        if (m_frontOffset >= front->bufferLength)
            ReturnFront(0);
    }
    // Unsigned 8-bit PCM is silent at its mid value, every other width at zero.
    std::memset(bytes + given, m_format.bitsPerSample == 8 ? 0x80 : 0, length - given);
    return given;
}

bool CQueuedWaveDevice::SetRunning(bool running)
{
    std::lock_guard lock(m_lock);
    if (!m_open)
        return false;
    m_running = running;
    return true;
}

void CQueuedWaveDevice::ReturnFront(uint32_t bytesRecorded)
{
    // The buffer leaves the queue and the offset is cleared before the callback, so the queue no
    // longer refers to it once the caller has it back.
    CWaveHdr* front = m_queued.front();
    m_queued.erase(m_queued.begin());
    m_frontOffset = 0;
    front->bytesRecorded = bytesRecorded;
    if (m_done)
        m_done(front);
}

bool CQueuedWaveDevice::IsRunning() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

WaveFormat CQueuedWaveDevice::Format() const
{
    std::lock_guard lock(m_lock);
    return m_format;
}

WaveDirection CQueuedWaveDevice::Direction() const
{
    std::lock_guard lock(m_lock);
    return m_direction;
}
