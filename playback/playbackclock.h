#pragma once

#include <QtGlobal>

// The player time that sentence following reads and steers: the main player in the program,
// a player with a time set by hand in tests. UI thread only.
class CPlaybackClock
{
public:
    virtual ~CPlaybackClock() = default;

    virtual qint64 GetTime() const = 0; // ms; negative when nothing plays
    virtual void SetTime(qint64 ms) = 0;
    virtual void Pause() = 0; // toggles playing and paused
    virtual void Play() = 0;
    // The player's state: kPlaying while it plays; -1 when the clock cannot tell.
    static constexpr int kPlaying = 3;
    virtual int GetState() const { return -1; }
};
