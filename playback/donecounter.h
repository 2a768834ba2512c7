#pragma once

#include <atomic>

// How many of the buffers at the front of the device queue the device has given back. Written
// by the device's callback and the filler, read by anyone.
class DoneCounter
{
public:
    void Increment() { m_count.fetch_add(1); }
    void Decrement() { m_count.fetch_sub(1); }
    void Reset() { m_count.store(0); }
    int Read() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
};
