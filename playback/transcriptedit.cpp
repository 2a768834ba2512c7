#include "playback/transcriptedit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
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
    // The current sentence is shown by the selection: it must not fade while another window
    // has the focus.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
    connect(this, &QTextEdit::selectionChanged, this, &CTranscriptEdit::OnSelectionChanged);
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
    setExtraSelections({});
    m_nSelStart = m_nSelEnd = 0;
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

void CTranscriptEdit::SetSel(int start, int end)
{
    const int length = TextLength();
    m_nSelStart = std::clamp(std::min(start, end), 0, length);
    m_nSelEnd = std::clamp(std::max(start, end), 0, length);
    // A selection across lines would make Qt lay the whole text out at once to find its
    // rectangle. The range is drawn as one selection per paragraph instead: the control's own
    // on the first, extra selections in the selection colours on the rest; the line breaks
    // themselves are not painted.
    QTextDocument* doc = document();
    QTextCursor first;
    QList<ExtraSelection> rest;
    QTextCharFormat look;
    look.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
    look.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
    for (QTextBlock b = doc->findBlock(m_nSelStart); b.isValid(); b = b.next()) {
        const int from = std::max(m_nSelStart, b.position());
        const int to = std::max(from, std::min(m_nSelEnd, b.position() + b.length() - 1));
        QTextCursor c(doc);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        if (first.isNull())
            first = c;
        else if (to > from)
            rest.append({c, look});
        if (b.position() + b.length() >= m_nSelEnd)
            break;
    }
    if (first.isNull())
        first = QTextCursor(doc);
    // Selecting never scrolls: the callers decide what comes into view.
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    m_bSelecting = true;
    setExtraSelections(rest);
    setTextCursor(first);
    m_bSelecting = false;
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void CTranscriptEdit::OnSelectionChanged()
{
    if (m_bSelecting)
        return;
    // The user chose a selection of their own.
    if (!extraSelections().isEmpty())
        setExtraSelections({});
    m_nSelStart = textCursor().selectionStart();
    m_nSelEnd = textCursor().selectionEnd();
}

int CTranscriptEdit::SelStart() const
{
    return m_nSelStart;
}

int CTranscriptEdit::SelEnd() const
{
    return m_nSelEnd;
}

QTextCursor CTranscriptEdit::SelectionCursor() const
{
    QTextCursor c(document());
    const int length = TextLength();
    c.setPosition(std::min(m_nSelStart, length));
    c.setPosition(std::min(m_nSelEnd, length), QTextCursor::KeepAnchor);
    return c;
}

QString CTranscriptEdit::SelectedText() const
{
    return SelectionCursor().selectedText();
}
