#include "platform/portaudiowavedevice.h"

#include <portaudio.h>

namespace {
PaSampleFormat SampleFormatFor(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8:
        return paUInt8;
    case 16:
        return paInt16;
    case 24:
        return paInt24;
    case 32:
        return paInt32;
    default:
        return 0;
    }
}
} // namespace

CPortAudioWaveDevice::CPortAudioWaveDevice() = default;

CPortAudioWaveDevice::~CPortAudioWaveDevice()
{
    Close();
}

int CPortAudioWaveDevice::InputDeviceCount()
{
    if (Pa_Initialize() != paNoError)
        return 0;
    int count = 0;
    const int devices = Pa_GetDeviceCount();
    for (int i = 0; i < devices; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxInputChannels > 0)
            ++count;
    }
    Pa_Terminate();
    return count;
}

bool CPortAudioWaveDevice::OpenStream(WaveDirection direction, const WaveFormat& format)
{
    const PaSampleFormat sampleFormat = SampleFormatFor(format.bitsPerSample);
    if (sampleFormat == 0 || Pa_Initialize() != paNoError)
        return false;
    const bool input = direction == WaveDirection::Input;
    const PaDeviceIndex device = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) {
        Pa_Terminate();
        return false;
    }
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = format.channels;
    parameters.sampleFormat = sampleFormat;
    parameters.suggestedLatency =
        input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    m_blockAlign = format.BlockAlign();
    m_direction = direction;
    PaStream* stream = nullptr;
    PaError error = Pa_OpenStream(&stream, input ? &parameters : nullptr,
                                  input ? nullptr : &parameters, format.samplesPerSec,
                                  paFramesPerBufferUnspecified, paClipOff, &StreamCallback, this);
    if (error == paNoError) {
        error = Pa_StartStream(stream);
        if (error != paNoError)
            Pa_CloseStream(stream);
    }
    if (error != paNoError) {
        Pa_Terminate();
        return false;
    }
    m_stream = stream;
    return true;
}

void CPortAudioWaveDevice::CloseStream()
{
    if (!m_stream)
        return;
    // Abort, not stop: nothing queued needs to drain, and Pa_AbortStream returns once the
    // callback has finished.
    Pa_AbortStream(m_stream);
    Pa_CloseStream(m_stream);
    m_stream = nullptr;
    Pa_Terminate();
}

int CPortAudioWaveDevice::StreamCallback(const void* input, void* output, unsigned long frames,
                                         const PaStreamCallbackTimeInfo*, unsigned long, void* self)
{
    auto* device = static_cast<CPortAudioWaveDevice*>(self);
    const size_t bytes = frames * static_cast<size_t>(device->m_blockAlign);
    if (device->m_direction == WaveDirection::Input) {
        if (input)
            device->CaptureInput(static_cast<const char*>(input), bytes);
    } else if (output) {
        device->RenderOutput(static_cast<char*>(output), bytes);
    }
    return paContinue;
}
