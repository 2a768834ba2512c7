/*
 * Writes a WAV file whose header goes out first and is corrected last. Opening writes the sizes of
 * an empty file, Write appends samples and counts the bytes that got there, and Close returns to
 * the start to put in the counted sizes. A failed write stays in m_failed for Close to report,
 * unless a rewind starts the file afresh.
 */
#include "playback/wavewriter.h"

#include "playback/waveerrors.h"

CWaveWriter::CWaveWriter(const QString& path, int samplesPerSec, int bitsPerSample, int channels)
    : m_file(path)
{
    FillHeader(WaveFormat{samplesPerSec, bitsPerSample, channels}, 0);
    OpenAndWriteHeader();
}

CWaveWriter::~CWaveWriter()
{
    Close();
}

void CWaveWriter::OpenAndWriteHeader()
{
    m_file.close();
    m_dataBytes = 0;
    m_failed = false;
    const QByteArray header = HeaderBytes();
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        m_file.write(header) != header.size()) {
        m_file.close();
        throw WaveErrors::FileOperation();
    }
}

bool CWaveWriter::Close()
{
    // A repeated call, such as the destructor's, gives the earlier result again.
    if (!m_file.isOpen())
        return !m_failed;
    PutU32(m_riff.data() + 4, kRiffSizeWhileOpen + m_dataBytes);
    PutU32(m_dataHeader.data() + 4, m_dataBytes);
    const QByteArray header = HeaderBytes();
    if (!m_file.seek(0) || m_file.write(header) != header.size())
        m_failed = true;
    m_file.close();
    return !m_failed;
}

bool CWaveWriter::Write(const char* bytes, uint32_t length)
{
    if (!m_file.isOpen())
        return false;
    // Compared by subtraction because m_dataBytes + length could wrap in 32 bits; m_dataBytes
    // stays within the limit, so the difference cannot.
    if (length > kMaxDataBytes - m_dataBytes) {
        m_failed = true;
        return false;
    }
    const qint64 written = m_file.write(bytes, length);
    if (written > 0)
        m_dataBytes += static_cast<uint32_t>(written); // the header states what the file holds
    if (written != static_cast<qint64>(length)) {
        m_failed = true;
        return false;
    }
    return true;
}

WaveFormat CWaveWriter::GetFormat() const
{
    return FmtFormat();
}

bool CWaveWriter::Seek(int64_t position, bool fromStart)
{
    if (position != 0 || !fromStart)
        return false;
    // An earlier Close may have left final sizes in these arrays, and the new header is built from
    // them.
    PutU32(m_riff.data() + 4, kRiffSizeWhileOpen);
    PutU32(m_dataHeader.data() + 4, 0);
    OpenAndWriteHeader();
    return true;
}

bool CWaveWriter::IsFinished(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize)
        return false;
    const char* at = header.constData();
    if (!IdIs(at, "RIFF") || !IdIs(at + 8, "WAVE") || !IdIs(at + 12, "fmt ") ||
        !IdIs(at + 36, "data"))
        return false;
    const uint32_t dataSize = U32(at + 40);
    // With 1000 data bytes the file must be 1044 bytes long and state a RIFF size of 1036.
    return dataSize > 0 && qint64(dataSize) + kHeaderSize == file.size() &&
           U32(at + 4) == kRiffSizeWhileOpen + dataSize;
}
