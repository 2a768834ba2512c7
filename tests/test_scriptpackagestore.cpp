#include "core/mediafingerprint.h"
#include "core/scriptpackagestore.h"
#include "core/sqlitedb.h"
#include "core/transcriptloader.h"
#include "core/velmora.h"
#include "core/workfiles.h"
#include "support/damagedzip.h"
#include "support/faketranscriptview.h"

#include "support/testutil.h"
#include "support/viewchains.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
// When not 0, the error every lock call of this program answers.
std::atomic<int> g_lockAnswer{0};
} // namespace

// The program's lock calls come here, so a test can answer as a file system without locks
// (NFS, FUSE, SMB) or a lock held by another process does.
extern "C" int flock(int fd, int operation) noexcept
{
    if (const int error = g_lockAnswer.load()) {
        errno = error;
        return -1;
    }
    return int(::syscall(SYS_flock, fd, operation));
}

using namespace Qt::Literals::StringLiterals;

namespace {

using Status = CScriptPackageStore::UnpackStatus;

QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A lesson database in the old program's layout, one sentence whose foreign text is `text`.
QByteArray LessonDatabase(const QString& text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"lesson.script"_s);
    {
        CSqliteDb db;
        EXPECT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
        EXPECT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                            "fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);"_s));
        CSqliteStatement insert(db, u"insert into tablename values(0, 0, 1500, 0, ?1, 0, 4, "
                                    "?2, 'tmpchntxt');"_s);
        EXPECT_TRUE(insert.Bind(1, qint64(text.size())) && insert.Bind(2, text + u'\n') &&
                    insert.Run());
    }
    return ReadFile(path);
}

// LessonDatabase with `schema` run on it too.
QByteArray LessonDatabaseWith(const QString& schema)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"lesson.script"_s);
    WriteFile(path, LessonDatabase(u"a"_s));
    {
        CSqliteDb db;
        EXPECT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWrite));
        EXPECT_TRUE(db.Exec(schema));
    }
    return ReadFile(path);
}

// A view of `columns` whose rows never end; `filter` "where x < 0" makes them never come.
QString EndlessView(const QString& name, const QString& columns, const QString& filter = {})
{
    return u"create view %1 as with recursive n(x) as (select 1 union all select x + 1 from n) "
           "select %2 from n %3;"_s.arg(name, columns, filter);
}

// The foreign text of the first sentence, read the way a lesson reader would.
QString LessonText(const QString& path)
{
    CSqliteDb db;
    QueryResult rows;
    if (!db.Open(path, CSqliteDb::OpenMode::ReadOnly) ||
        !db.QueryAll(u"select fgntxt from tablename;"_s, rows) || rows.rows < 1)
        return u"(no lesson)"_s;
    return rows.cells.value(1).trimmed();
}

struct Entry
{
    const char* name;
    QByteArray bytes;
};

// A zip archive written by minizip's own zip API; `method` 0 stores the entries as they are.
QByteArray Zip(const std::vector<Entry>& entries, int method = Z_DEFLATED)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.zip"_s);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip64(zip, e.name, &info, nullptr, 0, nullptr, 0, nullptr, method,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, e.bytes.constData(), unsigned(e.bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return ReadFile(path);
}

// Entries that each begin with `head` and are padded with zeros to `size` bytes. A lesson
// database padded so stays sound (SQLite ignores what follows the pages its header counts), so
// only the size limit can refuse it.
QByteArray PaddedZip(const std::vector<std::pair<QByteArray, qint64>>& entries)
{
    const QByteArray zeros(1024 * 1024, '\0');
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bomb.zip"_s);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto& [head, size] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, "lesson.script", &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, head.constData(), unsigned(head.size()));
        for (qint64 left = size - head.size(); left > 0; left -= zeros.size())
            zipWriteInFileInZip(zip, zeros.constData(), unsigned(qMin<qint64>(left, zeros.size())));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return ReadFile(path);
}

QByteArray PaddedLesson(qint64 size)
{
    return PaddedZip({{LessonDatabase(u"big"_s), size}});
}

