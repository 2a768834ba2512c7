#pragma once

#include "playback/vlcplayer.h"

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CBitItem;
class CBitSlider;
class CManualClock;
class CWindowTimers;
class QMenu;
class QToolButton;

// The window in which the main player shows its picture; it lives inside the player pane and
// owns the main CVlcPlayer. Docked it is only video; a double-click makes it a full-screen
// top-level window with a control strip along the bottom. Its controls post frame string
// commands; they never drive the main player for play, pause, stop, reset, volume, seek,
// previous and next. Full screen, the 10-second jumps, mute and the track and subtitle choices
// of its context menu act on the main player directly. UI thread only.
class CPlayerDlg : public QWidget
{
    Q_OBJECT
public:
    // Control and command ids; each control's objectName is its id.
    enum ControlId {
        IDC_VIDEO = 1105,
        IDC_SEEKBAR = 1016,
        IDC_STATUS_AREA = 1124,
        IDC_OPEN = 1115,
        IDC_STOP = 1116,
        IDC_PREVIOUS = 1117,
        IDC_PLAYPAUSE = 1118,
        IDC_NEXT = 1094,
        IDC_SPARE = 1119,
        IDC_RESET = 1120,
        IDC_MUTE = 1121,
        IDC_VOLUME_UP = 1122,
        IDC_VOLUME_DOWN = 1123,
        IDC_STATE_LABEL = 1112,
        IDC_DOWNLOAD_LABEL = 1113,
        IDC_PROGRESS_LABEL = 1114,
    };
    enum CommandId {
        ID_PLAY = 4011,
        ID_PAUSE = 4012,
        ID_STOP = 4013,
        ID_RESET = 4014,
        ID_PREVIOUS = 4015,
        ID_NEXT = 4016,
        ID_SEEK_FORWARD = 4017,
        ID_SEEK_BACKWARD = 4018,
        ID_CLOSE_SUBTITLE = 4019,
        ID_LOAD_SUBTITLE = 4023,
        ID_OPEN_LOCAL_MEDIA = 4024,
        ID_OPEN_NET_URL = 4026,
        ID_ORDER_SEQUENTIAL = 4027,
        ID_ORDER_RANDOM = 4028,
        ID_ORDER_REPEAT = 4029,
        ID_MINI_STYLE = 4036,
        ID_OPEN_DOWNLOADER = 4037,
        ID_SUBTITLE_COLOUR_FIRST = 2055, // 2055..2064 colours, 2065..2069 sizes
        ID_SUBTITLE_SIZE_LAST = 2069,
        ID_EMBEDDED_SUBTITLE_FIRST = 2074, // + menu position 0..7
        ID_SUBTITLE_BILINGUAL = 2082,
        ID_SUBTITLE_FOREIGN = 2083,
        ID_SUBTITLE_CHINESE = 2084,
        ID_AUDIO_TRACK_FIRST = 2085, // + menu position 0..4
        ID_ORDER_CHINESE_FIRST = 2090,
        ID_ORDER_FOREIGN_FIRST = 2091,
    };
    static constexpr int kMaxEmbeddedItems = 8;

    // Timer ids of the window.
    enum TimerId {
        kClickTimer = 100,
        kDoubleClickTimer = 200,
        kStripCountdownTimer = 300,
        kCursorSampleTimer = 400,
        kLabelTimer = 500,
        kMinimizeFrameTimer = 600,
        kRestoreFrameTimer = 700,
    };

    // Chooses files to open: (owner, filter, start folder, several) → chosen paths, empty on
    // cancel. Tests replace it.
    using FileChooser = std::function<QStringList(QWidget* owner, const QString& filter,
                                                  const QString& folder, bool several)>;

    explicit CPlayerDlg(QWidget* parent = nullptr);
    // `clock` drives the window's timers by hand (tests); null for real time.
    CPlayerDlg(QWidget* parent, CManualClock* clock);
    ~CPlayerDlg() override;

    CVlcPlayer& Player() { return m_player; }
    // The video area (control 1105), a native child widget: the player's output window.
    QWidget* VideoWidget() const { return m_pVideo; }
    CBitSlider* SeekBar() const { return m_pSeekBar; }
    QToolButton* Control(int id) const { return m_controls.value(id); }

    // Makes `path` the main player's media (not played yet) and restarts the display subtitle
    // file numbers.
    void OpenMedia(const QString& path);

