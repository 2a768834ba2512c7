#pragma once

#include "core/sqlitedb.h"
#include "core/velmora.h" // QueryResult
#include "vocabulary/cliptime.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <random>
#include <vector>

class CDetailWordPane;
class CExerciseDlg;
class CExerHistoryDlg;
class CManualClock;
class CVlcPlayer;
class CWindowTimers;
class CWordOnlineView;
class QLineEdit;
class QTextCharFormat;
class QTextEdit;

// One example sentence of the chosen word: the transcript lines it spans (its clip), where the
// found form stands in its line of the examples box, its Chinese line and its lesson (empty for
// the current lesson).
struct ExampleRecord
{
    int firstLine = 0;
    int lastLine = 0;
    int highlightStart = 0;
    int highlightEnd = 0;
    QString chinese;
    QString lessonPath;
};

// The vocabulary view: the word list with its count label on the left; on the right the
// example sentences of the chosen word, the selected-sentence box and the browser with the
// word's dictionary entry. It shows the new-word book, a random group of it, the book words of
// the current lesson and the exam lists; exports, imports and clears the book; finds examples
// through the verb forms and plays them as clips in the auxiliary player.
//
// Contract: UI thread only. Words and sentences reach the boxes as plain text and every SQL
// statement as bound values. Databases are opened and closed within each command. The frame
// gives the view the word-detail pane and the lesson player; without them look-ups and the
// lesson command do nothing.
class CWordManagementView : public QWidget
{
    Q_OBJECT
public:
    // Controls.
    static constexpr int kWordListId = 1014;
    static constexpr int kCountLabelId = 1018;
    static constexpr int kExamplesId = 1019;
    static constexpr int kSentenceBoxId = 1020;
    static constexpr int kBrowserId = 1001;
    static constexpr int kRootBrowserId = 1002;

    // Commands.
    static constexpr int ID_UNKOWNWORD = 32974;
    static constexpr int ID_AUTOCHANGEWORD = 32988;
    static constexpr int ID_AUTOCHANGEINTERVAL = 32989;
    static constexpr int ID_EXPORT_WORD = 33004;
    static constexpr int ID_OUTLINE = 33166;
    static constexpr int ID_REALEXAMWORD = 33167;
    static constexpr int ID_REALEXAMIDIOMS = 33168;
    static constexpr int ID_RANDOMDIVIDE = 33169;
    static constexpr int ID_JUDGEUNKOWN = 33172;
    static constexpr int ID_JUDGEKOWN = 33173;
    static constexpr int ID_CURRENTUNIT_WORD = 33176;
    static constexpr int ID_CURRENTUNIT_PHASE = 33177;
    static constexpr int ID_PLAYEXAMPLESENTENCE = 33182;
    static constexpr int ID_GENERATEEXERCISE = 33185;
    static constexpr int ID_CHECKHISTORY = 33187;
    static constexpr int ID_OPENPLAYERWND = 33188;
    static constexpr int ID_PLAYTALK = 33198;
    static constexpr int ID_IMPORT_WORD = 33271;
    static constexpr int ID_DELETE_ALLWORD = 33277;
    static constexpr int ID_CURRENTUNITUNKOWNW = 33278;
    static constexpr int ID_WORD_DICT_ONLINE = 33367;
    static constexpr int ID_WORD_TRANSLATE_1 = 33368;
    static constexpr int ID_WORD_TRANSLATE_2 = 33369;
    static constexpr int ID_WORD_SAVE_SELECTION = 33370;
    static constexpr int ID_WORD_DICT_LOCAL = 33371;

    // Timers.
    enum TimerId {
        kTimerClipEnd = 100,
        kTimerAutoChange = 200,
        kTimerLookUpSelection = 300,
        kTimerAutoPlayStep = 400,
        kTimerAutoPlayEnd = 500,
        kTimerReselect = 600,
        kTimerSubtitlesOff = 700,
    };

    static constexpr int kMaxExamples = 100;
    static constexpr int kRandomGroupSize = 50;
    static constexpr int kRandomGroupMinimum = 100;

