#pragma once

// A lesson's schema of views that take SQLite seconds to compile, and a count of what the
// process's connections compile of them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFile>
#include <QString>

#include <atomic>
#include <cstring>

// Four chains of fourteen views: compiling all of them takes a second here and doubles with
// each view more in a chain.
inline constexpr int kViewChains = 4;
inline constexpr int kViewChainDepth = 14;
inline constexpr char kViewChainPrefix[] = "viewchain";

// Adds to the database at `path` chains of views over its stored table `table`, each view the
// one before it twice (UNION ALL), so a chain's last view stands for 2^depth selects. No
// reader asks for any of them.
inline void AddViewChains(const QString& path, const QString& table)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QByteArray sql = "begin;";
    for (int chain = 0; chain < kViewChains; ++chain) {
        const QByteArray name = kViewChainPrefix + QByteArray::number(chain) + '_';
        sql += "create view " + name + "0 as select * from \"" + table.toUtf8() + "\";";
        for (int i = 1; i < kViewChainDepth; ++i) {
            const QByteArray before = name + QByteArray::number(i - 1);
            sql += "create view " + name + QByteArray::number(i) + " as select * from " + before +
                   " union all select * from " + before + ";";
        }
    }
    sql += "commit;";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// While one lives, every connection the process opens counts each column SQLite reads for one
// of the chains' views: a compile of such a view, however the statement came to it. One at a
// time.
class CViewChainCompiles
{
public:
    CViewChainCompiles()
    {
        s_count = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Connect));
    }
    ~CViewChainCompiles() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Connect)); }
    CViewChainCompiles(const CViewChainCompiles&) = delete;
    CViewChainCompiles& operator=(const CViewChainCompiles&) = delete;
    long Count() const { return s_count; }

private:
    static int Connect(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_set_authorizer(db, &Authorize, nullptr);
        return SQLITE_OK;
    }
    // `view` is the view whose select does the read, when one does.
    static int Authorize(void*, int action, const char*, const char*, const char*, const char* view)
    {
        if (action == SQLITE_READ && view != nullptr &&
            std::strncmp(view, kViewChainPrefix, sizeof kViewChainPrefix - 1) == 0)
            ++s_count;
        return SQLITE_OK;
    }
    static inline std::atomic<long> s_count{0};
};
