#include "core/scriptpackagestore.h"

#include "core/sqlitedb.h"
#include "core/velmora.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <minizip/unzip.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLessonTable = u"tablename"_s;

struct ArchiveCloser
{
    void operator()(void* zip) const { unzClose(zip); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

QString NormalizeKey(const QString& key)
{
    return key.toLower();
}

QString FolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString WorkFolder()
{
    const QString folder =
        theApp.g_strTempFolder.isEmpty() ? QDir::tempPath() : theApp.g_strTempFolder;
    QDir().mkpath(folder);
    return folder;
}

// The archive, when it is no larger than a package may be, opens as one and holds at least one
// entry and no more than a package may.
Archive OpenPackage(const QString& packagePath)
{
    if (QFileInfo(packagePath).size() > CScriptPackageStore::kMaxUnpackedBytes)
        return {};
    Archive zip(unzOpen64(QFile::encodeName(packagePath).constData()));
    unz_global_info64 info{};
    if (!zip || unzGetGlobalInfo64(zip.get(), &info) != UNZ_OK || info.number_entry < 1 ||
        info.number_entry > ZPOS64_T(CScriptPackageStore::kMaxEntries))
        return {};
    return zip;
}

enum class EntryRead { Ok, Broken, TooLarge, WriteFailed };

// Copies the current entry into `out`, charging its bytes to `budget` as they come: the sizes
// the archive declares are not trusted.
EntryRead ReadCurrentEntry(void* zip, QFile& out, qint64& budget)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return EntryRead::Broken;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    EntryRead result = EntryRead::Ok;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (n < 0) {
            result = EntryRead::Broken;
            break;
        }
        if (n == 0)
            break;
        budget -= n;
        if (budget < 0) {
            result = EntryRead::TooLarge;
            break;
        }
        if (out.write(buffer.constData(), n) != n) {
            result = EntryRead::WriteFailed;
            break;
        }
    }
    // Also reports a CRC mismatch once the entry was read to its end.
    const int closed = unzCloseCurrentFile(zip);
    if (result == EntryRead::Ok && closed != UNZ_OK)
        result = EntryRead::Broken;
    if (result == EntryRead::Ok && !out.flush())
        result = EntryRead::WriteFailed;
    return result;
}

// A lesson database is a sound SQLite file with the sentence table.
bool IsLessonDatabase(const QString& path)
{
    bool ok = false;
    {
        CSqliteDb db;
        QueryResult check;
        ok = db.Open(path, CSqliteDb::OpenMode::ReadOnly) &&
             db.QueryAll(u"pragma quick_check;"_s, check) && check.rows == 1 &&
             check.cells.value(1) == u"ok"_s && db.TableExists(kLessonTable);
    }
    // A database in WAL mode gets side files even when only read.
    QFile::remove(path + u"-wal"_s);
    QFile::remove(path + u"-shm"_s);
    return ok;
}

struct LessonEntry
{
    CScriptPackageStore::UnpackStatus status = CScriptPackageStore::UnpackStatus::Damaged;
    std::unique_ptr<QTemporaryFile> file; // set when Unpacked; removed unless released
};

// Extracts entries in archive order into temporary files in `folder` until one is a lesson
// database. Entry names are never used, so an archive cannot choose where anything is written.
LessonEntry ExtractLessonEntry(void* zip, const QString& folder)
{
    using Status = CScriptPackageStore::UnpackStatus;
    LessonEntry result;
    // The budget covers the whole archive, so many large entries cannot add up to unbounded work.
    qint64 budget = CScriptPackageStore::kMaxUnpackedBytes;
    // The count the archive declares is not trusted either.
    int entries = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (++entries > CScriptPackageStore::kMaxEntries)
            return result;
        // No ".script" in the name: a half-written entry is never taken for a lesson.
        auto part = std::make_unique<QTemporaryFile>(folder + u"/.velmora-unpack-XXXXXX"_s);
        if (!part->open()) {
            result.status = Status::WriteFailed;
            return result;
        }
        const EntryRead read = ReadCurrentEntry(zip, *part, budget);
        if (read == EntryRead::TooLarge)
            return result;
        if (read == EntryRead::WriteFailed) {
            result.status = Status::WriteFailed;
            return result;
        }
        part->close();
        if (read == EntryRead::Ok && IsLessonDatabase(part->fileName())) {
            result.status = Status::Unpacked;
            result.file = std::move(part);
            return result;
        }
    }
    return result;
}

bool HoldsKey(const QString& storeFile, const QString& key)
{
    CSqliteDb db;
    if (!db.Open(storeFile, CSqliteDb::OpenMode::ReadOnly))
        return false;
    CSqliteStatement stmt(db, u"select 1 from tablename where strkeyword = ?1 limit 1;"_s);
    return stmt.IsValid() && stmt.Bind(1, key) && stmt.Step() == SQLITE_ROW;
}

// Rescans the store files and returns the first that holds the key. A store file that cannot
// be opened or queried is passed over.
QString FindHolder(const QString& key)
{
    theApp.g_arrPackageFiles.clear();
    theApp.ScanDataFiles(theApp.g_strSubtitleFolder);
    for (const QString& file : std::as_const(theApp.g_arrPackageFiles)) {
        if (HoldsKey(file, key))
            return file;
    }
    return {};
}

} // namespace

