// The transcript view's word tools: the lesson's words and phrases marked in the text, the word
// of each sentence while following, word lists, the word under a resting mouse in the small
// popup, and the edit menu's dictionary, translator and new-word book commands.
#include "core/codepage.h"
#include "core/sqlitedb.h"
#include "core/ui/progressdlg.h"
#include "core/ui/showchndlg.h"
#include "core/velmora.h"
#include "platform/windowtimers.h"
#include "playback/playbackclock.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/minihtmldlg.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <sqlite3.h>

#include <algorithm>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// OnlineLookUp posts this command, with an empty argument, to pause a lesson that is playing.
const QString kPauseCommand = u"PelkSoftPlayerPause:"_s;
const QString kBookOpenFailed = u"打开数据文件失败!"_s;
const QString kLessonOpenFailed = u"打开当前播放数据文件失败!"_s;
const QString kNothingToLookUp = u"请选择要查询的词汇。"_s;
const QString kNothingToSave = u"请选择要保存的词汇。"_s;

constexpr int kWarningKind = 2;

const QColor kHoverBack(255, 153, 18);
const QColor kLessonMarkBack(46, 139, 87);
const QColor kListMarkBack(255, 119, 0);

// Blanks are the ASCII space and the ideographic space U+3000. OccurrenceRange leaves both out of
// its counts, so the spacing of a sentence does not shift a stored offset. A tab or any other
// space still counts as a character.
bool IsBlank(QChar c)
{
    return c == u' ' || c == QChar(0x3000);
}

// Offsets in the occurrence tokens count bytes of code page 936, not UTF-16 units: "a中" counts 1 +
// 2 = 3.
int Cp936Bytes(QChar c)
{
    return c.unicode() < 0x80 ? 1 : 2;
}

// Whether a whole read of `table` that failed ends the marks: a damaged page, a schema that does
// not read, more than a read takes or a stop does; a file without the table has nothing to mark.
bool MarksReadFailed(CSqliteDb& db, const QString& table)
{
    // SQLITE_ERROR is a general code that a missing table also gives, so the code alone does not
    // settle it. Only that code, on a read that was not cut and with the table absent, returns
    // false, and the caller then goes on with an empty list.
    return db.ErrorCode() != SQLITE_ERROR || db.WasCut() || db.TableExists(table);
}

// The background matters beyond its colour: ClearWordMarks tells unmarked text from hover and
// word-list marks by the absence of a background property.
QTextCharFormat MarkFormat(const QColor& back)
{
    QTextCharFormat format;
    format.setForeground(Qt::white);
    format.setBackground(back);
    format.setFontWeight(QFont::Bold);
    return format;
}

// A whole number of decimal digits only; -1 otherwise.
int DecimalValue(QStringView text)
{
    const QStringView t = text.trimmed();
    // Nine digits at most keep the value at or below 999999999, which fits a 32-bit int, so the
    // sum below cannot overflow.
    if (t.isEmpty() || t.size() > 9)
        return -1;
    int value = 0;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return -1;
        // For "37" the value goes 0, 3, 37. A sign is not a digit, so "-5" and "+5" both end in
        // -1.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

struct WordListCommand
{
    int id;
    const char16_t* name;
};

// The menu command ids and the list names they stand for. An id that is not here gives an empty
// name, which OnMarkWordList ignores.
const WordListCommand kWordLists[] = {
    {32990, u"MYWORD"}, {32991, u"CET4"},  {32992, u"CET6"},  {32993, u"MASTER"}, {32995, u"ZHUN4"},
    {32996, u"ZHUN8"},  {32997, u"TOEFL"}, {32998, u"IELTS"}, {32999, u"GRE"},
};

} // namespace

// ---- Pure helpers ------------------------------------------------------------------------------

QStringList ParseOccurrenceTokens(const QString& cell)
{
    // Tokens are the texts between a "(" and the next ")": "(take:3:12) (go:4:0)" gives
    // "take:3:12" and "go:4:0". Whatever lies between the pairs is skipped, and the inside of a
    // token is left for MarkOccurrence to check.
    QStringList tokens;
    const QStringView text = QStringView(cell).trimmed();
    qsizetype from = 0;
    // Walks the cell once: a lesson word's cell can hold thousands of tokens.
    while (from < text.size() && text.size() - from >= 2) {
        const qsizetype open = text.indexOf(u'(', from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u')', open + 1);
        // A cut-off cell: nothing after the last "(" can be a token.
        if (close < 0)
            break;
        // The pieces are views into the cell, so text is copied only for a token that is kept.
        // Those shorter than two characters after trimming are dropped.
        const QStringView token = text.sliced(open + 1, close - open - 1).trimmed();
        if (token.size() >= 2)
            tokens << token.toString();
        from = close + 1;
    }
    return tokens;
}

