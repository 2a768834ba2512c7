#include "playback/wavereader.h"

#include "playback/waveerrors.h"

#include <algorithm>

CWaveReader::CWaveReader(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw WaveErrors::FileOperation();
    ReadHeader();
}

CWaveReader::~CWaveReader()
{
    Close();
}

void CWaveReader::ReadHeader()
{
    if (m_file.read(m_riff.data(), m_riff.size()) != qint64(m_riff.size()) ||
        !IdIs(m_riff.data(), "RIFF"))
        throw WaveErrors::RiffDoesntMatch();
    if (!IdIs(m_riff.data() + 8, "WAVE"))
        throw WaveErrors::WaveDoesntMatch();

    // Only what the program can hand to a device passes: PCM with whole-byte samples. A longer
    // fmt chunk (an extension after the PCM fields) is stepped over.
    if (m_file.read(m_fmt.data(), m_fmt.size()) != qint64(m_fmt.size()) ||
        !IdIs(m_fmt.data(), "fmt ") || FmtSize() < 16 || FmtTag() != 1 || !FmtFormat().IsValid())
        throw WaveErrors::FmtDoesntMatch();
    const qint64 fmtEnd = 20 + qint64(FmtSize()) + (FmtSize() & 1);

    // Chunks are walked by their sizes, so a "data" inside another chunk's body is not taken for
    // the data; a file whose chunks do not add up is scanned byte by byte instead.
    if (!FindDataByChunks(fmtEnd) && !FindDataByScan(fmtEnd))
        throw WaveErrors::DataDoesntMatch();

    m_dataStart = m_file.pos();
    const qint64 available = std::max<qint64>(0, m_file.size() - m_dataStart);
    const uint32_t stated = DataSize();
    if (stated == 0 && RiffSize() == kRiffSizeWhileOpen && available > 0) {
        // Never finished: the header still has the sizes it was created with.
        const int blockAlign = FmtFormat().BlockAlign();
        m_dataBytes = static_cast<uint32_t>(
            std::min<qint64>(available - available % blockAlign, 0xFFFFFFFFu));
    } else {
        m_dataBytes = static_cast<uint32_t>(std::min<qint64>(stated, available));
    }
    m_remaining = m_dataBytes;
}

bool CWaveReader::FindDataByChunks(qint64 from)
{
    const qint64 size = m_file.size();
    for (qint64 at = from; at + 8 <= size;) {
        if (!m_file.seek(at) || m_file.read(m_dataHeader.data(), 8) != 8)
            return false;
        if (IdIs(m_dataHeader.data(), "data"))
            return true;
        const qint64 length = DataSize();
        at += 8 + length + (length & 1);
    }
    return false;
}

bool CWaveReader::FindDataByScan(qint64 from)
{
    for (qint64 at = from;; ++at) {
        char byte = 0;
        if (!m_file.seek(at) || m_file.read(&byte, 1) != 1)
            return false;
        if (byte != 'd')
            continue;
        if (m_file.read(m_dataHeader.data() + 1, 7) != 7)
            return false;
        m_dataHeader[0] = 'd';
        if (IdIs(m_dataHeader.data(), "data"))
            return true;
    }
}

bool CWaveReader::Close()
{
    m_file.close();
    return true;
}

void CWaveReader::Read(char* buffer, uint32_t& length)
{
    if (!m_file.isOpen() || m_remaining == 0) {
        length = 0;
        return;
    }
    const qint64 got = m_file.read(buffer, std::min(length, m_remaining));
    length = got > 0 ? static_cast<uint32_t>(got) : 0;
    m_remaining -= length;
}

WaveFormat CWaveReader::GetFormat() const
{
    return FmtFormat();
}

bool CWaveReader::Seek(int64_t position, bool fromStart)
{
    if (!m_file.isOpen())
        return false;
    if (fromStart) {
        m_remaining = m_dataBytes;
        if (position < 0)
            position = m_remaining;
        position = std::min<int64_t>(position, m_remaining);
        if (!m_file.seek(m_dataStart + position))
            return false;
    } else {
        const int64_t done = int64_t(m_dataBytes) - m_remaining;
        position = std::clamp<int64_t>(position, -done, m_remaining);
        if (!m_file.seek(m_file.pos() + position))
            return false;
    }
    m_remaining -= static_cast<uint32_t>(position);
    return true;
}