// A stored lesson whose bytes changed after the archive was written: a byte of the free space
// of its last page, which SQLite's own check does not read, so only the entry's checksum
// tells.
QByteArray LessonFailingItsChecksum()
{
    QByteArray zip = Zip({{"lesson.script", LessonDatabase(u"a"_s)}}, 0);
    const qsizetype data = zip.indexOf("SQLite format 3");
    EXPECT_GE(data, 0);
    zip[data + 4096 + 1000] = '\x01';
    return zip;
}

std::vector<Entry> ManyEmptyEntries(int count)
{
    static std::vector<QByteArray> names;
    names.clear();
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
        names.push_back("e" + QByteArray::number(i));
    for (const QByteArray& name : names)
        entries.push_back({name.constData(), QByteArray()});
    return entries;
}

// A store file written directly, holding whatever bytes it is given.
void WriteStoreFile(const QString& path, const QString& key, const QByteArray& package)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    db.Exec(u"create table if not exists tablename( strkeyword varchar(200) primary key,  "
            "DATA blob );"_s);
    CSqliteStatement insert(db, u"insert into tablename values(?1, ?2);"_s);
    ASSERT_TRUE(insert.Bind(1, key) && insert.BindBlob(2, package) && insert.Run());
}

class ScriptPackageStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        theApp.BuildAppPaths(m_root.path() + u'/');
        m_media = m_root.filePath(u"videos/lesson.mp4"_s);
        WriteFile(m_media, QByteArray(4000, 'v') + QByteArray::number(qintptr(this)));
        m_key = CMediaFingerprint().HashFileHead(m_media);
        m_script = m_root.filePath(u"videos/lesson.script"_s);
        theApp.g_strNetMediaPath = m_media;
        theApp.g_strMediaFingerprint = m_key;
        theApp.g_strCurSubtitlePath.clear();
        theApp.g_strExtractedScriptPath = theApp.g_strTempFolder + u"tmpscript.script"_s;
        ClearMessage();
    }

    static void ClearMessage()
    {
        theApp.g_strTimedMessageText.clear();
        theApp.g_nTimedMessageKind = 0;
        theApp.g_nTimedMessageSeconds = 0;
    }

    // Stores a good package through the package work file, as the main window does.
    void StoreLesson(const QString& key, const QString& text)
    {
        WriteFile(theApp.g_strPackageWorkPath, Zip({{"lesson.script", LessonDatabase(text)}}));
        ASSERT_TRUE(m_store.StoreScriptPackage(key));
        QFile::remove(theApp.g_strPackageWorkPath);
    }

    QString SubtitleFile(const QString& name) const { return theApp.g_strSubtitleFolder + name; }

    QTemporaryDir m_root;
    QString m_media;
    QString m_key;
    QString m_script;
    CScriptPackageStore m_store;
};

TEST_F(ScriptPackageStore, UnpacksAStoredPackageAsTheLessonBesideTheMedia)
{
    ASSERT_FALSE(QFileInfo::exists(theApp.g_strOwnPackageDbPath));
    // Stored under a key in capitals: kept in lower case, found by the lower-case fingerprint.
    StoreLesson(m_key.toUpper(), u"はじめまして"_s);
    {
        CSqliteDb own;
        ASSERT_TRUE(own.Open(theApp.g_strOwnPackageDbPath, CSqliteDb::OpenMode::ReadOnly));
        QueryResult keys;
        ASSERT_TRUE(own.QueryAll(u"select strkeyword from tablename;"_s, keys));
        EXPECT_EQ(keys.cells.mid(1), QStringList{m_key});
    }
    EXPECT_TRUE(m_store.HasScriptPackage(m_key));
    EXPECT_FALSE(m_store.HasScriptPackage(QString(40, u'0')));

    EXPECT_EQ(m_store.LoadScriptPackageForMedia(), m_key);
    EXPECT_EQ(theApp.g_strCurSubtitlePath, m_script);
    EXPECT_EQ(theApp.g_strExtractedScriptPath, m_script);
    EXPECT_EQ(theApp.g_strTimedMessageText, QString());
    EXPECT_EQ(Listing(m_root.filePath(u"videos"_s)),
              (QStringList{u"lesson.mp4"_s, u"lesson.script"_s}));
    EXPECT_EQ(Listing(theApp.g_strTempFolder), QStringList());

    // The unpacked file is a lesson database with its sentence table.
    CSqliteDb lesson;
    ASSERT_TRUE(lesson.Open(m_script, CSqliteDb::OpenMode::ReadOnly));
    EXPECT_TRUE(lesson.TableExists(u"tablename"_s));
    EXPECT_EQ(LessonText(m_script), u"はじめまして"_s);

    // And it loads as the current lesson.
    CFakeTranscriptView view;
    CTranscriptLoader loader(theApp, view);
    const TranscriptLoadResult loaded = loader.LoadSubtitles();
    ASSERT_TRUE(loaded.Ok());
    EXPECT_EQ(theApp.g_nSentenceCount, 1);
    EXPECT_EQ(theApp.ForeignLines.value(0).trimmed(), u"はじめまして"_s);
}

