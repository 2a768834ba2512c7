#pragma once

#include "playback/waveiobase.h"

// Records from a wave-in device into a data store (a CWaveWriter). Same contract as CWaveIOBase.
class CWaveRecorder : public CWaveIOBase
{
    Q_OBJECT
public:
    // Without a device, the system's default input through PortAudio.
    explicit CWaveRecorder(std::unique_ptr<CWaveDevice> device = nullptr);
    ~CWaveRecorder() override;

protected:
    void PrepareBuffer(CWaveHdr* buffer) override;
    void FinishBuffer(CWaveHdr* buffer) override;
    bool OpenDevice() override;
    bool StartDevice() override;
    void PauseDevice() override;
    void ResumeDevice() override;
    bool DrainsInput() const override { return true; }

private:
    void WriteSilence(uint64_t bytes);
};
