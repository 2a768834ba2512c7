/*
 * Turns captured buffers into one continuous take in the store. For each buffer the device gives
 * back, FinishBuffer writes the silent head if it is still due, then the bytes that fall within
 * the recorded time, and then releases the header. The base class finishes buffers one at a time
 * and in order, so the writes need no lock here.
 */
#include "playback/waverecorder.h"

#include "platform/portaudiowavedevice.h"
#include "playback/wavedatastore.h"

#include <algorithm>
#include <vector>

CWaveRecorder::CWaveRecorder(std::unique_ptr<CWaveDevice> device)
    : CWaveIOBase(device ? std::move(device) : std::make_unique<CPortAudioWaveDevice>())
{
}

CWaveRecorder::~CWaveRecorder()
{
    Terminate();
}

void CWaveRecorder::PrepareBuffer(CWaveHdr* buffer)
{
    ClearBuffer(buffer);
}

void CWaveRecorder::FinishBuffer(CWaveHdr* buffer)
{
    // Before any input: the time from the learner's start to the device's first frame.
    WriteSilence(TakeHeadBytes());
    const uint32_t kept = KeepBytes(buffer->bytesRecorded);
    if (Store() && kept > 0 && !Store()->Write(buffer->data, kept))
        ReportError(Error::StoreFailed);
    // Reached after a failed write too: a store error does not leave the buffer prepared.
    if (buffer->prepared)
        Device().Unprepare(buffer);
}

void CWaveRecorder::WriteSilence(uint64_t bytes)
{
    if (!Store() || bytes == 0)
        return;
    const int blockAlign = std::max(1, Format().BlockAlign());
    // Whole frames only: a 4410-byte buffer with 4-byte frames gives chunks of 4408. The outer max
    // keeps the chunk at one frame or more, so the loop below advances.
    const uint32_t chunk = uint32_t(std::max(blockAlign, BufferSize() - BufferSize() % blockAlign));
    // Unsigned 8-bit PCM is silent at its mid value, every other width at zero.
    const std::vector<char> silence(chunk, Format().bitsPerSample == 8 ? char(0x80) : char(0));
    for (uint64_t left = bytes; left > 0;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(left, chunk));
        if (!Store()->Write(silence.data(), length)) {
            ReportError(Error::StoreFailed);
            return;
        }
        left -= length;
    }
}

bool CWaveRecorder::OpenDevice()
{
    return Device().Open(WaveDirection::Input, Format(), DeviceCallback());
}

bool CWaveRecorder::StartDevice()
{
    return Device().Start();
}

void CWaveRecorder::PauseDevice()
{
    Device().Stop();
}

void CWaveRecorder::ResumeDevice()
{
    Device().Start();
}