// A package is read up to the archive bound, far past the value size of a lesson read.
TEST_F(ScriptPackageStore, APackageLargerThanALessonValueIsFoundAndUnpacked)
{
    QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()),
                                  noise.size() / int(sizeof(quint32)));
    WriteFile(theApp.g_strPackageWorkPath,
              Zip({{"lesson.script", LessonDatabase(u"大きい"_s)}, {"noise.bin", noise}}));
    ASSERT_GT(QFileInfo(theApp.g_strPackageWorkPath).size(), kMaxReadValueBytes);
    ASSERT_TRUE(m_store.StoreScriptPackage(m_key));
    QFile::remove(theApp.g_strPackageWorkPath);
    EXPECT_TRUE(m_store.HasScriptPackage(m_key));
    EXPECT_EQ(m_store.LoadScriptPackageForMedia(), m_key);
    EXPECT_EQ(LessonText(m_script), u"大きい"_s);
}

TEST_F(ScriptPackageStore, StoringAgainReusesTheDatabaseAndReplacesThePackage)
{
    StoreLesson(m_key, u"first"_s);
    StoreLesson(m_key, u"second"_s);
    CSqliteDb own;
    ASSERT_TRUE(own.Open(theApp.g_strOwnPackageDbPath, CSqliteDb::OpenMode::ReadOnly));
    QueryResult rows;
    ASSERT_TRUE(own.QueryAll(u"select count(*) from tablename;"_s, rows));
    EXPECT_EQ(rows.cells.value(1), u"1"_s);
    EXPECT_EQ(m_store.FindScriptPackage(m_media, m_key), m_key);
    EXPECT_EQ(LessonText(m_script), u"second"_s);
}

