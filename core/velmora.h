#pragma once

// The application object: the one `theApp` that holds the state every window shares, and the
// shared services (text and code pages, media kinds and paths, processes, timed messages, the
// key-value store, the display subtitle files, verb forms).
//
// Contract: every member is read and written on the UI thread only. Worker threads never touch
// `theApp`; they hand their results to the UI thread by a queued call. Members are plain public
// data, reached as `theApp.member`. Every text starts empty, every number 0, every list empty and
// every pointer null; the running values are set when the main window is created
// (BuildAppPaths, ApplyStartupDefaults, LoadSiteSettings).
//
// The functions that create windows (InitInstance, ExitInstance, OnAppAbout, CreateMessageWindow,
// CreateAuxPlayerDialog) are defined with the widgets, outside core, so core links QtCore only.

#include "core/sentencerecord.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QDate;
class QWidget;
class CVelmoraDoc;
class CProfile;
class CRecentFileList;
class CShowMsgDlg;
class CPureWMPDialog;
class CMiniHtmlDlg;
class CStringCommandSink;

// Result of one whole-table query: the header row first, then `rows` rows of `columns` cells.
// A SQL NULL is a null QString.
struct QueryResult
{
    QStringList cells;
    int rows = 0;
    int columns = 0;
};

// An on/off setting held as a text: "true" when on, empty when off. Each user states the least
// length that counts as on (1, 2 or 3 characters).
inline bool FlagOn(const QString& flag, int minLength = 2)
{
    return flag.size() >= minLength;
}

