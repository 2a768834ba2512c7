#pragma once

#include "core/transcriptloader.h"
#include "core/transcriptviewhooks.h"

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTextCharFormat>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CDetailWordPane;
class CVelmoraDoc;
class CManualClock;
class CPlaybackClock;
class CShowChnDlg;
class CTranscriptEdit;
class CVlcPlayer;
class CWindowTimers;
class QMenu;

// The point-size text of the size combo in twips (1 pt = 20 twips): -1 for an empty text, -2
// for a text that is not one number, 0 for a negative number.
int PointTextToTwips(const QString& text);
// Twips as the size combo shows them: whole points, or one decimal for half points; empty for
// a negative value.
QString TwipsToPointText(int twips);

// The occurrence tokens of a lesson database cell: the texts between "(" and the next ")",
// trimmed, of at least two characters. A "(" without a ")" after it ends the cell.
QStringList ParseOccurrenceTokens(const QString& cell);
// The word under a resting mouse as it is looked up: trimmed, cut at its first line break or
// tab, without brackets, commas, stops, "!", "?" and double quotes.
QString CleanHoverWord(const QString& text);
// The top left of the 500 x 350 word popup for a cursor at `cursor` over a view whose client
// rectangle is `client` (both in screen coordinates): beside the cursor, or before and above it
// near the view's right and bottom edges, and always inside `screen`.
QPoint PlaceWordPopup(const QPoint& cursor, const QRect& client, const QRect& screen);
// The character range in `sentence` of a lesson word whose offset counts code-page-936 bytes of
// the sentence with its blanks removed, and whose word is `word` (blanks in it do not count):
// the blanks the offset skipped are counted back in. False when the offset or the word runs
// past the sentence.
bool OccurrenceRange(const QString& sentence, int byteOffset, const QString& word, int* start,
                     int* length);

// The central transcript view (view id 501): the lesson's transcript in the chosen layout
// ("script", "para" or "engchn"), following playback sentence by sentence, with the Chinese
// caption window over its bottom edge. It reads and writes the sentence table and the display
// settings in theApp and sends frame commands through theApp.PostFrameStringCommand.
// UI thread only.
class CVelmoraView : public QWidget, public CTranscriptViewHooks
{
    Q_OBJECT
public:
    static constexpr int kViewId = 501;
    // Window timers.
    static constexpr int kFollowTimer = 300;     // 100 ms: sentence following
    static constexpr int kBoldTimer = 800;       // 1000 ms, once: bold after select-all
    static constexpr int kItalicTimer = 900;     // 1000 ms, once
    static constexpr int kUnderlineTimer = 1000; // 1000 ms, once
    static constexpr int kPositionTimer = 5000;  // 500 ms: positions and layout after a load
    static constexpr int kClickStopTimer = 400;  // 50 ms: pause at the clicked sentence's end
    static constexpr int kHoldTimer = 2000;      // 600 ms: a held left button pauses
    static constexpr int kRestTimer = 1100;      // 100 ms: counts ticks of a resting mouse
    static constexpr int kHoverLookupTimer = 1200; // 1000 ms: looks up the word under the mouse
    static constexpr int kPopupTimer = 700;      // 2000 ms: hides the popup the mouse has left
    static constexpr int kPopupWidth = 500;
    static constexpr int kPopupHeight = 350;

    // Commands of the reading modes and word tools (the ribbon carries only click-to-read).
    static constexpr int kClickModeCommand = 32909;
    static constexpr int kListeningTestCommand = 32900;
    static constexpr int kFollowReadingCommand = 32907;
    static constexpr int kRepeatReadingCommand = 32908;
    static constexpr int kRepeatCountCommand = 33091;
    static constexpr int kPauseFactorCommand = 33092;
    static constexpr int kTranslateSelectionCommand = 32808;
    static constexpr int kMouseWordCommand = 33122;
    static constexpr int kMarkLessonWordsCommand = 33184;
    static constexpr int kMarkLessonPhrasesCommand = 33192;
    static constexpr int kShowSentenceWordsCommand = 33194;
    static constexpr int kClearWordMarksCommand = 33089;
    static constexpr int kCaptionHeight = 30;

    // `clock` drives the window timers by hand (tests); null means real time.
    explicit CVelmoraView(CVelmoraDoc* document, QWidget* parent = nullptr,
                          CManualClock* clock = nullptr);
    ~CVelmoraView() override;