TEST_F(ScriptPackageStore, TheFirstStoreFileInNameOrderWins)
{
    // Created in the opposite order of the search, and differing from plain byte order.
    StoreLesson(m_key, u"own"_s); // PelkSoftSub.data
    WriteStoreFile(SubtitleFile(u"B.data"_s), m_key, Zip({{"x", LessonDatabase(u"B"_s)}}));
    WriteStoreFile(SubtitleFile(u"a.data"_s), m_key, Zip({{"x", LessonDatabase(u"a"_s)}}));
    // Passed over: not a database, not a store file, a store without the key.
    WriteFile(SubtitleFile(u"0broken.data"_s), "this is not a database");
    WriteStoreFile(SubtitleFile(u"0other.data"_s), QString(40, u'1'), "x");
    WriteStoreFile(SubtitleFile(u"0store.data-journal"_s), m_key, "x");
    // ... and a store whose table is a view without end that never holds the key.
    {
        CSqliteDb db;
        ASSERT_TRUE(
            db.Open(SubtitleFile(u"0endless.data"_s), CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(
            db.Exec(EndlessView(u"tablename"_s, u"'k' || x as strkeyword, x'00' as DATA"_s)));
    }

    QElapsedTimer took;
    took.start();
    EXPECT_EQ(m_store.FindScriptPackage(m_media, m_key), m_key);
    // One bounded look-up a store file, each ended by its time bound at the latest.
    EXPECT_LT(took.elapsed(), theApp.g_arrPackageFiles.size() * kReadWorkMs + kBusyMachineRoomMs);
    EXPECT_EQ(LessonText(m_script), u"a"_s);
    EXPECT_EQ(theApp.g_arrPackageFiles,
              (QStringList{SubtitleFile(u"0broken.data"_s), SubtitleFile(u"0endless.data"_s),
                           SubtitleFile(u"0other.data"_s), SubtitleFile(u"a.data"_s),
                           SubtitleFile(u"B.data"_s), SubtitleFile(u"PelkSoftSub.data"_s)}));

    // A key held only in a store file of a sub-folder is found there.
    const QString deepKey = QString(40, u'd');
    WriteStoreFile(SubtitleFile(u"more/deep.DATA"_s), deepKey,
                   Zip({{"x", LessonDatabase(u"deep"_s)}}));
    EXPECT_TRUE(m_store.HasScriptPackage(deepKey));
    EXPECT_EQ(m_store.FindScriptPackage(m_media, deepKey), deepKey);
    EXPECT_EQ(LessonText(m_script), u"deep"_s);
}

TEST_F(ScriptPackageStore, TheFirstEntryThatIsALessonIsTakenWhateverItsName)
{
    WriteStoreFile(SubtitleFile(u"a.data"_s), m_key,
                   Zip({{"readme.txt", "not a lesson"},
                        {"../../../escape.script", LessonDatabase(u"first"_s)},
                        {"/tmp/second.script", LessonDatabase(u"second"_s)}}));
    EXPECT_EQ(m_store.FindScriptPackage(m_media, m_key), m_key);
    EXPECT_EQ(LessonText(m_script), u"first"_s);
    EXPECT_EQ(Listing(m_root.path()), (QStringList{u"AppData"_s, u"SubTitles"_s, u"videos"_s}));
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/second.script"_s));
}

TEST_F(ScriptPackageStore, AnExistingLessonIsReplacedByAGoodPackageOnly)
{
    const QByteArray existing = LessonDatabase(u"mine"_s);
    WriteFile(m_script, existing);
    WriteStoreFile(SubtitleFile(u"a.data"_s), m_key, Zip({{"x", "broken"}}));
    EXPECT_EQ(m_store.FindScriptPackage(m_media, m_key), QString());
    EXPECT_EQ(ReadFile(m_script), existing);

    WriteStoreFile(SubtitleFile(u"0.data"_s), m_key, Zip({{"x", LessonDatabase(u"new"_s)}}));
    EXPECT_EQ(m_store.FindScriptPackage(m_media, m_key), m_key);
    EXPECT_EQ(LessonText(m_script), u"new"_s);
    EXPECT_EQ(Listing(m_root.filePath(u"videos"_s)),
              (QStringList{u"lesson.mp4"_s, u"lesson.script"_s}));
}

struct BadPackage
{
    const char* name;
    std::function<QByteArray()> make;
};

TEST_F(ScriptPackageStore, ABadPackageIsReportedAndLeavesEverythingAsItWas)
{
    const qint64 limit = CScriptPackageStore::kMaxUnpackedBytes;
    const BadPackage cases[] = {
        {"not a zip", [] { return QByteArray("PK\x03\x04 no archive here"); }},
        {"cut short",
         [] {
             return Zip({{"x", LessonDatabase(u"a"_s)}}).left(300);
         }},
        {"empty blob", [] { return QByteArray(); }},
        {"empty zip", [] { return Zip({}); }},
        {"text entry",
         [] {
             return Zip({{"lesson.script", "1\n00:00:01,000 --> x\n"}});
         }},
        {"database without the lesson table",
         [] {
             QByteArray db = LessonDatabase(u"a"_s);
             db.replace("tablename", "othername");
             return Zip({{"lesson.script", db}});
         }},
        {"entry over the limit", [limit] { return PaddedLesson(limit + 1); }},
        {"entries over the limit together",
         [limit] {
             return PaddedZip({{"not a lesson", limit / 2 + 1024}, //
                               {LessonDatabase(u"a"_s), limit / 2 + 1024}});
         }},
        {"entry failing its checksum", [] { return LessonFailingItsChecksum(); }},
        {"10000 empty entries", [] { return Zip(ManyEmptyEntries(10000)); }},
        {"one entry more than the entry bound, the last a lesson",
         [] {
             std::vector<Entry> entries = ManyEmptyEntries(CZipArchive::kMaxEntries);
             entries.push_back({"lesson.script", LessonDatabase(u"a"_s)});
             return Zip(entries);
         }},
        // The lesson itself is sound: only the directory tells.
        {"a directory that ends before the entries it counts",
         [] {
             return WithEntryCount(Zip({{"x", LessonDatabase(u"a"_s)}}), 2);
         }},
        {"a directory holding more entries than it counts",
         [] {
             return WithEntryCount(
                 Zip({{"x", LessonDatabase(u"a"_s)}, {"y", LessonDatabase(u"b"_s)}}), 1);
         }},
        // Lists the program reads as tables, computed without end instead.
        {"a word list that is a view without end",
         [] {
             return Zip(
                 {{"lesson.script",
                   LessonDatabaseWith(EndlessView(
                       u"WordList"_s, u"'学校' as stroriginalword, '' as stroccurrences"_s))}});
         }},
        {"a phrase list that is a view without end",
         [] {
             return Zip({{"lesson.script", LessonDatabaseWith(EndlessView(
                                               u"phaselist"_s, u"'by and by' as stroriginalphase"_s,
                                               u"where x < 0"_s))}});
         }},
        {"a name over the name bound",
         [] {
             static const QByteArray name = LongEntryName(CZipArchive::kMaxNameBytes);
             return Zip({{name.constData(), LessonDatabase(u"a"_s)}});
         }},
        {"a name holding a NUL",
         [] {
             QByteArray zip = Zip({{"lesson.script", LessonDatabase(u"a"_s)}});
             // In the entry's own header and in the directory alike.
             EXPECT_EQ(zip.count("lesson.script"), 2);
             return zip.replace("lesson.script", QByteArray("lesson\0script", 13));
         }},
    };
    const QString storeFile = SubtitleFile(u"shipped.data"_s);
    for (const BadPackage& c : cases) {
        const QByteArray package = c.make();
        for (const bool withExisting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withExisting ? ", lesson present" : ""));
            QFile::remove(storeFile);
            QFile::remove(m_script);
            // What a failed case stored or loaded is not seen by the next.
            QFile::remove(theApp.g_strOwnPackageDbPath);
            theApp.g_strCurSubtitlePath.clear();
            WriteStoreFile(storeFile, m_key, package);
            const QByteArray storeBefore = ReadFile(storeFile);
            const QByteArray existing = LessonDatabase(u"mine"_s);
            QStringList mediaFolder{u"lesson.mp4"_s};
            if (withExisting) {
                WriteFile(m_script, existing);
                mediaFolder.append(u"lesson.script"_s);
            }
            ClearMessage();

            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(m_store.LoadScriptPackageForMedia(), QString());
            // The store's look-up, the package's read and the lesson's check: each a bounded
            // read, ended by its time bound at the latest.
            EXPECT_LT(timer.elapsed(), 3 * kReadWorkMs + kBusyMachineRoomMs);
            EXPECT_EQ(theApp.g_strTimedMessageText, u"字幕库文件已经破损！"_s);
            EXPECT_EQ(theApp.g_nTimedMessageKind, 1);
            EXPECT_EQ(theApp.g_nTimedMessageSeconds, 10);
            EXPECT_EQ(theApp.g_strExtractedScriptPath, QString());
            EXPECT_EQ(theApp.g_strCurSubtitlePath, QString());
            EXPECT_EQ(Listing(m_root.filePath(u"videos"_s)), mediaFolder);
            if (withExisting) {
                EXPECT_EQ(ReadFile(m_script), existing);
            }
            EXPECT_EQ(Listing(theApp.g_strTempFolder), QStringList());
            EXPECT_EQ(ReadFile(storeFile), storeBefore);

            // Such a package is not stored either.
            WriteFile(theApp.g_strPackageWorkPath, package);
            EXPECT_FALSE(m_store.StoreScriptPackageForMedia());
            EXPECT_FALSE(QFileInfo::exists(theApp.g_strOwnPackageDbPath));
            QFile::remove(theApp.g_strPackageWorkPath);
            EXPECT_EQ(Listing(theApp.g_strTempFolder), QStringList());
        }
    }
}

