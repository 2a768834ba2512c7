// The transcript's text control: lines, positions and scrolling, with and without wrapping; the
// highlight beside the user's selection; the words a double click selects.
#include "playback/transcriptedit.h"
#include "support/mousegesture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QString NumberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << u"第%1行 line"_s.arg(i);
    return lines.join(u'\n');
}

class TranscriptEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit.resize(400, 300);
        edit.show();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers,
                        key == Qt::Key_Space ? u" "_s : QString());
        QApplication::sendEvent(&edit, &event);
    }
    // A point in the left part of the character at `position`, and in the right part.
    QPoint LeftOf(int position) const
    {
        return edit.PosFromChar(position) + QPoint(2, edit.cursorRect().height() / 2);
    }
    QPoint RightOf(int position) const
    {
        return QPoint(edit.PosFromChar(position + 1).x() - 2, LeftOf(position).y());
    }
    QWidget* Viewport() { return edit.viewport(); }
    CTranscriptEdit edit;
};

TEST_F(TranscriptEdit, UnwrappedLinesArePositionsOfTheText)
{
    edit.SetText(u"ab\ncde\n\nf"_s);
    EXPECT_EQ(edit.LineCount(), 4);
    const int starts[] = {0, 3, 7, 8};
    const int lengths[] = {2, 3, 0, 1};
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(edit.LineIndex(line), starts[line]) << line;
        EXPECT_EQ(edit.LineLength(line), lengths[line]) << line;
    }
    EXPECT_EQ(edit.LineIndex(4), -1);
    EXPECT_EQ(edit.LineIndex(-1), -1);
    EXPECT_EQ(edit.LineLength(4), 0);
    const std::pair<int, int> charToLine[] = {{-1, 0}, {0, 0}, {2, 0}, {3, 1},
                                              {6, 1},  {7, 2}, {8, 3}, {100, 3}};
    for (const auto& [position, line] : charToLine)
        EXPECT_EQ(edit.LineFromChar(position), line) << position;
}

TEST_F(TranscriptEdit, CarriageReturnsCountAsOneLineBreak)
{
    edit.SetText(u"a\r\nb\rc"_s);
    EXPECT_EQ(edit.Text(), u"a\nb\nc"_s);
    EXPECT_EQ(edit.LineCount(), 3);
    EXPECT_EQ(edit.LineIndex(2), 4);
}

TEST_F(TranscriptEdit, WrappedLinesAreTheLinesAsDrawn)
{
    const QString paragraph = QString(u"今日はいい天気ですね。"_s).repeated(30);
    edit.SetText(paragraph + u"\nend"_s);
    edit.SetWrap(true);
    const int count = edit.LineCount();
    ASSERT_GT(count, 3);
    int sum = 0;
    for (int line = 0; line < count - 1; ++line) {
        EXPECT_EQ(edit.LineIndex(line), sum) << line;
        EXPECT_EQ(edit.LineFromChar(sum), line) << line;
        EXPECT_EQ(edit.LineFromChar(sum + edit.LineLength(line) - 1), line) << line;
        sum += edit.LineLength(line);
    }
    EXPECT_EQ(sum, paragraph.size());
    EXPECT_EQ(edit.LineIndex(count - 1), paragraph.size() + 1);
    EXPECT_EQ(edit.LineLength(count - 1), 3);
    // Paragraphs stay the texts between line breaks however they are drawn.
    ASSERT_EQ(edit.ParagraphCount(), 2);
    EXPECT_EQ(edit.ParagraphStart(0), 0);
    EXPECT_EQ(edit.ParagraphLength(0), paragraph.size());
    EXPECT_EQ(edit.ParagraphStart(1), paragraph.size() + 1);
    EXPECT_EQ(edit.ParagraphLength(1), 3);
    EXPECT_EQ(edit.ParagraphStart(2), -1);
    EXPECT_EQ(edit.ParagraphStart(-1), -1);
    EXPECT_EQ(edit.ParagraphLength(2), 0);

    edit.SetWrap(false);
    EXPECT_EQ(edit.LineCount(), 2);
    EXPECT_EQ(edit.LineLength(0), paragraph.size());
}

// The questions following asks near the top of a long wrapped text lay out only the top of it.
TEST_F(TranscriptEdit, WrappedLineQuestionsLayOutOnlyAsFarAsTheyReach)
{
    QStringList paragraphs;
    for (int i = 0; i < 3000; ++i)
        paragraphs << QString(u"今日はいい天気ですね。"_s).repeated(8);
    edit.SetText(paragraphs.join(u'\n'));
    edit.SetWrap(true);
    EXPECT_GT(edit.LineDistance(), 0);
    EXPECT_EQ(edit.LineFromChar(0), 0);
    const int second = edit.LineFromChar(edit.ParagraphStart(1));
    EXPECT_GT(second, 1);
    EXPECT_EQ(edit.LineIndex(second), edit.ParagraphStart(1));
    edit.LineScroll(second);
    EXPECT_EQ(edit.FirstVisibleLine(), second);
    EXPECT_EQ(edit.document()->lastBlock().layout()->lineCount(), 0) << "the end is not laid out";
    // Asked for, the end is counted like the rest.
    EXPECT_EQ(edit.LineFromChar(edit.TextLength()), edit.LineCount() - 1);
    EXPECT_EQ(edit.LineCount(), 3000 * second);
}

