#pragma once

#include <QFont>
#include <QPoint>
#include <QTextCursor>
#include <QTextEdit>

#include <vector>

class QTextBlock;

// The transcript's text control: a read-only QTextEdit that answers the line questions the
// transcript windows ask. A line is a text line as drawn: without wrapping one paragraph, with
// wrapping each line the layout broke it into. Positions count characters of the text as shown,
// a line break counting as one. Line numbers outside the text answer -1 (or 0 for lengths).
// UI thread only.
class CTranscriptEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit CTranscriptEdit(QWidget* parent = nullptr);

    // Replaces the whole text; "\r\n" and a lone "\r" count as one line break.
    void SetText(const QString& text);
    QString Text() const;
    int TextLength() const;

    // true: lines wrap at the window edge; false: a paragraph is one line, however long.
    void SetWrap(bool wrap);
    bool Wraps() const;

    int LineCount() const;
    int LineFromChar(int position) const;
    int LineIndex(int line) const;  // position of the line's first character
    int LineLength(int line) const; // characters of the line, without its line break
    // A paragraph is the text between two line breaks, however many lines it is drawn on: its
    // first character (-1 outside the text) and its characters without the line break.
    int ParagraphCount() const;
    int ParagraphStart(int paragraph) const;
    int ParagraphLength(int paragraph) const;
    // The line at the top of the window (also when only partly visible).
    int FirstVisibleLine() const;
    // Scrolls by whole lines (negative: up), as far as the text allows.
    void LineScroll(int lines);
    // The top left of the character's cell, in viewport coordinates.
    QPoint PosFromChar(int position) const;
    // Pixels between the tops of lines 1 and 0; 0 when the text has one line.
    int LineDistance() const;

    // Blank pixels between the window's sides and the text.
    void SetTextMargins(int left, int right);
    QMargins TextMargins() const { return viewportMargins(); }

    // Selects start..end (clamped to the text) without scrolling. The range is drawn as
    // selected; the control's own selection (textCursor) holds its part in the first line.
    void SetSel(int start, int end);
    // Marks start..end (clamped) as the followed range, in a tint of the selection colour under
    // whatever is selected, without scrolling; the selection stays as it is.
    void SetHighlight(int start, int end);
    int HighlightStart() const { return m_nHighStart; }
    int HighlightEnd() const { return m_nHighEnd; }
    // The selected range: the last SetSel, or what the user selected since; the highlighted
    // range instead once it has moved while nothing was selected, until the user (or SetSel)
    // chooses a selection again.
    int SelStart() const;
    int SelEnd() const;
    QString SelectedText() const; // line breaks as U+2029, like QTextCursor
    // A cursor over the selected range, for reading and changing its formats.
    QTextCursor SelectionCursor() const;
    // What a double click on the character at `position` selects: the run of kanji, of
    // hiragana or of katakana it stands in (text without blanks has no other word boundaries),
    // otherwise its word as Unicode's word boundaries find it. Empty at a line's end.
    void WordRangeAt(int position, int* start, int* end) const;
    // The character under a point of the viewport (the one after the line's last on its right).
    int CharAt(const QPoint& viewportPos) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnSelectionChanged();
    // Selects start..end as the user's selection, without scrolling when `keepView`.
    void SelectAsUser(int anchor, int position, bool keepView);
    // One cursor per paragraph over start..end: a selection across lines would make Qt lay
    // the whole text out at once to find its rectangle.
    QList<QTextCursor> ParagraphCursors(int start, int end) const;
    void ShowMarks();
    QTextCharFormat HighlightLook() const;
    QTextBlock BlockOfLine(int line, int* lineInBlock) const;
    // Top of the line in document coordinates; -1 when there is no such line.
    qreal LineTop(int line) const;
    // The wrapped lines of the blocks up to `block` (the last one when past the end) are
    // counted; the index returned holds the first line of each block counted so far.
    struct WrappedLines;
    const WrappedLines& IndexThrough(int block) const;

    // Following asks for lines many times a tick: the first line of each block is kept until
    // the text, its width or its font changes, and counted only as far as a question reaches,
    // since counting a block lays it out (and laying out a long text takes a while).
    struct WrappedLines
    {
        int revision = -1;
        qreal width = -2;
        QFont font;
        std::vector<int> firstLines; // one per block counted
        int next = 0;                // the first line of the block after them
    };
    mutable WrappedLines m_wrappedLines;

    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    bool m_bSelecting = false;
    int m_nHighStart = 0;
    int m_nHighEnd = 0;
    // The selection, not the highlight, is what SelStart .. SelectedText answer.
    bool m_bOwnSelection = true;
    QList<ExtraSelection> m_highlight;     // drawn first
    QList<ExtraSelection> m_selectionRest; // SetSel's range past its first paragraph
    // A double-clicked word, which a drag with the button still down widens word by word.
    bool m_bWordDrag = false;
    int m_nWordStart = 0;
    int m_nWordEnd = 0;
};