QString CleanHoverWord(const QString& text)
{
    // Trimming comes first, so a line break before the word is gone before breaks turn into cut
    // marks. "take\noff" becomes "take*off" and is cut to "take".
    QString word = text.trimmed();
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(u'\t'), QChar(QChar::ParagraphSeparator),
                         QChar(QChar::LineSeparator)})
        word.replace(c, u'*');
    // The search starts at index 1, so a star in first place does not cut the word down to
    // nothing.
    const qsizetype star = word.indexOf(u'*', 1);
    if (star > 0)
        word.truncate(star);
    // Punctuation goes wherever it stands, so "(Hello)," gives "Hello", while an apostrophe stays
    // in "don't". Text made of these signs alone comes out empty, and OnHoverLookupTimer then
    // looks nothing up.
    word.remove(QRegularExpression(u"[(),.!?\"]"_s));
    return word.trimmed();
}

QPoint PlaceWordPopup(const QPoint& cursor, const QRect& client, const QRect& screen)
{
    constexpr int w = CVelmoraView::kPopupWidth;
    constexpr int h = CVelmoraView::kPopupHeight;
    // The edges are computed as left + width and top + height because QRect::right() and bottom()
    // give one less.
    const int right = client.left() + client.width();
    const int bottom = client.top() + client.height();
    // With room for the whole width the popup opens 20 pixels right of the mouse; otherwise it
    // backs up to 20 pixels inside the view's right edge. Vertically it flips from 20 pixels below
    // the mouse to 20 above it, so it stays off the word until the screen limits move it.
    int left = right - cursor.x() > w - 1 ? cursor.x() + 20 : right - (w + 20);
    int top = bottom - cursor.y() > h - 1 ? cursor.y() + 20 : cursor.y() - (h + 20);
    // Never past an edge of the screen, whatever the view's place on it.
    left = std::clamp(left, screen.left(), std::max(screen.left(), screen.left() + screen.width() - w));
    // The inner max, here and for left, matters when the popup is larger than the screen:
    // std::clamp needs an upper bound no lower than the lower one. The popup then starts at the
    // screen's edge.
    top = std::clamp(top, screen.top(), std::max(screen.top(), screen.top() + screen.height() - h));
    return {left, top};
}

bool OccurrenceRange(const QString& sentence, int byteOffset, const QString& word, int* start,
                     int* length)
{
    if (byteOffset < 0)
        return false;
    const int size = int(sentence.size());
    int i = 0;
    int bytes = 0;
    while (bytes < byteOffset) {
        if (i >= size)
            return false;
        if (!IsBlank(sentence.at(i)))
            bytes += Cp936Bytes(sentence.at(i));
        ++i;
    }
    // In "中a" an offset of 1 overshoots: the first character takes the count to 2.
    if (bytes != byteOffset)
        return false; // the offset falls inside a character
    // The walk stops right after the last counted character, so blanks before the word are still
    // ahead; without this step the mark would open on a space.
    while (i < size && IsBlank(sentence.at(i)))
        ++i;
    // Blanks in a phrase do not count either: "give up" has 6 letters, and it still covers its
    // place when the sentence has two spaces between the words.
    int letters = 0;
    for (const QChar c : word)
        if (!IsBlank(c))
            ++letters;
    if (letters == 0)
        return false;
    int j = i;
    while (letters > 0 && j < size) {
        if (!IsBlank(sentence.at(j)))
            --letters;
        ++j;
    }
    // The sentence ended before the word's letters were used up, so the offset and the word do not
    // belong to this sentence.
    if (letters > 0)
        return false;
    *start = i;
    *length = j - i;
    return true;
}

QString CVelmoraView::WordListName(int id)
{
    for (const WordListCommand& list : kWordLists)
        if (list.id == id)
            return QString::fromUtf16(list.name);
    return QString();
}

// ---- Marks -------------------------------------------------------------------------------------

void CVelmoraView::ClearMarkTables()
{
    // Only the ranges in the text go. The sentence and word pairs in m_arrSentenceWords are a
    // separate table, which the lesson marking commands empty themselves.
    m_marks.clear();
}

// The list and the flags describe the same blocks and must go together: the list is what clearing
// walks, the flags answer whether a block is already in it. No format is taken off a layout here.
void CVelmoraView::ForgetMarkedBlocks()
{
    m_markedBlocks.clear();
    m_blockMarked.clear();
}

