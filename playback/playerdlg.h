#pragma once

#include "playback/vlcplayer.h"

#include <QWidget>

// The window in which the main player shows its picture; it lives inside the player pane and
// owns the main CVlcPlayer. Its controls post frame string commands; they never drive the main
// player for play, pause, stop, reset, volume, seek, previous and next. UI thread only.
class CPlayerDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CPlayerDlg(QWidget* parent = nullptr);
    ~CPlayerDlg() override;

    CVlcPlayer& Player() { return m_player; }
    // The video area (control 1105), a native child widget: the player's output window.
    QWidget* VideoWidget() const { return m_pVideo; }

private:
    CVlcPlayer m_player;
    QWidget* m_pVideo = nullptr;
};
