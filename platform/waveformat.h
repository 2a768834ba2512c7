#pragma once

#include <cstdint>

// Interleaved PCM: the format of a wave device and of a WAV file's fmt block.
struct WaveFormat
{
    int samplesPerSec = 44100;
    int bitsPerSample = 16;
    int channels = 2;

    int BlockAlign() const { return channels * (bitsPerSample / 8); }
    int AvgBytesPerSec() const { return BlockAlign() * samplesPerSec; }
    // Whole bytes per sample, at least one channel, a positive rate.
    bool IsValid() const
    {
        return samplesPerSec > 0 && channels > 0 && bitsPerSample > 0 && bitsPerSample % 8 == 0;
    }
    bool operator==(const WaveFormat&) const = default;
};
