#include "core/sqlitedb.h"

#include "core/codepage.h"
#include "core/utf8decode.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <iterator>

#include <sqlite3.h>

CSqliteDb::~CSqliteDb()
{
    Close();
}

bool CSqliteDb::Open(const QString& path, OpenMode mode)
{
    int flags = SQLITE_OPEN_READONLY;
    if (mode == OpenMode::ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == OpenMode::ReadWriteCreate)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    return OpenName(QFile::encodeName(path), flags);
}

bool CSqliteDb::OpenName(const QByteArray& name, int flags)
{
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_errorCode = rc;
        m_errorText = db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db))
                                    : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    sqlite3_extended_result_codes(db, 0);
    // A database is data: its schema must not be able to do more than store and read.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    m_db = db;
    SetBusyWait(kBusyWaitMs);
    m_errorCode = SQLITE_OK;
    m_errorText.clear();
    return true;
}

bool CSqliteDb::OpenBounded(const QString& path, OpenMode mode, qint64 maxValueBytes)
{
    if (!Open(path, mode))
        return false;
    Bound(maxValueBytes);
    return true;
}

void CSqliteDb::Bound(qint64 maxValueBytes)
{
    // Such a file may come from the network: its schema gets no trust, and no value it makes
    // or holds is read beyond what the program's own files need.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(maxValueBytes, 1, INT32_MAX)));
    BoundWork();
}

bool CSqliteDb::OpenLesson(const QString& path, const QStringList& tables, QStringList* present)
{
    if (present != nullptr)
        present->clear();
    Close();
    const QFileInfo info(path);
    for (const char* side : {"-wal", "-journal"}) {
        const QFileInfo beside(info.filePath() + QLatin1String(side));
        if (beside.exists() && (!beside.isFile() || beside.size() > 0)) {
            m_errorCode = SQLITE_CANTOPEN;
            m_errorText = QStringLiteral("part of the database lies in its %1 file")
                              .arg(QLatin1String(side + 1));
            return false;
        }
    }
    if (!info.isFile()) {
        m_errorCode = SQLITE_CANTOPEN;
        m_errorText = QStringLiteral("no such file");
        return false;
    }
    // Any name, percent-encoded, can go into a URI; "immutable" also keeps a write-ahead log
    // or its index from being made beside the file.
    QByteArray name = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
    name += "?mode=ro&immutable=1";
    if (!OpenName(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI))
        return false;
    Bound(kMaxReadValueBytes);
    if (ReadsStoredTables(tables, present))
        return true;
    Close(); // the error stays
    return false;
}

// Hidden 2 and 3 in pragma_table_xinfo: generated columns.
static_assert(SQLITE_VERSION_NUMBER >= 3031000, "generated columns need SQLite 3.31");

