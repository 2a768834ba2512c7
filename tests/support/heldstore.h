#pragma once

#include "core/sqlitedb.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Another program's connection holding a database file with an exclusive lock, on a thread of
// its own: held once the constructor returns, let go (committed) once `release` answers true,
// which is asked every 20 ms. The destructor waits for the release.
class CHeldStore
{
public:
    CHeldStore(const QString& path, std::function<bool()> release)
        : m_thread([this, path, release = std::move(release)] {
              CSqliteDb db;
              const bool held = db.Open(path, CSqliteDb::OpenMode::ReadWrite) &&
                                db.Exec(QStringLiteral("begin exclusive;"));
              EXPECT_TRUE(held) << db.ErrorText().toStdString();
              m_held = true;
              if (!held)
                  return;
              while (!release())
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              EXPECT_TRUE(db.Exec(QStringLiteral("commit;")));
          })
    {
        while (!m_held)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~CHeldStore() { m_thread.join(); }
    CHeldStore(const CHeldStore&) = delete;
    CHeldStore& operator=(const CHeldStore&) = delete;

private:
    std::atomic_bool m_held = false;
    std::thread m_thread;
};
