#include "playback/waverecorder.h"

#include "platform/portaudiowavedevice.h"
#include "playback/wavedatastore.h"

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
    const uint32_t kept = KeepBytes(buffer->bytesRecorded);
    if (Store() && kept > 0 && !Store()->Write(buffer->data, kept))
        ReportError(Error::StoreFailed);
    if (buffer->prepared)
        Device().Unprepare(buffer);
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