TEST_F(TranscriptEdit, ScrollsByWholeLinesWithinTheText)
{
    edit.SetText(NumberedLines(3000));
    EXPECT_EQ(edit.FirstVisibleLine(), 0);
    edit.LineScroll(10);
    EXPECT_EQ(edit.FirstVisibleLine(), 10);
    edit.LineScroll(-3);
    EXPECT_EQ(edit.FirstVisibleLine(), 7);
    edit.LineScroll(2500);
    EXPECT_EQ(edit.FirstVisibleLine(), 2507);
    edit.LineScroll(-3000);
    EXPECT_EQ(edit.FirstVisibleLine(), 0);
    // Past the end the text stops with its last line in the window.
    edit.LineScroll(5000);
    const int last = edit.FirstVisibleLine();
    EXPECT_GT(last, 2950);
    EXPECT_LE(last, 2999);

    const int distance = edit.LineDistance();
    EXPECT_GT(distance, 0);
    EXPECT_EQ(edit.PosFromChar(edit.LineIndex(last + 2)).y() -
                  edit.PosFromChar(edit.LineIndex(last)).y(),
              2 * distance);
}

TEST_F(TranscriptEdit, SelectingNeitherScrollsNorLeavesTheText)
{
    edit.SetText(NumberedLines(200));
    edit.LineScroll(50);
    edit.SetSel(edit.LineIndex(1), edit.LineIndex(2));
    EXPECT_EQ(edit.FirstVisibleLine(), 50);
    EXPECT_EQ(edit.SelStart(), edit.LineIndex(1));
    EXPECT_EQ(edit.SelEnd(), edit.LineIndex(2));
    edit.SetSel(-5, 1000000);
    EXPECT_EQ(edit.SelStart(), 0);
    EXPECT_EQ(edit.SelEnd(), edit.TextLength());
    EXPECT_EQ(edit.FirstVisibleLine(), 50);
}

// Space steers the player wherever the focus is; in the transcript it turns no page, which
// would take the followed sentence out of view (following scrolls only down).
TEST_F(TranscriptEdit, SpaceTurnsNoPage)
{
    edit.SetText(NumberedLines(200));
    edit.setFocus(Qt::OtherFocusReason);
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        edit.LineScroll(50);
        const int first = edit.FirstVisibleLine();
        Press(Qt::Key_Space, modifiers);
        EXPECT_EQ(edit.FirstVisibleLine(), first) << int(modifiers);
    }
    // Other keys keep what the control does with them.
    Press(Qt::Key_PageDown, {});
    EXPECT_GT(edit.FirstVisibleLine(), 50);
}

// Text without blanks has no word boundaries of its own: a double click takes the run of one
// script around the character, elsewhere the word; dragging on from it widens it word by word.
TEST_F(TranscriptEdit, ADoubleClickSelectsTheWordOfOneScript)
{
    const QString text =
        u"山田さん、週末は何か予定がありますか。\n土曜日は友達と映画を見に行きます。\n"
        u"カタカナのコーヒーです\n𠮟る Hello, world's end."_s;
    edit.SetText(text);
    struct Case
    {
        QString around; // text around the click
        int at;         // the clicked character in it
        QString word;
    };
    const Case cases[] = {
        {u"土曜日"_s, 1, u"土曜日"_s},     {u"映画を"_s, 1, u"映画"_s},
        {u"映画を"_s, 2, u"を"_s},         {u"は友"_s, 0, u"は"_s},
        {u"行きます"_s, 2, u"きます"_s},   {u"コーヒー"_s, 2, u"コーヒー"_s},
        {u"コーヒー"_s, 3, u"コーヒー"_s}, {u"のコ"_s, 0, u"の"_s},
        {u"𠮟る"_s, 0, u"𠮟"_s},           {u"world's"_s, 2, u"world's"_s},
        {u"Hello,"_s, 5, u","_s},          {u"す。"_s, 1, u"。"_s},
    };
    for (const Case& c : cases) {
        const int position = int(text.indexOf(c.around)) + c.at;
        for (const QPoint& point : {LeftOf(position), RightOf(position)}) {
            DoubleClickAt(Viewport(), point);
            EXPECT_EQ(edit.SelectedText(), c.word) << c.around.toStdString() << c.at;
            EXPECT_EQ(edit.textCursor().selectedText(), c.word) << c.around.toStdString() << c.at;
        }
    }
    // Dragged on with the button down from a double click, the selection takes whole words as it
    // goes: from the character just past the word on, and before it.
    struct Drag
    {
        QString word; // double clicked
        QString to;   // the character the drag ends on: the first of this text
        QString selected;
    };
    const Drag drags[] = {
        {u"映画"_s, u"画を"_s, u"映画"_s},       {u"週末"_s, u"は何"_s, u"週末は"_s},
        {u"映画"_s, u"を見"_s, u"映画を"_s},     {u"映画"_s, u"見に"_s, u"映画を見"_s},
        {u"映画"_s, u"友達"_s, u"友達と映画"_s}, {u"週末"_s, u"さん"_s, u"さん、週末"_s},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.word.toStdString() + " to " + d.to.toStdString());
        const int word = int(text.indexOf(d.word));
        const int to = int(text.indexOf(d.to));
        SendMouse(Viewport(), QEvent::MouseButtonPress, LeftOf(word), Qt::LeftButton,
                  Qt::LeftButton);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, LeftOf(word), Qt::LeftButton,
                  Qt::NoButton);
        SendMouse(Viewport(), QEvent::MouseButtonDblClick, LeftOf(word), Qt::LeftButton,
                  Qt::LeftButton);
        ASSERT_EQ(edit.SelectedText(), d.word);
        SendMouse(Viewport(), QEvent::MouseMove, LeftOf(to), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(edit.SelectedText(), d.selected);
        SendMouse(Viewport(), QEvent::MouseButtonRelease, LeftOf(to), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(edit.SelectedText(), d.selected) << "after the release";
    }
}

