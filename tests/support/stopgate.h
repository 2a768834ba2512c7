#pragma once

// Holds the first libvlc stop (or release) of CVlcPlayer on its thread until opened, as a stuck
// input does, for at most a minute: a caller that waited for the stop itself shows as held too
// long instead of hanging the test. However the case ends, the stop goes free and later players
// are not held.

#include "playback/vlcplayer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class CStopGate
{
public:
    explicit CStopGate(int stopWaitMs = 300) : m_state(std::make_shared<State>())
    {
        CVlcPlayer::SetStopWaitForTests(stopWaitMs);
        CVlcPlayer::SetStopHookForTests([state = m_state] { state->Hold(); });
    }
    ~CStopGate()
    {
        Open();
        CVlcPlayer::SetStopHookForTests({});
        CVlcPlayer::SetStopWaitForTests(0);
    }
    CStopGate(const CStopGate&) = delete;
    CStopGate& operator=(const CStopGate&) = delete;

    void Open()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->open = true;
        }
        m_state->changed.notify_all();
    }
    // Stops and releases that came to the gate; whether the held one waited the whole minute.
    int Held() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->held;
    }
    bool HeldTooLong() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->heldTooLong;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int held = 0;
        bool heldTooLong = false;
        void Hold()
        {
            std::unique_lock lock(mutex);
            if (held++ > 0)
                return;
            if (!changed.wait_for(lock, std::chrono::seconds(60), [this] { return open; }))
                heldTooLong = true;
        }
    };
    std::shared_ptr<State> m_state;
};
