#include "playback/transcriptedit.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

CTranscriptEdit::CTranscriptEdit(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::NoWrap);
    // A scroll bar that came and went would change the width, and wrapped text would be laid
    // out anew each time.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The current sentence is shown by the selection or the highlight: neither may fade while
    // another window has the focus.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
    connect(this, &QTextEdit::selectionChanged, this, &CTranscriptEdit::OnSelectionChanged);
    // A click that moves the caret selects nothing, and that is the user's choice too.
    connect(this, &QTextEdit::cursorPositionChanged, this, &CTranscriptEdit::OnSelectionChanged);
}

void CTranscriptEdit::keyPressEvent(QKeyEvent* event)
{
    // Space pauses and plays (the frame's key): a read-only text control would also turn a
    // page, and following, which scrolls only down, would not bring the sentence back.
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CTranscriptEdit::SetText(const QString& text)
{
    m_highlight.clear();
    m_selectionRest.clear();
    setExtraSelections({});
    m_nSelStart = m_nSelEnd = 0;
    m_nHighStart = m_nHighEnd = 0;
    m_bOwnSelection = true;
    m_bWordDrag = false;
    // Listeners hear of no selection while the document is half replaced.
    const QSignalBlocker quiet(this);
    // Emptied first, the document lays a new text out lazily, screen by screen; replaced in
    // one step it would lay the whole text out at once. A new text starts without the formats
    // of the old one (QTextEdit would carry over the format at the caret).
    document()->clear();
    setCurrentCharFormat(QTextCharFormat());
    if (!text.contains(u'\r')) {
        setPlainText(text);
        return;
    }
    QString normal = text;
    normal.replace(u"\r\n"_s, u"\n"_s);
    normal.replace(u'\r', u'\n');
    setPlainText(normal);
}

QString CTranscriptEdit::Text() const
{
    return toPlainText();
}

int CTranscriptEdit::TextLength() const
{
    return std::max(0, document()->characterCount() - 1);
}

void CTranscriptEdit::SetWrap(bool wrap)
{
    setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

bool CTranscriptEdit::Wraps() const
{
    return lineWrapMode() != QTextEdit::NoWrap;
}

namespace {

// Lines of a block as laid out; asking for the block's rectangle makes the layout lay it out.
int LinesOfBlock(QTextDocument* doc, const QTextBlock& block)
{
    doc->documentLayout()->blockBoundingRect(block);
    return std::max(1, block.layout()->lineCount());
}

} // namespace

const CTranscriptEdit::WrappedLines& CTranscriptEdit::IndexThrough(int block) const
{
    QTextDocument* doc = document();
    WrappedLines& index = m_wrappedLines;
    if (index.revision != doc->revision() || index.width != doc->textWidth() ||
        index.font != doc->defaultFont()) {
        index = {doc->revision(), doc->textWidth(), doc->defaultFont(), {}, 0};
    }
    const int blocks = doc->blockCount();
    if (block < 0 || block >= blocks)
        block = blocks - 1;
    if (int(index.firstLines.size()) > block)
        return index;
    index.firstLines.reserve(size_t(block) + 1);
    for (QTextBlock b = doc->findBlockByNumber(int(index.firstLines.size()));
         b.isValid() && int(index.firstLines.size()) <= block; b = b.next()) {
        index.firstLines.push_back(index.next);
        index.next += LinesOfBlock(doc, b);
    }
    return index;
}

QTextBlock CTranscriptEdit::BlockOfLine(int line, int* lineInBlock) const
{
    *lineInBlock = 0;
    if (line < 0)
        return {};
    QTextDocument* doc = document();
    if (!Wraps())
        return doc->findBlockByNumber(line);
    // Counted on block by block until the line is reached or the text ends.
    const WrappedLines* index = &IndexThrough(0);
    while (index->next <= line && int(index->firstLines.size()) < doc->blockCount())
        index = &IndexThrough(int(index->firstLines.size()));
    if (line >= index->next)
        return {};
    const std::vector<int>& first = index->firstLines;
    // The last block whose first line is at or before `line`.
    const auto it = std::upper_bound(first.begin(), first.end(), line) - 1;
    const QTextBlock block = doc->findBlockByNumber(int(it - first.begin()));
    *lineInBlock = line - *it;
    LinesOfBlock(doc, block);
    return block;
}

int CTranscriptEdit::LineCount() const
{
    QTextDocument* doc = document();
    if (!Wraps())
        return doc->blockCount();
    return IndexThrough(-1).next;
}

int CTranscriptEdit::LineFromChar(int position) const
{
    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlock(std::clamp(position, 0, TextLength()));
    if (!Wraps())
        return block.blockNumber();
    if (!block.isValid())
        return LineCount();
    const int line = IndexThrough(block.blockNumber()).firstLines[size_t(block.blockNumber())];
    LinesOfBlock(doc, block);
    const QTextLine inBlock = block.layout()->lineForTextPosition(
        std::clamp(position, 0, TextLength()) - block.position());
    return line + (inBlock.isValid() ? inBlock.lineNumber() : 0);
}

int CTranscriptEdit::LineIndex(int line) const
{
    int lineInBlock = 0;
    const QTextBlock block = BlockOfLine(line, &lineInBlock);
    if (!block.isValid())
        return -1;
    if (lineInBlock == 0)
        return block.position();
    return block.position() + block.layout()->lineAt(lineInBlock).textStart();
}

int CTranscriptEdit::LineLength(int line) const
{
    int lineInBlock = 0;
    const QTextBlock block = BlockOfLine(line, &lineInBlock);
    if (!block.isValid())
        return 0;
    if (!Wraps())
        return block.length() - 1;
    const QTextLine l = block.layout()->lineAt(lineInBlock);
    return l.isValid() ? l.textLength() : block.length() - 1;
}

int CTranscriptEdit::ParagraphCount() const
{
    return document()->blockCount();
}

int CTranscriptEdit::ParagraphStart(int paragraph) const
{
    const QTextBlock block = paragraph < 0 ? QTextBlock() : document()->findBlockByNumber(paragraph);
    return block.isValid() ? block.position() : -1;
}

int CTranscriptEdit::ParagraphLength(int paragraph) const
{
    const QTextBlock block = paragraph < 0 ? QTextBlock() : document()->findBlockByNumber(paragraph);
    return block.isValid() ? block.length() - 1 : 0;
}

qreal CTranscriptEdit::LineTop(int line) const
{
    int lineInBlock = 0;
    const QTextBlock block = BlockOfLine(line, &lineInBlock);
    if (!block.isValid())
        return -1;
    const QRectF rect = document()->documentLayout()->blockBoundingRect(block);
    const QTextLine l = block.layout()->lineAt(lineInBlock);
    return rect.top() + (l.isValid() ? l.y() : 0);
}

int CTranscriptEdit::FirstVisibleLine() const
{
    // A point in the margin above the text would hit nothing; the top line starts below it.
    const qreal y = std::max<qreal>(verticalScrollBar()->value(), LineTop(0)) + 1;
    const int position = document()->documentLayout()->hitTest(QPointF(0, y), Qt::FuzzyHit);
    return LineFromChar(std::max(0, position));
}

void CTranscriptEdit::LineScroll(int lines)
{
    if (lines == 0)
        return;
    // The scroll range follows the laid-out height: the text is laid out as far as one window
    // below the target (not to its end, which a long text would take a while to reach).
    int target = std::max(0, FirstVisibleLine() + lines);
    const int window = viewport()->height() / std::max(1, LineDistance()) + 1;
    int lineInBlock = 0;
    const bool toTheEnd = !BlockOfLine(target + window + 1, &lineInBlock).isValid();
    // Where that line is missing the whole text is counted already: its count costs nothing.
    const int last = toTheEnd ? std::max(0, LineCount() - 1) : target + window + 1;
    target = std::min(target, last);
    QScrollBar* bar = verticalScrollBar();
    if (target == 0) {
        bar->setValue(0);
        return;
    }
    // Short of the end, the bottom of the window's last line is as far as the text is laid out
    // (the document's size would lay out the rest).
    qreal height = 0;
    if (toTheEnd) {
        height = document()->documentLayout()->documentSize().height();
    } else {
        const QTextBlock block = BlockOfLine(target + window, &lineInBlock);
        height = document()->documentLayout()->blockBoundingRect(block).bottom();
    }
    const int laidOut = int(std::ceil(height)) - viewport()->height();
    bar->setRange(0, std::max(0, toTheEnd ? laidOut : std::max(bar->maximum(), laidOut)));
    bar->setValue(int(std::floor(LineTop(target))));
}

QPoint CTranscriptEdit::PosFromChar(int position) const
{
    QTextCursor c(document());
    c.setPosition(std::clamp(position, 0, TextLength()));
    return cursorRect(c).topLeft();
}

int CTranscriptEdit::LineDistance() const
{
    // Only the first two lines are looked at: counting all would lay the whole text out.
    const int second = LineIndex(1);
    if (second < 0)
        return 0;
    return PosFromChar(second).y() - PosFromChar(0).y();
}

void CTranscriptEdit::SetTextMargins(int left, int right)
{
    setViewportMargins(left, 0, right, 0);
}

QList<QTextCursor> CTranscriptEdit::ParagraphCursors(int start, int end) const
{
    QList<QTextCursor> cursors;
    QTextDocument* doc = document();
    for (QTextBlock b = doc->findBlock(start); b.isValid(); b = b.next()) {
        const int from = std::max(start, b.position());
        const int to = std::max(from, std::min(end, b.position() + b.length() - 1));
        QTextCursor c(doc);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        cursors.append(c);
        if (b.position() + b.length() >= end)
            break;
    }
    return cursors;
}

void CTranscriptEdit::SetSel(int start, int end)
{
    const int length = TextLength();
    m_nSelStart = std::clamp(std::min(start, end), 0, length);
    m_nSelEnd = std::clamp(std::max(start, end), 0, length);
    m_bOwnSelection = true;
    // The control's own selection holds the first paragraph, extra selections in the
    // selection colours the rest; the line breaks themselves are not painted.
    QTextCharFormat look;
    look.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
    look.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
    QList<QTextCursor> paragraphs = ParagraphCursors(m_nSelStart, m_nSelEnd);
    const QTextCursor first =
        paragraphs.isEmpty() ? QTextCursor(document()) : paragraphs.takeFirst();
    m_selectionRest.clear();
    for (const QTextCursor& c : paragraphs)
        if (c.hasSelection())
            m_selectionRest.append({c, look});
    // Selecting never scrolls: the callers decide what comes into view.
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    m_bSelecting = true;
    ShowMarks();
    setTextCursor(first);
    m_bSelecting = false;
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

QTextCharFormat CTranscriptEdit::HighlightLook() const
{
    // Halfway between the selection colour and the background: the text keeps its own colour,
    // and a selection inside the range still stands out.
    const QColor high = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = palette().color(QPalette::Active, QPalette::Base);
    QTextCharFormat look;
    look.setBackground(QColor((high.red() + base.red()) / 2, (high.green() + base.green()) / 2,
                              (high.blue() + base.blue()) / 2));
    return look;
}

void CTranscriptEdit::SetHighlight(int start, int end)
{
    const int length = TextLength();
    m_nHighStart = std::clamp(std::min(start, end), 0, length);
    m_nHighEnd = std::clamp(std::max(start, end), 0, length);
    // With nothing selected the followed range is what the selection commands take, as when
    // it was the selection itself; a selection of the user's own stays theirs.
    if (m_nSelStart == m_nSelEnd)
        m_bOwnSelection = false;
    const QTextCharFormat look = HighlightLook();
    m_highlight.clear();
    for (const QTextCursor& c : ParagraphCursors(m_nHighStart, m_nHighEnd))
        if (c.hasSelection())
            m_highlight.append({c, look});
    ShowMarks();
}

void CTranscriptEdit::ShowMarks()
{
    setExtraSelections(m_highlight + m_selectionRest);
}

void CTranscriptEdit::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // The tint follows the background.
    if (event->type() == QEvent::PaletteChange && !m_highlight.isEmpty()) {
        const QTextCharFormat look = HighlightLook();
        for (ExtraSelection& s : m_highlight)
            s.format = look;
        ShowMarks();
    }
}

void CTranscriptEdit::OnSelectionChanged()
{
    if (m_bSelecting)
        return;
    // The user chose a selection of their own.
    m_bOwnSelection = true;
    if (!m_selectionRest.isEmpty()) {
        m_selectionRest.clear();
        ShowMarks();
    }
    m_nSelStart = textCursor().selectionStart();
    m_nSelEnd = textCursor().selectionEnd();
}

void CTranscriptEdit::SelectAsUser(int anchor, int position, bool keepView)
{
    QTextCursor c(document());
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    setTextCursor(c);
    if (keepView) {
        horizontalScrollBar()->setValue(x);
        verticalScrollBar()->setValue(y);
    }
}

int CTranscriptEdit::CharAt(const QPoint& viewportPos) const
{
    const QTextCursor c = cursorForPosition(viewportPos);
    const int position = c.position();
    // The cursor stands between two characters: the one left of it when the point is.
    if (position > c.block().position() && viewportPos.x() < cursorRect(c).left())
        return position - 1;
    return position;
}

namespace {

enum class Run { None, Han, Hiragana, Katakana, Prolonged };

Run RunOf(char32_t c)
{
    // The prolonged sound mark is written in both kana.
    if (c == 0x30FC || c == 0xFF70)
        return Run::Prolonged;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
        return Run::Han;
    case QChar::Script_Hiragana:
        return Run::Hiragana;
    case QChar::Script_Katakana:
        return Run::Katakana;
    default:
        return Run::None;
    }
}

bool IsKana(Run run)
{
    return run == Run::Hiragana || run == Run::Katakana;
}

// The code point that starts at i, and the one that ends at i.
char32_t PointAt(const QString& text, qsizetype i)
{
    if (QChar::isHighSurrogate(text.at(i).unicode()) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text.at(i + 1).unicode()))
        return QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    return text.at(i).unicode();
}

qsizetype PointBefore(const QString& text, qsizetype i, char32_t* c)
{
    qsizetype from = i - 1;
    if (from > 0 && QChar::isLowSurrogate(text.at(from).unicode()) &&
        QChar::isHighSurrogate(text.at(from - 1).unicode()))
        --from;
    *c = PointAt(text, from);
    return from;
}

qsizetype PointLength(char32_t c)
{
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

} // namespace

void CTranscriptEdit::WordRangeAt(int position, int* start, int* end) const
{
    const int at = std::clamp(position, 0, TextLength());
    *start = *end = at;
    const QTextBlock block = document()->findBlock(at);
    if (!block.isValid())
        return;
    const QString text = block.text();
    qsizetype i = at - block.position();
    if (i >= text.size())
        return;
    // The second half of a surrogate pair belongs to the character before it.
    if (i > 0 && QChar::isLowSurrogate(text.at(i).unicode()) &&
        QChar::isHighSurrogate(text.at(i - 1).unicode()))
        --i;
    const char32_t c = PointAt(text, i);
    Run run = RunOf(c);
    if (run == Run::Prolonged && i > 0) {
        char32_t before = 0;
        PointBefore(text, i, &before);
        run = IsKana(RunOf(before)) ? RunOf(before) : Run::None;
    }
    if (run == Run::Han || IsKana(run)) {
        auto joins = [run](char32_t p) {
            const Run r = RunOf(p);
            return r == run || (IsKana(run) && r == Run::Prolonged);
        };
        qsizetype from = i;
        while (from > 0) {
            char32_t p = 0;
            const qsizetype q = PointBefore(text, from, &p);
            if (!joins(p))
                break;
            from = q;
        }
        qsizetype to = i + PointLength(c);
        while (to < text.size() && joins(PointAt(text, to)))
            to += PointLength(PointAt(text, to));
        *start = block.position() + int(from);
        *end = block.position() + int(to);
        return;
    }
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(i);
    const qsizetype from = words.isAtBoundary() ? i : words.toPreviousBoundary();
    words.setPosition(i);
    const qsizetype to = words.toNextBoundary();
    *start = block.position() + int(std::max<qsizetype>(0, from));
    *end = block.position() + int(to < 0 ? text.size() : to);
}

void CTranscriptEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A press is the user's own choice, whatever it selects.
        m_bOwnSelection = true;
        m_bWordDrag = false;
        // A press inside the selection would start dragging the text away (into nothing: the
        // text is read-only); it starts a new selection, as a press anywhere else does.
        const QTextCursor c = textCursor();
        const int at = cursorForPosition(event->position().toPoint()).position();
        if (c.hasSelection() && !(event->modifiers() & Qt::ShiftModifier) &&
            c.selectionStart() <= at && at <= c.selectionEnd())
            SelectAsUser(c.position(), c.position(), true);
    }
    QTextEdit::mousePressEvent(event);
}

void CTranscriptEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's own handling first: it starts the wait for a third click.
    QTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_bOwnSelection = true;
    WordRangeAt(CharAt(event->position().toPoint()), &m_nWordStart, &m_nWordEnd);
    SelectAsUser(m_nWordStart, m_nWordEnd, true);
    m_bWordDrag = true;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection() && m_nWordEnd > m_nWordStart)
        clipboard->setText(textCursor().selectedText(), QClipboard::Selection);
}

void CTranscriptEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bWordDrag || !(event->buttons() & Qt::LeftButton)) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    // After a double click the selection grows by the same words (Qt's would be whole
    // sentences of text without blanks).
    int start = 0;
    int end = 0;
    const int at = CharAt(event->position().toPoint());
    WordRangeAt(at, &start, &end);
    if (at >= m_nWordEnd)
        SelectAsUser(m_nWordStart, std::max(end, at), false);
    else if (at < m_nWordStart)
        SelectAsUser(m_nWordEnd, start, false);
    else
        SelectAsUser(m_nWordStart, m_nWordEnd, false);
    event->accept();
}

void CTranscriptEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bWordDrag = false;
    QTextEdit::mouseReleaseEvent(event);
}

int CTranscriptEdit::SelStart() const
{
    return m_bOwnSelection ? m_nSelStart : m_nHighStart;
}

int CTranscriptEdit::SelEnd() const
{
    return m_bOwnSelection ? m_nSelEnd : m_nHighEnd;
}

QTextCursor CTranscriptEdit::SelectionCursor() const
{
    QTextCursor c(document());
    const int length = TextLength();
    c.setPosition(std::min(SelStart(), length));
    c.setPosition(std::min(SelEnd(), length), QTextCursor::KeepAnchor);
    return c;
}

QString CTranscriptEdit::SelectedText() const
{
    return SelectionCursor().selectedText();
}
