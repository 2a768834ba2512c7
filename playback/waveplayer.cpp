/*
 * Feeds a store's samples to an output device: the base class's workers call PrepareBuffer to fill
 * each buffer and FinishBuffer to release it.
 */
#include "playback/waveplayer.h"

#include "platform/portaudiowavedevice.h"
#include "playback/wavedatastore.h"

CWavePlayer::CWavePlayer(std::unique_ptr<CWaveDevice> device)
    : CWaveIOBase(device ? std::move(device) : std::make_unique<CPortAudioWaveDevice>())
{
}

CWavePlayer::~CWavePlayer()
{
    // The workers call this class's overrides, so they must end before it is destroyed.
    Terminate();
}

void CWavePlayer::PrepareBuffer(CWaveHdr* buffer)
{
    // Read cuts bufferLength to what it delivered, so the full size is restored before each fill.
    ClearBuffer(buffer);
    if (Store())
        Store()->Read(buffer->data, buffer->bufferLength);
}

void CWavePlayer::FinishBuffer(CWaveHdr* buffer)
{
    if (buffer->prepared)
        Device().Unprepare(buffer);
}

bool CWavePlayer::OpenDevice()
{
    return Device().Open(WaveDirection::Output, Format(), DeviceCallback());
}

bool CWavePlayer::StartDevice()
{
    // An output device plays what it is given from Open on.
    return true;
}

void CWavePlayer::PauseDevice()
{
    Device().Pause();
}

void CWavePlayer::ResumeDevice()
{
    Device().Resume();
}
