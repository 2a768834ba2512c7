#pragma once

#include "playback/waveiobase.h"

// Plays a data store (a CWaveReader) through a wave-out device. Same contract as CWaveIOBase;
// when the store runs out the device plays silence and nothing is reported.
class CWavePlayer : public CWaveIOBase
{
    Q_OBJECT
public:
    // Without a device, the system's default output through PortAudio.
    explicit CWavePlayer(std::unique_ptr<CWaveDevice> device = nullptr);
    ~CWavePlayer() override;

protected:
    void PrepareBuffer(CWaveHdr* buffer) override;
    void FinishBuffer(CWaveHdr* buffer) override;
    bool OpenDevice() override;
    bool StartDevice() override;
    void PauseDevice() override;
    void ResumeDevice() override;
};
