#pragma once

#include "core/mediafingerprint.h"
#include "core/velmoradoc.h"
#include "platform/stringcommandsink.h"
#include "platform/windowtimers.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

class CVelmoraDoc;
class CVelmoraView;
class CRibbonBar;
class CRibbonStatusBar;
class CMyCaptionBar;
class CPlayListPane;
class CDetailWordPane;
class CPlayFromPanPane;
class CPlayerPane;
class CUpdateDlg;
class CInputNetAdressDlg;
class CSearchDlg;
class QAction;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;

// The program's main window: ribbon, status bar, message bar, four docking panes around the
// central view, and the hidden dialogs it owns for its whole life. Other windows reach it
// through theApp.m_pMainWnd or post frame string commands through theApp. UI thread only.
class CMainFrame : public QMainWindow, public CStringCommandSink
{
    Q_OBJECT
public:
    // The window's own title; the document's title is put before it.
    static QString FrameTitle();

    // `clock` drives the frame's timers by hand (tests); null for real time.
    explicit CMainFrame(CVelmoraDoc* document, QWidget* parent = nullptr,
                        CManualClock* clock = nullptr);
    ~CMainFrame() override;

    // Creates the frame's contents (window settings, then the creation sequence); false when
    // the window cannot be built, with the reason on stderr.
    bool LoadFrame();
    bool PreCreateWindow();
    // The creation sequence: 0, or -1 to abandon the window.
    int OnCreate();
    bool CreateRibbonStatusBar();
    bool CreateCaptionBar();
    bool CreateDockingPanes();

    // Paths below the program folder, start values, the frame timers 5000, 2400 and 2500, and
    // the two hidden dialogs. Run once, from OnCreate.
    void InitAppPathsAndDefaults();
    void GetProgramDirectory();
    // The display settings file, read while the frame is created and written on close.
    void LoadUiSettings();
    void SaveUiSettings();

    // Shows a message in the message bar: kind 1 error (red), 2 warning (orange), any other
    // information (green), for `seconds` seconds. Dropped while the player is full screen.
    void ShowCaptionMessage(int kind, const QString& text, int seconds);
    // The icon of a resource number of the status bar, the message bar and the address bar;
    // null for an unknown number.
    static QIcon ResourceIcon(int number);

    // Docked-pane commands and the four size setters (the width of the whole dock column that
    // holds the pane; nothing for a floating or hidden pane).
    void OnPlaylist();
    void OnOpenDict();
    void OnPlayFromPan();
    void SetPlaylistPaneSize(int size);
    void SetDictionaryPaneSize(int size);
    void SetPlayerPaneSize(int size);
    void SetPanPaneSize(int size);

    // Queues a frame string command; both texts are copied at the post.
    void PostStringCommand(const QString& command, const QString& argument) override;
    // Runs one frame string command.
    void ExecuteCommandString(const QString& command, const QString& argument);
    // Runs a ribbon or status-bar command by its number.
    void OnCommand(int id);
    void OnTimer(int id);

    CVelmoraDoc* GetActiveDocument() const { return m_pDocument; }
    QAction* CommandAction(int id) const { return m_actions.value(id); }
    CWindowTimers& Timers() { return m_timers; }
    CRibbonBar* RibbonBar() const { return m_wndRibbonBar; }
    CRibbonStatusBar* RibbonStatusBar() const { return m_wndStatusBar; }
    CMyCaptionBar* CaptionBar() const { return m_wndCaptionBar; }
    CPlayListPane* PlayListPane() const { return m_wndPlayList; }
    CDetailWordPane* WordPane() const { return m_wndWordPane; }
    CPlayFromPanPane* PanPane() const { return m_wndPanPane; }
    CPlayerPane* PlayerPane() const { return m_wndPlayerPane; }
    CVelmoraView* MainView() const { return m_pMainView; }
    CUpdateDlg* UpdateDlg() const { return m_dlgUpdate.get(); }
    CInputNetAdressDlg* NetAddressBar() const { return m_dlgNetAddress.get(); }
    CSearchDlg* SearchDlg() const { return m_dlgSearch.get(); }
    // What is wrong with the program folder, empty when nothing is (shown to the user at start).
    QString StartupProblem() const { return m_strStartupProblem; }
    QString ProgramFolderPath() const { return m_strProgramFolder; }

