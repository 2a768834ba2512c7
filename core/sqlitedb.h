#pragma once

#include "core/velmora.h" // QueryResult

#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

// One open SQLite database. Every database user of the program opens, works and closes through
// this class. Not shared between threads: each thread opens its own. Errors are kept as the
// last result code with SQLite's text.
class CSqliteDb
{
public:
    enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate };

    CSqliteDb() = default;
    ~CSqliteDb();
    CSqliteDb(const CSqliteDb&) = delete;
    CSqliteDb& operator=(const CSqliteDb&) = delete;

    // False when the file cannot be opened (a missing file without Create, no permission).
    // A file that is not a database opens but fails at its first statement.
    bool Open(const QString& path, OpenMode mode);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs statements that carry no outside values; false on the first failure.
    bool Exec(const QString& sql);
    // Runs one query and fills `result` with the header row and all rows (like a table query).
    bool QueryAll(const QString& sql, QueryResult& result);
    // The same with `values` bound as texts to ?1, ?2, ... in order.
    bool QueryAll(const QString& sql, const QStringList& values, QueryResult& result);
    // True when `table` exists in the main database.
    bool TableExists(const QString& table);

    int ErrorCode() const { return m_errorCode; }
    // True when the last error says the file is not a database or is damaged (as opposed to a
    // missing table or a busy file).
    bool IsDamaged() const;
    QString ErrorText() const { return m_errorText; }
    sqlite3* Handle() const { return m_db; }

private:
    friend class CSqliteStatement;
    void SetError(int code);

    sqlite3* m_db = nullptr;
    int m_errorCode = 0;
    QString m_errorText;
};

// One prepared statement; finalized when destroyed. Values are bound by 1-based index.
class CSqliteStatement
{
public:
    CSqliteStatement(CSqliteDb& db, const QString& sql);
    ~CSqliteStatement();
    CSqliteStatement(const CSqliteStatement&) = delete;
    CSqliteStatement& operator=(const CSqliteStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }

    bool Bind(int index, const QString& text);
    bool Bind(int index, qint64 value);
    bool BindBlob(int index, const QByteArray& bytes);
    bool BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code (which is also kept in the database).
    int Step();
    // Steps until done; true when no step failed.
    bool Run();
    bool Reset();

    int ColumnCount() const;
    QString ColumnName(int column) const;
    bool ColumnIsNull(int column) const;
    bool ColumnIsInteger(int column) const;
    // Text values that are not valid UTF-8 come from the old program and are decoded as
    // code page 936.
    QString ColumnText(int column) const;
    qint64 ColumnInt64(int column) const;
    QByteArray ColumnBlob(int column) const;

private:
    CSqliteDb& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