TEST_F(ScriptPackageStore, AMissingMediaFileIsReported)
{
    StoreLesson(m_key, u"a"_s);
    ASSERT_TRUE(QFile::remove(m_media));
    EXPECT_EQ(m_store.LoadScriptPackageForMedia(), QString());
    EXPECT_EQ(theApp.g_strTimedMessageText, u"视频文件不存在！"_s);
    EXPECT_EQ(theApp.g_nTimedMessageKind, 1);
    EXPECT_EQ(theApp.g_nTimedMessageSeconds, 5);
    EXPECT_EQ(theApp.g_strExtractedScriptPath, QString());
    EXPECT_EQ(Listing(m_root.filePath(u"videos"_s)), QStringList());
    EXPECT_EQ(Listing(theApp.g_strTempFolder), QStringList());
}

TEST_F(ScriptPackageStore, NothingFoundOrNothingWrittenIsNoSuccess)
{
    // No store file at all, then a key that no store file holds.
    EXPECT_FALSE(m_store.HasScriptPackage(m_key));
    EXPECT_EQ(m_store.LoadScriptPackageForMedia(), QString());
    StoreLesson(QString(40, u'e'), u"other"_s);
    EXPECT_EQ(m_store.LoadScriptPackageForMedia(), QString());
    EXPECT_EQ(theApp.g_strTimedMessageText, QString());
    EXPECT_EQ(theApp.g_strCurSubtitlePath, QString());

    // The lesson cannot be written where it belongs.
    StoreLesson(m_key, u"a"_s);
    QDir().mkpath(m_script);
    EXPECT_EQ(m_store.LoadScriptPackageForMedia(), QString());
    EXPECT_EQ(theApp.g_strExtractedScriptPath, QString());
    EXPECT_TRUE(QFileInfo(m_script).isDir());
    EXPECT_EQ(Listing(m_root.filePath(u"videos"_s)),
              (QStringList{u"lesson.mp4"_s, u"lesson.script"_s}));
    EXPECT_EQ(Listing(theApp.g_strTempFolder), QStringList());
}

