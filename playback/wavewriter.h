#pragma once

#include "playback/wavedatastore.h"
#include "playback/wavefile.h"

#include <QFile>
#include <QString>

// Writes a PCM WAV file: the header with the sizes of an empty file at once, then the samples
// as they come, and the real sizes on Close. Each Write goes to the file unbuffered, so a
// recording cut off by a crash keeps every buffer written before it (CWaveReader reads such a
// file). Not thread-safe; the engine hands it from thread to thread.
class CWaveWriter : public CWaveFile, public CWaveDataStore
{
public:
    // Largest sample count a WAV file can state: its RIFF size is 36 more.
    static constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kRiffSizeWhileOpen;

    // Truncates or creates `path`. Throws WaveErrors::FileOperation when it cannot be written.
    CWaveWriter(const QString& path, int samplesPerSec, int bitsPerSample, int channels);
    ~CWaveWriter() override;

    // Writes the final sizes and closes the file; a second call does nothing. False when some
    // sample bytes or the header could not be written.
    bool Close() override;

    // Appends samples. False when the file is closed, when they would pass the size a WAV file
    // can state (then none is kept), or when the disk refuses some (what it took is kept).
    bool Write(const char* bytes, uint32_t length) override;
    WaveFormat GetFormat() const override;
    // Only a rewind (0 from the start) does anything: it starts the file afresh. Throws
    // WaveErrors::FileOperation when the file cannot be opened again.
    bool Seek(int64_t position, bool fromStart) override;

    uint32_t DataBytes() const { return m_dataBytes; }

    // Whether `path` is a file a writer closed with every sample in it: the canonical header with
    // the sizes of what follows, and some samples. A file cut short (a crash, a full disk), one
    // never closed, or one without samples is not.
    static bool IsFinished(const QString& path);

private:
    void OpenAndWriteHeader();

    QFile m_file;
    uint32_t m_dataBytes = 0;
    bool m_failed = false;
};
