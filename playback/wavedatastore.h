#pragma once

#include "platform/waveformat.h"

#include <cstdint>

// Where the wave engine takes its samples from or puts them: a WAV file. The engine calls Write
// and Read on its worker thread and the rest on the caller's, never two at once.
class CWaveDataStore
{
public:
    virtual ~CWaveDataStore();

    // Appends sample bytes. False when they could not all be stored; the default stores nothing.
    virtual bool Write(const char* bytes, uint32_t length);
    // Reads up to `length` bytes; `length` becomes the number read (0 at the end). The default
    // reads nothing.
    virtual void Read(char* buffer, uint32_t& length);
    // The format of the samples.
    virtual WaveFormat GetFormat() const = 0;
    // Moves within the sample data (a byte position, from the start or from where it is).
    virtual bool Seek(int64_t position, bool fromStart) = 0;
};
