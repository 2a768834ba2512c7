#pragma once

#include "core/velmora.h" // QueryResult

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// Reads of databases that come from outside (lessons, word books, the exercise file) are bounded:
// such a file may hold a view that never ends. QueryAll fails on more than kMaxReadRows rows; a
// bounded connection (BoundWork) stops a statement after kReadWorkSteps steps of SQLite's
// machine, far more than the largest real lesson needs (a sorted read of 100000 words takes
// under a million).
inline constexpr int kMaxReadRows = 200000;
inline constexpr qint64 kReadWorkSteps = 10'000'000;
// A bounded connection also stops a statement that ran this long, however few its steps (rows
// that are slow to make), and a connection opened bounded makes and reads no text or blob
// longer than kMaxReadValueBytes: no sentence or word comes near it.
inline constexpr qint64 kReadWorkMs = 5000;
// The time of a whole-result read on a connection that is not bounded otherwise.
inline constexpr qint64 kOwnReadWorkMs = 60000;
inline constexpr qint64 kMaxReadValueBytes = 1024 * 1024;
// The text a whole result (QueryAll) may hold, on any connection.
inline constexpr qint64 kMaxReadBytes = 32 * 1024 * 1024;
// How long a statement waits for a file another connection holds: a connection's default, and
// the learner's own stores (the exercise store, the new-word book), which several programs on
// one folder write in turns.
inline constexpr int kBusyWaitMs = 2000;
inline constexpr int kOwnFileBusyWaitMs = 10000;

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
    // effects), no value longer than `maxValueBytes`, then BoundWork() with the default bound:
    // for every read of a lesson, book or package file.
    bool OpenBounded(const QString& path, OpenMode mode,
                     qint64 maxValueBytes = kMaxReadValueBytes);
    // A lesson file from outside, opened bounded as OpenBounded, read-only and as a file that
    // never changes: a read takes no lock and writes nothing beside it (no journal, no
    // write-ahead log or its index). False, the file untouched, when part of its content lies in
    // a write-ahead log or a journal beside it: such a read would see a state the file never
    // had as a whole. False too, and closed, when a table of `tables` that the file has is no
    // stored table as SQLite itself reads the schema (never by its text): a view, a virtual
    // table or one of its shadow tables, or a table with generated columns, whose rows are made
    // while they are read and may take without bound to make. Checked before any of their rows
    // is stepped, and without compiling any view of the file, which may take as long; a file
    // whose schema cannot be read passes, its reads then fail as they would. `present`, when
    // given, gets the names of `tables` the file holds as stored tables.
    bool OpenLesson(const QString& path, const QStringList& tables,
                    QStringList* present = nullptr);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // A statement waits up to `ms` for a file another connection holds, then fails with
    // SQLITE_BUSY. The wait does not count against a work bound's time.
    void SetBusyWait(int ms);

    // From now on each statement of this connection fails with SQLITE_INTERRUPT once it ran
    // `steps` steps since it was prepared or reset, and once one did, every later statement
    // fails at once: a loop of look-ups on an endless view costs one bound, not one each.
    // The same holds for `ms` of time. `stop`, when set, is asked every hundred steps (it may
    // let the event loop turn) and stops the statement by answering true. The count is the
    // connection's: run one statement at a time on it, since preparing or resetting another
    // starts the count again.
    void BoundWork(qint64 steps = kReadWorkSteps, std::function<bool()> stop = {},
                   qint64 ms = kReadWorkMs);
    // True when a statement was stopped by the bound or by `stop`.
    bool WorkStopped() const { return m_bWorkSpent; }
    // True when the last QueryAll failed because the result passed its row or byte bound, a
    // value its size, or a statement was stopped: more than a read may take.
    bool WasCut() const { return m_bCut; }

    // Runs statements that carry no outside values; false on the first failure.
    bool Exec(const QString& sql);
    // Runs one query and fills `result` with the header row and its rows (like a table query),
    // with at least the default work bound. A result of more than kMaxReadRows rows or
    // kMaxReadBytes of text fails (WasCut): part of a result is never taken for all of it.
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
    bool OpenName(const QByteArray& name, int flags);
    void Bound(qint64 maxValueBytes);
    static int OnProgress(void* self);
    static int OnBusy(void* self, int count);
    void StartWork();
    bool ReadsStoredTables(const QStringList& tables, QStringList* present);
    enum class Entry { Unreadable, None, Stored, Table, Other };
    Entry EntryNamed(const QString& name);

    sqlite3* m_db = nullptr;
    qint64 m_workLimit = 0; // 0: unbounded
    qint64 m_workDone = 0;
    qint64 m_workMs = 0;
    QElapsedTimer m_workClock;
    qint64 m_busyWaitMs = kBusyWaitMs;
    qint64 m_busyMs = 0; // time spent waiting for a busy file since m_workClock started
    QElapsedTimer m_busyClock;
    bool m_bWorkSpent = false;
    bool m_bCut = false;
    std::function<bool()> m_stop;
    int m_errorCode = 0;
    QString m_errorText;
};

// A stop for a long read on the UI thread (BoundWork's `stop`): the event loop turns every
// few tens of milliseconds, so a window paints and a cancel button answers, and the read stops
// once `*cancelled` is set or a quit is asked for meanwhile (the window's close, SIGTERM), so
// the program's close sequence runs at once. `published`, when given, points at this object
// while it lives, for the reads of a job to find.
class CReadStop : public QObject
{
public:
    explicit CReadStop(bool* cancelled = nullptr,
                       QEventLoop::ProcessEventsFlags events = QEventLoop::AllEvents,
                       CReadStop** published = nullptr);
    ~CReadStop() override;
    // The function to give BoundWork; valid while this object lives.
    std::function<bool()> Check();
    // True once a quit was asked for or `*cancelled` was set.
    bool Stopped() const;
    // True while a read with such a stop runs: what comes through the event loop meanwhile
    // must not touch what the read works with.
    static bool AnyRunning() { return s_running > 0; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool* m_pCancelled;
    CReadStop** m_pPublished;
    bool m_bQuit = false;
    QEventLoop::ProcessEventsFlags m_events;
    QElapsedTimer m_turned;
    static inline int s_running = 0;
};

// While one lives, every wait of this thread's connections for a file another connection
// holds calls `waiting` first, with SQLite's count of the statement's waits so far (0 at its
// first): a window shows what it waits for and goes on answering. The innermost one is called.
class CBusyWaitHook
{
public:
    explicit CBusyWaitHook(std::function<void(int count)> waiting);
    ~CBusyWaitHook();
    CBusyWaitHook(const CBusyWaitHook&) = delete;
    CBusyWaitHook& operator=(const CBusyWaitHook&) = delete;
    static void Waiting(int count);

private:
    std::function<void(int)> m_waiting;
    CBusyWaitHook* m_outer;
    static thread_local CBusyWaitHook* t_current;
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
    // The size of the value in bytes, as text for a text value, as stored for a blob.
    qint64 ColumnBytes(int column) const;
    QByteArray ColumnBlob(int column) const;

private:
    CSqliteDb& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