    CVelmoraDoc* GetDocument() const { return m_pDocument; }

    // Registers the edit menu (menu 119) under its name "编辑"; the application's
    // PreLoadState calls it once. Until then a right click shows no menu.
    static void RegisterEditMenu();
    static bool IsEditMenuRegistered();

    // The player whose time is followed. Not owned; null stops following.
    void SetPlayer(CPlaybackClock* player);
    // Follows the main player (the frame hands it over from the player pane).
    void SetMainPlayer(CVlcPlayer* player);

    CTranscriptEdit* Edit() const { return m_pEdit; }
    // Null until CreateCaptionWindow.
    CShowChnDlg* CaptionWindow() const { return m_pCaptionWnd; }
    QMenu* EditMenu() const { return m_pEditMenu; }
    CWindowTimers& Timers() { return *m_pTimers; }

    // ---- Loading: the file named by theApp.g_strCurSubtitlePath ------------------------------
    TranscriptLoadResult LoadSubtitles();
    TranscriptLoadResult LoadScriptLesson();
    TranscriptLoadResult LoadSrt();
    TranscriptLoadResult LoadAss();
    TranscriptLoadResult LoadLrc();

    // CTranscriptViewHooks
    void SetUnwrappedLineWidth() override;
    void ClearLessonMarks() override;
    void SetTranscriptText(const QString& text) override;
    void ApplyTextFormat() override;
    void StartPositionTimer() override;

    // ---- Following ------------------------------------------------------------------------
    // Starts the 100 ms following timer at sentence 0; the text is not used.
    void StartFollowing(const QString& unused = QString());
    // One following step: skips silence, highlights and scrolls to the sentence that holds the
    // player's time and shows its translation in the caption.
    void FollowPlayback();
    // Scrolls down so that the line of `position` is in view, and the lines up to `end` (the
    // end of the sentence's range) as far as that keeps it in view; never scrolls up.
    // Sentence i, taller than the view, is scrolled through as it plays: from its first line at
    // its start to its last line in view before its end. Only forward by as far as its time
    // moved on, so a learner's scrolling stays; not while the player is paused.
    void FollowTallSentence(int i, qint64 t);
    void ScrollSentenceIntoView(int position, int end = -1);
    void OnTimer(int id);
    // Every sentence's place in the transcript, from its text (sentence i is line i).
    void MeasureSentencePositions();

    // ---- Line metrics ---------------------------------------------------------------------
    int GetLineHeight() const; // pixels between lines 0 and 1; 10 when they coincide
    // Sets theApp.g_nLineHeight and g_nLinesPerView from the window's height; returns the lines.
    int ComputeLinesPerView();

    // ---- Layouts and the caption window -----------------------------------------------------
    void OnScriptLayout();
    void OnParaLayout();
    void OnBilingualLayout();
    // Rebuilds the transcript text for theApp.g_strTranscriptLayout.
    void ApplyLayout();
    // Creates the hidden caption window once; later calls do nothing.
    void CreateCaptionWindow();
    void OnShowChinese();
    void AlignCaption();
    // Along the bottom of the view, as high as its text needs (at least kCaptionHeight, at
    // most half the view, and less where the transcript needs the room to show its current
    // sentence whole); the transcript takes the rest.
    void PlaceCaption();
    // Characters of the transcript's font that a line holds however narrow the window is.
    static constexpr int kReadableChars = 12;
    // As wide as a line of kReadableChars characters of the transcript's font (at most half the
    // screen), so the panes beside the view give way before a sentence falls apart into a
    // column of single characters.
    QSize minimumSizeHint() const override;
    // Whether the view keeps that width: a pane given the whole screen's width is meant to
    // cover the transcript, so the frame lets it give way then.
    void KeepReadableWidth(bool keep);

    // ---- Formatting -------------------------------------------------------------------------
    void ApplyFormatIfChanged();
    // Colours are stored colour values; -1 is the colour button's automatic choice.
    void OnFontColor(int colorRef);
    void OnBackColor(int colorRef);
    void OnFontBold();
    void OnFontItalic();
    void OnFontUnderline();
    void OnStrikeThrough();
    void OnIncrease();
    void OnDecrease();
    // False (and a warning) when the system has no such face.
    bool OnFontFace(const QString& face);
    // False (and the error message) for a size outside 1 to 1638 points or not a number.
    bool OnFontSize(const QString& text);
    // Shows the selection's face and size in the font combos (fontFaceShown, fontSizeShown).
    virtual void SyncFontCombos();
    void OnSelChange();

