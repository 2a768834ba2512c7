// The transcript's text control: lines, positions and scrolling, with and without wrapping.
#include "playback/transcriptedit.h"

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