// The highlight is drawn beside the selection, in a tint of its own: what the user selects stays
// selected as the highlight moves on. With nothing selected, the highlight is what counts as
// selected, until the user chooses again (a click choosing nothing).
TEST_F(TranscriptEdit, TheHighlightLeavesTheSelectionToTheUser)
{
    const QString lines[] = {u"週末に映画を見ました。"_s, u"土曜日は友達と会います。"_s,
                             u"日曜日は休みます。"_s};
    edit.SetText(lines[0] + u'\n' + lines[1] + u'\n' + lines[2]);
    auto highlight = [this, &lines](int line) {
        edit.SetHighlight(edit.LineIndex(line), edit.LineIndex(line) + int(lines[line].size()));
    };
    auto at = [this, &lines](int line, const QString& part) {
        return edit.LineIndex(line) + int(lines[line].indexOf(part));
    };
    highlight(1);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    EXPECT_EQ(edit.SelectedText(), lines[1]);
    EXPECT_EQ(edit.SelStart(), edit.LineIndex(1));

    // A drag inside the highlight selects what it goes over, drawn in the selection colour over
    // the highlight's tint.
    const int friends = at(1, u"友達"_s);
    DragAcross(Viewport(), LeftOf(friends), RightOf(friends + 1));
    EXPECT_EQ(edit.SelectedText(), u"友達"_s);
    const QImage shot = Viewport()->grab().toImage();
    const int top = edit.PosFromChar(friends).y() + 1;
    const QColor selected = edit.palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(shot.pixelColor(LeftOf(friends).x(), top), selected);
    const QColor tint = shot.pixelColor(LeftOf(at(1, u"土"_s)).x(), top);
    EXPECT_NE(tint, selected);
    EXPECT_NE(tint, edit.palette().color(QPalette::Base));
    EXPECT_EQ(shot.pixelColor(LeftOf(at(0, u"映"_s)).x(), edit.PosFromChar(0).y() + 1),
              edit.palette().color(QPalette::Base));

    // The highlight moves on; the selection stays.
    highlight(2);
    EXPECT_EQ(edit.SelectedText(), u"友達"_s);
    EXPECT_EQ(edit.HighlightStart(), edit.LineIndex(2));
    // A drag that starts inside the selection selects anew, rather than dragging the text away.
    DragAcross(Viewport(), LeftOf(friends + 1), RightOf(friends + 2));
    EXPECT_EQ(edit.SelectedText(), u"達と"_s);
    DoubleClickAt(Viewport(), LeftOf(at(2, u"曜"_s)));
    EXPECT_EQ(edit.SelectedText(), u"日曜日"_s) << "inside the highlight";

    // A click selects nothing, and nothing stays selected while the highlight holds still.
    SendMouse(Viewport(), QEvent::MouseButtonPress, LeftOf(at(0, u"末"_s)), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, LeftOf(at(0, u"末"_s)), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(edit.SelectedText(), QString());
    // Moved on, the highlight counts as selected again.
    highlight(0);
    EXPECT_EQ(edit.SelectedText(), lines[0]);
    // A selection made in code is a selection too.
    edit.SetSel(at(2, u"休"_s), at(2, u"休"_s) + 1);
    highlight(1);
    EXPECT_EQ(edit.SelectedText(), u"休"_s);
    // A new text has neither.
    edit.SetText(lines[0]);
    EXPECT_EQ(edit.SelectedText(), QString());
    EXPECT_TRUE(edit.extraSelections().isEmpty());
}

TEST_F(TranscriptEdit, OneLineTextHasNoLineDistance)
{
    edit.SetText(u"only"_s);
    EXPECT_EQ(edit.LineDistance(), 0);
    edit.SetText(QString());
    EXPECT_EQ(edit.LineCount(), 1);
    EXPECT_EQ(edit.LineLength(0), 0);
    edit.LineScroll(5);
    EXPECT_EQ(edit.FirstVisibleLine(), 0);
}

} // namespace