void CVelmoraView::AddMarkFormats(std::vector<std::pair<int, int>> ranges)
{
    // Lesson marks are formats of the blocks' layouts, not of the text: thousands of them
    // then cost one layout of the text, not a split of the text at every mark.
    QTextDocument* doc = m_pEdit->document();
    const int length = m_pEdit->TextLength();
    const QTextCharFormat format = MarkFormat(kLessonMarkBack);
    // The walk below only moves forward through the blocks, so it needs the ranges in order of
    // their start.
    if (!std::is_sorted(ranges.begin(), ranges.end()))
        std::sort(ranges.begin(), ranges.end());
    // One walk through the blocks, in step with the sorted ranges.
    QTextBlock block = doc->findBlock(ranges.empty() ? 0 : std::clamp(ranges.front().first, 0, length));
    int blockStart = block.isValid() ? block.position() : 0;
    // The span begins empty, with its start at the end of the text and its end at 0; each block
    // that takes formats widens it. One refresh then covers them all.
    int dirtyFrom = length;
    int dirtyTo = 0;
    QList<QTextLayout::FormatRange> formats;
    // Writes all the formats collected for the current block at once, and must run before the walk
    // leaves that block, since the positions in them count from its start.
    auto flush = [&] {
        if (formats.isEmpty() || !block.layout())
            return;
        QTextLayout* layout = block.layout();
        const size_t number = size_t(block.blockNumber());
        if (m_blockMarked.size() <= number)
            m_blockMarked.resize(size_t(doc->blockCount()), 0);
        // setFormats replaces the whole list, so the marks of an earlier call are put in front of
        // the new ones; otherwise a second call would wipe the first.
        if (m_blockMarked[number])
            formats = layout->formats() + formats;
        layout->setFormats(formats);
        // The number is listed only the first time, so ClearWordMarks meets each block once.
        if (!m_blockMarked[number]) {
            m_blockMarked[number] = 1;
            m_markedBlocks.push_back(int(number));
        }
        dirtyFrom = std::min(dirtyFrom, blockStart);
        dirtyTo = std::max(dirtyTo, blockStart + block.length());
        formats.clear();
    };
    for (auto [start, end] : ranges) {
        start = std::clamp(start, 0, length);
        end = std::clamp(end, 0, length);
        while (start < end && block.isValid()) {
            const int blockEnd = blockStart + block.length() - 1; // its line break
            if (start > blockEnd) {
                flush();
                blockStart += block.length();
                block = block.next();
                continue;
            }
            // A range over a line break is split per block. With "abc" and "def" as blocks at 0
            // and 4, the range 2 to 6 gives one character at offset 2 of the first block, then
            // moves to 4 and gives two characters at offset 0 of the second. The break itself is
            // never marked.
            const int piece = std::min(end, blockEnd) - start;
            if (piece > 0)
                formats.append({start - blockStart, piece, format});
            start = std::min(end, blockEnd) == end ? end : blockEnd + 1;
        }
    }
    // The last block with marks has no later range to push the walk past it, so it is written
    // here.
    flush();
    // A block's length counts its separator, so for the last block the span can pass the end of
    // the text and is cut back.
    if (dirtyTo > dirtyFrom)
        RefreshMarkedText(dirtyFrom, std::min(dirtyTo, length));
}

void CVelmoraView::RefreshMarkedText(int from, int to)
{
    // New layout formats leave the blocks without lines until they are laid out again.
    m_pEdit->document()->markContentsDirty(from, to - from);
}

// Takes off both kinds of mark: the layout formats of the lesson's words and phrases, then the
// formats that hover and word lists put on the text itself. The hover ranges in m_marks go too,
// but the toggles of the marking commands and m_arrSentenceWords are the callers' to reset.
void CVelmoraView::ClearWordMarks()
{
    QTextDocument* doc = m_pEdit->document();
    const int length = m_pEdit->TextLength();
    if (!m_markedBlocks.empty()) {
        int dirtyFrom = length;
        int dirtyTo = 0;
        for (const int number : std::as_const(m_markedBlocks)) {
            const QTextBlock b = doc->findBlockByNumber(number);
            if (!b.isValid() || !b.layout())
                continue;
            b.layout()->clearFormats();
            dirtyFrom = std::min(dirtyFrom, b.position());
            dirtyTo = std::max(dirtyTo, b.position() + b.length());
        }
        if (dirtyTo > dirtyFrom)
            RefreshMarkedText(dirtyFrom, std::min(dirtyTo, length));
        // Block numbers hold only while the text keeps its blocks, so they are dropped as soon as
        // their formats are gone.
        ForgetMarkedBlocks();
    }
    // Hover and word-list marks are formats of the text itself.
    if (m_bTextMarks && length > 0) {
        m_bTextMarks = false;
        // Every mark has a background and unmarked text has none: the first unmarked text
        // gives the colour and weight that marks go back to (a mark may open the text).
        QTextCharFormat plain;
        // If each fragment has a background, plain stays an empty format, and the loop below
        // simply removes the three properties from the marked text.
        bool found = false;
        for (QTextBlock b = doc->begin(); b.isValid() && !found; b = b.next())
            for (auto it = b.begin(); !it.atEnd() && !found; ++it)
                if (!it.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush)) {
                    plain = it.fragment().charFormat();
                    found = true;
                }
        // The presence of the background is compared as well as its value, since background() also
        // returns a brush for text that has none. A fragment that differs only in colour or weight
        // counts as marked too.
        auto looksPlain = [&plain](const QTextCharFormat& f) {
            return f.foreground() == plain.foreground() && f.background() == plain.background() &&
                   f.fontWeight() == plain.fontWeight() &&
                   f.hasProperty(QTextFormat::BackgroundBrush) ==
                       plain.hasProperty(QTextFormat::BackgroundBrush);
        };
        // Changing a fragment merges it with its neighbours: collect first, then change.
        struct Change
        {
            int position;
            int length;
            QTextCharFormat format;
        };
        std::vector<Change> changes;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                QTextCharFormat format = f.charFormat();
                if (looksPlain(format))
                    continue;
                // Only the three properties that MarkFormat sets are put back; font family, size
                // and the rest of the fragment's format stay.
                for (const int property : {int(QTextFormat::ForegroundBrush),
                                           int(QTextFormat::BackgroundBrush),
                                           int(QTextFormat::FontWeight)}) {
                    if (plain.hasProperty(property))
                        format.setProperty(property, plain.property(property));
                    else
                        format.clearProperty(property);
                }
                changes.push_back({f.position(), f.length(), format});
            }
        }
        // One edit block makes the changes a single step for the document. They alter formats and
        // not characters, so the collected positions stay right throughout.
        QTextCursor edit(doc);
        edit.beginEditBlock();
        for (const Change& change : changes) {
            edit.setPosition(change.position);
            edit.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
            edit.setCharFormat(change.format);
        }
        edit.endEditBlock();
    }
    ClearMarkTables();
    m_pEdit->SetSel(0, 0);
}

