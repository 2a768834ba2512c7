#pragma once

#include "platform/waveformat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Converts a stream of interleaved 16-bit PCM between channel counts and rates, for a sound
// device that does not take the program's own format. Channels are mixed down by their mean
// and spread by copying; rates are converted by linear interpolation. The stream is converted
// in pieces of any size with the same result as in one piece. Not thread-safe.
class CPcm16Converter
{
public:
    CPcm16Converter() = default;
    CPcm16Converter(int fromRate, int fromChannels, int toRate, int toChannels);

    bool IsIdentity() const { return m_fromRate == m_toRate && m_fromChannels == m_toChannels; }
    // Appends the output frames that `frames` more input frames complete.
    void Convert(const int16_t* input, size_t frames, std::vector<int16_t>& output);
    // Input frames that complete exactly the next `outFrames` output frames.
    size_t InputFramesFor(size_t outFrames) const;
    void Reset();

    // The device formats worth trying for `wanted`, best first: the wanted format, then with
    // the device's channel count (at most `deviceChannels`), then at the device's rate, then
    // both. Only 16-bit formats are converted; any other gets the wanted format alone.
    static std::vector<WaveFormat> Candidates(const WaveFormat& wanted, int deviceChannels,
                                              int deviceRate);

private:
    // The input frame at stream index `index` (the last one kept or one of `input`), in the
    // output's channels.
    void MappedFrame(int64_t index, const int16_t* input, int16_t* out) const;
    // Input index an output frame needs last: itself when it falls on an input frame, else
    // the one after.
    int64_t LastNeeded(int64_t outIndex) const;

    int m_fromRate = 1, m_fromChannels = 1, m_toRate = 1, m_toChannels = 1;
    int64_t m_inCount = 0;       // input frames taken so far
    int64_t m_outCount = 0;      // output frames given so far
    std::vector<int16_t> m_last; // the last input frame, in the output's channels
};
