/*
 * Exercises the app's key/value store against a real SQLite file in a fresh temporary folder for
 * each test. The fixture derives the database path from that folder, and the tests save, load,
 * look up and delete through the app object, then read its row lists and timed-message globals. A
 * separate read-only connection checks what reached the disk. The parameterised suite first plants
 * an unusable file at the same path, then expects each operation to fail without changing a byte.
 */
#include "core/sqlitedb.h"
#include "core/velmora.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPan = u"PanAdressTable"_s;
const QString kPlaylist = u"LocalMediaPlaylistTable"_s;
const QString kHistory = u"LocalMediaPlayHistoryTable"_s;

class KeyValueStore : public ::testing::Test
{
protected:
    // The path is read only after BuildAppPaths has run on the temporary folder. A failed
    // assertion here makes gtest skip the test body, so no test runs with an unusable folder.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        app = std::make_unique<CVelmoraApp>();
        app->BuildAppPaths(tmp.path() + u"/"_s);
        db = app->g_strUserDataDbPath;
    }

    // Texts left out go in as null strings. A row is the key plus five texts, which is why loaded
    // lists hold six strings per row.
    int Save(const QString& table, const QString& key, const QString& t1 = {},
             const QString& t2 = {}, const QString& t3 = {}, const QString& t4 = {},
             const QString& t5 = {})
    {
        return app->SaveKeyValue(table, key, t1, t2, t3, t4, t5);
    }

    // False also when the file cannot be opened, so a false result alone does not prove that the
    // database exists without the table.
    bool HasTable(const QString& table)
    {
        CSqliteDb check;
        return check.Open(db, CSqliteDb::OpenMode::ReadOnly) && check.TableExists(table);
    }

    // Declared before the app so that it is destroyed after it: the folder is removed once the app
    // object is gone.
    QTemporaryDir tmp;
    std::unique_ptr<CVelmoraApp> app;
    QString db;
};

TEST_F(KeyValueStore, FirstSaveCreatesTheFileAndOnlyItsTable)
{
    EXPECT_FALSE(QFileInfo::exists(db));
    EXPECT_EQ(app->LoadKeyValueTable(kHistory, {}), 0); // nothing to open yet
    EXPECT_EQ(app->DeleteKeyValue(kHistory, u"k"_s), 0);
    EXPECT_EQ(app->KeyValueExists(db, kHistory, u"k"_s), 0);
    EXPECT_EQ(app->GetKeyValueInfo1(u"k"_s), QString());
    // Checked again because loading, deleting and looking up must not create the database as a
    // side effect; only a save may.
    EXPECT_FALSE(QFileInfo::exists(db));

    EXPECT_EQ(Save(kHistory, u"lesson.mp4"_s, u"/m/lesson.mp4"_s), 1);
    EXPECT_TRUE(QFileInfo::exists(db));
    EXPECT_TRUE(HasTable(kHistory));
    EXPECT_FALSE(HasTable(kPlaylist));
    EXPECT_FALSE(HasTable(kPan));

    // A table not yet written holds no rows; that is no failure.
    app->g_arrPlaylistRows = {u"old"_s};
    // An empty key asks for the whole table. The stale row put in beforehand shows that a
    // successful load replaces the list even when it finds nothing.
    EXPECT_EQ(app->LoadKeyValueTable(kPlaylist, {}), 1);
    EXPECT_TRUE(app->g_arrPlaylistRows.isEmpty());
    EXPECT_EQ(app->KeyValueExists(db, kPlaylist, u"k"_s), 0);
    EXPECT_EQ(app->DeleteKeyValue(kPlaylist, u"k"_s), 1);
    EXPECT_EQ(app->g_nTimedMessageKind, 0);
}