bool CScriptPackageStore::HasScriptPackage(const QString& key) const
{
    const QString k = NormalizeKey(key);
    return !k.isEmpty() && !FindHolder(k).isEmpty();
}

QString CScriptPackageStore::ExtractScriptPackage(const QString& storeFile,
                                                  const QString& key) const
{
    QByteArray package;
    {
        CSqliteDb db;
        if (!db.Open(storeFile, CSqliteDb::OpenMode::ReadOnly))
            return {};
        CSqliteStatement stmt(db, u"select * from tablename where strkeyword = ?1;"_s);
        if (!stmt.IsValid() || stmt.ColumnCount() < 2 || !stmt.Bind(1, NormalizeKey(key)) ||
            stmt.Step() != SQLITE_ROW)
            return {};
        package = stmt.ColumnBlob(1);
    }
    // A work file of its own, so no other request can overwrite the bytes in between.
    QTemporaryFile work(WorkFolder() + u"/package-XXXXXX.zip"_s);
    work.setAutoRemove(false);
    if (!work.open())
        return {};
    if (work.write(package) != package.size() || !work.flush()) {
        work.remove();
        return {};
    }
    return work.fileName();
}

CScriptPackageStore::UnpackResult CScriptPackageStore::UnpackPackageFile(const QString& packagePath,
                                                                         const QString& mediaPath)
{
    UnpackResult result;
    const Archive zip = OpenPackage(packagePath);
    if (!zip)
        return result;
    if (mediaPath.isEmpty() || !QFileInfo(mediaPath).isFile()) {
        result.status = UnpackStatus::MediaMissing;
        return result;
    }
    const QString target = theApp.ScriptPathForMedia(mediaPath);
    LessonEntry entry = ExtractLessonEntry(zip.get(), FolderOf(target));
    if (entry.status != UnpackStatus::Unpacked) {
        result.status = entry.status;
        return result;
    }
    entry.file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The checked database takes the place of the target in one step, so a reader sees either
    // the old file or the whole new one.
    if (std::rename(QFile::encodeName(entry.file->fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        result.status = UnpackStatus::WriteFailed;
        return result;
    }
    entry.file->setAutoRemove(false);
    result.status = UnpackStatus::Unpacked;
    result.scriptPath = target;
    return result;
}

QString CScriptPackageStore::FindScriptPackage(const QString& mediaPath, const QString& key) const
{
    const QString k = NormalizeKey(key);
    if (k.isEmpty())
        return {};
    const QString holder = FindHolder(k);
    if (holder.isEmpty())
        return {};
    const QString work = ExtractScriptPackage(holder, k);
    if (work.isEmpty()) {
        theApp.g_strExtractedScriptPath.clear();
        return {};
    }
    const UnpackResult unpacked = UnpackPackageFile(work, mediaPath);
    QFile::remove(work);
    if (unpacked.status == UnpackStatus::Damaged)
        theApp.ShowTimedMessageCode(1, u"字幕库文件已经破损！"_s, 10);
    else if (unpacked.status == UnpackStatus::MediaMissing)
        theApp.ShowTimedMessageCode(1, u"视频文件不存在！"_s, 5);
    theApp.g_strExtractedScriptPath = unpacked.scriptPath;
    return unpacked.status == UnpackStatus::Unpacked ? k : QString();
}

QString CScriptPackageStore::LoadScriptPackageForMedia() const
{
    const QString found = FindScriptPackage(theApp.g_strNetMediaPath, theApp.g_strMediaFingerprint);
    if (!found.isEmpty())
        theApp.g_strCurSubtitlePath = theApp.g_strExtractedScriptPath;
    return found;
}

bool CScriptPackageStore::StoreScriptPackage(const QString& key, const QString& packagePath) const
{
    const QString k = NormalizeKey(key);
    const QString own = theApp.g_strOwnPackageDbPath;
    if (k.isEmpty() || own.isEmpty())
        return false;
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUnpackedBytes)
        return false;
    const QByteArray package = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    file.close();
    // Only a package known to unpack is kept, so a stored one can safely be replaced by it.
    {
        const Archive zip = OpenPackage(packagePath);
        if (!zip || ExtractLessonEntry(zip.get(), WorkFolder()).status != UnpackStatus::Unpacked)
            return false;
    }
    const bool existed = QFileInfo::exists(own);
    if (!existed)
        QDir().mkpath(FolderOf(own));
    CSqliteDb db;
    if (!db.Open(own,
                 existed ? CSqliteDb::OpenMode::ReadWrite : CSqliteDb::OpenMode::ReadWriteCreate))
        return false;
    if (!db.TableExists(kLessonTable))
        db.Exec(u"create table tablename( strkeyword varchar(200) primary key,  DATA blob );"_s);
    CSqliteStatement stmt(db, u"insert or replace into tablename values(?1, ?2);"_s);
    return stmt.IsValid() && stmt.Bind(1, k) && stmt.BindBlob(2, package) && stmt.Run();
}

bool CScriptPackageStore::StoreScriptPackage(const QString& key) const
{
    return StoreScriptPackage(key, theApp.g_strPackageWorkPath);
}

bool CScriptPackageStore::StoreScriptPackageForMedia() const
{
    return StoreScriptPackage(theApp.g_strMediaFingerprint);
}