// What SQLite made of the entries named `name`, never the text that declares them, asked in
// ways that compile no view: a view compiles every select it stands for, and a chain of views
// that each take the one before twice stands for millions. A view or a virtual table has no
// root page. A table row with one may still declare a virtual table, which a statement reads
// through its module, never a b-tree; one that declares a view makes the schema unreadable.
// Table: a table row that is no stored table.
CSqliteDb::Entry CSqliteDb::EntryNamed(const QString& name)
{
    CSqliteStatement schema(
        *this,
        QStringLiteral("select type = 'table', rootpage > 0 from sqlite_schema "
                       "where name = ?1 collate nocase and type not in ('index', 'trigger')"));
    if (!schema.IsValid() || !schema.Bind(1, name))
        return Entry::Unreadable;
    bool found = false;
    bool table = false;
    bool rooted = true;
    int rc = 0;
    while ((rc = schema.Step()) == SQLITE_ROW) {
        found = true;
        table = table || schema.ColumnInt64(0) == 1;
        rooted = rooted && schema.ColumnInt64(0) == 1 && schema.ColumnInt64(1) == 1;
    }
    if (rc != SQLITE_DONE)
        return Entry::Unreadable;
    if (!found)
        return Entry::None;
    if (!rooted)
        return table ? Entry::Table : Entry::Other;
    CSqliteStatement plan(*this, QStringLiteral("explain select * from main.\"") +
                                     QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"');
    bool stored = plan.IsValid();
    while (stored && (rc = plan.Step()) == SQLITE_ROW)
        stored = plan.ColumnText(1) != QLatin1String("VOpen");
    return stored && rc == SQLITE_DONE ? Entry::Stored : Entry::Table;
}

bool CSqliteDb::ReadsStoredTables(const QStringList& tables, QStringList* present)
{
    for (const QString& table : tables) {
        const Entry entry = EntryNamed(table);
        if (entry == Entry::Unreadable)
            return true; // every read of such a schema fails as well
        bool stored = entry == Entry::None || entry == Entry::Stored;
        // A virtual table V keeps its data in shadow tables named V_ and a suffix, whose rows
        // its module writes as it likes; a table so named after a table row that is no stored
        // table is taken for one.
        for (qsizetype at = table.indexOf(u'_'); entry == Entry::Stored && stored && at > 0;
             at = table.indexOf(u'_', at + 1)) {
            const Entry owner = EntryNamed(table.left(at));
            stored = owner != Entry::Table && owner != Entry::Unreadable;
        }
        if (stored && entry == Entry::Stored) {
            // Hidden 2 and 3: a virtual or a stored generated column.
            CSqliteStatement columns(*this, QStringLiteral(
                "select count(*) from pragma_table_xinfo(?1) where hidden in (2, 3)"));
            stored = columns.IsValid() && columns.Bind(1, table) &&
                     columns.Step() == SQLITE_ROW && columns.ColumnInt64(0) == 0;
        }
        if (!stored) {
            m_errorCode = SQLITE_AUTH;
            m_errorText = QStringLiteral("%1 is no stored table").arg(table);
            return false;
        }
        if (entry == Entry::Stored && present != nullptr)
            present->append(table);
    }
    return true;
}

void CSqliteDb::SetBusyWait(int ms)
{
    m_busyWaitMs = std::max(ms, 0);
    if (m_db != nullptr)
        sqlite3_busy_handler(m_db, &CSqliteDb::OnBusy, this);
}

int CSqliteDb::OnBusy(void* self, int count)
{
    // SQLite's own steps of waiting, then a tenth of a second at a time.
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto* db = static_cast<CSqliteDb*>(self);
    if (count == 0)
        db->m_busyClock.start();
    const qint64 waited = db->m_busyClock.elapsed();
    const qint64 left = db->m_busyWaitMs - waited;
    if (left <= 0)
        return 0;
    CBusyWaitHook::Waiting(count);
    const int delay = kDelaysMs[std::min<size_t>(size_t(count), std::size(kDelaysMs) - 1)];
    sqlite3_sleep(int(std::min<qint64>(delay, left)));
    // A statement's time bound is for its own work: a wait for another program's lock is not.
    db->m_busyMs += db->m_busyClock.elapsed() - waited;
    return 1;
}

thread_local CBusyWaitHook* CBusyWaitHook::t_current = nullptr;

CBusyWaitHook::CBusyWaitHook(std::function<void(int count)> waiting)
    : m_waiting(std::move(waiting)), m_outer(t_current)
{
    t_current = this;
}

CBusyWaitHook::~CBusyWaitHook()
{
    t_current = m_outer;
}

void CBusyWaitHook::Waiting(int count)
{
    if (t_current != nullptr && t_current->m_waiting)
        t_current->m_waiting(count);
}

void CSqliteDb::Close()
{
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_workLimit = 0;
    m_workDone = 0;
    m_bWorkSpent = false;
    m_bCut = false;
    m_stop = nullptr;
}

namespace {
// Often enough that a cancel or a quit acts at once even where each step is slow.
constexpr int kStepsPerCheck = 100;
// How often CReadStop lets the event loop turn.
constexpr qint64 kResponsiveMs = 50;
}

void CSqliteDb::BoundWork(qint64 steps, std::function<bool()> stop, qint64 ms)
{
    if (m_db == nullptr)
        return;
    m_workLimit = std::max<qint64>(steps, kStepsPerCheck);
    m_workMs = std::max<qint64>(ms, 1);
    m_workDone = 0;
    m_workClock.start();
    m_busyMs = 0;
    m_bWorkSpent = false;
    m_stop = std::move(stop);
    sqlite3_progress_handler(m_db, kStepsPerCheck, &CSqliteDb::OnProgress, this);
}

void CSqliteDb::StartWork()
{
    m_workDone = 0;
    m_workClock.start();
    m_busyMs = 0;
}

int CSqliteDb::OnProgress(void* self)
{
    auto* db = static_cast<CSqliteDb*>(self);
    db->m_workDone += kStepsPerCheck;
    if (db->m_bWorkSpent || db->m_workDone > db->m_workLimit ||
        db->m_workClock.elapsed() - db->m_busyMs > db->m_workMs || (db->m_stop && db->m_stop()))
        db->m_bWorkSpent = true;
    return db->m_bWorkSpent ? 1 : 0;
}

void CSqliteDb::SetError(int code)
{
    m_errorCode = code;
    m_errorText = m_db != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                  : QString::fromUtf8(sqlite3_errstr(code));
}

bool CSqliteDb::Exec(const QString& sql)
{
    if (m_db == nullptr)
        return false;
    StartWork();
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        SetError(rc);
        return false;
    }
    return true;
}

