#pragma once

#include "playback/vlcplayer.h"

#include <QElapsedTimer>

// The time of a clip that plays in a player polled by a timer. libvlc moves its reported time in
// steps of up to half a second; between two steps the time runs on with the wall clock (at most
// one second past the last report), so a clip ends near its end and not up to a step late.
// UI thread only.
class CClipTime
{
public:
    // A new clip: the next reading starts afresh.
    void Reset() { m_readAt.invalidate(); }
    qint64 Read(const CVlcPlayer& player)
    {
        const qint64 reported = player.GetTime();
        if (!m_readAt.isValid() || reported < 0 || player.GetState() != CVlcPlayer::Playing) {
            m_readAt.start();
            m_estimate = reported;
            return reported;
        }
        // The time runs on from the last reading and never falls behind a report.
        const qint64 runOn = m_estimate + m_readAt.restart();
        m_estimate = qBound(reported, runOn, reported + kMaxRunOnMs);
        return m_estimate;
    }

private:
    static constexpr qint64 kMaxRunOnMs = 1000;
    qint64 m_estimate = -1;
    QElapsedTimer m_readAt;
};
