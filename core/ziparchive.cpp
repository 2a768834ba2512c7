#include "core/ziparchive.h"

#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kEndRecordBytes = 22;
constexpr qint64 kZip64LocatorBytes = 20;
constexpr qint64 kZip64EndRecordBytes = 56;
constexpr qint64 kDirectoryRecordBytes = 46;

quint64 LittleEndian(const QByteArray& bytes, qsizetype at, int count)
{
    quint64 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

bool ReadAt(QFile& file, qint64 at, qint64 count, QByteArray& out)
{
    if (at < 0 || count < 0 || at > file.size() || count > file.size() - at || !file.seek(at))
        return false;
    out = file.read(count);
    return out.size() == count;
}

bool HasSignature(const QByteArray& bytes, qsizetype at, char third, char fourth)
{
    return at >= 0 && at + 4 <= bytes.size() && bytes[at] == 'P' && bytes[at + 1] == 'K' &&
           bytes[at + 2] == third && bytes[at + 3] == fourth;
}

struct Directory
{
    qint64 start = 0; // in the file
    qint64 size = 0;
    quint64 entries = 0;
};

// The end record as the decoder finds it (the last signature within the file's final 64 KiB),
// or the zip64 end record a locator right before it names; the directory it describes must lie
// wholly before it, on one disk.
bool ReadEndRecord(QFile& file, Directory& directory)
{
    const qint64 size = file.size();
    if (size < kEndRecordBytes)
        return false;
    const qint64 window = std::min<qint64>(size, 0xFFFF + kEndRecordBytes);
    QByteArray tail;
    if (!ReadAt(file, size - window, window, tail))
        return false;
    qsizetype at = tail.size() - kEndRecordBytes;
    while (at >= 0 && !HasSignature(tail, at, 5, 6))
        --at;
    if (at < 0)
        return false;
    const qint64 endRecord = size - window + at;
    quint64 disk = LittleEndian(tail, at + 4, 2);
    quint64 directoryDisk = LittleEndian(tail, at + 6, 2);
    quint64 diskEntries = LittleEndian(tail, at + 8, 2);
    quint64 entries = LittleEndian(tail, at + 10, 2);
    quint64 directorySize = LittleEndian(tail, at + 12, 4);
    quint64 directoryOffset = LittleEndian(tail, at + 16, 4);
    qint64 directoryEnd = endRecord;
    QByteArray locator;
    QByteArray record;
    if (ReadAt(file, endRecord - kZip64LocatorBytes, kZip64LocatorBytes, locator) &&
        HasSignature(locator, 0, 6, 7)) {
        const quint64 recordAt = LittleEndian(locator, 8, 8);
        if (recordAt < quint64(size) &&
            ReadAt(file, qint64(recordAt), kZip64EndRecordBytes, record) &&
            HasSignature(record, 0, 6, 6)) {
            disk = LittleEndian(record, 16, 4);
            directoryDisk = LittleEndian(record, 20, 4);
            diskEntries = LittleEndian(record, 24, 8);
            entries = LittleEndian(record, 32, 8);
            directorySize = LittleEndian(record, 40, 8);
            directoryOffset = LittleEndian(record, 48, 8);
            directoryEnd = qint64(recordAt);
        }
    }
    if (disk != 0 || directoryDisk != 0 || diskEntries != entries)
        return false;
    if (directorySize > quint64(directoryEnd) ||
        directoryOffset > quint64(directoryEnd) - directorySize)
        return false;
    directory.start = directoryEnd - qint64(directorySize);
    directory.size = qint64(directorySize);
    directory.entries = entries;
    return true;
}

struct Record
{
    QByteArray name;
    CZipArchive::Entry entry;
};

// Walks the directory record by record: exactly the counted records, ending where it ends.
bool ReadDirectory(QFile& file, const Directory& directory, QList<Record>& records)
{
    if (directory.entries < 1 || directory.entries > quint64(CZipArchive::kMaxEntries))
        return false;
    QByteArray bytes;
    if (!ReadAt(file, directory.start, directory.size, bytes))
        return false;
    qsizetype pos = 0;
    for (quint64 k = 0; k < directory.entries; ++k) {
        if (pos + kDirectoryRecordBytes > bytes.size() || !HasSignature(bytes, pos, 1, 2))
            return false;
        const qsizetype nameBytes = qsizetype(LittleEndian(bytes, pos + 28, 2));
        const qsizetype extraBytes = qsizetype(LittleEndian(bytes, pos + 30, 2));
        const qsizetype commentBytes = qsizetype(LittleEndian(bytes, pos + 32, 2));
        const quint64 attributes = LittleEndian(bytes, pos + 38, 4);
        const qsizetype next = pos + kDirectoryRecordBytes + nameBytes + extraBytes + commentBytes;
        if (nameBytes > CZipArchive::kMaxNameBytes || next > bytes.size())
            return false;
        Record r;
        r.name = bytes.mid(pos + kDirectoryRecordBytes, nameBytes);
        if (r.name.contains('\0'))
            return false;
        r.entry.name = QString::fromUtf8(r.name);
        r.entry.isFolder = r.name.endsWith('/');
        r.entry.isLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        records.append(r);
        pos = next;
    }
    return pos == bytes.size();
}

} // namespace