// Windows colour values (0x00BBGGRR) are kept as they are: the display settings file stores them.
inline constexpr int MakeColorRef(int r, int g, int b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
inline constexpr int ColorRefRed(int c) { return c & 0xFF; }
inline constexpr int ColorRefGreen(int c) { return (c >> 8) & 0xFF; }
inline constexpr int ColorRefBlue(int c) { return (c >> 16) & 0xFF; }

class CVelmoraApp
{
public:
    CVelmoraApp();
    ~CVelmoraApp();
    CVelmoraApp(const CVelmoraApp&) = delete;
    CVelmoraApp& operator=(const CVelmoraApp&) = delete;

    // ---- Start-up and exit (defined in mainframe/appstartup.cpp) ---------------------------
    // Needs a running QApplication. False ends the program; no window is left behind then.
    bool InitInstance();
    // Destroys every window the application owns; returns the exit code.
    int ExitInstance();
    void PreLoadState();
    void LoadCustomState() {}
    void SaveCustomState() {}
    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();

    // The folder the program runs from, ending with "/". Tests point it at a temporary folder
    // before InitInstance; otherwise it is the executable's folder.
    void SetProgramFolder(const QString& folder);
    QString ProgramFolder() const;

    // ---- Path set and start-up values --------------------------------------------------------
    // Builds every AppPaths entry below `programFolder` (which ends with "/") and the key-value
    // table names. Run once, while the main window is created.
    void BuildAppPaths(const QString& programFolder);
    // The start values the running program begins with.
    void ApplyStartupDefaults();
    // Outside addresses and the edition id from AppData/CommonData/Settings.ini; an empty host
    // means the feature reports as for an unreachable host.
    void LoadSiteSettings();
    // Zeroes all records, clears both line lists and the extra offsets.
    void ResetSentenceTable();

    // ---- Text and code pages (core/textservices.cpp) --------------------------------------------
    // In memory all text is Unicode; "ANSI" is UTF-8 here, code page 936 only for old files.
    QString ConvertCodePage(const QString& text, int fromCodePage, int toCodePage) const;
    QString Utf8ToAnsi(const QString& text) const;
    QString AnsiToUtf8(const QString& text) const;
    QString FileApiTextToUtf8(const QString& text) const;
    static bool IsUtf8Text(const char* bytes, qsizetype count);
    static QString FormatPlayTime(qint64 ms);
    QString GetDateString() const;
    int RandomBelow(int n) const;
    QString ApplyReplacePairs(const QString& text) const;
    // The digits GetDateString gives for `date`.
    static QString FormatDateDigits(const QDate& date);

    // ---- Media kinds, paths, folders, processes (core/mediafiles.cpp) ------------------------
    int GetMediaKind(const QString& name) const;
    int GetPlaylistItemKind(const QString& name) const;
    int IsDownloadTempFile(const QString& name) const;
    int IsPlayableUrl(const QString& address) const;
    QString GetNetAddressKey(const QString& address) const;
    QString FindLessonMedia(const QString& lessonPath) const;
    QString ScriptPathForMedia(const QString& mediaPath) const;
    QString GetFileNamePart(const QString& path) const;
    quint64 GetFileSize(const QString& path) const;
    void ScanScriptFiles(const QString& folder);
    void ScanDataFiles(const QString& folder);
    // Runs the folder dialog (defined with the widgets).
    QString BrowseForFolder(QWidget* owner, const QString& title) const;
    // Processes are matched by the program's full path, among the user's own processes only.
    int IsProcessRunning(const QString& programPath) const;
    void KillProcesses(const QString& programPath) const;

    // ---- Timed messages and hidden tool windows (core/timedmessage.cpp) ----------------------
    void ShowTimedMessage(const QString& text, const QString& kindWord, int durationMs);
    void ShowTimedMessageCode(int kind, const QString& text, int seconds);
    void CreateAuxPlayerDialog(); // defined with the widgets
    void CreateMessageWindow();   // defined with the widgets

    // ---- Key-value store and query results (core/keyvaluestore.cpp) -------------------------
    int SaveKeyValue(const QString& table, const QString& key, const QString& text1,
                     const QString& text2, const QString& text3, const QString& text4,
                     const QString& text5);
    int KeyValueExists(const QString& dbPath, const QString& table, const QString& key) const;
    QString GetKeyValueInfo1(const QString& key) const;
    int DeleteKeyValue(const QString& table, const QString& key);
    int LoadKeyValueTable(const QString& table, const QString& key);
    // Runs one fixed statement on the user database; null when it fails. The result stays
    // valid until the next QueryTable call.
    const QueryResult* QueryTable(const QString& statement);
    static QString GetTableCell(const QueryResult* result, int row, int column);

    // ---- Display subtitle files (core/assfiles.cpp) -------------------------------------------
    void WriteAssFiles(const QString& unusedTranscriptPath);
    static QString FormatAssTime(const QString& ms);

    // ---- Japanese verb forms (core/verbforms.cpp) ---------------------------------------------
    void BuildVerbForms(const QString& word);

    // ---- Framework state ---------------------------------------------------------------------
    static constexpr int kRestartManagerFlags = 63;
    static inline const char* const kAppUserModelId = "Velmora.AppID.NoVersion";
    QWidget* m_pMainWnd = nullptr;          // the CMainFrame, owned by ExitInstance
    // Where frame string commands go: the main window, or a test's sink. Not owned.
    CStringCommandSink* m_pCommandSink = nullptr;
    // Posts a frame string command to m_pCommandSink; does nothing while there is none.
    void PostFrameStringCommand(const QString& command, const QString& argument);
    CVelmoraDoc* m_pDocument = nullptr;     // the empty document, lives with the main window
    std::unique_ptr<CProfile> m_pProfile;   // AppData/UserData/Profile.ini
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    // Opens a file or page with the desktop, false when no program takes it; tests replace it.
    std::function<bool(const QUrl&)> m_openUrl;
    // The desktop's opener run as a child whose end is watched: an opener that ends without
    // opening the address calls OpenUrlFailed. Without xdg-open, Qt's own way.
    static bool OpenWithDesktop(const QUrl& url);
    // Opens with m_openUrl, and says `noProgram` in the message bar when nothing takes the
    // address, at once or when the opener ends without opening it.
    void OpenUrlOrSay(const QUrl& url, const QString& noProgram);
    void OpenUrlFailed(const QUrl& url);
    // The address opened: a later failure of it has nothing of this open's to say.
    void OpenUrlOpened(const QUrl& url);
    // Opens the folder with the desktop, or says in the message bar that nothing can.
    void OpenFolderOrSay(const QString& folder);
    QStringList m_arrReplacePairs; // find-and-replace pairs, starts empty
    // Top-level tool windows created hidden at start-up; ExitInstance deletes them.
    std::vector<QPointer<QObject>> m_ownedWindows;

    // ---- AppPaths ----------------------------------------------------------------------------
    QString g_strProgramFolder;
    QString g_strPlaylistFolder;
    QString g_strBaseDictPath;
    QString g_strDictEntryPagePath;
    QString g_strStartPagePath;
    QString g_strTalkInfoPagePath;
    QString g_strHelpPagePath;
    QString g_strExerciseDbPath;
    QString g_strWordRootDbPath;
    QString g_strWordRootPagePath;
    QString g_strTalkCatalogPath;
    QString g_strNewWordBookPath;
    QString g_strUiDataPath;
    QString g_strRecordWavPath;
    QString g_strReplayWavPath;
    QString g_strTmpRecordWavPath;
    QString g_strCompleteWavPath;
    QString g_strDownloaderPath;
    QString g_strNewDownloaderPath;
    QString g_strTxtLrcFolder;
    QString g_strTxtLrcFolder2;
    QString g_strEditionIdFilePath;
    QString g_strAssBothTemplate;
    QString g_strAssEngTemplate;
    QString g_strAssChnTemplate;
    QString g_strAssBothPath;
    QString g_strAssEngPath;
    QString g_strAssChnPath;
    QString g_strBlankAssPath;
    QString g_strBlankScriptPath;
    QString g_strNetFileInfoFolder;
    QString g_strSubtitleFolder;
    QString g_strOwnPackageDbPath;
    QString g_strUserDataDbPath;
    QString g_strCacheFolder;
    QString g_strHeadCopyPath;
    QString g_strHashWorkPath;
    QString g_strPackageWorkPath;
    QString g_strToDownloaderCommandPath;
    QString g_strToDownloaderMarkPath;
    QString g_strFromDownloaderCommandPath;
    QString g_strFromDownloaderMarkPath;
    QString g_strDownloaderStatusFolder;
    QString g_strUpdateDataPath;
    QString g_strFirstUpStartupPath;
    QString g_strTempFolder;           // AppData/Temp/
    QString g_strPlayerConfigPath;     // AppData/CommonData/Player.cfg
    QString g_strSiteSettingsPath;     // AppData/CommonData/Settings.ini
    QString g_strProfilePath;          // AppData/UserData/Profile.ini
    QString g_strNetAddressDataPath;   // AppData/IEAdressData/IEAdress.data

    // ---- Site settings (outside addresses; empty host = unreachable) ---------------------------
    QString g_strUpdateServerHost;
    QString g_strSubtitleHost;
    QString g_strJcDictSite;        // online Japanese-Chinese dictionary, path "/jp/jc/"
    QString g_strSearchDictSite;    // web search dictionary, path "/s?wd="
    QString g_strTranslatorSite;    // online translator, text after "#auto2auto|"
    QString g_strTranslatorSite2;   // online translator, text after "#auto/zh-CN/"
    QString g_strCloudStartPage;
    QString g_strPanVideoPageD;     // cloud service D's video-play page
    QString g_strPanHostLabel;      // cloud-disk host label of the address keys
    QString g_strTalkDownloadFolder;
    QString g_strPublisherSite;     // named in the credit lines of transcript exports
    QString g_strTalkDownloadHost;  // talk site, path "/talks/"
    QString g_strTalkStreamHost;    // talk site's streams, path "/talk/podcast/"
    QString g_strProductName;

    // ---- PlaybackSession ---------------------------------------------------------------------
    QString g_strPlayState;
    QString g_strPlayTimeText;
    QString g_strLessonOpened;
    QString g_strCurMediaPath;
    QString g_strCurMediaName;
    QString g_strCurSubtitlePath;
    QString g_strMediaStarted;
    QString g_strNetPlayBusy;
    QString g_strNetMediaPath;          // also the media beside which a package is unpacked
    QString g_strMediaFingerprint;
    QString g_strExtractedScriptPath;   // package extraction target
    QStringList g_arrPlayQueue;
    int g_nPlayQueueIndex = 0;
    int g_nPlayOrder = 0;
    int g_nSavedPlayTime = 0;           // ms at which a reopened media resumes
    int g_nVolume = 0;
    int g_bSubtitleLoaded = 0;
    qint64 g_nMediaLength = 0;
    int g_nPlayProgressPos = 0;
    int g_nSeekRequestPos = 0;
    int g_nSubtitleMode = 0;
    int g_nAssFileNumber = 0;
    int g_nAudioTrack = 0;
    QStringList g_arrAudioTracks;
    QStringList g_arrSubtitleTracks;
    QString g_strPlayProgressText;
    QString g_strPlayStateText;
    QString g_strDownloadInfoText;
    QString g_strFrameRestoreMode;
    int g_bControlsShown = 0;
    int g_bMiniStyle = 0;
    int g_bMuted = 0;
    int g_bFullScreen = 0;
    int g_bFrameTopmost = 0;
    QString g_strOffsetText;
    QString g_strMatchedSubtitlePath;
    int g_bNetFilePlaying = 0;
    QString g_strPlayerPaneFill;

    // ---- SentenceTable -----------------------------------------------------------------------
    std::array<SentenceRecord, kMaxSentences> SentenceRecords{};
    QStringList ForeignLines;
    QStringList ChineseLines;
    int g_nSentenceCount = 0;
    int g_nCurSentence = 0;
    // One entry per sentence slot, so every index of the records has its offset.
    std::array<int32_t, kMaxSentences> g_nLineExtraOffset{};
    int SubtitleTimeOffset = 0;
    QString g_strTranscriptLoaded;

    // ---- DisplaySettings ---------------------------------------------------------------------
    int g_nTextBackColor = 0;
    int g_nTextColor = 0;
    QString g_strSubtitleFontFace;
    int g_nSubtitleFontSize = 0;
    int g_nSubtitleFontCharset = 0;
    QString g_strTranscriptLayout;
    QString g_strShowChinese;
    QString g_strCaptionPosition;
    QString g_strCaptionContent;
    QString g_strSubtitleOrder;
    QString g_strSubtitleColor;
    QString g_strSubtitleSize;
    QString g_strActiveView;
    QString g_strEdition;
    QString g_strTranscriptViewReady;
    QString g_strSettingsViewShown;
    int g_nLinesPerView = 0;
    int g_nLineHeight = 0;
    int g_nListViewLine = 0;
    int g_nFormatCounter = 0;
    int g_nFormatSeenTranscript = 0;
    int g_nFormatSeenVocabulary = 0;
    int g_nFormatSeenExercise = 0;
    int g_nFormatSeenList = 0;
    int g_nFormatSeenSpeech = 0;
    int g_nAppLook = 0;
    int g_nRibbonCategory = 0;
    QString g_strSettingsPage;

    // ---- PracticeSettings --------------------------------------------------------------------
    QString g_strClickToRead;
    QString g_strClickMode;
    QString g_strSkipSilence;
    QString g_strRepeatStarted;
    int g_nPracticeMode = 0;
    double g_dPauseFactor = 0.0;
    int g_nModeCount = 0;
    int g_nRepeatCount = 0;
    int g_nRepeatStart = 0;
    int g_nRepeatEnd = 0;
    int g_nSkipSilenceMin = 0;
    int g_nSkipSilenceMax = 0;
    int g_nPreRollUnit = 0;

    // ---- SpeechState -------------------------------------------------------------------------
    QString g_strRecorderState;
    QString g_strPracticeMode;
    QString g_strSpeechListBuilt;
    QString g_strSpeechPracticeOn;

    // ---- TimedMessage ------------------------------------------------------------------------
    QString g_strTimedMessageText;
    int g_nTimedMessageKind = 0;
    int g_nTimedMessageSeconds = 0;
    int g_nTimedMessageCountdown = 0;
    int g_nErrorBarColor = 0;
    int g_nMessageTextColor = 0;
    int g_nWarningBarColor = 0;
    int g_nInfoBarColor = 0;

    // ---- KeyValueStore -----------------------------------------------------------------------
    QString g_strPanAddressTable;
    QString g_strPlaylistTable;
    QString g_strPlayHistoryTable;
    QStringList g_arrPanAddressRows;
    QStringList g_arrPlaylistRows;
    QStringList g_arrPlayHistoryRows;
    QueryResult m_queryResult; // the application object's own QueryTable result

    // ---- LessonFileLists ---------------------------------------------------------------------
    QStringList g_arrLessonScriptFiles;
    QStringList g_arrPackageFiles;
    QStringList g_arrVerbForms;
    QStringList g_arrNetSubtitleQueue;

    // ---- StringCommandSlots ------------------------------------------------------------------
    QString g_strNetPlayRequest;      // slot A
    QString g_strNetSubtitleRequest;  // slot B
    QString g_strWordBrowserCommand;  // slot C
    QString g_strPanCommand;          // slot D

    // ---- HiddenToolWindows (owned here, destroyed by ExitInstance) ---------------------------
    CShowMsgDlg* g_pMessageWindow = nullptr;
    QString g_strMessageWindowCreated;
    CPureWMPDialog* g_pAuxPlayerDialog = nullptr;
    int g_bAuxPlayerShown = 0;
    CMiniHtmlDlg* g_dlgWordBrowser = nullptr;

    // ---- ScreenMetrics -----------------------------------------------------------------------
    int g_nScreenWidth = 0;
    int g_nScreenHeight = 0;
    double g_dScaleX = 0.0;

    // ---- WordLookupState ---------------------------------------------------------------------
    QString g_strDictMode;
    QString g_strCurWord;
    QString g_strPopupLookup;
    QString g_strLookupResult;
    QString g_strMouseWordCapture;
    QString g_strQuietSave;
    QStringList g_arrLookupHistory;
    int g_nLookupHistoryIndex = 0;
    QString g_strWordListMode;
    QString g_strAutoChangeWord;
    int g_nAutoChangeInterval = 0;
    int g_nAutoChangeIndex = 0;
    QStringList g_arrUnitWords;
    int g_nWordListCount = 0;
    QString g_strAutoPlayExamples;
    QString g_strMarkedWordList;
    QString g_strExerciseHandedIn;
    QString g_strExerciseSentencesBuilt;
    QString g_strExerciseDlgCreated;
    QString g_strHistoryDlgCreated;

    // ---- CatalogueFilter ---------------------------------------------------------------------
    QString g_strTalkCategory;
    QString g_strTalkSortKey;
    QString g_strTalkShowMode;
    QString g_strTalkListLanguage;
    QString g_strTalkSearchKeyword;
    QString g_strFamousFilter;
    QString g_strTalkListCaption;
    QString g_strShowTalkInfo;

    // ---- DownloaderStatus --------------------------------------------------------------------
    int g_nDownloadState = 0;
    int g_nDownloadPercent = 0;
    int g_nDownloadSpeed = 0;
    QString g_strDownloadSizeText;
    QString g_strDownloadPercentText;
    QString g_strDownloadSpeedText;
    qint64 g_nDownloadTotalBytes = 0;
    QString g_strLastDlAndPlayCommand;
    QString g_strStopOtherDownloads;
    QString g_strStatusFilePath;
    int g_bMayRestartDownloader = 0;

    // ---- UpdateDownload ----------------------------------------------------------------------
    QString g_strEditionId;
    QString g_strLocalUpdateSize;
    QString g_strUpdateServerAddress;
    QString g_strPackageUrl;
    QString g_strDownloadDone;
    // The download worker dialog's own request state.
    QString g_strUpdateMode;
    QString g_strResolvedServerAddress;
    QString g_strJob11Url;
    QString g_strJob11Path;
    QString g_strJob13Url;
    QString g_strJob13Path;
    QString g_strJob15Url;
    QString g_strJob15Path;
    qint64 g_nRemoteSize11 = 0;
    qint64 g_nRemoteSize12 = 0;
    qint64 g_nRemoteSize13 = 0;
    qint64 g_nRemoteSize15 = 0;

private:
    QString m_strProgramFolderOverride;
    // What to say when an address handed to the opener turns out not to open.
    QHash<QUrl, QString> m_openFailureTexts;
    // The parent of the desktop openers still running; ExitInstance ends the rest.
    std::unique_ptr<QObject> m_pOpeners;
};

extern CVelmoraApp theApp;
