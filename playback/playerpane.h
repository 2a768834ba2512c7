#pragma once

#include <QDockWidget>

class CPlayerDlg;

// The docking pane "播放器窗口" that holds the player window. The frame sets its caption, id,
// side and features; the pane only keeps the player window filling it (once
// theApp.g_strPlayerPaneFill is on) and shows no menu of its own. UI thread only.
class CPlayerPane : public QDockWidget
{
    Q_OBJECT
public:
    explicit CPlayerPane(QWidget* parent = nullptr);
    ~CPlayerPane() override;

    // The player window, owned by the pane for its whole life.
    CPlayerDlg& PlayerDlg() { return *m_pPlayerDlg; }

private:
    CPlayerDlg* m_pPlayerDlg = nullptr;
};
