#pragma once

// Damage made to SQLite files a test built itself.
#include "core/sqlitedb.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QString>

// Overwrites the first page of `table` in the database at `path`: its schema still reads, but
// a read of the table's rows fails as damaged.
inline void DamageTablePage(const QString& path, const QString& table)
{
    CSqliteDb db;
    QueryResult root;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadOnly));
    ASSERT_TRUE(db.QueryAll(QStringLiteral("select rootpage, (select page_size from "
                                           "pragma_page_size) from sqlite_master where name = ?1;"),
                            {table}, root));
    db.Close();
    const int page = root.cells.value(2).toInt(), size = root.cells.value(3).toInt();
    ASSERT_GT(page, 1);
    QByteArray bytes = ReadFile(path);
    bytes.replace(qsizetype(page - 1) * size, size, QByteArray(size, '\xFF'));
    WriteFile(path, bytes);
}
