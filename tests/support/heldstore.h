#pragma once

#include "core/sqlitedb.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Another program's connection holding a database file with an exclusive lock, on a thread of
// its own: held once the constructor returns, let go (committed) once `holdFor` has passed, or
// at Release() (and at the latest at the destructor) when no time is given.
class CHeldStore
{
public:
    explicit CHeldStore(const QString& path,
                        std::optional<std::chrono::milliseconds> holdFor = std::nullopt)
        : m_thread([this, path, holdFor] {
              CSqliteDb db;
              const bool held = db.Open(path, CSqliteDb::OpenMode::ReadWrite) &&
                                db.Exec(QStringLiteral("begin exclusive;"));
              EXPECT_TRUE(held) << db.ErrorText().toStdString();
              std::unique_lock lock(m_mutex);
              m_held = true;
              m_changed.notify_all();
              if (!held)
                  return;
              // The hold is real time: the busy wait it must outlast or outlive is.
              const auto released = [this] { return m_released; };
              if (holdFor)
                  m_changed.wait_for(lock, *holdFor, released);
              else
                  m_changed.wait(lock, released);
              lock.unlock();
              EXPECT_TRUE(db.Exec(QStringLiteral("commit;")));
          })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~CHeldStore()
    {
        Release();
        m_thread.join();
    }
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    CHeldStore(const CHeldStore&) = delete;
    CHeldStore& operator=(const CHeldStore&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    std::thread m_thread; // last: it starts once the members it uses are built
};
