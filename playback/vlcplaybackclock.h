#pragma once

#include "playback/playbackclock.h"

class CVlcPlayer;

// The main player as the clock the transcript follows. The player must outlive this object.
class CVlcPlaybackClock : public CPlaybackClock
{
public:
    explicit CVlcPlaybackClock(CVlcPlayer& player) : m_player(player) {}

    qint64 GetTime() const override;
    void SetTime(qint64 ms) override;
    void Pause() override;
    void Play() override;
    int GetState() const override;

private:
    CVlcPlayer& m_player;
};
