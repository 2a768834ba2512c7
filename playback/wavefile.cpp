/*
 * Converts between a WaveFormat and the bytes of a PCM WAV header. FillHeader lays out the three
 * blocks, HeaderBytes joins them in file order, and FmtFormat turns the fmt block back into a
 * format. All share the same member arrays, which hold zeros until filled.
 */
#include "playback/wavefile.h"

#include <cstring>

CWaveFile::CWaveFile() = default;

CWaveFile::~CWaveFile() = default;

void CWaveFile::FillHeader(const WaveFormat& format, uint32_t dataBytes)
{
    std::memcpy(m_riff.data(), "RIFF", 4);
    // Counts everything after this field: 1000 sample bytes give 36 + 1000 = 1036. The sum wraps
    // when dataBytes exceeds 4294967259.
    PutU32(m_riff.data() + 4, kRiffSizeWhileOpen + dataBytes);
    std::memcpy(m_riff.data() + 8, "WAVE", 4);

    std::memcpy(m_fmt.data(), "fmt ", 4);
    // The fmt block's 24 bytes less its own id and size fields.
    PutU32(m_fmt.data() + 4, 16);
    PutU16(m_fmt.data() + 8, 1);
    PutU16(m_fmt.data() + 10, static_cast<uint16_t>(format.channels));
    PutU32(m_fmt.data() + 12, static_cast<uint32_t>(format.samplesPerSec));
    PutU32(m_fmt.data() + 16, static_cast<uint32_t>(format.AvgBytesPerSec()));
    PutU16(m_fmt.data() + 20, static_cast<uint16_t>(format.BlockAlign()));
    PutU16(m_fmt.data() + 22, static_cast<uint16_t>(format.bitsPerSample));

    std::memcpy(m_dataHeader.data(), "data", 4);
    PutU32(m_dataHeader.data() + 4, dataBytes);
}

QByteArray CWaveFile::HeaderBytes() const
{
    QByteArray bytes;
    bytes.reserve(kHeaderSize);
    bytes.append(m_riff.data(), m_riff.size());
    bytes.append(m_fmt.data(), m_fmt.size());
    bytes.append(m_dataHeader.data(), m_dataHeader.size());
    return bytes;
}

// Byte rate and block align stored in the block are not compared with these fields.
WaveFormat CWaveFile::FmtFormat() const
{
    WaveFormat format;
    format.channels = U16(m_fmt.data() + 10);
    format.samplesPerSec = static_cast<int>(U32(m_fmt.data() + 12));
    format.bitsPerSample = U16(m_fmt.data() + 22);
    return format;
}

uint16_t CWaveFile::U16(const char* at)
{
    // Plain char may be signed; a byte from 0x80 up would then sign-extend over the higher bits.
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t CWaveFile::U32(const char* at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    // The top byte is widened first, since 0x80 << 24 does not fit an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void CWaveFile::PutU16(char* at, uint16_t value)
{
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void CWaveFile::PutU32(char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool CWaveFile::IdIs(const char* at, const char (&id)[5])
{
    // The array's fifth char is the literal's terminator, which the file does not hold.
    return std::memcmp(at, id, 4) == 0;
}