    // `clock` drives the view's timers by hand (tests); null for real time.
    explicit CWordManagementView(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CWordManagementView() override;

    // ---- What the frame gives the view ----------------------------------------------------------
    void SetWordPane(CDetailWordPane* pane) { m_pWordPane = pane; }
    // Plays a lesson's media in the main window (the lesson command).
    void SetPlayTalkFile(std::function<void(const QString&)> play)
    {
        m_playTalkFile = std::move(play);
    }
    // File choosers and the confirmation, replaced by tests; an empty path is a cancel.
    std::function<QString()> m_chooseExportFile;
    std::function<QString()> m_chooseImportFile;
    std::function<bool(const QString&)> m_confirm;

    QTextEdit* WordList() const { return m_pList; }
    QLineEdit* CountLabel() const { return m_pCount; }
    QTextEdit* ExamplesBox() const { return m_pExamples; }
    QTextEdit* SentenceBox() const { return m_pSentence; }
    CWordOnlineView* Browser() const { return m_pBrowser; }
    CWordOnlineView* RootBrowser() const { return m_pRootBrowser; }
    CWindowTimers& Timers() { return *m_pTimers; }

    // ---- Look -----------------------------------------------------------------------------------
    void ApplyFonts();
    void ApplyListFormat();
    // Re-formats when the shared look changed since this view last took it.
    void RefreshLookIfChanged();
    int MeasureListLines();
    void HighlightListLine(int start, int end);
    void MarkKnownLine(int start, int end);

    // ---- Mouse (the event filter calls these; tests call them directly) ----------------------
    // A press at `pos` in the word list's viewport.
    void OnListPress(const QPoint& pos);
    // A press on character `index` of the examples box (-1 below the text).
    void OnExampleClick(int index);
    void OnDoubleClick();
    // The right button was released; opens the sentence box's menu at `globalPos` when it has a
    // selection. Returns whether a menu was shown.
    bool OnRightRelease(const QPoint& globalPos);

    // ---- Commands -------------------------------------------------------------------------------
    struct CommandState
    {
        bool enabled = true;
        bool checked = false;
    };
    // Runs one of the commands above; false for an id the view does not have.
    bool OnCommand(int id);
    // The update state of a command; false for an id the view does not answer for.
    bool UpdateCommand(int id, CommandState& state) const;
    static const std::vector<int>& CommandIds();

    // Word lists.
    void OnUnkownWord();
    void OnRandomDivide();
    void OnCurrentUnitUnkownWord();
    void OnOutline();
    void OnRealExamWord();
    void OnRealExamIdioms();
    void OnJudgeUnkown();
    void OnJudgeKown();
    void OnAutoChangeWord();
    void OnAutoChangeInterval(const QString& text);
    void LoadBookWords();
    static bool HasDigit(const QString& word);
    // The interval of a ribbon text such as "3秒"; 6000 when none fits.
    static int AutoChangeIntervalMs(const QString& text);
    // The random group draws from its own generator; the same seed gives the same group.
    void SetRandomSeed(unsigned seed) { m_random.seed(seed); }

    // Words and phrases of the current lesson, and the course word index.
    void OnCurrentUnitWord();
    void OnCurrentUnitPhase();
    // The words of one transcript line: split at blanks and punctuation, those longer than one
    // byte without an apostrophe.
    static QStringList SplitWords(const QString& line);
    // The lesson databases that hold the word (or phrase): the current lesson first, then those
    // the course index files below the library folder name for exactly that word.
    void FindLessonsWithWord(const QString& word);
    void FindLessonsWithPhrase(const QString& phrase);
    const QStringList& LessonFiles() const { return m_arrLessonFiles; }
    const QStringList& IndexFiles() const { return m_arrIndexFiles; }
    void ClearIndexFiles() { m_arrIndexFiles.clear(); }
    void ScanIndexFiles(const QString& folder);
    void ScanLessonFiles(const QString& folder);
    // Examples of a word (or phrase) from a lesson database's occurrence lists.
    void CollectDatabaseExamples(const QString& dbPath, const QString& word);
    void CollectDatabasePhraseExamples(const QString& dbPath, const QString& phrase);
    static int GetLineStartTime(const QString& dbPath, int linecnt);
    static int GetLineEndTime(const QString& dbPath, int linecnt);
    // The texts of "(a)(b)(c)", each trimmed, in order.
    static QStringList ParenthesizedItems(const QString& text);

    // New-word book file.
    void OnExportWord();
    void OnImportWord();
    void OnDeleteAllWord();
    // Exports the whole book to `path`, which is replaced only then; false (with a message),
    // `path` as it was, when the book could not be read whole or the file not written.
    bool ExportBook(const QString& path);
    // Imports `path` into the book in one transaction; the count of words added, -1 when the
    // book was left as it was because of an error (told by a message).
    int ImportFile(const QString& path);
    // Reads a word-list file: each line trimmed, those of at least 3 bytes; a line that is no
    // text or longer than a word is counted in `unreadableLines`. No more than kMaxReadRows + 1
    // words are kept, which is already more than the book takes. False with `error` set when
    // the file is missing, too large or not text.
    static bool ReadWordListFile(const QString& path, QStringList& words, QString& error,
                                 int& unreadableLines);

    // Example sentences.
    void FindExamples(const QString& word);
    void CollectExampleTokens(const QString& word);
    void AddExample(const QString& token);
    // Tokens "form:line:offset" of the word's forms in `lines`, one per line, offset in code
    // page 936 bytes of the line without blanks.
    static QStringList ExampleTokens(const QStringList& forms, const QStringList& lines);
    static bool EndsSentence(const QString& text);
    int ExampleCount() const { return int(m_examples.size()); }
    const ExampleRecord& Example(int i) const { return m_examples[size_t(i)]; }
    int CurrentExample() const { return m_nCurExample; }
    QString ExampleLineText(int i) const;
    void OnLookUpOnlineDict();
    void OnTranslateBaidu();
    void OnTranslateGoogle();
    void OnLookUpLocalDict();
    void OnSaveSelection();

    // Example clips.
    struct ClipBounds
    {
        qint64 start = 0;
        qint64 end = 0;
    };
    static ClipBounds ExampleClipBounds(const ExampleRecord& example);
    void OnPlayExampleSentence();
    void OnOpenPlayerWnd();
    void OnPlayTalk();
    // The exercise and its history, each window made on first use.
    void OnGenerateExercise();
    void OnCheckHistory();
    CExerciseDlg* ExerciseDlg() const { return m_pExerciseDlg.get(); }
    CExerHistoryDlg* HistoryDlg() const { return m_pHistoryDlg.get(); }
    ClipBounds CurrentClip() const { return m_clip; }
    // The auxiliary player's time when the clip timers last read it.
    qint64 LastPlayerTime() const { return m_nPlayerTime; }
    int AutoPlay() const { return m_nAutoPlay; }
    void SetAutoPlay(int on) { m_nAutoPlay = on; }
    void SetCurrentExample(int i) { m_nCurExample = i; }

    // ---- List state ---------------------------------------------------------------------------
    QString CurrentWord() const { return m_strCurWord; }
    int ListWordCount() const { return m_nWordCount; }
    int BuiltWordCount() const { return m_nBuiltCount; }
    const QStringList& BookWords() const { return m_arrBookWords; }
    QString RememberedSubtitlePath() const { return m_strSubtitlePath; }
    void SetRememberedSubtitlePath(const QString& path) { m_strSubtitlePath = path; }
    // The list box's words, one per line, as shown.
    QStringList ListedWords() const;

    void OnTimer(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout(int cx, int cy);
    QTextCharFormat ListFormat() const;
    void ShowList(const QString& text, int count, const QString& firstWord, bool lookUp);
    void ListFromDatabase(const QString& path, const QString& statement, QStringList& target,
                          bool examList);
    void ListMasterWords(const QString& table, const QString& column, const QString& mode);
    void FindLessonsIn(const QString& table, const QString& column, const QString& key);
    void CollectExamplesFrom(const QString& dbPath, const QString& table, const QString& column,
                             const QString& key);
    void ShowEntryForList(const QString& word);
    void ChooseWord(const QString& word);
    void ShowWordEntry(const QString& word);
    void ShowCountLabel(const QString& text);
    void ClearExamples();
    QString SentenceSelection() const;
    void ShowExampleInSentenceBox(int k);
    void SelectExampleLine(int k);
    void OpenClip(int k);
    CVlcPlayer* AuxPlayer() const;
    void StopAuxPlayer();

    QTextEdit* m_pList = nullptr;
    QLineEdit* m_pCount = nullptr;
    QTextEdit* m_pExamples = nullptr;
    QTextEdit* m_pSentence = nullptr;
    CWordOnlineView* m_pBrowser = nullptr;
    CWordOnlineView* m_pRootBrowser = nullptr;
    CWindowTimers* m_pTimers = nullptr;
    CDetailWordPane* m_pWordPane = nullptr;
    std::function<void(const QString&)> m_playTalkFile;
    std::unique_ptr<CExerciseDlg> m_pExerciseDlg;
    std::unique_ptr<CExerHistoryDlg> m_pHistoryDlg;

    // List state.
    int m_nWordCount = 0;
    int m_nBuiltCount = 0;
    QStringList m_arrBookWords;
    QStringList m_arrListWords;
    QString m_strFirstWord;
    QString m_strCurWord;
    int m_nClickedStart = 0;
    int m_nClickedEnd = 0;
    int m_nHighlightStart = 0;
    int m_nHighlightEnd = 0;
    int m_nVisibleLines = 0;
    QString m_strSubtitlePath;
    std::mt19937 m_random{1u};

    // Example state.
    std::vector<ExampleRecord> m_examples;
    QString m_strLastExample;
    int m_nCurExample = 0;
    int m_nReselectStart = 0;
    int m_nReselectEnd = 0;

    // Clip state.
    ClipBounds m_clip;
    qint64 m_nPlayerTime = 0;
    CClipTime m_clipTime;
    int m_nAutoPlay = 0;

    int m_cx = 0;
    int m_cy = 0;
    QStringList m_arrIndexFiles;
    QStringList m_arrLessonFiles;
    QString m_strExampleLessonPath;
};
