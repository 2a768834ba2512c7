#pragma once

#include "platform/waveformat.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// The canonical 44-byte PCM header, kept as the three blocks it is read and written in: the RIFF
// block (bytes 0-11), the fmt block (12-35) and the data header (36-43). Numbers are
// little-endian.
class CWaveFile
{
public:
    static constexpr int kHeaderSize = 44;
    static constexpr uint32_t kRiffSizeWhileOpen = kHeaderSize - 8;

    virtual ~CWaveFile();
    // Ends the work on the file; a second call does nothing. False when the file is incomplete.
    virtual bool Close() = 0;

protected:
    CWaveFile();

    // Fills all three blocks for PCM in `format` with `dataBytes` of samples.
    void FillHeader(const WaveFormat& format, uint32_t dataBytes);
    QByteArray HeaderBytes() const;

    WaveFormat FmtFormat() const;
    uint16_t FmtTag() const { return U16(m_fmt.data() + 8); }
    uint32_t FmtSize() const { return U32(m_fmt.data() + 4); }
    uint32_t RiffSize() const { return U32(m_riff.data() + 4); }
    uint32_t DataSize() const { return U32(m_dataHeader.data() + 4); }

    static uint16_t U16(const char* at);
    static uint32_t U32(const char* at);
    static void PutU16(char* at, uint16_t value);
    static void PutU32(char* at, uint32_t value);
    static bool IdIs(const char* at, const char (&id)[5]);

    std::array<char, 12> m_riff{};
    std::array<char, 24> m_fmt{};
    std::array<char, 8> m_dataHeader{};
};
