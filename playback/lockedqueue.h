#pragma once

#include <mutex>
#include <vector>

struct CWaveHdr;

// A FIFO of buffer headers with its own lock. The queue operations do not lock: the caller holds
// Lock() around them, or knows no other thread uses the queue. Room for the engine's buffers is
// reserved, so it does not allocate while audio runs.
class LockedQueue
{
public:
    LockedQueue();
    ~LockedQueue();

    void Push(CWaveHdr* buffer) { m_items.push_back(buffer); }
    CWaveHdr* Front() const { return m_items.front(); }
    CWaveHdr* Back() const { return m_items.back(); }
    void Pop() { m_items.erase(m_items.begin()); }
    bool Empty() const { return m_items.empty(); }
    int Size() const { return static_cast<int>(m_items.size()); }
    // Takes the back off again (the last Push), for a buffer that could not be handed on.
    void PopBack() { m_items.pop_back(); }

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    // For std::lock_guard and std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::mutex m_lock;
    std::vector<CWaveHdr*> m_items;
};