TEST_F(KeyValueStore, TextsComeBackAsTheyWere)
{
    const QString texts[] = {
        u"it's"_s,
        u"say \"hi\""_s,
        u"a'); drop table LocalMediaPlaylistTable;--"_s,
        u"测试的播放列表"_s,
        u"日本語のテキスト、カタカナ"_s,
        u"/home/学生/レッスン 1/*.mp4"_s,
    };
    int n = 0;
    for (const QString& t : texts) {
        // The counter keeps keys distinct and leaves the quotes in them, so keys as well as values
        // test the quoting: the first key is "it's0".
        const QString key = t + QString::number(n++);
        // The third text is empty on purpose: it must come back as an empty cell, not shift the
        // later ones to the left.
        ASSERT_EQ(Save(kPlaylist, key, t, u"2"_s + t, u""_s, t, u"5"_s), 1);
        EXPECT_EQ(app->KeyValueExists(db, kPlaylist, key), 1);
        EXPECT_EQ(app->GetKeyValueInfo1(key), t);
        ASSERT_EQ(app->LoadKeyValueTable(kPlaylist, key), 1);
        EXPECT_EQ(app->g_arrPlaylistRows, (QStringList{key, t, u"2"_s + t, u""_s, t, u"5"_s}));
    }
    EXPECT_TRUE(HasTable(kPlaylist));
    // Only "it's0" was saved, so the bare "it's" must not match: lookup is by the full key.
    EXPECT_EQ(app->KeyValueExists(db, kPlaylist, texts[0]), 0);

    // Loaded texts are trimmed; the key's own row only.
    ASSERT_EQ(Save(kPan, u"k"_s, u"  padded \n"_s), 1);
    ASSERT_EQ(Save(kPan, u"k2"_s, u"other"_s), 1);
    // "k2" is stored as well, so a prefix match would bring back twelve strings instead of six.
    ASSERT_EQ(app->LoadKeyValueTable(kPan, u"k"_s), 1);
    EXPECT_EQ(app->g_arrPanAddressRows,
              (QStringList{u"k"_s, u"padded"_s, u""_s, u""_s, u""_s, u""_s}));
    ASSERT_EQ(app->LoadKeyValueTable(kPan, u"none"_s), 1);
    EXPECT_TRUE(app->g_arrPanAddressRows.isEmpty());
}

TEST_F(KeyValueStore, RowsKeepTheOrderOfTheirLastSave)
{
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Save(kHistory, QString::number(i), u"/m/"_s + QString::number(i)), 1);
    // Saving an existing key moves its row to the end rather than updating it in place. The count
    // stays 1000: this save adds none, the delete takes one and "new" adds one.
    ASSERT_EQ(Save(kHistory, u"10"_s, u"/m/again"_s), 1);
    ASSERT_EQ(app->DeleteKeyValue(kHistory, u"999"_s), 1);
    ASSERT_EQ(Save(kHistory, u"new"_s, u"/m/new"_s), 1);

    ASSERT_EQ(app->LoadKeyValueTable(kHistory, {}), 1);
    const QStringList& rows = app->g_arrPlayHistoryRows;
    ASSERT_EQ(rows.size(), 1000 * 6);
    QStringList keys;
    for (int r = 0; r < 1000; ++r)
        keys.append(rows[6 * r]);
    QStringList expected;
    for (int i = 0; i < 999; ++i) {
        if (i != 10)
            expected.append(QString::number(i));
    }
    expected << u"10"_s << u"new"_s;
    EXPECT_EQ(keys, expected);
    // Keys 0 to 998 without 10 fill rows 0 to 997, so "10" is row 998 and its first text is cell 6
    // * 998 + 1 = 5989.
    EXPECT_EQ(rows[6 * 998 + 1], u"/m/again"_s);
    // Deleting an absent key counts as success; 0 is kept for real failures.
    EXPECT_EQ(app->DeleteKeyValue(kHistory, u"no such key"_s), 1);
}

TEST_F(KeyValueStore, TableNamesOutsideTheStoreAreRefused)
{
    ASSERT_EQ(Save(kPan, u"k"_s, u"v"_s), 1);
    // A real table outside the store, a known name in the wrong case, an empty name, a known name
    // with SQL appended, and an unknown name.
    const QString names[] = {u"sqlite_master"_s, u"panadresstable"_s, u""_s,
                             u"PanAdressTable where 1=1; --"_s, u"Other"_s};
    app->g_arrPanAddressRows = {u"kept"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Save(name, u"k"_s, u"v"_s), 0);
        EXPECT_EQ(app->KeyValueExists(db, name, u"k"_s), 0);
        EXPECT_EQ(app->DeleteKeyValue(name, u"k"_s), 0);
        EXPECT_EQ(app->LoadKeyValueTable(name, {}), 0);
    }
    // A refused name leaves the loaded rows alone, whereas a load that fails on a damaged file
    // clears them.
    EXPECT_EQ(app->g_arrPanAddressRows, QStringList{u"kept"_s});
    EXPECT_EQ(app->KeyValueExists(db, kPan, u"k"_s), 1);
    CSqliteDb check;
    ASSERT_TRUE(check.Open(db, CSqliteDb::OpenMode::ReadOnly));
    QueryResult tables;
    ASSERT_TRUE(check.QueryAll(u"select name from sqlite_master where type='table'"_s, tables));
    // Only the table from the first save exists, so none of the refused saves created one.
    EXPECT_EQ(tables.rows, 1);
}