void CVelmoraView::OnClearWordMarks()
{
    ClearWordMarks();
}

// For a single mark, at the cost of a refresh of its own. MarkOccurrences collects its ranges and
// calls AddMarkFormats once instead.
void CVelmoraView::MarkRange(int start, int end)
{
    AddMarkFormats({{start, end}});
}

// Reads a token of the form word:sentence:offset, as in "take off:12:8". It fills two tables: the
// pairs that ShowSentenceWord searches, and the ranges in m_marks that are painted and that the
// hover look-up tests. A malformed token is skipped without a message.
void CVelmoraView::MarkOccurrence(const QString& token)
{
    const qsizetype firstColon = token.indexOf(u':');
    const qsizetype lastColon = token.lastIndexOf(u':');
    // Rejects a token with no colon, with nothing before the first one, or with only one. An extra
    // colon lands in the middle part, which then is not a number and fails the next test.
    if (firstColon <= 0 || lastColon == firstColon)
        return;
    const QStringView view(token);
    const int sentence = DecimalValue(view.sliced(firstColon + 1, lastColon - firstColon - 1));
    const int offset = DecimalValue(view.sliced(lastColon + 1));
    if (sentence < 0 || sentence >= SentenceCount() || offset < 0)
        return;
    // The tokens of one cell share their word: they share its text too.
    if (QStringView(token).left(firstColon) != m_strLastTokenWord)
        m_strLastTokenWord = token.left(firstColon);
    const QString word = m_strLastTokenWord;
    // Number texts are made once and shared by all pairs. Entry k holds the text of k: with two
    // entries and sentence 4, the loop adds "2", "3" and "4".
    while (m_sentenceNumbers.size() <= sentence)
        m_sentenceNumbers << QString::number(m_sentenceNumbers.size());
    // Stored before the place is worked out, so the word can still be shown for its sentence when
    // no range is found.
    m_arrSentenceWords << m_sentenceNumbers.at(sentence) << word;

    int base = 0;
    // In this layout a sentence's text starts at paragraph 2 * sentence, so sentence 3 is at
    // paragraph 6. The other layouts use the recorded start, and "para" adds the sentence's extra
    // offset to it.
    if (IsLayout(u"engchn"_s)) {
        base = m_pEdit->ParagraphStart(2 * sentence);
        if (base < 0)
            return;
    } else {
        base = theApp.SentenceRecords[size_t(sentence)].fgnstartpos;
        if (IsLayout(u"para"_s))
            base += theApp.g_nLineExtraOffset[size_t(sentence)];
    }
    int start = 0;
    int length = 0;
    // The lines have a bound of their own, tested first because at() must not be given an index
    // past the end.
    if (sentence >= theApp.ForeignLines.size() ||
        !OccurrenceRange(theApp.ForeignLines.at(sentence), offset, word, &start, &length))
        return;
    m_marks.push_back({base + start, base + start + length, word});
    if (!m_bBatchMarks)
        MarkRange(base + start, base + start + length);
}

// The table name picks the way in: without one the file is opened as the word book, with one as a
// lesson limited to that table. On failure the message has been shown, so callers just return.
bool CVelmoraView::OpenLessonDb(CSqliteDb& db, const QString& path, const QString& failure,
                                const QString& table)
{
    // Reading only: nothing here changes a lesson or the book. A lesson comes from outside:
    // only its stored rows are read, and nothing is written beside it.
    const bool opened = table.isEmpty()
                            ? !path.isEmpty() && db.OpenBounded(path, CSqliteDb::OpenMode::ReadOnly)
                            : db.OpenLesson(path, {table});
    if (!opened) {
        theApp.ShowTimedMessage(failure, u"error"_s, 5000);
        return false;
    }
    return true;
}

