#pragma once

#include "core/sqlitedb.h"
#include "core/velmora.h" // QueryResult

#include <QDockWidget>
#include <QTimer>

class CManualClock;
class CNavigateToolBar;
class CWindowTimers;
class CWordOnlineView;
class QLineEdit;

// The docking pane "词典窗口": a toolbar (previous and next word of the look-up history, online
// and local dictionary, save and delete the current word), the word box and the browser view
// that shows the dictionary entry page or an online dictionary. Every look-up of the program
// runs through LookUpWord of the main window's one pane, so they all share the history and the
// word box. The pane also carries the new-word book commands and hands the lesson-package
// operations to CScriptPackageStore. The frame sets the caption, id, side and features.
//
// Contract: UI thread only. State shared with other windows lives in theApp (WordLookupState,
// AppPaths); databases are opened and closed within each call and every value is bound.
class CDetailWordPane : public QDockWidget
{
    Q_OBJECT
public:
    // Commands of the pane's toolbar.
    static constexpr int ID_PREVWORD = 32970;
    static constexpr int ID_NEXTWORD = 32971;
    static constexpr int ID_DICTWEB = 32972;
    static constexpr int ID_DICTLOCAL = 32973;
    static constexpr int ID_SAVEWORD = 33346;
    static constexpr int ID_DELETEWORD = 33347;
    static constexpr int kWordBoxId = 32832;
    // Timer that selects the word box text a while after Enter.
    static constexpr int kSelectWordTimer = 400;
    static constexpr int kSelectWordDelayMs = 5000;
    // The clipboard look-up: a double click on the page copies its selection (100), copies
    // again and asks the main window to look the clipboard up, twice (100, then 200 after
    // 200 ms); a word pasted into the word box is looked up a moment later (300).
    static constexpr int kCopyTimer = 100;
    static constexpr int kCopyAgainTimer = 200;
    static constexpr int kPastedWordTimer = 300;
    static constexpr int kCopyDelayMs = 200;
    static constexpr int kPastedWordDelayMs = 200;
    // Starts the clipboard look-up of the page's selection (what a double click on it does).
    void StartClipboardLookup();

    explicit CDetailWordPane(QWidget* parent = nullptr);
    // Tests drive the pane's timers with a manual clock.
    CDetailWordPane(QWidget* parent, CManualClock* clock);
    ~CDetailWordPane() override;

    // The pane's browser view and word box, owned by the pane.
    CWordOnlineView* BrowserView() const { return m_pBrowser; }
    QLineEdit* WordBox() const { return m_pWordBox; }
    CNavigateToolBar* ToolBar() const { return m_pToolBar; }

    // Shows the pane at once, without taking the focus from the window that has it.
    void ShowPane();

    // ---- Word look-up ---------------------------------------------------------------------------
    // Looks a word up: sets g_strCurWord, adds a new word to the look-up history (the index then
    // points at it; a word already there leaves history and index alone), and puts the trimmed
    // word into the word box. Online mode (g_strDictMode other than "OnWordHome"): shows the
    // online dictionary page in the pane unless hover capture is on; returns 1. Local mode:
    // looks the key up in the local dictionary, then the English base forms (Capital to lower
    // case, -s/-d, -es/-ed, -ies to -y, -ing, -ing to -e); a hit writes the entry page and, unless
    // g_strPopupLookup is on, shows it in the pane; a complete miss shows the online page unless
    // a popup caller or hover capture is on. g_strLookupResult ends as "true" (found), "false"
    // (the dictionary could not be opened; nothing else happens) or "" (not found). Returns 1
    // when a page was produced, else 0. An empty or blank word looks nothing up and returns 0.
    int LookUpWord(QString word);
    // Whether the local dictionary holds the word, lower-cased, or its -es/-ed or -s/-d form.
    // A dictionary that cannot be opened gives a message box and 0.
    int ExistsInLocalDict(const QString& word);
    // Shows the online translator's page for the text in the pane.
    void TranslateOnline(const QString& text);
    // A cell of a query result, rows counted after the header row; null when out of range.
    static QString GetCell(const QueryResult* result, int row, int column);

    // ---- Toolbar commands
    // ------------------------------------------------------------------------ Previous and next
    // word of the history; neither wraps. The look-ups of the pane's own buttons always show their
    // result in the pane.
    void OnPrevWord();
    void OnNextWord();
    // Dictionary mode online or local; the current word, if any, is looked up again.
    void OnDictWeb();
    void OnDictLocal();
    // Sets the toolbar's enabled and checked states from the look-up state.
    void UpdateCommandUi();

    // ---- New-word book (g_strNewWordBookPath, table `tablename`, key `stroriginalword`)
    // ------------ Saves g_strCurWord ("'" stored as "*"): "保存成功！", or the warning that the
    // word is already in the book, or an error. A missing book is created with its table; a damaged
    // one gives an error and is left as it is.
    void OnSaveWord();
    // Deletes g_strCurWord from the book: "删除成功！" (also when it was not there) or an error.
    // A missing book is left missing, silently.
    void OnDeleteWord();
    // Saves a given word, trimmed. While g_strQuietSave is on the success and duplicate notices
    // are left out (errors still show); the flag is cleared as the save is asked.
    // Each of these three asked while the book keeps another waiting follows it (with the word
    // as it was when asked).
    void SaveWordToBook(QString word);

    // ---- Small word browser mailbox
    // ---------------------------------------------------------------- Runs one command that the
    // small word browser's buttons leave in g_strWordBrowserCommand: previous or next word of the
    // history (wrapping round), shown in the small browser as the entry page when found locally,
    // else as the search dictionary page; save or delete the current word. Returns false for a text
    // that is no such command (nothing is done).
    bool ExecuteWordBrowserCommand(const QString& command);

    // ---- Lesson-package store (CScriptPackageStore does the work)
    // ----------------------------------
    bool HasScriptPackage(const QString& key) const;
    QString FindScriptPackage(const QString& mediaPath, const QString& key) const;
    QString LoadScriptPackageForMedia() const;
    bool StoreScriptPackage(const QString& key) const;
    bool StoreScriptPackageForMedia() const;

signals:
    // The page's selection is on the clipboard: the main window looks it up.
    void clipboardLookupRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SaveCurrentWord(const QString& word);
    void DeleteBookWord(const QString& word);
    void SaveGivenWord(const QString& word, bool quiet);
    void CreateChildren();
    void OnTimer(int id);
    // Copies the page's selection to the clipboard (the page is made if it is not yet).
    void CopyPageSelection();
    void OnWordBoxEnter();
    // One fallback form: 1 and the page when the lower-cased form is found, else 0.
    int LookUpWordForm(const QString& form);
    int ExistsInLocalDictForm(const QString& form);
    // Runs one of the pane's own statements with bound values on the open database; null when
    // it fails. The result stays valid until the next query.
    const QueryResult* QueryTable(const QString& statement, const QStringList& values);
    const QueryResult* QueryEntry(const QString& key);
    void WriteEntryPage(const QString& entry);
    void ShowEntryPage();
    void ShowOnlinePage(const QString& word);
    void LookUpFromPane(const QString& word);

    CNavigateToolBar* m_pToolBar = nullptr;
    QLineEdit* m_pWordBox = nullptr;
    CWordOnlineView* m_pBrowser = nullptr;
    CWindowTimers* m_pTimers = nullptr;
    QTimer m_updateUiTimer;
    CSqliteDb m_db;
    QueryResult m_queryResult;
    int m_nFound = 0;
};
