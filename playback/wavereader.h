#pragma once

#include "playback/wavedatastore.h"
#include "playback/wavefile.h"

#include <QFile>
#include <QString>

// Reads the samples of a PCM WAV file. The header is checked at construction; the data is the
// "data" chunk, cut to what the file really holds. A file whose writer never finished it (sizes
// still those of an empty file, samples after them) is read up to its last whole frame. Not
// thread-safe; the engine hands it from thread to thread.
class CWaveReader : public CWaveFile, public CWaveDataStore
{
public:
    // Throws WaveErrors::FileOperation when the file cannot be opened, RiffDoesntMatch,
    // WaveDoesntMatch or FmtDoesntMatch for a wrong header or a format other than PCM, and
    // DataDoesntMatch when no "data" chunk is found.
    explicit CWaveReader(const QString& path);
    ~CWaveReader() override;

    bool Close() override;

    void Read(char* buffer, uint32_t& length) override;
    WaveFormat GetFormat() const override;
    // `position` in bytes of data. From the start, a negative position means the end; every
    // move stays within the data. False when the file is closed.
    bool Seek(int64_t position, bool fromStart) override;

    uint32_t DataBytes() const { return m_dataBytes; }
    uint32_t RemainingBytes() const { return m_remaining; }

private:
    void ReadHeader();
    bool FindDataByChunks(qint64 from);
    bool FindDataByScan(qint64 from);

    QFile m_file;
    qint64 m_dataStart = 0;
    uint32_t m_dataBytes = 0;
    uint32_t m_remaining = 0;
};