CZipArchive::~CZipArchive()
{
    Close();
}

void CZipArchive::Close()
{
    if (m_zip)
        unzClose(m_zip);
    m_zip = nullptr;
    m_entries.clear();
    m_offsets.clear();
    m_budget = 0;
}

bool CZipArchive::Open(const QString& path)
{
    Close();
    // Only a regular file: a FIFO or device would block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxArchiveBytes)
        return false;
    QList<Record> records;
    {
        QFile file(path);
        Directory directory;
        if (!file.open(QIODevice::ReadOnly) || !ReadEndRecord(file, directory) ||
            !ReadDirectory(file, directory, records))
            return false;
    }
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    // The decoder must see the very records the walk checked.
    unz_global_info64 global{};
    bool same = unzGetGlobalInfo64(zip, &global) == UNZ_OK &&
                global.number_entry == ZPOS64_T(records.size());
    QList<quint64> offsets;
    char name[kMaxNameBytes + 1];
    for (qsizetype i = 0; same && i < records.size(); ++i) {
        unz_file_info64 file{};
        same = (i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) == UNZ_OK &&
               unzGetCurrentFileInfo64(zip, &file, name, sizeof name, nullptr, 0, nullptr, 0) ==
                   UNZ_OK &&
               file.size_filename == uLong(records[i].name.size()) &&
               std::memcmp(name, records[i].name.constData(), file.size_filename) == 0;
        offsets.append(unzGetOffset64(zip));
    }
    if (!same || unzGoToNextFile(zip) != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(zip);
        return false;
    }
    m_zip = zip;
    m_offsets = offsets;
    for (const Record& r : std::as_const(records))
        m_entries.append(r.entry);
    m_budget = kMaxUnpackedBytes;
    return true;
}

CZipArchive::ReadResult CZipArchive::ReadEntry(int index, QIODevice& out)
{
    if (!m_zip || index < 0 || index >= m_offsets.size() ||
        unzSetOffset64(m_zip, m_offsets[index]) != UNZ_OK || unzOpenCurrentFile(m_zip) != UNZ_OK)
        return ReadResult::Broken;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    ReadResult result = ReadResult::Ok;
    for (;;) {
        const int n = unzReadCurrentFile(m_zip, buffer.data(), unsigned(buffer.size()));
        if (n < 0) {
            result = ReadResult::Broken;
            break;
        }
        if (n == 0)
            break;
        m_budget -= n;
        if (m_budget < 0) {
            result = ReadResult::TooLarge;
            break;
        }
        if (out.write(buffer.constData(), n) != n) {
            result = ReadResult::WriteFailed;
            break;
        }
    }
    // Also reports a checksum mismatch once the entry was read to its end.
    const int closed = unzCloseCurrentFile(m_zip);
    if (result == ReadResult::Ok && closed != UNZ_OK)
        result = ReadResult::Broken;
    return result;
}
