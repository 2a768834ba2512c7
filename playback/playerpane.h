#pragma once

#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QRect>

class CManualClock;
class CPlayerDlg;

// The docking pane "播放器窗口" that holds the player window. The frame sets its caption, id,
// side and features; the pane only keeps the player window filling it (once
// theApp.g_strPlayerPaneFill is on; until then the window keeps its first 500 x 500) and shows
// no menu of its own, so the right button belongs to the player window. UI thread only.
class CPlayerPane : public QDockWidget
{
    Q_OBJECT
public:
    // `clock` drives the player window's timers by hand (tests); null for real time.
    explicit CPlayerPane(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CPlayerPane() override;

    // The player window, owned by the pane for its whole life.
    CPlayerDlg& PlayerDlg();
    // Fits the player window to the pane now, when the fill flag is on.
    void ApplyFill();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Full screen in the main window: the window covers the screen with everything but this
    // pane hidden, so the player window and its native video window stay where they are.
    void SetFullScreen(bool on);

    QWidget* m_pHost = nullptr;
    QPointer<CPlayerDlg> m_pPlayerDlg;
    bool m_bFullScreen = false;
    QByteArray m_savedLayout;
    Qt::WindowStates m_savedWindowState = Qt::WindowMaximized;
    QList<QPointer<QWidget>> m_hiddenForFullScreen;
    QWidget* m_pSavedTitleBar = nullptr;
    QRect m_savedPlayerGeometry;
    QRect m_savedFrameGeometry;
};
