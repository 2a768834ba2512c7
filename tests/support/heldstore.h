#pragma once

#include "core/sqlitedb.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Another program's connections holding a database file, on a thread of their own: every hold
// is taken once the constructor returns, then each is let go in turn, once its `holdFor` has
// passed since the one before it was let go, or at Release() (at the latest at the destructor)
// when no time is given.
class CHeldStore
{
public:
    using Clock = std::chrono::steady_clock;
    struct Hold
    {
        CSqliteDb::OpenMode mode;
        QString take;
        QString letGo;
        std::optional<std::chrono::milliseconds> holdFor;
    };

    // An exclusive lock, committed once `holdFor` has passed, or at Release().
    explicit CHeldStore(const QString& path,
                        std::optional<std::chrono::milliseconds> holdFor = std::nullopt)
        : CHeldStore(path, {{CSqliteDb::OpenMode::ReadWrite, QStringLiteral("begin exclusive;"),
                             QStringLiteral("commit;"), holdFor}})
    {
    }
    CHeldStore(const QString& path, std::vector<Hold> holds)
        : m_thread([this, path, holds = std::move(holds)] {
              std::vector<std::unique_ptr<CSqliteDb>> connections;
              bool held = true;
              for (const Hold& hold : holds) {
                  auto& db = connections.emplace_back(std::make_unique<CSqliteDb>());
                  held = held && db->Open(path, hold.mode) && db->Exec(hold.take);
                  EXPECT_TRUE(held) << db->ErrorText().toStdString();
              }
              std::unique_lock lock(m_mutex);
              m_held = true;
              m_changed.notify_all();
              if (!held)
                  return;
              // The holds are real time: the busy wait they must outlast or outlive is.
              const auto released = [this] { return m_released; };
              for (size_t i = 0; i < holds.size(); ++i) {
                  if (holds[i].holdFor)
                      m_changed.wait_for(lock, *holds[i].holdFor, released);
                  else
                      m_changed.wait(lock, released);
                  EXPECT_TRUE(connections[i]->Exec(holds[i].letGo));
              }
              m_letGo = Clock::now();
          })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~CHeldStore() { LetGo(); }
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Releases what is still held and tells when the last hold was let go.
    Clock::time_point LetGo()
    {
        Release();
        if (m_thread.joinable())
            m_thread.join();
        return m_letGo;
    }
    CHeldStore(const CHeldStore&) = delete;
    CHeldStore& operator=(const CHeldStore&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    Clock::time_point m_letGo;
    std::thread m_thread; // last: it starts once the members it uses are built
};
