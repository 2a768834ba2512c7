#pragma once

#include <QDockWidget>
#include <QHash>
#include <QStringList>

#include <functional>

class CLocalViewTree;
class CReadStop;
struct QueryResult;
class CNavigateToolBar;
class QMenu;
class QTreeWidgetItem;

// The docking pane "播放列表" (id 602): a small toolbar over the play-folder tree. The frame
// creates it, sets its caption, side and features, and shows, hides and sizes it. UI thread only.
class CPlayListPane : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int kPaneId = 602;
    static constexpr int kTreeId = 201;
    static constexpr int kToolBarId = 132;
    // Toolbar commands, in button order.
    static constexpr int ID_PLAYLIST_NEWFOLDER = 33273;
    static constexpr int ID_PLAYLIST_DELETEFOLDER = 33274;
    static constexpr int ID_PLAYLIST_RELOAD = 33276;
    static constexpr int ID_PLAYLIST_OPENFOLDER = 33275;
    // Commands of the tree's two context menus.
    static constexpr int ID_EXPORT_DIALOGUE = 33254;
    static constexpr int ID_EXPORT_LRC = 33265;
    static constexpr int ID_GET_VIDEO_SUBTITLES = 33342;
    static constexpr int ID_DELETE_HISTORY_ITEMS = 33345;
    // Which context menu an item gets.
    enum class ContextMenu { None, Folder, History, Talk };

    explicit CPlayListPane(QWidget* parent = nullptr);
    ~CPlayListPane() override;

    // The pane's tree and toolbar, owned by the pane.
    CLocalViewTree* Tree() const { return m_pTree; }
    CNavigateToolBar* ToolBar() const { return m_pToolBar; }
    // "dramarightmenu" (export, subtitles) and "Delete Playlist History".
    QMenu* FolderMenu() const { return m_pFolderMenu; }
    QMenu* HistoryMenu() const { return m_pHistoryMenu; }

    // Sets the tree's text and line colour to theApp.g_nTextColor and its background to
    // theApp.g_nTextBackColor.
    void ApplyTreeColors();
    // Stores the category and sort key (empty key: "id"), reloads the tree from the talk
    // catalogue with the shared filters and writes theApp.g_strTalkListCaption; a catalogue
    // that cannot be opened gives the timed message "打开播放列表数据库失败！".
    void LoadTalkCatalogue(const QString& category, const QString& sortKey);
    // Reads the famous talk ids once per run (while the list is empty).
    void LoadFamousTalkIds();
    // True when the item text begins with "[" + a famous id + "]".
    bool IsFamousTalkItem(const QString& itemText) const;
    const QStringList& FamousTalkIds() const { return m_arrFamousIds; }
    // The number of talks the last catalogue load listed.
    int TalkCount() const { return m_nTalkCount; }
    // The catalogue column a sort key names (empty key: "id"); empty for any other text.
    static QString TalkSortColumn(const QString& sortKey);
    // The lesson database name of a talk's media file name: "a-480p.mp4" gives "a.script".
    static QString TalkLessonName(const QString& mediaName);
    // "[id][title][second][media][column 3]", with every "*" shown as "'".
    static QString TalkItemText(const QString& id, const QString& title, const QString& second,
                                const QString& media, const QString& column3);

    // ---- Word-frequency rebuild (wordfrequency.cpp) -------------------------------------------
    enum class RebuildResult { Done, Cancelled, Failed };
    // Recomputes every listed talk's word-frequency index from the new-word book behind a
    // progress window with a cancel button; the window keeps painting, one lesson per turn of
    // the event loop. The catalogue is written in one transaction when every step has
    // succeeded; a cancel or a book or catalogue that cannot be read leaves it as it was.
    RebuildResult RebuildWordFrequencyIndex();
    // Asks the running rebuild to stop before its next lesson.
    void CancelWordFrequencyRebuild() { m_bRebuildCancelled = true; }
    // True while a rebuild runs: what it reads and writes (the catalogue, the book, the lessons,
    // this pane) is not to be touched by another command meanwhile.
    bool IsRebuildRunning() const { return m_bRebuildRunning; }
    // Fill the new-word list, and the talk list with the introduction lists; false, with the
    // Part's timed message, when the database cannot be read.
    bool LoadUnknownWords();
    bool LoadTalkWordCounts();
    // The new-word occurrences in one lesson database; 0 when it cannot be read.
    int CountUnknownWordsInTalk(const QString& lessonPath);
    // count x 1000 / word count in integers; 0 when the word count is below 1.
    static int WordFrequencyIndex(int occurrences, int wordCount);
    const QStringList& UnknownWords() const { return m_arrUnknownWords; }
    const QStringList& TalkList() const { return m_arrTalkList; }

    // The menu for the tree's current item (the right click does not move it).
    static ContextMenu MenuForItem(const QTreeWidgetItem* item);
    // Shows that menu at `globalPos`; its commands come back to OnCommand.
    void ShowContextMenu(const QPoint& globalPos);
    // Commands of the toolbar and the context menus.
    void OnCommand(int id);

    // ---- Play folders (playfolders.cpp) ----------------------------------------------------------
    // Toolbar 33273: asks for a folder, stores it in "LocalMediaPlaylistTable" under its name
    // and shows its whole tree as a new root. A disk's root or a name already used is refused.
    void OnNewPlayFolder();
    // Toolbar 33274: after the question, the selected play-folder root leaves the table and
    // the tree; the fixed roots and the cache folder are refused. Nothing on disk is touched.
    void OnDeletePlayFolder();
    // Toolbar 33276: the main window rebuilds the roots ("LocalMediaPlaylistRefresh:").
    void OnReloadPlayFolders();
    // Toolbar 33275: the selected item's file or folder shown in the file manager.
    void OnOpenItemFolder();
    // The file or folder an item stands for (current playlist, history or play folder); empty,
    // with the message, when it does not exist.
    QString ItemFilePath(QTreeWidgetItem* item);
    // Menu 33342: the selected videos without a lesson beside them, also those below selected
    // folders, go to theApp.g_arrNetSubtitleQueue for the online subtitle store.
    void OnGetVideoSubtitles();
    // Menu 33345: the selected items' rows leave the play-history table (only the rows); the
    // roots are rebuilt. Returns the rows deleted.
    int OnDeleteHistoryItems();
    // Inserts `folder`'s whole tree below `parent` (callers pass level 0); folders deeper than
    // nine levels hang below the ninth.
    void ScanFolderIntoTree(int level, const QString& folder, QTreeWidgetItem* parent);
    static QTreeWidgetItem* GetRootItem(QTreeWidgetItem* item);
    // Stand-ins for the dialogs (tests); null shows the real ones.
    std::function<QString(const QString& title)> m_chooseFolder;
    std::function<bool(const QString& question)> m_confirm;
    std::function<void(const QString& path)> m_showInFileManager;

    // ---- Talk downloads and online play (talkdownloads.cpp) ------------------------------------
    static constexpr int ID_DOWNLOAD_TALKS = 33226;
    static constexpr int ID_DOWNLOAD_TALKS_HIGH = 33227;
    static constexpr int ID_DOWNLOAD_TALKS_LOW = 33236;
    static constexpr int ID_PLAY_TALK_ONLINE = 33231;
    static constexpr int ID_PLAY_TALK_ONLINE_HIGH = 33232;
    static constexpr int ID_PLAY_TALK_ONLINE_LOW = 33234;
    enum class TalkQuality { Normal, High, Low };
    // The quality rule on a whole address, without regard to case: normal drops "-light" and
    // "-480p" (".mp3" to ".mp4"), 480P and low end the name in "-480p.mp4" and "-light.mp4".
    static QString ApplyTalkQuality(QString address, TalkQuality quality);
    // The stream host, "/talk/podcast/", the name's tail (after its last "_", before its first
    // "."), "/None/" and the name.
    static QString BuildTalkStreamUrl(const QString& talkFileName);
    // "PelkSoftDL:" + download address + two blanks for every selected talk, in display order.
    QString TalkDownloadList(TalkQuality quality) const;
    // Hands the selected talks' list to the downloader (through the frame's command mailbox).
    void OnDownloadTalks(TalkQuality quality);
    // The current talk's stream becomes the current media and the frame hears "playlist+" with
    // the item's tree path.
    void OnPlayTalkOnline(TalkQuality quality);

    // ---- Transcript export (transcriptexport.cpp) ----------------------------------------------
    static constexpr int ID_EXPORT_TALK_DIALOGUE = 33221;
    static constexpr int ID_EXPORT_TALK_LRC = 33222;
    // The dialogue text of a lesson's sentences (texts as prepared from the database: "'" for
    // "*", no line feeds, "tmpchntxt" as empty): numbered paragraphs closed by a single-byte
    // ". ! ? \"" or by passing 130 bytes, each with its Chinese line; after paragraphs 30 and 60
    // the credit block naming `site` (none without a site).
    static QString DialogueText(const QStringList& foreign, const QStringList& chinese,
                                const QString& site);
    // The LRC text: the credit line at [00:00.000] (none without a site), then one tagged
    // foreign line per sentence.
    static QString LrcText(const QStringList& startTimes, const QStringList& foreign,
                           const QString& site);
    // One lesson database to one file, in UTF-8, written whole; false when the lesson cannot be
    // read or the file cannot be written. A lesson without sentences gives an empty text file
    // and no LRC file.
    bool ExportDialogueText(const QString& lessonPath, const QString& outputPath);
    bool ExportLrc(const QString& lessonPath, const QString& outputPath);
    struct ExportJob
    {
        QString lesson;
        QString output;
    };
    struct ExportResult
    {
        int written = 0;
        int skipped = 0; // an existing file the user chose to keep
        int failed = 0;
        bool cancelled = false;
    };
    enum class Overwrite { Ask, Yes, No, All, None };
    // Exports each job behind the progress window; an existing output file is replaced only
    // when the user says so; the lessons that cannot be read are named in one message. The
    // export folder is then opened, or named in a message where the desktop cannot open it.
    ExportResult ExportLessons(const QList<ExportJob>& jobs, bool lrc);
    // Commands 33254/33265 (the lessons below the selected play-folder items) and 33221/33222
    // (the selected catalogue talks, their lessons found without regard to case).
    ExportResult OnExportFolder(bool lrc);
    ExportResult OnExportTalks(bool lrc);
    // Makes the export folder "TxtLrcFileFolder" when it is missing; false with the message.
    bool MakeExportFolder();
    // The selected items in display order, skipping what lies inside collapsed nodes.
    QList<QTreeWidgetItem*> SelectedItemsInView() const;
    void CancelExport() { m_bExportCancelled = true; }
    // Answers the question before an existing export file is replaced (tests); null asks.
    std::function<Overwrite(const QString& path)> m_confirmOverwrite;
    QMenu* TalkMenu() const { return m_pTalkMenu; }

    // ---- Subtitle and lesson files (subtitlefiles.cpp) ---------------------------------------
    // Milliseconds given as text (leading digits, 0 without any) to "HH:MM:SS,mmm"; hours are
    // not limited to two digits. Negative times count as 0.
    static QString FormatSrtTime(const QString& ms);
    // The same to the LRC tag "[MM:SS.mmm]"; from one hour on the minutes count on (60, 61…).
    static QString FormatLrcTime(const QString& ms);
    // Write the lesson database `scriptPath` (a media path with ".script" for its extension,
    // maybe with the quality suffix "-480p" or "-light") as an SRT file beside it: bilingual,
    // foreign text only, or Chinese text only. A database that cannot be read writes nothing.
    // Each SRT file written is kept on a record in the program's user data.
    void ConvertScriptToSrt(const QString& scriptPath);
    void ConvertScriptToForeignSrt(const QString& scriptPath);
    void ConvertScriptToChineseSrt(const QString& scriptPath);
    // Deletes the regular files directly in `folder` whose name ends with ".srt" (exactly) and
    // that the converters wrote (the record names them); a user's own SRT files, sub-folders,
    // symbolic links and names such as "notes.srt.bak" are left alone.
    void DeleteSrtFiles(const QString& folder);
    // Fill FileList() with the entries directly in `folder` whose path holds ".script" (after
    // the first character; files and folders, which a reader then refuses), or the files whose
    // name holds ".srt"; case-sensitive, in name order.
    void ListScriptFiles(const QString& folder);
    void ListSrtFiles(const QString& folder);
    const QStringList& FileList() const { return m_arrFileList; }
    static bool IsDirectory(const QString& path);
    // Creates one folder whose parent exists; false when it exists already or cannot be made.
    static bool CreateFolder(const QString& path);
    // The texts from the root down to `item`, joined by "\" ("Root\sub\file.mp4").
    static QString GetItemPath(const QTreeWidgetItem* item);
    // The lesson database of a leaf item: its disk path with ".script" for the extension;
    // empty when its root is no play folder.
    static QString LessonDatabaseOfItem(const QTreeWidgetItem* item);
    // The media file name inside a catalogue item text ("[12] Title [Speaker_2009.mp4]" gives
    // "Speaker_2009.mp4"), the extension found in any case; empty when the text names
    // neither ".mp4" nor ".mp3".
    static QString TalkFileNameOfItem(const QString& text);
    // Appends to CollectedScripts() the existing lesson databases of every leaf below `item`.
    void CollectScriptFiles(const QTreeWidgetItem* item);
    bool IsCollectedScript(const QString& path) const;
    QStringList& CollectedScripts() { return m_arrCollectedScripts; }