    // ---- Commands ---------------------------------------------------------------------------
    struct CommandState
    {
        bool enabled = false;
        bool checked = false;
    };
    // Enabled and checked state of a command of this view; disabled for unknown ids.
    CommandState UpdateCommand(int id) const;
    // Runs a command that needs no value; false for ids this view does not handle.
    bool OnCommand(int id);

    void OnMouseWheel(int delta);
    // Shows the edit menu at a screen point while a subtitle is loaded.
    void OnContextMenu(const QPoint& globalPos);

    // ---- Mouse, click-to-read and repeats -----------------------------------------------------
    // The left button and mouse moves over the text, at a point of the text's viewport. The
    // control still gets each event.
    void OnLeftButtonDown();
    void OnLeftButtonUp(const QPoint& globalPos);
    void OnMouseMove(const QPoint& viewportPos);
    void OnClickMode();
    // Commands ID_REPEAT_2 .. ID_REPEAT_12: the selected sentences 2 to 12 times more.
    void OnRepeatSelection(int id);
    void RepeatSelection();
    void OnFollowReading();
    void OnRepeatReading();
    void OnListeningTest();
    // The practice combos, with the text each shows.
    void OnListenCountCombo(const QString& text);
    void OnPauseFactorCombo(const QString& text);
    void OnRepeatCountCombo(const QString& text);
    void RepeatCurrentSentence();

    // ---- Word marks and the resting-mouse look-up ----------------------------------------------
    void OnMouseWordCapture();
    void OnMarkLessonWords();
    void OnMarkLessonPhrases();
    void OnShowSentenceWords();
    void OnClearWordMarks();
    void OnMarkWordList(int id);
    void ClearWordMarks();
    void ShowSentenceWord(int sentence);
    void MarkOccurrence(const QString& token);
    void MarkRange(int start, int end);
    void HighlightRange(int start, int end);
    void UnhighlightRange(int start, int end);
    QString GetWordAt(int position);
    void HighlightWord(const QString& word);
    void MarkListWords();
    // The word list name of a word-list command ("MYWORD", "CET4", ...); empty for other ids.
    static QString WordListName(int id);
    // The marked character ranges, in the order they were marked.
    struct MarkedRange
    {
        int start = 0;
        int end = 0;
        QString word;
    };
    const std::vector<MarkedRange>& MarkedRanges() const { return m_marks; }

    // ---- Look-ups of the edit menu --------------------------------------------------------------
    void OnHujiangDict();
    void OnBaiduTranslate();
    void OnGoogleTranslate();
    void OnLocalDictLookup();
    void OnSaveSelectionToWordBook();
    void OnTranslateSelection();
    QUrl LastAddress() const { return m_strUrl; }

    // What the word tools need of the main window. Not owned; null leaves the look-ups out.
    void SetWordPane(CDetailWordPane* pane) { m_pWordPane = pane; }
    // Docks the word pane and gives it half the screen width.
    void SetWordPaneDocker(std::function<void()> dock) { m_dockWordPane = std::move(dock); }
    // Re-applies the player's subtitle display and audio track a moment later.
    void SetTrackRefresher(std::function<void()> refresh) { m_refreshTracks = std::move(refresh); }