    // Full screen: the window becomes a top-level window covering its screen, and comes back
    // into its pane (or its pane's host does it, see SetFullScreenHost). The video keeps
    // drawing throughout.
    void EnterFullScreen();
    // Set by a pane that makes full screen around this window without moving it (true: enter,
    // false: leave); the video's native window then never changes its parent.
    void SetFullScreenHost(std::function<void(bool)> host) { m_fullScreenHost = std::move(host); }
    void LeaveFullScreen();
    bool IsFullScreen() const { return m_player.IsFullscreen(); }
    // The control strip; shown only in full screen.
    void ShowControlStrip();
    void HideControlStrip();
    bool IsControlStripShown() const { return m_bStripShown; }
    // The window's timers (a double click's quiet second, the strip's countdown).
    CWindowTimers& Timers() const { return *m_pTimers; }

    // Button and menu actions.
    void OnPlayPause();
    void OnStop();
    void OnReset();
    void OnPlayPrevious();
    void OnPlayNext();
    void OnMute();
    void OnVolumeUp();
    void OnVolumeDown();
    void OnSeekForward();
    void OnSeekBackward();
    void OnOpenLocalMedia();
    void OnLoadSubtitle();
    void OnOpenNetUrl();
    void OnOpenDownloader();
    void OnMiniStyle();
    void OnCloseSubtitle();
    // Shows the blank subtitle file; the subtitle mode stays.
    void ClearSubtitles();
    void OnSubtitleBilingual();
    void OnSubtitleForeignOnly();
    void OnSubtitleChineseOnly();
    void OnSubtitleOrderChineseFirst();
    void OnSubtitleOrderForeignFirst();
    void OnSubtitleStyle(int id);
    // Menu position `position` of the embedded-subtitle and audio-track menus (as last listed
    // into theApp.g_arrSubtitleTracks / g_arrAudioTracks).
    void OnEmbeddedSubtitle(int position);
    void OnAudioTrack(int position);
    // Selects the audio track chosen last (by libvlc's id) again after an open.
    void ReapplyAudioTrack();
    // Runs a menu command by id; false for an id that is not one.
    bool OnCommand(int id);

    // The context menu as it would show now: track lists read afresh, items enabled and checked
    // by the shared state. The caller owns it; each action's data is its command id.
    QMenu* BuildContextMenu();

    // The window's timers, by id.
    void OnTimer(int id);
    // Where the cursor is, in screen coordinates; tests replace it.
    void SetCursorSource(std::function<QPoint()> source) { m_cursorSource = std::move(source); }
    void SetFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }

    // The colour and size words of the generated subtitles, by command id 2055..2069.
    static QString SubtitleStyleWord(int id);

signals:
    // theApp.g_bControlsShown changed in full screen: the frame shows or hides the cursor, and
    // calls HideControlStrip when the controls are hidden.
    void FullScreenControlsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Closing the full-screen window (the window manager's close, Alt+F4) returns it to its pane.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateSeekBar();
    QToolButton* MakeButton(int id, const QString& overIcon, const QString& awayIcon, int size,
                            const QString& tip);
    void SetButtonIcons(int id, const QString& overIcon, const QString& awayIcon);
    void WatchChildren();
    void PostCommand(const QString& command);
    bool HasMediaPath() const;
    bool ClickAllowed(const QPoint& globalPos) const;
    bool SeekTaken() const;
    bool RefusesSeekBarMouse(QObject* watched, QEvent* event) const;
    QRect ScreenRect() const;
    void ShowContextMenu(const QPoint& globalPos);
    void AddTrackItems(QMenu* menu, const QStringList& entries, int firstId, int maxItems,
                       int shownId);
    void RegenerateSubtitles();
    void ShowSubtitleFile(const QString& path, int mode);
    void StartClickTimer();

    CVlcPlayer m_player;
    std::unique_ptr<CWindowTimers> m_pTimers;
    QWidget* m_pVideo = nullptr;
    CBitSlider* m_pSeekBar = nullptr;
    QWidget* m_pStatusArea = nullptr;
    QHash<int, QToolButton*> m_controls;
    std::unique_ptr<CBitItem> m_pLeftStrip;
    std::unique_ptr<CBitItem> m_pRightStrip;
    std::unique_ptr<CBitItem> m_pThumbStrip;
    QPointer<QWidget> m_pSavedParent;
    std::function<void(bool)> m_fullScreenHost;
    QRect m_savedGeometry;
    int m_nWidth = 0;
    int m_nHeight = 0;
    QPoint m_ptCursor;
    QPoint m_ptLastCursor;
    bool m_bDoubleClicked = false;
    int m_nStripCountdown = 5;
    std::optional<int> m_nChosenAudioTrackId; // libvlc's id of the track the menu chose
    bool m_bStripShown = false;
    struct SeenInput
    {
        int type = 0;
        quint64 timestamp = 0;
        int key = 0;
        QPointF global;
        bool operator==(const SeenInput&) const = default;
    };
    SeenInput m_lastInput;
    std::function<QPoint()> m_cursorSource;
    FileChooser m_chooseFiles;
};
