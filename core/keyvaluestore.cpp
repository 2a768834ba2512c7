// The key-value store on the user database: small tables of a key and five texts, one table per
// use. Every operation opens the database, works and closes it again.
#include "core/velmora.h"

#include "core/sqlitedb.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// The only tables the store works on; their names are the only outside text in a statement.
const QString kPanAddressTable = u"PanAdressTable"_s;
const QString kPlaylistTable = u"LocalMediaPlaylistTable"_s;
const QString kPlayHistoryTable = u"LocalMediaPlayHistoryTable"_s;

bool IsStoreTable(const QString& table)
{
    return table == kPanAddressTable || table == kPlaylistTable || table == kPlayHistoryTable;
}

QString CreateStatement(const QString& table)
{
    return u"create table "_s + table +
           u"( strKeyWord varchar(1000) primary key ,strContentInfo1 varchar(1000) "
           u",strContentInfo2 varchar(1000),strContentInfo3 varchar(1000),strContentInfo4 "
           u"varchar(1000),strContentInfo5 varchar(1000) );"_s;
}

const QString kColumns =
    u"strKeyWord,strContentInfo1,strContentInfo2,strContentInfo3,strContentInfo4,"
    u"strContentInfo5"_s;

// A damaged file is the one failure the user must hear about: the store's callers treat every
// failure as "nothing stored", and the file itself is left exactly as it is.
bool ReportIfDamaged(const CVelmoraApp& app, const CSqliteDb& db)
{
    if (!db.IsDamaged())
        return false;
    // The timed message is the application's outbox, not the state this operation reads.
    const_cast<CVelmoraApp&>(app).ShowTimedMessage(u"用户数据库已损坏，无法读写用户数据。"_s,
                                                   u"error"_s, 5000);
    return true;
}

} // namespace

int CVelmoraApp::SaveKeyValue(const QString& table, const QString& key, const QString& text1,
                              const QString& text2, const QString& text3, const QString& text4,
                              const QString& text5)
{
    if (!IsStoreTable(table))
        return 0;
    QDir().mkpath(QFileInfo(g_strUserDataDbPath).absolutePath());
    CSqliteDb db;
    if (!db.Open(g_strUserDataDbPath, CSqliteDb::OpenMode::ReadWriteCreate))
        return 0;
    // Delete and insert together, so a failed insert never loses the row the key had.
    if (!db.Exec(u"begin immediate"_s)) {
        ReportIfDamaged(*this, db);
        return 0;
    }
    auto fail = [&]() {
        ReportIfDamaged(*this, db);
        db.Exec(u"rollback"_s);
        return 0;
    };
    // Fails when the table exists already.
    if (!db.Exec(CreateStatement(table)) && db.IsDamaged())
        return fail();
    {
        CSqliteStatement del(db, u"delete from "_s + table + u" where strKeyWord=?1"_s);
        if (!(del.Bind(1, key) && del.Run()) && db.IsDamaged())
            return fail();
    }
    {
        CSqliteStatement insert(db, u"insert into "_s + table + u"("_s + kColumns +
                                        u") values(?1,?2,?3,?4,?5,?6)"_s);
        const bool bound = insert.Bind(1, key) && insert.Bind(2, text1) && insert.Bind(3, text2) &&
                           insert.Bind(4, text3) && insert.Bind(5, text4) && insert.Bind(6, text5);
        if (!bound || !insert.Run())
            return fail();
    }
    if (!db.Exec(u"commit"_s))
        return fail();
    return 1;
}

int CVelmoraApp::KeyValueExists(const QString& dbPath, const QString& table,
                                const QString& key) const
{
    if (!IsStoreTable(table))
        return 0;
    CSqliteDb db;
    if (!db.Open(dbPath, CSqliteDb::OpenMode::ReadWrite))
        return 0;
    QueryResult result;
    if (!db.QueryAll(u"select "_s + kColumns + u" from "_s + table + u" where strKeyWord=?1"_s,
                     {key}, result)) {
        ReportIfDamaged(*this, db); // a table not yet created is simply no row
        return 0;
    }
    return result.rows > 0 ? 1 : 0;
}

QString CVelmoraApp::GetKeyValueInfo1(const QString& key) const
{
    CSqliteDb db;
    if (!db.Open(g_strUserDataDbPath, CSqliteDb::OpenMode::ReadWrite))
        return {};
    QueryResult result;
    if (!db.QueryAll(u"select strContentInfo1 from "_s + kPlaylistTable +
                         u" where strKeyWord=?1 order by rowid"_s,
                     {key}, result)) {
        ReportIfDamaged(*this, db);
        return {};
    }
    return result.rows > 0 ? GetTableCell(&result, 0, 0).trimmed() : QString();
}

int CVelmoraApp::DeleteKeyValue(const QString& table, const QString& key)
{
    if (!IsStoreTable(table))
        return 0;
    CSqliteDb db;
    if (!db.Open(g_strUserDataDbPath, CSqliteDb::OpenMode::ReadWrite))
        return 0;
    CSqliteStatement del(db, u"delete from "_s + table + u" where strKeyWord=?1"_s);
    // No such table or no such key: nothing to delete, which is not a failure.
    if (!(del.Bind(1, key) && del.Run()) && ReportIfDamaged(*this, db))
        return 0;
    return 1;
}

int CVelmoraApp::LoadKeyValueTable(const QString& table, const QString& key)
{
    QStringList* rows = nullptr;
    if (table == kPanAddressTable)
        rows = &g_arrPanAddressRows;
    else if (table == kPlaylistTable)
        rows = &g_arrPlaylistRows;
    else if (table == kPlayHistoryTable)
        rows = &g_arrPlayHistoryRows;
    else
        return 0;
    // Emptied before anything can fail: callers read the list after a look-up by key, and rows
    // left from an earlier load would name another key's file.
    rows->clear();
    CSqliteDb db;
    if (!db.Open(g_strUserDataDbPath, CSqliteDb::OpenMode::ReadWrite))
        return 0;
    QueryResult result;
    QString sql = u"select "_s + kColumns + u" from "_s + table;
    QStringList values;
    if (!key.isEmpty()) {
        sql += u" where strKeyWord=?1"_s;
        values.append(key);
    }
    // The order of the last saves, which play history and play lists show.
    sql += u" order by rowid"_s;
    if (!db.QueryAll(sql, values, result))
        return ReportIfDamaged(*this, db) ? 0 : 1; // a table not yet created holds no rows
    for (int r = 0; r < result.rows; ++r) {
        for (int c = 0; c < result.columns; ++c)
            rows->append(GetTableCell(&result, r, c).trimmed()); // NULL loads as ""
    }
    return 1;
}

const QueryResult* CVelmoraApp::QueryTable(const QString& statement)
{
    m_queryResult = QueryResult{};
    CSqliteDb db;
    if (!db.Open(g_strUserDataDbPath, CSqliteDb::OpenMode::ReadWrite))
        return nullptr;
    if (!db.QueryAll(statement, m_queryResult)) {
        ReportIfDamaged(*this, db);
        return nullptr;
    }
    return &m_queryResult;
}

QString CVelmoraApp::GetTableCell(const QueryResult* result, int row, int column)
{
    if (result == nullptr || row < 0 || row >= result->rows || column < 0 ||
        column >= result->columns)
        return {};
    const qsizetype index = qsizetype(row + 1) * result->columns + column;
    return index < result->cells.size() ? result->cells[index] : QString();
}