signals:
    // After each lesson of a word-frequency rebuild: lessons done and their number.
    void rebuildProgress(int done, int total);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The pane stays while its rebuild runs.
    void closeEvent(QCloseEvent* event) override;

private:
    enum class SrtText { Both, Foreign, Chinese };
    void ConvertScript(const QString& scriptPath, SrtText text);
    // Reads a whole result of a lesson database within the bounds of a lesson read, stopped by
    // the running job's cancel or by a quit; false when the lesson cannot be read whole.
    bool ReadLesson(const QString& lessonPath, const QString& statement, QueryResult& rows);
    void CreateToolBar();
    void CreateMenus();
    void CreateTreeImageList();
    void CreateTreeFont();

    CLocalViewTree* m_pTree = nullptr;
    CNavigateToolBar* m_pToolBar = nullptr;
    QMenu* m_pFolderMenu = nullptr;
    QMenu* m_pHistoryMenu = nullptr;
    QMenu* m_pTalkMenu = nullptr;
    Overwrite AskOverwrite(const QString& path);
    bool Confirm(const QString& question);
    QList<QTreeWidgetItem*> m_levelNodes;
    void OpenExportFolder();
    bool m_bExportCancelled = false;
    QStringList m_arrFamousIds;
    int m_nTalkCount = 0;
    // Word-frequency rebuild state.
    QStringList m_arrUnknownWords;
    QHash<QString, int> m_unknownWordCounts;
    bool m_bUnknownWordsLoaded = false;
    QStringList m_arrTalkList;
    QStringList m_arrTalkIntros;
    QStringList m_arrSpeakerIntros;
    bool m_bRebuildCancelled = false;
    bool m_bRebuildRunning = false;
    CReadStop* m_pJobStop = nullptr; // set while a rebuild or an export runs
    QStringList m_arrFileList;
    QStringList m_arrCollectedScripts;
};
