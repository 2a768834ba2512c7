#include "playback/transcriptedit.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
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
    // The current sentence is shown by the selection: it must not fade while another window
    // has the focus.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
}

void CTranscriptEdit::SetText(const QString& text)
{
    // A new text starts without the formats of the old one (QTextEdit would carry over the
    // format at the caret).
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

QTextBlock CTranscriptEdit::BlockOfLine(int line, int* lineInBlock) const
{
    *lineInBlock = 0;
    if (line < 0)
        return {};
    QTextDocument* doc = document();
    if (!Wraps())
        return doc->findBlockByNumber(line);
    int first = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const int n = LinesOfBlock(doc, b);
        if (line < first + n) {
            *lineInBlock = line - first;
            return b;
        }
        first += n;
    }
    return {};
}

int CTranscriptEdit::LineCount() const
{
    QTextDocument* doc = document();
    if (!Wraps())
        return doc->blockCount();
    int n = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        n += LinesOfBlock(doc, b);
    return n;
}

int CTranscriptEdit::LineFromChar(int position) const
{
    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlock(std::clamp(position, 0, TextLength()));
    if (!Wraps())
        return block.blockNumber();
    int line = 0;
    for (QTextBlock b = doc->begin(); b.isValid() && b != block; b = b.next())
        line += LinesOfBlock(doc, b);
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
    // The scroll range follows the laid-out height: lay the text out to its end first.
    document()->documentLayout()->blockBoundingRect(document()->lastBlock());
    const int target = std::clamp(FirstVisibleLine() + lines, 0, std::max(0, LineCount() - 1));
    QScrollBar* bar = verticalScrollBar();
    const QSizeF size = document()->documentLayout()->documentSize();
    bar->setRange(0, std::max(0, int(std::ceil(size.height())) - viewport()->height()));
    bar->setValue(target == 0 ? 0 : int(std::floor(LineTop(target))));
}

QPoint CTranscriptEdit::PosFromChar(int position) const
{
    QTextCursor c(document());
    c.setPosition(std::clamp(position, 0, TextLength()));
    return cursorRect(c).topLeft();
}

int CTranscriptEdit::LineDistance() const
{
    if (LineCount() < 2)
        return 0;
    return PosFromChar(LineIndex(1)).y() - PosFromChar(LineIndex(0)).y();
}

void CTranscriptEdit::SetTextMargins(int left, int right)
{
    setViewportMargins(left, 0, right, 0);
}

void CTranscriptEdit::SetSel(int start, int end)
{
    const int length = TextLength();
    QTextCursor c(document());
    c.setPosition(std::clamp(start, 0, length));
    c.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
    // Selecting never scrolls: the callers decide what comes into view.
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    setTextCursor(c);
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

int CTranscriptEdit::SelStart() const
{
    return textCursor().selectionStart();
}

int CTranscriptEdit::SelEnd() const
{
    return textCursor().selectionEnd();
}
