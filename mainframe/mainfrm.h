#pragma once

#include "core/mediafingerprint.h"
#include "core/velmoradoc.h"
#include "mainframe/visuallook.h"
#include "platform/stringcommandsink.h"
#include "platform/windowtimers.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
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
class QTreeWidgetItem;
class CVlcPlayer;
class CWordManagementView;
class QTimer;

class QDragEnterEvent;
class QDropEvent;
class QFileSystemWatcher;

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
    // Stops playback, docks the panes and writes UI.data and the dock layout; once, whether the
    // window is closed or the program quits another way (last window, session end, SIGTERM).
    void RunCloseSequence();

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

    // Frame timers of playback and the window itself (the seam blocks below own the rest).
    enum FrameTimerId {
        kTimerAssFiles = 200,        // once: rewrites the display subtitle files
        kTimerProgress = 300,        // 1 s: progress, time and sentence labels
        kTimerReopenDisplay = 400,   // once: starts kTimerSubtitleDisplay
        kTimerSubtitleDisplay = 500, // once: the player's subtitle display and audio track
        kTimerConfirmPlay = 600,     // 200 ms: waits until the media really plays
        kTimerNetPlayWatch = 1400,   // download-and-play watcher (downloader link)
        kTimerBuffering = 1500,      // buffering while playing (downloader link)
        kTimerManualUpdate = 1800,   // once: the manual update check
        kTimerSubtitleWait = 2300,   // 1 s: waits for the matched subtitle, then plays
        kTimerCloudSubtitle = 2600,  // 1 s: stores a downloaded lesson package
        kTimerShowPlayerPane = 3500, // once: shows the player pane after the normal style
        kTimerOffsetRefresh = 6000,  // once: rewrites the display subtitle after an offset step
    };
    // Ticks of kTimerConfirmPlay (200 ms each) before a media that never plays is given up.
    static constexpr int kConfirmPlayTicks = 75;
    // Ticks of kTimerSubtitleWait after which the blank subtitle is taken.
    static constexpr int kSubtitleWaitTicks = 10;

    // Queues a frame string command; both texts are copied at the post.
    void PostStringCommand(const QString& command, const QString& argument) override;
    // Runs one frame string command: each known command is matched at the head of the text
    // (after leading blanks), so a text that merely contains one runs nothing. Only
    // "playlist+" reads the argument (the talk's catalogue item).
    void ExecuteCommandString(const QString& command, const QString& argument);
    // Runs a ribbon or status-bar command by its number.
    void OnCommand(int id);
    void OnTimer(int id);
    // "mm:ss" of a non-negative time; minutes are not wrapped at 60.
    static QString FormatMinSec(qint64 ms);
    // The progress slider's value (0..10000) and the progress pane's text at `t` of `length`.
    static int ProgressPosition(qint64 t, qint64 length);
    static QString ProgressText(qint64 t, qint64 length);

    // ---- Playing a lesson (lessonroad.cpp) ------------------------------------------------------
    // The main player, owned by the player window of the player pane.
    CVlcPlayer& MainPlayer();
    // Opens the current play-queue item: checks it, marks it in the tree, stops the player and
    // starts subtitle matching, after which kTimerSubtitleWait opens and plays it. False when
    // it stopped early (missing file, or the open guard while a lesson waits for playback).
    bool OpenQueueItem();
    // Finds the transcript of `mediaPath` (side files regardless of case, then the lesson-
    // package store, then the online store) and starts kTimerSubtitleWait.
    void MatchSubtitleForMedia(const QString& mediaPath);
    void FindSubtitleInCache();
    // Loads theApp.g_strCurSubtitlePath into the transcript view and starts following.
    bool OpenDownloadedSubtitle();
    // Plays a talk file with its lesson database beside it; without one the desktop opens it.
    void PlayTalkFile(const QString& mediaPath);
    // The lesson road's start of a talk: the media (a file, or a stream address when `stream`)
    // opened and played with `lesson` in the transcript view, following at once.
    void StartTalkPlayback(const QString& mediaPath, const QString& name, const QString& lesson,
                           bool stream);
    // "playlist+": the catalogue talk's stream (already theApp.g_strCurMediaPath) played with
    // its lesson from the talk folder; `itemText` is the talk's catalogue item.
    void PlayTalkStream(const QString& itemText);
    // A talk file started from the vocabulary category makes that category the active one
    // again and unfolds the ribbon; nothing while the category is hidden.
    void ReturnToVocabularyCategory();
    void OnPlayerPlay();
    void OnPlayerPause();
    void OnPlayerStop();
    void OnPlayerReset();
    // Opens theApp.g_strCurMediaPath again and continues at theApp.g_nSavedPlayTime.
    void ReopenAtSavedTime();
    // Opens the lesson again in the main player as the play state says: playing (also when
    // `resume`) or paused at theApp.g_nSavedPlayTime, or stopped. Back from the speech practice,
    // which plays the lesson on its own and parks the player on its closing sound.
    void ReturnToLesson(bool resume);
    // Move the queue index by the play order, then open the item.
    void PlayPrevious();
    void PlayNext();
    // The queue index previous and next give, by play order.
    static int PreviousIndex(int order, int index, int count);
    static int NextIndex(int order, int index, int count);
    // Enabling rules of the player commands.
    bool OnUpdatePlayerPlay() const;
    bool OnUpdatePlayerPause() const;
    bool OnUpdatePlayerStop() const;
    bool OnUpdatePlayerReset() const;
    void OnDictWeb();
    void OnDictLocal();
    bool OnUpdateDictWeb() const;
    bool OnUpdateDictLocal() const;
    // Paths are already Unicode here; the player takes them as they are.
    static QString ToUtf8Path(const QString& path);

    // ---- Volume and seek -------------------------------------------------------------------
    // Puts theApp.g_nVolume on both players and on the volume slider.
    void OnVolume();
    // The volume slider's position becomes theApp.g_nVolume, on both players.
    void OnVolumeSlider();
    // Seeks to the progress slider's position; during a download-and-play the seek stays inside
    // what has arrived. A media shorter than 1 s is not seeked, with a warning.
    void OnSeek();
    // The seek target in ms for slider position p (0..10000); -1 for no seek. `totalBytes` and
    // `downloadedBytes` matter only while `netBusy`.
    static qint64 SeekTargetMs(int p, qint64 lengthMs, bool netBusy, quint64 totalBytes,
                               quint64 downloadedBytes);

    // The lesson being opened: the queue item, the path handed to matching, and the subtitle
    // path of the lesson being followed.
    QString m_strOpenPath;
    QString m_strMediaPath;
    QString m_strFollowPath;
    // The open the progress timer makes at the media's end: set only while it asks for the
    // next item. Such an open keeps the view and the panes the learner has in front, and a
    // media without a transcript that plays again is not told so again.
    bool m_bNextOpenIsAutomatic = false;
    bool m_bOpenIsAutomatic = false;
    QString m_strToldWithoutTranscript;
    // Nothing but the lesson (its transcript or list, with the player) is in front.
    bool LessonInFront() const;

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

    // ---- Talk-list commands (talklist.cpp) ---------------------------------------------------
    static constexpr int kTimerTalkSearch = 700; // 1 s: reads the search popup's keyword
    // Runs a talk-list command (category, sort, show mode, language, famous, search, summary,
    // word-frequency rebuild); false for any other id.
    bool OnTalkListCommand(int id);
    static bool IsTalkListCommand(int id);
    // The playlist pane docked, shown at the full screen width, the other panes hidden.
    void ShowPlaylistPaneOnly();
    // Loads the catalogue with the current category and sort key; the caption follows.
    void ReloadTalkCatalogue();
    // Timer 700's tick.
    void OnTalkSearchTimer();
    void RegisterTalkListUpdateHandlers();
    // Answers the question before the word-frequency rebuild (tests); null asks the user.
    std::function<bool(const QString& question)> m_confirmRebuild;
    // The last keyword the search popup gave, kept for the whole run, and its idle ticks.
    QString m_strLastSearchText;
    int m_nSearchIdleTicks = 0;

    // ---- Bilingual list view (viewswitch.cpp) ------------------------------------------------
    // Command 32951: the transcript view and the bilingual list take turns as the central view.
    void OnDoubleLangView();
    // "RTF" while the transcript view is shown by the command, "LIST" while the list is.
    QString m_strListKind = QStringLiteral("RTF");

    // ---- Update check (updatecheck.cpp) -------------------------------------------------------
    // The update server's first IPv4 address in dotted form; empty when the name does not
    // resolve. Never blocks the UI thread for longer than the resolver's bound.
    QString ResolveServerAddress();
    // Frame timer 1800's tick: the manual update check (results arrive as timed messages).
    void OnManualUpdateTimer();
    // Frame timer 900's update step: fills the server address and local size and starts the
    // download worker's automatic check. The name is resolved on a worker thread.
    void PrepareAutomaticUpdateCheck();
    // The size of the local update file as decimal text, empty when there is none.
    static QString LocalUpdateSizeText();

    // ---- Online subtitle store (cloudsubtitle.cpp) --------------------------------------------
    // Probes theApp.g_strPackageUrl without blocking the UI thread. Found: the download worker
    // fetches the package and frame timer 2600 stores it; not found: "没有匹配到字幕文件！" and
    // the blank subtitle, so the media plays without a transcript.
    void ProbeCloudSubtitle();
    // Stores every package the download worker has unpacked, each under its own job's
    // fingerprint, and removes its work file.
    void StoreUnpackedPackages();
    // Frame timer 2600's tick: stores each package unpacked since the last tick under its own
    // media's fingerprint; stops once no package download is left.
    void OnCloudSubtitleTimer();
    // Asks on a worker whether the online store holds `address` (the same rules as
    // ProbeCloudSubtitle, no message, no change of state); `answer` runs on the UI thread.
    void ProbeUrlExists(const QString& address, std::function<void(bool found)> answer);

    // ---- Downloader link, play-while-download and command mailboxes (downloaderlink.cpp) -----
    // Starts the downloader when it does not run, then appends the command to the outgoing
    // queue; a queued command goes through the mailbox as soon as the downloader has taken the
    // one before it, and the one-second poll sends one too.
    void QueueDownloaderCommand(const QString& command);
    void ReadDownloaderCommandFile();
    // Reads and removes one downloader status file.
    void PollDownloaderStatus();
    // One poll of the four mailbox texts of theApp.
    void PollCommandMailboxes();
    void EnterBuffering();
    // Buffering of a download-and-play file that ran short: timer 1500 from the held bound.
    void StartBufferingWhilePlaying();
    void HideFullScreenControls();
    bool IsBufferSufficient(qint64 playTimeMs);
    // The same, for a player at `playerTimeMs` of `playerLengthMs`.
    bool IsBufferSufficient(qint64 playTimeMs, qint64 playerTimeMs, qint64 playerLengthMs) const;
    // The frame timers of the downloader link and the mailboxes; false for any other id.
    bool OnDownloaderTimer(int id);
    // Files dropped on the main window are played.
    void OnDropFiles(const QStringList& files);
    // The player window changed theApp.g_bControlsShown.
    void OnFullScreenControls();
    // A download-and-play request was queued: the next four status files are skipped and the
    // watcher (timer 1400) restarts.
    void StartDownloadAndPlayWatch();
    // The download-and-play watch gives up: the message, and the status bar says so too.
    void EndDownloadAndPlayWatch(const QString& message);
    // The watch's download was reported failed: the watch ends with the message. False otherwise.
    bool EndWatchIfItsDownloadFailed();
    // One command through the mailbox: nothing while the downloader has not taken the last one.
    // A step of the one-second poll, run by OnDownloaderTimer(1300), and of a change in the
    // mailbox folder.
    void SendNextDownloaderCommand();
    // The mailbox and status folders are watched from the first command on: a free mailbox
    // takes the next command, and reports that arrive during the download-and-play watch are
    // read as they come.
    void WatchDownloaderFolders();
    void OnDownloaderFolderChanged(const QString& folder);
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
    // Buffering has gathered enough: the grown file is opened again at the time it stopped.
    void ResumeAfterBuffering();
    // The downloaded file is ready: it goes down the lesson road like a queued one.
    void PlayDownloadedFile();
    void ShowNetAddressBar();
    // Dropped files are taken from the frame's drop events.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // ---- Central views, looks and the command update pass (viewswitch.cpp,
    // applicationlook.cpp, commandupdate.cpp) -----------------------------------------------
    // Ids of the central views.
    static constexpr int kTranscriptViewId = 501;
    static constexpr int kBilingualViewId = 374;
    static constexpr int kVocabularyViewId = 378;
    static constexpr int kSpeechViewId = 417;
    static constexpr int kSettingsViewId = 424;
    static constexpr int kWordOnlineViewId = 32833;
    static constexpr int kDictionaryFormViewId = 422;
    // Makes the view with this id the shown central view, creating it on first use and keeping
    // the others hidden. False, with the current view left in place, for an id whose view this
    // program does not have.
    bool SwitchView(int viewId);
    // The shown central view and its id.
    QWidget* ActiveView() const;
    int ActiveViewId() const;
    // The ribbon's category changed: pauses, resumes, switches the central view and shows or
    // hides panes by the category's name (m_strCategoryName). Returns 1.
    int OnRibbonCategoryChanged();
    // Shows the player pane beside the transcript (half the screen with a real subtitle, the
    // whole width without); hides it for audio.
    void OnShowPlayerPane();
    // Applies look 205..219 (other ids do nothing) and keeps it in the profile.
    void OnApplicationLook(int lookId);
    // The text colours every look sets, and the re-format of the active view.
    void RefreshLookColors(int lookId);
    const CVisualLook& CurrentLook() const { return m_look; }

    // What the update pass sets on an element.
    struct CommandUiState
    {
        bool enabled = true;
        bool checked = false;
    };
    CommandUiState OnUpdateApplicationLook(int id) const;
    // Registers the update handler of a command (replacing an earlier one). The update pass
    // disables every element whose command has none, so each command registers one here.
    void AddCommandUpdateHandler(int id, std::function<CommandUiState()> handler);
    // The state of a command by its handler; false when no handler answers for the id.
    bool OnUpdateCommand(int id, CommandUiState& state) const;
    // True while the playlist pane's word-frequency rebuild runs or any lesson read lets the
    // event loop turn (an export, the marks): no command may meanwhile touch the catalogue,
    // the lessons, the book, the player or the pane they work with.
    bool LessonReadRunning() const;
    // True as well while a save waits for the book or the exercise store another program holds
    // and lets the event loop turn: the frame's timers wait for its end as they do for a read's.
    bool TimersHeld() const;
    bool OnUpdateFreeCommand(int id, CommandUiState& state) const;
    // The commands held meanwhile: the talk list's, the pane's and lesson switches.
    static bool HeldDuringLessonRead(int id);
    // One update pass over every ribbon and status-bar element (run every 250 ms and when a
    // ribbon menu opens).
    void RunCommandUpdatePass();
    // Runs a look, the player-pane command or a transcript-view command from the ribbon or
    // status bar; false for other ids. A view command the update pass disables does nothing.
    bool RouteViewCommand(int id);
    QString m_strCategoryName;
    // Leaving the home category: whether it paused the lesson, and whether the play list showed.
    bool m_bResumeAtHome = false;
    bool m_bPlayListShownAtHome = false;
    // The speech practice had the main player since the home category was last shown.
    bool m_bPlayerLentToPractice = false;

    // ---- Playback and display commands (playbackcommands.cpp) ---------------------------------
    // Registers the update handlers of the frame's own commands; an element whose command has
    // no update handler shows disabled.
    void RegisterFrameCommandHandlers();
    // Runs a playback or display command of the home category or the status bar (skipping
    // silence, the subtitle offset, the rates, the dictionary and click modes, the reopen, the
    // downloader window); false for other ids.
    bool RunPlaybackCommand(int id);
    void OnSkipSilence();
    // Moves the subtitles by `deltaMs` (negative: earlier); one rewrite a second after the last.
    void OnSubtitleOffset(int deltaMs);
    void OnPlaybackRate(int id);
    // The rate and rate step of a rate command; false for other ids.
    static bool RateOfCommand(int id, float& rate, int& step);
    void ShowDownloaderWindow();

    // ---- Keyboard shortcuts and clipboard look-up (shortcutkeys.cpp) --------------------------
    // Space, Esc and the arrow keys aimed at `target` (a window of the frame); never consumes
    // the key. Nothing while a text box or a browser view has the focus.
    void PreTranslateKey(QWidget* target, int key);
    // Puts the key filter on the application (once, at creation).
    void InstallShortcutKeys();
    // Looks up the clipboard's text in the word pane unless it was the last one looked up.
    void LookupClipboardText();
    QString m_strClipboardText;
    QString m_strLastLookupText;

    // ---- Desktop launcher (desktopshortcut.cpp) ----------------------------------------------
    // Writes the launcher into the desktop folder; a folder that cannot be written gives a
    // message and nothing else.
    void CreateDesktopShortcut();
    // The text of a launcher that starts `program` in `folder`.
    static QString DesktopEntryText(const QString& program, const QString& folder,
                                    const QString& icon);
    // The desktop folder: `xdg-user-dir DESKTOP`, else ~/Desktop.
    static QString DesktopFolder();
    // The launcher's file name in the desktop folder.
    static QString DesktopEntryName();
    // ---- The vocabulary view (vocabularyframe.cpp) ------------------------------------------
    // The view once it was created, else null.
    CWordManagementView* VocabularyView() const;
    QWidget* CreateVocabularyView();
    // Entering its category: the look, and for a new lesson the lesson's book words.
    void PrepareVocabularyView();
    void ConnectVocabularyCommands();
    // Runs a vocabulary command on the shown view; false for other ids.
    bool RouteVocabularyCommand(int id);
    // A look change while the view is shown re-formats its list and examples.
    void ApplyVocabularyLook();

    // The ribbon-shown flag, playback rate and rate step.
    QString m_strRibbonShown;
    float m_fPlaybackRate = 1.0f;
    int m_nRateStep = 0;
    // Ticks of the subtitle wait and the downloader-status countdown of the frame timers.
    int m_nSubtitleWaitTicks = 0;
    int m_nDownloaderStatusCountdown = 0;
    // The outgoing downloader queue, and whether this run has written its mailbox yet (from then
    // on the files there are this run's, not an earlier run's left-overs).
    QStringList m_arrDownloaderQueue;
    QFileSystemWatcher* m_pDownloaderFolderWatch = nullptr;
    bool m_bDownloaderMailboxUsed = false;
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
    // Markers of the downloads reported before the last download-and-play request: never
    // played for it. Empty until the first request.
    QStringList m_arrStaleMarkers;
    bool m_bStatusTaskFailed = false; // the last status file reports a failed download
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
    bool m_bCloseSequenceRun = false;
    QRect m_compactGeometry; // where compact style puts the window; empty outside it
    // The widths of the docked panes shown as compact style began, given back once the window
    // is wide again and the player pane is back; empty when none are owed.
    struct PaneWidth
    {
        QPointer<QDockWidget> pane;
        int width = 0;
    };
    QList<PaneWidth> m_compactPaneWidths;
    bool m_bWideAgain = false; // the window has been laid out wide since compact style ended
    void WatchForQuit();

