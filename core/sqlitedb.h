#pragma once

#include "core/velmora.h" // QueryResult

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// Reads of databases that come from outside (lessons, word books, the exercise file) are bounded:
// such a file may hold a view that never ends. QueryAll returns at most kMaxReadRows rows; a
// bounded connection (BoundWork) stops a statement after kReadWorkSteps steps of SQLite's
// machine, far more than the largest real lesson needs (a sorted read of 100000 words takes
// under a million).
inline constexpr int kMaxReadRows = 200000;
inline constexpr qint64 kReadWorkSteps = 10'000'000;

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
    // Open with the file's schema untrusted (its views and triggers call no function with side
    // effects), then BoundWork() with the default bound: for every read of a lesson or book.
    bool OpenBounded(const QString& path, OpenMode mode);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // From now on each statement of this connection fails with SQLITE_INTERRUPT once it ran
    // `steps` steps since it was prepared or reset, and once one did, every later statement
    // fails at once: a loop of look-ups on an endless view costs one bound, not one each.
    // `stop`, when set, is asked every thousand steps (it may let the event loop turn) and stops
    // the statement by answering true. The count is the connection's: run one statement at a
    // time on it, since preparing or resetting another starts the count again.
    void BoundWork(qint64 steps = kReadWorkSteps, std::function<bool()> stop = {});
    // True when a statement was stopped by the bound or by `stop`.
    bool WorkStopped() const { return m_bWorkSpent; }

    // Runs statements that carry no outside values; false on the first failure.
    bool Exec(const QString& sql);
    // Runs one query and fills `result` with the header row and its rows (like a table query),
    // at most kMaxReadRows of them, with at least the default work bound.
    bool QueryAll(const QString& sql, QueryResult& result);
    // The same with `values` bound as texts to ?1, ?2, ... in order.
    bool QueryAll(const QString& sql, const QStringList& values, QueryResult& result);
    // True when `table` exists in the main database.
    bool TableExists(const QString& table);

    int ErrorCode() const { return m_errorCode; }
    // True when the last error says the file is not a database or is damaged (as opposed to a
    // missing table or a busy file).
    bool IsDamaged() const;
    // True when the main database was opened read-only, asked or not (a file without write
    // permission opens so under ReadWrite).
    bool IsReadOnly() const;
    QString ErrorText() const { return m_errorText; }
    sqlite3* Handle() const { return m_db; }

private:
    friend class CSqliteStatement;
    void SetError(int code);
    static int OnProgress(void* self);
    void StartWork() { m_workDone = 0; }

    sqlite3* m_db = nullptr;
    qint64 m_workLimit = 0; // 0: unbounded
    qint64 m_workDone = 0;
    bool m_bWorkSpent = false;
    std::function<bool()> m_stop;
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