    // ---- State the reading modes share (click-to-read, repeat, word marking) ----------------
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    int m_nHoverSentence = 0;
    int m_nRepeatFirst = 0;
    int m_nRepeatLast = 0;
    int m_bLessonWordMarks = 0;
    int m_bLessonPhraseMarks = 0;
    int m_bShowSentenceWords = 0;
    QStringList m_arrSentenceWords;
    qint64 m_nClickStop = 0;
    int m_bButtonUp = 1;
    QString m_strPopupArmed;
    QString m_strSelection;
    QString m_strLastPopupSelection;
    QPoint m_ptMouse;
    QString m_strLastHoverWord;
    QStringList m_arrBookWords;
    QStringList m_arrOccurrences;
    QStringList m_arrListWords;
    int m_nLastWordSentence = -1;
    // The sentence last selected, -1 before the first of this text.
    int m_nFollowedSentence = -1;
    // The selected sentence while it is taller than the view: its first line, the pixels it
    // reaches past the view, the line height, and the line following it last put at the view's
    // top (-1 before its first step).
    struct TallSentence
    {
        int sentence = -1;
        int firstLine = 0;
        int rise = 0;
        int step = 1;
        int topLine = -1;
    };
    TallSentence m_tall;
    int m_nRestTicks = 0;
    int m_nHoverWordStart = 0;
    int m_nHoverWordEnd = 0;
    int m_bPopupShown = 0;

signals:
    // The font combos should show this face (empty: none) and this size text.
    void fontFaceShown(const QString& face);
    void fontSizeShown(const QString& sizeText);
    // The text colours changed: the play-folder tree re-colours itself.
    void textColorsChanged();
    // A command of the edit menu was chosen.
    void editMenuCommand(int id);
    // The pause-factor combo should show this text.
    void pauseFactorShown(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Effect { Bold, Italic, Underline, StrikeOut };

    void CreateEditMenu();
    void StartEffectCommand(int timerId);
    void ToggleEffect(Effect effect);
    bool SelectionHasEffect(Effect effect) const;
    void MergeWholeText(const class QTextCharFormat& format);
    // Highlights the sentence's range; false when it has none.
    bool SelectSentence(int sentence);
    // Scrolls a sentence below the view up to where following would have put it.
    void BringSentenceIntoView(int start, int end);
    void ShowCaptionText(const QString& text);
    void HideCaption();
    int CaptionHeight() const;
    // Pixels from the top of the current sentence's first line to the bottom of its last.
    int CurrentSentenceHeight() const;
    void ChangeMargins(int step);
    void ApplyCaptionMargins();
    bool IsLayout(const QString& word) const;
    int SentenceCount() const;
    // Pause, seek and play on the main player.
    void SeekAndPlay(qint64 ms);
    // Sentence `i`'s character range in the shown text; false when it has none.
    bool SentenceRange(int i, int* start, int* end) const;
    // The selection the command acts on: the edit menu's as it opened, else the control's.
    QString TrimmedSelection() const;
    int SelectionStart() const;
    int SelectionEnd() const;
    // `table`: the lesson table to read, checked to be a stored one; empty for the book.
    bool OpenLessonDb(class CSqliteDb& db, const QString& path, const QString& failure,
                      const QString& table = {});
    void ShowWordPane(bool show);
    void OnlineLookUp(const QUrl& address);
    void ClearMarkTables();
    void AddMarkFormats(std::vector<std::pair<int, int>> ranges);
    void ForgetMarkedBlocks();
    void RefreshMarkedText(int from, int to);
    // Marks every token of m_arrOccurrences, then shows the top of the text.
    void MarkOccurrences();
    void OnHoverLookupTimer();
    void OnPopupTimer();
    QWidget* Popup() const;

    CVelmoraDoc* m_pDocument = nullptr;
    CTranscriptEdit* m_pEdit = nullptr;
    CShowChnDlg* m_pCaptionWnd = nullptr;
    QMenu* m_pEditMenu = nullptr;
    std::unique_ptr<CWindowTimers> m_pTimers;
    CPlaybackClock* m_pPlayer = nullptr;
    std::unique_ptr<CPlaybackClock> m_pOwnedPlayer;
    // The text carries formats of its own (effects, a size) beyond the whole-text format.
    bool m_bOwnFormats = false;
    bool m_bKeepReadableWidth = true; // see KeepReadableWidth
    int m_nCaptionMargin = 0; // pixels on each side of the caption's text
    std::vector<MarkedRange> m_marks;
    std::vector<int> m_markedBlocks; // blocks whose layouts carry lesson marks
    std::vector<char> m_blockMarked; // by block number
    bool m_bBatchMarks = false;
    QString m_strLastTokenWord;
    QStringList m_sentenceNumbers; // "0", "1", ... shared by the sentence-word pairs
    bool m_bMenuSelection = false;
    int m_nMenuSelStart = 0;
    int m_nMenuSelEnd = 0;
    QString m_strMenuSelection;
    bool m_bTextMarks = false; // hover or word-list marks are in the text's own formats
    QTextCharFormat m_cfSaved;
    QUrl m_strUrl;
    CDetailWordPane* m_pWordPane = nullptr;
    std::function<void()> m_dockWordPane;
    std::function<void()> m_refreshTracks;
};