bool CSqliteDb::IsDamaged() const
{
    return m_errorCode == SQLITE_NOTADB || m_errorCode == SQLITE_CORRUPT;
}

bool CSqliteDb::IsReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

bool CSqliteDb::QueryAll(const QString& sql, QueryResult& result)
{
    return QueryAll(sql, QStringList(), result);
}

bool CSqliteDb::QueryAll(const QString& sql, const QStringList& values, QueryResult& result)
{
    result = QueryResult{};
    m_bCut = false;
    // A whole result in memory is a read of a size that fits it: bounded on any connection.
    struct Bound
    {
        CSqliteDb& db;
        bool own;
        ~Bound()
        {
            if (own && db.m_db != nullptr) {
                sqlite3_progress_handler(db.m_db, 0, nullptr, nullptr);
                db.m_workLimit = 0;
                db.m_bWorkSpent = false;
            }
        }
    } bound{*this, m_workLimit == 0};
    // A connection left unbounded holds the program's or the learner's own data: a large book
    // on a busy machine may take longer than a lesson read is given.
    if (bound.own)
        BoundWork(kReadWorkSteps, {}, kOwnReadWorkMs);
    CSqliteStatement stmt(*this, sql);
    if (!stmt.IsValid()) {
        m_bCut = m_bWorkSpent || m_errorCode == SQLITE_TOOBIG;
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        if (!stmt.Bind(i + 1, values[i])) {
            SetError(SQLITE_RANGE);
            return false;
        }
    }
    const int columns = stmt.ColumnCount();
    for (int c = 0; c < columns; ++c)
        result.cells.append(stmt.ColumnName(c));
    int rows = 0;
    int rc = 0;
    qint64 bytes = 0;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        if (rows == kMaxReadRows)
            break;
        for (int c = 0; c < columns && bytes <= kMaxReadBytes; ++c) {
            if (stmt.ColumnIsNull(c)) {
                result.cells.append(QString());
                continue;
            }
            bytes += stmt.ColumnBytes(c);
            if (bytes <= kMaxReadBytes)
                result.cells.append(stmt.ColumnText(c));
        }
        if (bytes > kMaxReadBytes)
            break;
        ++rows;
    }
    if (rc != SQLITE_DONE) {
        // More rows than a read takes, more text, a value past its size or a statement
        // stopped by its bound.
        m_bCut = rc == SQLITE_ROW || rc == SQLITE_TOOBIG || m_bWorkSpent;
        if (rc == SQLITE_ROW) {
            m_errorCode = SQLITE_TOOBIG;
            m_errorText = QStringLiteral("result too large");
        }
        result = QueryResult{};
        return false;
    }
    result.rows = rows;
    result.columns = columns;
    return true;
}

