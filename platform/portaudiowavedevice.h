#pragma once

#include "platform/pcmconverter.h"
#include "platform/queuedwavedevice.h"

#include <vector>

struct PaStreamCallbackTimeInfo;

// The system's default sound device through PortAudio. The stream runs from Open to Close; while
// the device is stopped or paused its callback drops input and plays silence. A device that does
// not take the asked format is opened in its own channel count or rate and the audio converted.
class CPortAudioWaveDevice : public CQueuedWaveDevice
{
public:
    CPortAudioWaveDevice();
    ~CPortAudioWaveDevice() override;

    // Any thread. Number of devices that can record; 0 when there is no sound card.
    static int InputDeviceCount();

    // The format the stream runs in since Open (the asked one unless the device refused it).
    WaveFormat StreamFormat() const { return m_streamFormat; }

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
    WaveFormat m_streamFormat;
    // Stream thread only, between Open and Close.
    CPcm16Converter m_converter;
    std::vector<int16_t> m_converted;
    std::vector<char> m_source;
};