TEST(ScriptPackageUnpack, ReportsEachOutcomeAsAValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString media = dir.filePath(u"a.mp3"_s);
    WriteFile(media, "audio");
    const QString good = dir.filePath(u"good.jpg"_s);
    WriteFile(good, Zip({{"x", LessonDatabase(u"a"_s)}}));
    const QString bad = dir.filePath(u"bad.jpg"_s);
    WriteFile(bad, "<html>404</html>");

    auto r = CScriptPackageStore::UnpackPackageFile(bad, media);
    EXPECT_EQ(r.status, Status::Damaged);
    r = CScriptPackageStore::UnpackPackageFile(good, dir.filePath(u"gone.mp3"_s));
    EXPECT_EQ(r.status, Status::MediaMissing);
    EXPECT_EQ(r.scriptPath, QString());
    r = CScriptPackageStore::UnpackPackageFile(good, media);
    EXPECT_EQ(r.status, Status::Unpacked);
    EXPECT_EQ(r.scriptPath, dir.filePath(u"a.script"_s));
    EXPECT_TRUE(QFileInfo::exists(good)); // the package file stays for the caller

    // Word and phrase lists that are tables, beside a view the program never reads.
    const QString lists = dir.filePath(u"lists.jpg"_s);
    WriteFile(lists, Zip({{"x", LessonDatabaseWith(
                                    u"create table wordlist(stroriginalword, stroccurrences); "
                                    "create table phaselist(stroriginalphase, stroccurrences); "_s +
                                    EndlessView(u"notes"_s, u"x"_s))}}));
    EXPECT_EQ(CScriptPackageStore::UnpackPackageFile(lists, media).status, Status::Unpacked);

    // A name of exactly the name bound is still read.
    const QString longName = dir.filePath(u"name.jpg"_s);
    const QByteArray name(CZipArchive::kMaxNameBytes, 'n');
    WriteFile(longName, Zip({{name.constData(), LessonDatabase(u"a"_s)}}));
    EXPECT_EQ(CScriptPackageStore::UnpackPackageFile(longName, media).status, Status::Unpacked);

    // So is an archive of exactly the entry bound whose last entry is the lesson.
    const QString manyEntries = dir.filePath(u"many.jpg"_s);
    std::vector<Entry> entries = ManyEmptyEntries(CZipArchive::kMaxEntries - 1);
    entries.push_back({"lesson.script", LessonDatabase(u"a"_s)});
    WriteFile(manyEntries, Zip(entries));
    EXPECT_EQ(CScriptPackageStore::UnpackPackageFile(manyEntries, media).status, Status::Unpacked);

    // A lesson of exactly the limit is still taken.
    const QString atLimit = dir.filePath(u"limit.jpg"_s);
    WriteFile(atLimit, PaddedLesson(CScriptPackageStore::kMaxUnpackedBytes));
    r = CScriptPackageStore::UnpackPackageFile(atLimit, media);
    EXPECT_EQ(r.status, Status::Unpacked);
    EXPECT_EQ(LessonText(r.scriptPath), u"big"_s);

    // Where the file system answers no lock, the part goes on as the unpack's own (the clean-up
    // goes by age there); only a lock held elsewhere keeps the unpack from it.
    const struct
    {
        int answer;
        bool held;
    } lockAnswers[] = {{EBADF, true}, {ENOLCK, true}, {EOPNOTSUPP, true}, {EWOULDBLOCK, false}};
    for (const auto& c : lockAnswers) {
        SCOPED_TRACE(std::strerror(c.answer));
        g_lockAnswer = c.answer;
        const bool held = CWorkLock(good).Held();
        const Status status = CScriptPackageStore::UnpackPackageFile(good, media).status;
        g_lockAnswer = 0;
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(status, c.held ? Status::Unpacked : Status::WriteFailed);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({u".velmora-unpack-*"_s}, QDir::Hidden | QDir::Files)
                    .isEmpty());
}