bool CSqliteDb::TableExists(const QString& table)
{
    CSqliteStatement stmt(*this, QStringLiteral(
        "select count(*) from sqlite_master where type='table' and name=?1 collate nocase"));
    if (!stmt.IsValid() || !stmt.Bind(1, table) || stmt.Step() != SQLITE_ROW)
        return false;
    return stmt.ColumnInt64(0) > 0;
}

CSqliteStatement::CSqliteStatement(CSqliteDb& db, const QString& sql) : m_db(db)
{
    if (db.m_db == nullptr)
        return;
    db.StartWork();
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.m_db, text.constData(), int(text.size()), &m_stmt,
                                      nullptr);
    if (rc != SQLITE_OK) {
        db.SetError(rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

CSqliteStatement::~CSqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

bool CSqliteStatement::Bind(int index, const QString& text)
{
    if (m_stmt == nullptr)
        return false;
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool CSqliteStatement::Bind(int index, qint64 value)
{
    return m_stmt != nullptr && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool CSqliteStatement::BindBlob(int index, const QByteArray& bytes)
{
    return m_stmt != nullptr && sqlite3_bind_blob(m_stmt, index, bytes.constData(),
                                                  int(bytes.size()), SQLITE_TRANSIENT) ==
                                    SQLITE_OK;
}

bool CSqliteStatement::BindNull(int index)
{
    return m_stmt != nullptr && sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

int CSqliteStatement::Step()
{
    if (m_stmt == nullptr)
        return SQLITE_MISUSE;
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_db.SetError(rc);
    return rc;
}

bool CSqliteStatement::Run()
{
    int rc = 0;
    while ((rc = Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

bool CSqliteStatement::Reset()
{
    m_db.StartWork();
    return m_stmt != nullptr && sqlite3_reset(m_stmt) == SQLITE_OK &&
           sqlite3_clear_bindings(m_stmt) == SQLITE_OK;
}

int CSqliteStatement::ColumnCount() const
{
    return m_stmt != nullptr ? sqlite3_column_count(m_stmt) : 0;
}

QString CSqliteStatement::ColumnName(int column) const
{
    return m_stmt != nullptr ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

bool CSqliteStatement::ColumnIsNull(int column) const
{
    return m_stmt == nullptr || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool CSqliteStatement::ColumnIsInteger(int column) const
{
    return m_stmt != nullptr && sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

QString CSqliteStatement::ColumnText(int column) const
{
    if (m_stmt == nullptr)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (text == nullptr)
        return {};
    // Text of this program is UTF-8 and decodes in one pass; other bytes take the slow way.
    QString decoded;
    if (DecodeWellFormedUtf8(QByteArrayView(text, size), decoded))
        return decoded;
    return DecodeDatabaseText(QByteArrayView(text, size));
}

qint64 CSqliteStatement::ColumnBytes(int column) const
{
    return m_stmt != nullptr ? sqlite3_column_bytes(m_stmt, column) : 0;
}

qint64 CSqliteStatement::ColumnInt64(int column) const
{
    return m_stmt != nullptr ? sqlite3_column_int64(m_stmt, column) : 0;
}

QByteArray CSqliteStatement::ColumnBlob(int column) const
{
    if (m_stmt == nullptr)
        return {};
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data != nullptr ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}


CReadStop::CReadStop(bool* cancelled, QEventLoop::ProcessEventsFlags events,
                     CReadStop** published)
    : m_pCancelled(cancelled), m_pPublished(published), m_events(events)
{
    if (m_pPublished != nullptr)
        *m_pPublished = this;
    ++s_running;
    m_turned.start();
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installEventFilter(this);
}

CReadStop::~CReadStop()
{
    --s_running;
    if (m_pPublished != nullptr)
        *m_pPublished = nullptr;
}

bool CReadStop::Stopped() const
{
    return m_bQuit || (m_pCancelled != nullptr && *m_pCancelled);
}

std::function<bool()> CReadStop::Check()
{
    return [this] {
        if (m_turned.hasExpired(kResponsiveMs)) {
            QCoreApplication::processEvents(m_events);
            m_turned.restart();
        }
        return Stopped();
    };
}

bool CReadStop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        m_bQuit = true;
        if (m_pCancelled != nullptr)
            *m_pCancelled = true;
    }
    return false;
}