// Expects m_arrOccurrences to be filled. Only marks added by this call are painted; those already
// in m_marks before it are not painted again.
void CVelmoraView::MarkOccurrences()
{
    // The text is laid out again once, not after every mark.
    const size_t first = m_marks.size();
    // A token adds at most one mark and exactly two entries of m_arrSentenceWords or none, so
    // these sizes are enough for the whole loop.
    m_marks.reserve(first + size_t(m_arrOccurrences.size()));
    m_arrSentenceWords.reserve(m_arrSentenceWords.size() + 2 * m_arrOccurrences.size());
    m_bBatchMarks = true;
    for (const QString& token : std::as_const(m_arrOccurrences))
        MarkOccurrence(token);
    m_bBatchMarks = false;
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(m_marks.size() - first);
    for (size_t k = first; k < m_marks.size(); ++k)
        ranges.emplace_back(m_marks[k].start, m_marks[k].end);
    AddMarkFormats(std::move(ranges));
    m_pEdit->verticalScrollBar()->setValue(0);
}

// A toggle: the second use only clears. Otherwise the words of the book are matched with the
// lesson's list, and the occurrences of those found in both are marked. Word and phrase marks
// exclude each other, so the phrase toggle is reset here.
void CVelmoraView::OnMarkLessonWords()
{
    m_arrSentenceWords.clear();
    ClearWordMarks();
    m_bLessonPhraseMarks = 0;
    if (m_bLessonWordMarks) {
        m_bLessonWordMarks = 0;
        return;
    }
    m_bLessonWordMarks = 1;

    m_arrBookWords.clear();
    // The whole command is one bounded read of the book and one of the lesson's list, however
    // many words the book holds; a quit (the window's close, SIGTERM) stops it at once.
    CReadStop stop(nullptr, QEventLoop::ExcludeUserInputEvents);
    {
        CSqliteDb book;
        if (!OpenLessonDb(book, theApp.g_strNewWordBookPath, kBookOpenFailed))
            return;
        book.BoundWork(kReadWorkSteps, stop.Check());
        QueryResult words;
        // A book without the table passes this test with no rows, and the command goes on with
        // nothing to match.
        if (!book.QueryAll(u"select stroriginalword from tablename ;"_s, words) &&
            MarksReadFailed(book, u"tablename"_s)) {
            // A book larger than a read takes, or one that cannot be read, marks nothing rather
            // than part of its words.
            if (!stop.Stopped())
                theApp.ShowTimedMessage(book.WasCut() ? BookTooLargeText() : kBookOpenFailed,
                                        u"error"_s, 5000);
            m_bLessonWordMarks = 0;
            return;
        }
        // Cells lie in one flat list, with the data starting at row 1: in a table of three
        // columns, the second cell of row 2 is at 2 * 3 + 1 = 7.
        for (int row = 1; row <= words.rows; ++row) {
            const QString w = words.cells.value(row * words.columns).trimmed();
            if (Cp936Length(w) >= 2)
                m_arrBookWords << w;
        }
    }

    m_arrOccurrences.clear();
    {
        CSqliteDb lesson;
        if (!OpenLessonDb(lesson, theApp.g_strCurSubtitlePath, kBookOpenFailed, u"wordlist"_s))
            return;
        lesson.BoundWork(kReadWorkSteps, stop.Check());
        QueryResult rows;
        if (!lesson.QueryAll(u"select * from wordlist ;"_s, rows) &&
            MarksReadFailed(lesson, u"wordlist"_s)) {
            // A list larger than a read takes, too slow to read or damaged marks nothing.
            if (!stop.Stopped())
                theApp.ShowTimedMessage(kBookOpenFailed, u"error"_s, 5000);
            m_bLessonWordMarks = 0;
            return;
        }
        // Each book word takes the first row of its word, as a look-up of it would.
        QHash<QString, QString> tokens;
        // The second column is read with at(), so a result with fewer than two columns is left
        // alone.
        if (rows.columns >= 2)
            for (int row = 1; row <= rows.rows; ++row)
                if (const QString& word = rows.cells.at(row * rows.columns);
                    !tokens.contains(word))
                    tokens.insert(word, rows.cells.at(row * rows.columns + 1));
        // The match is exact, including case: a book word "Take" does not find a list entry
        // "take". Tokens come in the order of the book, not of the text; AddMarkFormats sorts the
        // ranges later.
        for (const QString& w : std::as_const(m_arrBookWords))
            if (const auto found = tokens.constFind(w); found != tokens.cend())
                m_arrOccurrences << ParseOccurrenceTokens(*found);
    }

    MarkOccurrences();
}

// Works like OnMarkLessonWords but without the book: each row of the lesson's phrase list is
// marked. While this toggle is on, the hover look-up takes a whole marked phrase instead of a
// single word.
void CVelmoraView::OnMarkLessonPhrases()
{
    ClearMarkTables();
    m_arrSentenceWords.clear();
    ClearWordMarks();
    m_bLessonWordMarks = 0;
    if (m_bLessonPhraseMarks) {
        m_bLessonPhraseMarks = 0;
        return;
    }
    m_bLessonPhraseMarks = 1;
    m_arrOccurrences.clear();
    {
        CSqliteDb lesson;
        if (!OpenLessonDb(lesson, theApp.g_strCurSubtitlePath, kLessonOpenFailed,
                          u"phaselist"_s))
            return;
        QueryResult rows;
        if (!lesson.QueryAll(u" select * from phaselist  ;"_s, rows) &&
            MarksReadFailed(lesson, u"phaselist"_s)) {
            theApp.ShowTimedMessage(kLessonOpenFailed, u"error"_s, 5000);
            m_bLessonPhraseMarks = 0;
            return;
        }
        if (rows.columns >= 2)
            for (int row = 1; row <= rows.rows; ++row)
                m_arrOccurrences << ParseOccurrenceTokens(rows.cells.value(row * rows.columns + 1));
    }
    MarkOccurrences();
}

