/*
 * Runs a callback stream on the default device and joins it to the base class through CaptureInput
 * and RenderOutput. OpenStream tries the candidate formats until one both opens and starts, with
 * the converter set up for the stream's direction. StreamCallback then converts captured audio
 * before handing it on, or fetches program audio and converts it for the device. Each successful
 * Pa_Initialize is matched by one Pa_Terminate; for a running stream that happens in CloseStream.
 */
#include "platform/portaudiowavedevice.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// Longer than any sound system's input buffering: a larger lag is a host clock that does not
// keep the capture time, and the period counts as captured when it arrives.
constexpr double kMaxCaptureLagSeconds = 2.0;

std::chrono::steady_clock::time_point CapturedAt(const PaStreamCallbackTimeInfo* timeInfo)
{
    const auto now = std::chrono::steady_clock::now();
    const double lag = timeInfo ? timeInfo->currentTime - timeInfo->inputBufferAdcTime : 0.0;
    // Written as a negated range so that a NaN lag also falls back to now.
    if (!(lag > 0.0 && lag < kMaxCaptureLagSeconds))
        return now;
    return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(lag));
}

// Returns 0 for a sample size with no PortAudio format here, which OpenStream takes as a refusal.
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
    // Done here because once the base destructor runs, a virtual call no longer reaches this
    // class's CloseStream.
    Close();
}

int CPortAudioWaveDevice::InputDeviceCount()
{
    // PortAudio counts its initialisations, so the matching Pa_Terminate below does not shut the
    // library down under a stream that is already open.
    if (Pa_Initialize() != paNoError)
        return 0;
    int count = 0;
    const int devices = Pa_GetDeviceCount();
    // An error from Pa_GetDeviceCount is negative, so the loop is skipped and the count stays 0.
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
    // The sample size is tested first, so a refusal at this point leaves no initialisation to
    // undo.
    if (SampleFormatFor(format.bitsPerSample) == 0 || Pa_Initialize() != paNoError)
        return false;
    const bool input = direction == WaveDirection::Input;
    const PaDeviceIndex device = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) {
        Pa_Terminate();
        return false;
    }
    m_direction = direction;
    const int deviceChannels = input ? info->maxInputChannels : info->maxOutputChannels;
    // Starts as an error so that the call fails when every candidate is skipped as unsupported.
    PaError error = paInvalidDevice;
    PaStream* stream = nullptr;
    for (const WaveFormat& candidate : CPcm16Converter::Candidates(
             format, deviceChannels, static_cast<int>(info->defaultSampleRate))) {
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = candidate.channels;
        parameters.sampleFormat = SampleFormatFor(candidate.bitsPerSample);
        parameters.suggestedLatency =
            input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
        const PaStreamParameters* in = input ? &parameters : nullptr;
        const PaStreamParameters* out = input ? nullptr : &parameters;
        if (Pa_IsFormatSupported(in, out, candidate.samplesPerSec) != paFormatIsSupported)
            continue;
        // The callback may run before Pa_StartStream returns, so the fields it reads are filled in
        // before the stream is opened.
        m_streamFormat = candidate;
        m_blockAlign = candidate.BlockAlign();
        // Input converts from the device's format to the program's, output the other way. Sizes
        // other than 16 bits have only the wanted format as candidate, so their converter is an
        // identity and the callback's int16_t casts are never reached for them.
        m_converter = input ? CPcm16Converter(candidate.samplesPerSec, candidate.channels,
                                              format.samplesPerSec, format.channels)
                            : CPcm16Converter(format.samplesPerSec, format.channels,
                                              candidate.samplesPerSec, candidate.channels);
        // Reserved ahead so that these two buffers need not grow on the audio thread for periods
        // within these sizes.
        m_converted.reserve(16384);
        m_source.reserve(65536);
        // With the buffer size unspecified, the frame count may differ from one callback to the
        // next.
        error = Pa_OpenStream(&stream, in, out, candidate.samplesPerSec,
                              paFramesPerBufferUnspecified, paClipOff, &StreamCallback, this);
        if (error == paNoError) {
            error = Pa_StartStream(stream);
            // A stream that opened but would not start is closed before the next candidate is
            // tried.
            if (error != paNoError)
                Pa_CloseStream(stream);
        }
        if (error == paNoError)
            break;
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
    // Without a stream there is no initialisation to give back, so a repeated call must not reach
    // Pa_Terminate.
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
                                         const PaStreamCallbackTimeInfo* timeInfo,
                                         unsigned long statusFlags, void* self)
{
    auto* device = static_cast<CPortAudioWaveDevice*>(self);
    // Counted in the device's format, which can differ from the one Format() gives.
    const size_t bytes = frames * static_cast<size_t>(device->m_blockAlign);
    CPcm16Converter& converter = device->m_converter;
    if (device->m_direction == WaveDirection::Input) {
        // The system lost input before this period: at least a frame is gone.
        if ((statusFlags & paInputOverflow) && device->IsRunning())
            device->NoteDropped(static_cast<size_t>(device->Format().BlockAlign()));
        if (!input)
            return paContinue;
        const auto capturedAt = CapturedAt(timeInfo);
        if (converter.IsIdentity()) {
            device->CaptureInput(static_cast<const char*>(input), bytes, capturedAt);
            return paContinue;
        }
        // Convert appends, so the previous period has to be cleared; clearing keeps the reserved
        // memory.
        device->m_converted.clear();
        converter.Convert(static_cast<const int16_t*>(input), frames, device->m_converted);
        device->CaptureInput(reinterpret_cast<const char*>(device->m_converted.data()),
                             device->m_converted.size() * sizeof(int16_t), capturedAt);
    } else if (output) {
        if (converter.IsIdentity()) {
            device->RenderOutput(static_cast<char*>(output), bytes);
            return paContinue;
        }
        const WaveFormat format = device->Format();
        // For a 24000 device fed from 48000, the first 480 device frames end on source frame 958,
        // so 959 frames are fetched; the next 480 take 960.
        const size_t needed = converter.InputFramesFor(frames);
        device->m_source.resize(needed * static_cast<size_t>(format.BlockAlign()));
        device->RenderOutput(device->m_source.data(), device->m_source.size());
        device->m_converted.clear();
        converter.Convert(reinterpret_cast<const int16_t*>(device->m_source.data()), needed,
                          device->m_converted);
        // Zero is silence in the 16-bit samples that reach this path, so a part of the buffer left
        // unfilled stays quiet.
        std::memset(output, 0, bytes);
        std::memcpy(output, device->m_converted.data(),
                    std::min(bytes, device->m_converted.size() * sizeof(int16_t)));
    }
    return paContinue;
}