// Views that the lesson check never names cost it nothing: a lesson of view chains over its
// sentences is unpacked as the lesson without them, and none of the views is compiled.
TEST(ScriptPackageUnpack, ALessonOfViewChainsIsUnpackedAsThePlainLessonAndCompilesNoView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString media = dir.filePath(u"a.mp3"_s);
    WriteFile(media, "audio");
    for (const bool chains : {false, true}) {
        SCOPED_TRACE(chains ? "with the chains" : "without");
        const QString made = dir.filePath(u"made.script"_s);
        WriteFile(made, LessonDatabase(u"a"_s));
        if (chains)
            AddViewChains(made, u"tablename"_s);
        const QString package = dir.filePath(u"package.jpg"_s);
        WriteFile(package, Zip({{"x", ReadFile(made)}}));
        const CViewChainCompiles compiles;
        const auto r = CScriptPackageStore::UnpackPackageFile(package, media);
        EXPECT_EQ(r.status, Status::Unpacked);
        EXPECT_EQ(LessonText(r.scriptPath), u"a"_s);
        EXPECT_EQ(compiles.Count(), 0);
    }
}

TEST(ScriptPackagePaths, OnlyTheFinalSuffixOfTheMediaNameChanges)
{
    const std::pair<QString, QString> cases[] = {
        {u"/v/a.mp4"_s, u"/v/a.script"_s},         {u"/v/a.mp4s/a.mp4"_s, u"/v/a.mp4s/a.script"_s},
        {u"/v/x.tar.gz"_s, u"/v/x.tar.script"_s},  {u"/v.d/noext"_s, u"/v.d/noext.script"_s},
        {u"/v/.hidden"_s, u"/v/.hidden.script"_s},
    };
    for (const auto& [media, script] : cases)
        EXPECT_EQ(theApp.ScriptPathForMedia(media), script) << media.toStdString();
}

} // namespace
