#pragma once

#include "core/transcriptloader.h"
#include "core/transcriptviewhooks.h"

#include <QStringList>
#include <QWidget>

#include <memory>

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
    // Scrolls down so that the line of `position` is in view; never scrolls up.
    void ScrollSentenceIntoView(int position);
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
    // Over the bottom 30 pixels of the view.
    void PlaceCaption();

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

signals:
    // The font combos should show this face (empty: none) and this size text.
    void fontFaceShown(const QString& face);
    void fontSizeShown(const QString& sizeText);
    // The text colours changed: the play-folder tree re-colours itself.
    void textColorsChanged();
    // A command of the edit menu was chosen.
    void editMenuCommand(int id);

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
    void SelectSentence(int sentence);
    void ShowCaptionText(const QString& text);
    void HideCaption();
    void ChangeMargins(int step);
    void ApplyCaptionMargins();
    bool IsLayout(const QString& word) const;

    CVelmoraDoc* m_pDocument = nullptr;
    CTranscriptEdit* m_pEdit = nullptr;
    CShowChnDlg* m_pCaptionWnd = nullptr;
    QMenu* m_pEditMenu = nullptr;
    std::unique_ptr<CWindowTimers> m_pTimers;
    CPlaybackClock* m_pPlayer = nullptr;
    std::unique_ptr<CPlaybackClock> m_pOwnedPlayer;
    // The text carries formats of its own (effects, a size) beyond the whole-text format.
    bool m_bOwnFormats = false;
    int m_nCaptionMargin = 0; // pixels on each side of the caption's text
};
