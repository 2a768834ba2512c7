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
    void Reset() { m_reportedAt.invalidate(); }
    qint64 Read(const CVlcPlayer& player)
    {
        const qint64 reported = player.GetTime();
        if (reported != m_reported || !m_reportedAt.isValid()) {
            m_reported = reported;
            m_reportedAt.start();
            return reported;
        }
        if (player.GetState() != CVlcPlayer::Playing || reported < 0)
            return reported;
        return reported + qMin<qint64>(m_reportedAt.elapsed(), kMaxRunOnMs);
    }

private:
    static constexpr qint64 kMaxRunOnMs = 1000;
    qint64 m_reported = -2;
    QElapsedTimer m_reportedAt;
};
