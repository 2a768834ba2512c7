/*
 * Forwards each clock call unchanged to the player held by reference.
 */
#include "playback/vlcplaybackclock.h"

#include "playback/vlcplayer.h"

qint64 CVlcPlaybackClock::GetTime() const
{
    return m_player.GetTime();
}

void CVlcPlaybackClock::SetTime(qint64 ms)
{
    m_player.SetTime(ms);
}

void CVlcPlaybackClock::Pause()
{
    // Toggles: resumes if the player is paused or already asked to pause.
    m_player.Pause();
}

void CVlcPlaybackClock::Play()
{
    m_player.Play();
}

int CVlcPlaybackClock::GetState() const
{
    return m_player.GetState();
}