signals:
    // Emitted after each executed string command (for the windows that wait on one).
    void stringCommandExecuted(const QString& command);
    // Emitted when the display settings are about to be written on close.
    void uiSettingsSaving();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Gives the frame the place and size its native window has (see nativeEvent).
    void FollowNativeWindow();
    void CreateAccelerators();
    void UpdateTitle();
    void CyclePaneFocus(bool forward);
    void ForwardEditCommand(int id);
    void PickUpTimedMessage();
    void CheckProgramFolder();
    void SetPaneSize(QDockWidget* pane, int size);
    void DockAgain(QDockWidget* pane, Qt::DockWidgetArea area);
    // Keeps the frame above other windows, or not, without re-creating its native window.
    void SetStaysOnTop(bool on);
    void OnShowRibbon();
    // The ribbon's font box shows the family the transcript draws `face` in (empty: no face).
    void ShowTranscriptFace(const QString& face);
    // Frame timer ticks (frametimers.cpp).
    void OnAssFilesTimer();
    void OnProgressTimer();
    void OnSubtitleDisplayTimer();
    void OnConfirmPlayTimer();
    void OnStartupTimer();
    void OnPollTimer();
    void OnSubtitleWaitTimer();
    void OnOffsetRefreshTimer();
    // Starts one of the open's waits (kTimerSubtitleWait, kTimerConfirmPlay): its condition is
    // checked as soon as the event loop runs, then on every tick.
    void StartOpenWait(int id, int intervalMs);
    // String-command actions (stringcommands.cpp).
    void StartDownloadAndPlay();
    void SetMiniStyle();
    void CancelMiniStyle();
    // Gives the panes remembered by SetMiniStyle their widths back; with `last`, forgets them.
    void GivePaneWidthsBack(bool last);
    void SetStatusText(int id, const QString& text);
    void MarkPlayingItem(const QString& fileName);
    int m_nConfirmTicks = 0;
    QTreeWidgetItem* m_pPlayingItem = nullptr;
    QIcon m_playingItemIcon;

    void ConnectCentralView();
    QWidget* CreateCentralView(int viewId);
    QWidget* CreateSpeechView();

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
    // Central views by id, created on first use and kept until the frame closes.
    QHash<int, QPointer<QWidget>> m_centralViews;
    CVisualLook m_look;
    QHash<int, std::function<CommandUiState()>> m_updateHandlers;
    QTimer* m_pUpdateTimer = nullptr;
};