void CVelmoraView::OnShowSentenceWords()
{
    m_bShowSentenceWords = m_bShowSentenceWords ? 0 : 1;
    // No sentence has the index -1, so the remembered sentence cannot equal a real one after a
    // switch.
    m_nLastWordSentence = -1;
}

// Searches the pairs that MarkOccurrence stored, number at even places and word after it. Only the
// first word found for the sentence is looked up; a sentence without one leaves the pane as it is.
void CVelmoraView::ShowSentenceWord(int sentence)
{
    const QString number = QString::number(sentence);
    for (qsizetype k = 0; k + 1 < m_arrSentenceWords.size(); k += 2) {
        if (m_arrSentenceWords.at(k) != number)
            continue;
        ShowWordPane(true);
        if (m_pWordPane)
            m_pWordPane->LookUpWord(m_arrSentenceWords.at(k + 1));
        return;
    }
}

void CVelmoraView::OnMarkWordList(int id)
{
    const QString name = WordListName(id);
    if (name.isEmpty())
        return;
    // Choosing the list that is already marked turns it off.
    if (theApp.g_strMarkedWordList == name) {
        theApp.g_strMarkedWordList.clear();
        ClearWordMarks();
        return;
    }
    theApp.g_strMarkedWordList = name;
    MarkListWords();
}

