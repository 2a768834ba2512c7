#include "core/scriptpackagestore.h"

#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/wholefile.h"
#include "core/workfiles.h"
#include "core/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLessonTable = u"tablename"_s;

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

// The lesson's lists the program reads as tables, each optional.
const QStringList kLessonListTables = {u"wordlist"_s, u"phaselist"_s};

// A lesson database is a sound SQLite file with the sentence table, and the sentence table and
// each list present are stored tables: a view, a virtual table or generated columns under one of
// these names (SQLite finds names in any case) is no lesson of this program's making, it may
// compute rows without end. Checked as every lesson is read: the file comes from outside.
bool IsLessonDatabase(const QString& path)
{
    CSqliteDb db;
    QStringList present;
    QueryResult check;
    return db.OpenLesson(path, QStringList{kLessonTable} + kLessonListTables, &present) &&
           present.contains(kLessonTable) && db.QueryAll(u"pragma quick_check;"_s, check) &&
           check.rows == 1 && check.cells.value(1) == u"ok"_s;
}

struct LessonEntry
{
    CScriptPackageStore::UnpackStatus status = CScriptPackageStore::UnpackStatus::Damaged;
    CWorkLock held;                       // on `file` while it is worked on
    std::unique_ptr<QTemporaryFile> file; // set when Unpacked; removed unless released
};

const QRegularExpression kUnpackPartName(u"^\\.velmora-unpack-[A-Za-z0-9]{6}$"_s);

// A part file of its own in `folder`, held while this unpack works on it.
std::unique_ptr<QTemporaryFile> MakePart(const QString& folder, CWorkLock& held)
{
    for (int tries = 0; tries < 3; ++tries) {
        // No ".script" in the name: a half-written entry is never taken for a lesson.
        auto part = std::make_unique<QTemporaryFile>(folder + u"/.velmora-unpack-XXXXXX"_s);
        if (!part->open())
            return nullptr;
        held = CWorkLock(part->fileName());
        if (held.Held())
            return part;
    }
    return nullptr;
}

// Extracts entries in archive order into temporary files in `folder` until one is a lesson
// database. Entry names are never used, so an archive cannot choose where anything is written.
LessonEntry ExtractLessonEntry(CZipArchive& zip, const QString& folder)
{
    using Status = CScriptPackageStore::UnpackStatus;
    using Read = CZipArchive::ReadResult;
    LessonEntry result;
    // Part files of an unpack that was killed here; those of a live one are held.
    RemoveLeftOverWork(folder, kUnpackPartName, false, LeftOverRule::Lock,
                       CScriptPackageStore::kStalePartSeconds);
    for (int i = 0; i < zip.Entries().size(); ++i) {
        CWorkLock held;
        std::unique_ptr<QTemporaryFile> part = MakePart(folder, held);
        if (!part) {
            result.status = Status::WriteFailed;
            return result;
        }
        Read read = zip.ReadEntry(i, *part);
        if (read == Read::Ok && !AllWritten(*part))
            read = Read::WriteFailed;
        if (read == Read::TooLarge)
            return result;
        if (read == Read::WriteFailed) {
            result.status = Status::WriteFailed;
            return result;
        }
        part->close();
        if (read == Read::Ok && IsLessonDatabase(part->fileName())) {
            result.status = Status::Unpacked;
            result.file = std::move(part);
            result.held = std::move(held);
            return result;
        }
    }
    return result;
}

bool HoldsKey(const QString& storeFile, const QString& key)
{
    // A store file from outside may hold a view without end: the look-up is bounded.
    CSqliteDb db;
    if (!db.OpenBounded(storeFile, CSqliteDb::OpenMode::ReadOnly, CZipArchive::kMaxArchiveBytes))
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
        // A package is an archive: its value may be as large as the archive bound.
        if (!db.OpenBounded(storeFile, CSqliteDb::OpenMode::ReadOnly,
                            CZipArchive::kMaxArchiveBytes))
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
    if (work.write(package) != package.size() || !AllWritten(work)) {
        work.remove();
        return {};
    }
    return work.fileName();
}

CScriptPackageStore::UnpackResult CScriptPackageStore::UnpackPackageFile(const QString& packagePath,
                                                                         const QString& mediaPath)
{
    UnpackResult result;
    CZipArchive zip;
    if (!zip.Open(packagePath))
        return result;
    if (mediaPath.isEmpty() || !QFileInfo(mediaPath).isFile()) {
        result.status = UnpackStatus::MediaMissing;
        return result;
    }
    const QString target = theApp.ScriptPathForMedia(mediaPath);
    LessonEntry entry = ExtractLessonEntry(zip, FolderOf(target));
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
    if (!file.open(QIODevice::ReadOnly) || file.size() > CZipArchive::kMaxArchiveBytes)
        return false;
    const QByteArray package = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    file.close();
    // Only a package known to unpack is kept, so a stored one can safely be replaced by it.
    {
        CZipArchive zip;
        if (!zip.Open(packagePath) ||
            ExtractLessonEntry(zip, WorkFolder()).status != UnpackStatus::Unpacked)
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
