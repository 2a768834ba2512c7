#pragma once

#include "platform/queuedwavedevice.h"

struct PaStreamCallbackTimeInfo;

// The system's default sound device through PortAudio. The stream runs from Open to Close; while
// the device is stopped or paused its callback drops input and plays silence.
class CPortAudioWaveDevice : public CQueuedWaveDevice
{
public:
    CPortAudioWaveDevice();
    ~CPortAudioWaveDevice() override;

    // Any thread. Number of devices that can record; 0 when there is no sound card.
    static int InputDeviceCount();

protected:
    bool OpenStream(WaveDirection direction, const WaveFormat& format) override;
    void CloseStream() override;

private:
    static int StreamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                              void* self);

    void* m_stream = nullptr; // PaStream
    int m_blockAlign = 0;
    WaveDirection m_direction = WaveDirection::Input;
};