    // ---- Local play list and history tree (localplaylist.cpp) --------------------------------
    // Rebuilds the whole tree of play folders, current playlist and play history.
    void RefreshLocalPlaylistTree();
    // Frame timer 2500's tick: refreshes the play list and history when they changed.
    void OnPlaylistRefreshTimer();

    // ---- Update check (updatecheck.cpp) -------------------------------------------------------
    // The update server's first IPv4 address in dotted form; empty when the name does not
    // resolve. Never blocks the UI thread for longer than the resolver's bound.
    QString ResolveServerAddress();
    // Frame timer 1800's tick: the manual update check (results arrive as timed messages).
    void OnManualUpdateTimer();
    // Frame timer 900's update step: fills the server address and local size and starts the
    // download worker's automatic check.
    void PrepareAutomaticUpdateCheck();

    // ---- Online subtitle store (cloudsubtitle.cpp) --------------------------------------------
    // Probes theApp.g_strPackageUrl without blocking the UI thread. Found: the download worker
    // fetches the package and frame timer 2600 stores it; not found: "没有匹配到字幕文件！" and
    // the blank subtitle, so the media plays without a transcript.
    void ProbeCloudSubtitle();
    // Frame timer 2600's tick.
    void OnCloudSubtitleTimer();

    // ---- Downloader link, play-while-download and command mailboxes (downloaderlink.cpp) -----
    // Starts the downloader when it does not run, then appends the command to the outgoing
    // queue; the one-second poll sends one queued command a second through the mailbox.
    void QueueDownloaderCommand(const QString& command);
    void ReadDownloaderCommandFile();
    // Reads and removes one downloader status file.
    void PollDownloaderStatus();
    // One poll of the four mailbox texts of theApp.
    void PollCommandMailboxes();
    void EnterBuffering();
    bool IsBufferSufficient(qint64 playTimeMs);
    // The frame timers of the downloader link and the mailboxes; false for any other id.
    bool OnDownloaderTimer(int id);
    // Files dropped on the main window are played.
    void OnDropFiles(const QStringList& files);
    // The player window changed theApp.g_bControlsShown.
    void OnFullScreenControls();
    // A download-and-play request was queued: the next four status files are skipped and the
    // watcher (timer 1400) restarts.
    void StartDownloadAndPlayWatch();
    // One command a second through the mailbox: nothing while the downloader has not taken the
    // last one. Steps of the one-second poll, run by OnDownloaderTimer(1300).
    void SendNextDownloaderCommand();
    // Falls back to buffering when a download-and-play file or a partly downloaded file stops
    // advancing while it plays.
    void CheckPlaybackStall();
    // The status file to read next: the lowest-numbered "<n>.data" directly in the status
    // folder while a newer one exists; empty otherwise.
    QString FindDownloaderStatusFile();
    void CollectFolderFiles(const QString& folder);
    qint64 GetBufferTarget() const;
    // Start-up: the mailbox files are deleted, and a waiting new downloader replaces the old
    // one (timer 3200).
    void CleanUpDownloaderLink();
    // One step of the batch subtitle fetch for video `videoPath`.
    void FetchNextBatchSubtitle(const QString& videoPath);
    // Whether the online subtitle store holds `url` (1) or not (0); bounded wait.
    int ProbeBatchPackageUrl(const QString& url);
    // Steps of the link that stand in for the player commands and the subtitle match.
    void StopPlayerForDownload();
    void ResumeAfterBuffering();
    void ResetPlayerAfterWait();
    void PlayDownloadedFile();
    // Opens theApp.g_strNetMediaPath in the main player and plays it.
    void OpenNetMediaWithoutSubtitle();
    void ShowNetAddressBar();
    // Dropped files are taken from the frame's drop events.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The ribbon-shown flag, playback rate and rate step.
    QString m_strRibbonShown;
    float m_fPlaybackRate = 1.0f;
    int m_nRateStep = 0;
    // Ticks of the subtitle wait and the downloader-status countdown of the frame timers.
    int m_nSubtitleWaitTicks = 0;
    int m_nDownloaderStatusCountdown = 0;
    // The outgoing downloader queue.
    QStringList m_arrDownloaderQueue;
    // Download state taken from the status files, and play-while-download state.
    QStringList m_arrStatusFiles;
    QStringList m_arrStatusLines;
    int m_nStatusFilesToSkip = 3;
    int m_nStatusMissTicks = 0;
    int m_nDownloadActivity = 0;
    int m_nIdleStatusCount = 0;
    QString m_strStatusMediaPath;
    QString m_strStatusMarker;
    QString m_strPlayedMarker;
    qint64 m_nDownloadedBound = 0;
    qint64 m_nBufferTarget = 0;
    qint64 m_nBufferStartBound = 0;
    int m_nBufferPercent = 0;
    int m_nStallTicks = 0;
    qint64 m_nLastPlayTime = 0;
    int m_nTempFileWaitTicks = 0;
    int m_bNetPlayStarted = 0;
    QString m_strDownloadInfoText;
    QString m_strDownloaderReply; // first line of the downloader's last command file
    // A short status file is retried a few polls, then dropped so it never blocks the channel.
    QString m_strShortStatusPath;
    int m_nShortStatusTicks = 0;
    int m_nWatchTicks = 0;     // seconds the watcher has waited without progress
    qint64 m_nWatchBound = -1; // the bound at the watcher's last progress
    int m_nBatchWaitTicks = 0; // seconds timer 3400 has waited for the package
    int m_nBatchIndex = 0;
    QString m_strBatchFingerprint;
    QString m_strPlayingItemText; // the tree item marked as playing
    bool m_bCursorHidden = false;

signals:
    // Emitted after each executed string command (for the windows that wait on one).
    void stringCommandExecuted(const QString& command);
    // Emitted when the display settings are about to be written on close.
    void uiSettingsSaving();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateAccelerators();
    void UpdateTitle();
    void CyclePaneFocus(bool forward);
    void ForwardEditCommand(int id);
    void PickUpTimedMessage();
    void CheckProgramFolder();
    void SetPaneSize(QDockWidget* pane, int size);
    void DockAgain(QDockWidget* pane, Qt::DockWidgetArea area);
    void OnShowRibbon();

    // Built in this order and destroyed in the reverse one.
    std::unique_ptr<CUpdateDlg> m_dlgUpdate;
    CMediaFingerprint m_fingerprint;
    std::unique_ptr<CInputNetAdressDlg> m_dlgNetAddress;
    QPointer<CVelmoraDoc> m_pDocument;
    CWindowTimers m_timers;
    QHash<int, QAction*> m_actions;
    QString m_strProgramFolder;
    QString m_strStartupProblem;
    CRibbonBar* m_wndRibbonBar = nullptr;
    CRibbonStatusBar* m_wndStatusBar = nullptr;
    CPlayListPane* m_wndPlayList = nullptr;
    CDetailWordPane* m_wndWordPane = nullptr;
    CPlayFromPanPane* m_wndPanPane = nullptr;
    CPlayerPane* m_wndPlayerPane = nullptr;
    CMyCaptionBar* m_wndCaptionBar = nullptr;
    std::unique_ptr<CSearchDlg> m_dlgSearch;
    CVelmoraView* m_pMainView = nullptr;
};