void CVelmoraView::MarkListWords()
{
    if (m_arrListWords.isEmpty())
        return;
    auto progress = std::make_unique<CProgressDlg>();
    progress->Begin(int(m_arrListWords.size()));
    for (qsizetype i = 0; i < m_arrListWords.size(); ++i) {
        HighlightWord(m_arrListWords.at(i).trimmed());
        progress->Step(int(i + 1));
        // Lets the progress window repaint during a long list, while keys and clicks wait, so no
        // command of the user can start in the middle of the marking.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Marks each whole-word match, in either case since find ignores case by default. These are
// formats of the text itself, so m_bTextMarks must be set for ClearWordMarks to look for them.
void CVelmoraView::HighlightWord(const QString& word)
{
    if (word.isEmpty())
        return;
    QTextDocument* doc = m_pEdit->document();
    const QTextCharFormat format = MarkFormat(kListMarkBack);
    QTextCursor from(doc);
    // The search starts at position 5, or at the end of a shorter text, where setPosition would
    // otherwise be out of range.
    from.setPosition(std::min(5, m_pEdit->TextLength()));
    for (;;) {
        QTextCursor found = doc->find(word, from, QTextDocument::FindWholeWords);
        if (found.isNull())
            break;
        found.mergeCharFormat(format);
        m_bTextMarks = true;
        // Continuing from the end of the match is what lets the loop finish; the format change
        // moves no characters, so that position still holds.
        from.setPosition(found.selectionEnd());
    }
}

// ---- The word under a resting mouse ------------------------------------------------------------

void CVelmoraView::OnMouseWordCapture()
{
    // The rest timer and the look-up timer start and stop together, since OnHoverLookupTimer acts
    // only when rest ticks have been counted.
    if (!FlagOn(theApp.g_strMouseWordCapture)) {
        theApp.g_strMouseWordCapture = u"true"_s;
        m_pTimers->SetTimer(kRestTimer, 100);
        m_pTimers->SetTimer(kHoverLookupTimer, 1000);
    } else {
        theApp.g_strMouseWordCapture.clear();
        m_pTimers->KillTimer(kRestTimer);
        m_pTimers->KillTimer(kHoverLookupTimer);
    }
    m_bPopupShown = 0;
}

// Besides returning the word, this leaves its limits in m_nHoverWordStart and m_nHoverWordEnd,
// which the highlight then starts from.
QString CVelmoraView::GetWordAt(int position)
{
    QTextCursor c(m_pEdit->document());
    c.setPosition(std::clamp(position, 0, m_pEdit->TextLength()));
    c.movePosition(QTextCursor::StartOfWord);
    m_nHoverWordStart = c.position();
    c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    m_nHoverWordEnd = c.position();
    QString word = c.selectedText();
    // selectedText gives a paragraph break as U+2029 and not as a newline, so that is the sign to
    // strip.
    while (!word.isEmpty() && (word.front() == u'\r' || word.front() == QChar::ParagraphSeparator))
        word.remove(0, 1);
    return word;
}

void CVelmoraView::HighlightRange(int start, int end)
{
    QTextCursor c(m_pEdit->document());
    const int length = m_pEdit->TextLength();
    // The format of the range's first character, to put back when the popup goes.
    c.setPosition(std::clamp(start + 1, 0, length));
    // charFormat describes the character before the cursor, hence the + 1 above. One saved format
    // serves the whole range, so a second highlight before UnhighlightRange would overwrite it.
    m_cfSaved = c.charFormat();
    c.setPosition(std::clamp(start, 0, length));
    c.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
    // Through a cursor of its own: the learner's selection and the current sentence's
    // highlight stay as they are.
    c.mergeCharFormat(MarkFormat(kHoverBack));
    m_bTextMarks = true;
}

void CVelmoraView::UnhighlightRange(int start, int end)
{
    QTextCursor c(m_pEdit->document());
    const int length = m_pEdit->TextLength();
    c.setPosition(std::clamp(start, 0, length));
    c.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
    // This replaces the format where the highlight merged into it: merging the saved one could not
    // remove a background that it lacks.
    c.setCharFormat(m_cfSaved);
}

QWidget* CVelmoraView::Popup() const
{
    return theApp.g_dlgWordBrowser;
}

// Runs a look-up once per rest of the mouse, and not while a popup is up. It finds the word,
// highlights it, looks it up, then places and fills the popup; OnPopupTimer undoes the highlight
// and lets the next look-up through.
void CVelmoraView::OnHoverLookupTimer()
{
    if (!FlagOn(theApp.g_strMouseWordCapture) || m_nRestTicks <= 0 || m_bPopupShown ||
        theApp.g_nRibbonCategory != 1)
        return;
    m_nRestTicks = 0;
    const QPoint cursor = QCursor::pos();
    QWidget* viewport = m_pEdit->viewport();
    // QCursor::pos() is in screen coordinates, so the viewport's rectangle is brought into them
    // too; cursorForPosition below needs the reverse.
    const QRect client(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    if (!client.contains(cursor))
        return;
    const int c = m_pEdit->cursorForPosition(viewport->mapFromGlobal(cursor)).position();

    QString word;
    bool inMark = false;
    if (m_bLessonPhraseMarks) {
        for (const MarkedRange& mark : m_marks) {
            // Both ends count as inside: for a mark from 10 to 17, position 17, just after its
            // last character, still picks the phrase.
            if (mark.start <= c && c <= mark.end) {
                m_nHoverWordStart = mark.start;
                m_nHoverWordEnd = mark.end;
                word = mark.word;
                inMark = true;
                break;
            }
        }
    }
    if (!inMark)
        word = GetWordAt(c);
    word = CleanHoverWord(word);
    // The same word twice in a row is not looked up again.
    if (word.isEmpty() || word == m_strLastHoverWord)
        return;
    // The end follows the cleaned word, which may be shorter than what was picked up: start 40 and
    // "take" give 44. The same limits are used later to remove the highlight.
    m_nHoverWordEnd = m_nHoverWordStart + int(word.size());
    HighlightRange(m_nHoverWordStart, m_nHoverWordEnd);
    m_strLastHoverWord = word;
    // Set before the pane's look-up runs; OnLocalDictLookup clears it, which tells a look-up for
    // the popup from one asked for in the menu.
    theApp.g_strPopupLookup = u"true"_s;
    const bool local = theApp.g_strDictMode == u"OnWordHome";
    if (local && m_pWordPane)
        m_pWordPane->LookUpWord(word);
    theApp.g_strQuietSave = u"true"_s;

    QWidget* popup = Popup();
    if (!popup)
        return;
    // screenAt returns null when no screen holds the point; the primary screen, and at last the
    // view itself, then supply the limits.
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : client;
    popup->setGeometry(QRect(PlaceWordPopup(cursor, client, screenRect),
                             QSize(kPopupWidth, kPopupHeight)));
    popup->show();
    m_bPopupShown = 1;

    auto* browser = static_cast<CMiniHtmlDlg*>(popup);
    // The dictionary mode chooses the page: the online mode opens the search address and records
    // the word, the local mode opens the entry page on disk, or the search address when there is
    // no local result.
    if (!local) {
        browser->Navigate(SearchDictionaryAddress(word));
        // A word already in the history is not added and does not move the index. A new one puts
        // the index on itself: the third entry gives 2.
        if (!theApp.g_arrLookupHistory.contains(word)) {
            theApp.g_arrLookupHistory << word;
            theApp.g_nLookupHistoryIndex = int(theApp.g_arrLookupHistory.size()) - 1;
        }
    } else if (!FlagOn(theApp.g_strLookupResult)) {
        browser->Navigate(SearchDictionaryAddress(word));
    } else {
        browser->Navigate(QUrl::fromLocalFile(theApp.g_strDictEntryPagePath));
    }
    m_pTimers->SetTimer(kPopupTimer, 2000);
}

void CVelmoraView::OnPopupTimer()
{
    QWidget* popup = Popup();
    const QPoint cursor = QCursor::pos();
    const QRect r = popup ? popup->geometry() : QRect();
    // While the mouse is inside the popup nothing changes and the timer keeps running, so the test
    // repeats until it leaves. A mouse exactly on the edge counts as outside.
    if (popup && r.left() < cursor.x() && cursor.x() < r.left() + kPopupWidth &&
        r.top() < cursor.y() && cursor.y() < r.top() + kPopupHeight)
        return;
    m_pTimers->KillTimer(kPopupTimer);
    if (popup)
        popup->hide();
    m_bPopupShown = 0;
    // OnHoverLookupTimer returns early while the popup is shown, so it has not moved these limits
    // since the highlight was made.
    UnhighlightRange(m_nHoverWordStart, m_nHoverWordEnd);
}

// ---- Look-ups of the edit menu -----------------------------------------------------------------

void CVelmoraView::ShowWordPane(bool show)
{
    // Acts only on a pane that is hidden; one already visible is neither shown nor docked again.
    // With show false, a hidden pane is only docked.
    if (!m_pWordPane || m_pWordPane->isVisible())
        return;
    if (show)
        m_pWordPane->ShowPane();
    if (m_dockWordPane)
        m_dockWordPane();
}

// The mode is switched before the selection is tested, so even with nothing selected later hover
// look-ups go online. Callers build the address from the same selection.
void CVelmoraView::OnlineLookUp(const QUrl& address)
{
    theApp.g_strDictMode = u"OnWordWeb"_s;
    m_strSelection = TrimmedSelection();
    if (m_strSelection.isEmpty())
        return;
    ShowWordPane(true);
    theApp.g_strCurWord = m_strSelection;
    if (m_pWordPane && m_pWordPane->WordBox())
        m_pWordPane->WordBox()->setText(m_strSelection);
    // The text is percent-encoded: it can never reach another part of the address.
    m_strUrl = address;
    if (m_pWordPane) {
        // ShowWordPane does nothing for a visible pane, so the pane is asked to show itself here
        // in either case.
        m_pWordPane->ShowPane();
        if (m_pWordPane->BrowserView())
            m_pWordPane->BrowserView()->Navigate(m_strUrl);
    }
    HideCaption();
    // The pause is sent only while playing, so a lesson that is already paused or stopped gets no
    // command.
    if (m_pPlayer && m_pPlayer->GetState() == CPlaybackClock::kPlaying) {
        theApp.PostFrameStringCommand(kPauseCommand, QString());
        if (m_refreshTracks)
            m_refreshTracks();
    }
}

void CVelmoraView::OnHujiangDict()
{
    // With nothing selected an address is still built, but OnlineLookUp tests the selection itself
    // and returns before using it. The two translator commands rely on the same test.
    OnlineLookUp(OnlineDictionaryAddress(TrimmedSelection()));
}

void CVelmoraView::OnBaiduTranslate()
{
    OnlineLookUp(TranslatorAddressA(TrimmedSelection()));
}

void CVelmoraView::OnGoogleTranslate()
{
    OnlineLookUp(TranslatorAddressB(TrimmedSelection()));
}

// Switches hover look-ups to the local dictionary as well, even when the empty selection ends the
// command with a message.
void CVelmoraView::OnLocalDictLookup()
{
    theApp.g_strDictMode = u"OnWordHome"_s;
    const QString word = TrimmedSelection();
    if (word.isEmpty()) {
        theApp.ShowTimedMessageCode(kWarningKind, kNothingToLookUp, 3);
        return;
    }
    theApp.g_strPopupLookup.clear();
    // Read before the look-up, which may show the pane; afterwards it could no longer be told
    // whether docking is needed.
    const bool wasVisible = m_pWordPane && m_pWordPane->isVisible();
    theApp.g_strCurWord = word;
    if (!m_pWordPane)
        return;
    if (m_pWordPane->WordBox())
        m_pWordPane->WordBox()->setText(word);
    m_pWordPane->LookUpWord(word);
    // Docked and sized once the look-up has shown it: a hidden pane takes no size.
    if (!wasVisible && m_dockWordPane)
        m_dockWordPane();
}

void CVelmoraView::OnSaveSelectionToWordBook()
{
    const QString word = TrimmedSelection();
    if (word.isEmpty()) {
        theApp.ShowTimedMessageCode(kWarningKind, kNothingToSave, 3);
        return;
    }
    if (m_pWordPane)
        m_pWordPane->SaveWordToBook(word);
}

// Unlike OnlineLookUp, this leaves the dictionary mode, the current word, the word box and the
// playback as they are.
void CVelmoraView::OnTranslateSelection()
{
    if (SelectionStart() >= SelectionEnd())
        return;
    m_strSelection = TrimmedSelection();
    // A selection of blanks passes the range test above and is stopped here.
    if (m_strSelection.isEmpty())
        return;
    m_strUrl = SiteAddress(theApp.g_strTranslatorSite2, u"/?hl=zh-CN&tab=wT#en/zh-CN/"_s,
                           m_strSelection);
    ShowWordPane(true);
    if (m_pWordPane) {
        m_pWordPane->ShowPane();
        if (m_pWordPane->BrowserView())
            m_pWordPane->BrowserView()->Navigate(m_strUrl);
    }
}