TEST_F(KeyValueStore, QueryResultCells)
{
    EXPECT_EQ(app->QueryTable(u"select 1"_s), nullptr); // no database yet
    ASSERT_EQ(Save(kPan, u"k"_s, u"v"_s), 1);
    const QueryResult* r = app->QueryTable(u"select 'a' as x, NULL as y, '' as z"_s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rows, 1);
    EXPECT_EQ(r->columns, 3);
    EXPECT_EQ(r->cells.first(), u"x"_s); // the header row comes first
    EXPECT_EQ(CVelmoraApp::GetTableCell(r, 0, 0), u"a"_s);
    // SQL NULL gives a null QString and '' an empty one that is not null; isEmpty() could not tell
    // them apart.
    EXPECT_TRUE(CVelmoraApp::GetTableCell(r, 0, 1).isNull());
    EXPECT_FALSE(CVelmoraApp::GetTableCell(r, 0, 2).isNull());
    // Row numbers count data rows only, so with one row, row 1 is already outside although the
    // cells also hold the header.
    const int outside[][2] = {{1, 0}, {0, 3}, {-1, 0}, {0, -1}};
    for (const auto& rc : outside)
        EXPECT_TRUE(CVelmoraApp::GetTableCell(r, rc[0], rc[1]).isNull()) << rc[0] << "," << rc[1];
    EXPECT_TRUE(CVelmoraApp::GetTableCell(nullptr, 0, 0).isNull());
    EXPECT_EQ(app->QueryTable(u"select * from NoSuchTable"_s), nullptr);
}

// A user database that is not one (or no longer one) is reported and left untouched.
class DamagedUserDatabase : public KeyValueStore, public ::testing::WithParamInterface<int>
{
};

QByteArray DamagedBytes(int variant, const QString& workPath)
{
    if (variant == 0)
        return QByteArray("This is a note the user saved here, not a database.\n").repeated(40);
    // These 15 bytes are one short of SQLite's 16-byte file signature, which ends in a zero byte.
    if (variant == 1)
        return QByteArray("SQLite format 3");
    // A real store whose pages after the first are overwritten.
    CVelmoraApp maker;
    // Built in a folder of its own, so the database under test is not created by the maker.
    maker.BuildAppPaths(workPath);
    // 300 texts of 200 characters need at least 60000 bytes, enough to reach well past the first
    // 4096.
    for (int i = 0; i < 300; ++i)
        maker.SaveKeyValue(kPlaylist, QString::number(i), QString(200, u'x'), {}, {}, {}, {});
    QFile f(maker.g_strUserDataDbPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    // The first 4096 bytes stay intact, so the header still looks valid and the damage shows only
    // when later pages are read.
    for (qsizetype i = 4096; i < bytes.size(); ++i)
        bytes[i] = char(0xA5 ^ (i & 0xFF));
    return bytes;
}

TEST_P(DamagedUserDatabase, GivesFailureAndMessageAndKeepsTheFile)
{
    const QByteArray bytes = DamagedBytes(GetParam(), tmp.path() + u"/maker/"_s);
    ASSERT_FALSE(bytes.isEmpty());
    // Nothing has been saved through the app yet, so the folder for the file may not exist.
    QDir().mkpath(QFileInfo(db).absolutePath());
    {
        // The inner scope closes the file, flushing the bytes to disk before the first operation
        // opens it.
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Each lambda returns true when its operation reported failure in its own way: 0, an empty
    // text or a null pointer.
    const std::pair<const char*, std::function<bool()>> operations[] = {
        {"save", [&] { return Save(kPlaylist, u"k"_s, u"v"_s) == 0; }},
        {"exists", [&] { return app->KeyValueExists(db, kPlaylist, u"1"_s) == 0; }},
        {"info1", [&] { return app->GetKeyValueInfo1(u"1"_s).isEmpty(); }},
        {"delete", [&] { return app->DeleteKeyValue(kPlaylist, u"1"_s) == 0; }},
        {"load",
         [&] {
             app->g_arrPlaylistRows = {u"stale"_s};
             return app->LoadKeyValueTable(kPlaylist, {}) == 0 && app->g_arrPlaylistRows.isEmpty();
         }},
        {"query", [&] { return app->QueryTable(u"select * from "_s + kPlaylist) == nullptr; }},
    };
    for (const auto& [name, failed] : operations) {
        SCOPED_TRACE(name);
        // Cleared every round so that each operation has to raise the message itself and cannot
        // pass on the previous one's.
        app->g_nTimedMessageKind = 0;
        app->g_strTimedMessageText.clear();
        EXPECT_TRUE(failed());
        EXPECT_EQ(app->g_nTimedMessageKind, 1);
        EXPECT_EQ(app->g_strTimedMessageText, u"用户数据库已损坏，无法读写用户数据。"_s);
        EXPECT_GT(app->g_nTimedMessageSeconds, 0);
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        EXPECT_FALSE(QFileInfo::exists(db + u"-journal"_s));
    }
}

std::string VariantName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const kNames[] = {"PlainText", "CutHeader", "CorruptPages"};
    // The parameter is used directly as an index, so a new variant needs a name here as well as a
    // branch in DamagedBytes, where values other than 0 and 1 give the overwritten store.
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Variants, DamagedUserDatabase, ::testing::Values(0, 1, 2), VariantName);

} // namespace
