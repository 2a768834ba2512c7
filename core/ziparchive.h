#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// The program's zip reader, for lesson packages and file update archives alike. An archive is
// taken whole or not at all: its central directory must hold exactly the entries its end record
// counts and end where the end record says, every name must fit the name bound, and nothing
// beyond the limits is read. Entry data is checked against its checksum as it is read.
//
// Contract: any one thread per object; no shared state. Open() reads only the directory;
// entries are read one at a time with ReadEntry().
class CZipArchive
{
public:
    // Bytes of an archive file, and the uncompressed bytes of all its entries together.
    static constexpr qint64 kMaxArchiveBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxUnpackedBytes = 64 * 1024 * 1024;
    // Entries an archive may hold (a lesson package holds one).
    static constexpr int kMaxEntries = 256;
    // Bytes of a stored name; a longer one is refused, never cut.
    static constexpr int kMaxNameBytes = 1024;

    struct Entry
    {
        QString name;  // as stored, read as UTF-8
        bool isFolder; // the name ends with "/"
        bool isLink;   // stored as a symbolic link
    };
    enum class ReadResult {
        Ok,
        Broken,     // the entry's data does not decompress or fails its checksum
        TooLarge,   // the archive's entries together pass kMaxUnpackedBytes
        WriteFailed // `out` did not take the bytes
    };

    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // False when `path` is no archive or one refused as damaged: larger than kMaxArchiveBytes,
    // no entry or more than kMaxEntries, a directory that ends early or holds more entries than
    // its end record says, a name over kMaxNameBytes or holding a NUL. Closes what was open.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_zip != nullptr; }

    // The entries in directory order.
    const QList<Entry>& Entries() const { return m_entries; }

    // Copies entry `index` into `out`, charging its bytes as they come to the bound of the whole
    // archive: the sizes the archive declares are not trusted.
    ReadResult ReadEntry(int index, QIODevice& out);

private:
    void* m_zip = nullptr;
    QList<Entry> m_entries;
    QList<quint64> m_offsets; // each entry's place in the directory, as the decoder counts it
    qint64 m_budget = 0;
};
