// Example sentences of the chosen word from the current lesson, found through its verb forms,
// and the selected-sentence box's menu.
#include "vocabulary/wordmanagementview.h"

#include "core/codepage.h"
#include "platform/windowtimers.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lists sentences of the current lesson that contain a verb form of a word, and serves the menu of
// the box showing the chosen one. FindExamples resets the state, ExampleTokens turns matches into
// "form:line:offset" tokens, and AddExample turns a token into one numbered paragraph of
// m_pExamples plus one ExampleRecord. Record index and paragraph number have to stay equal,
// because ShowExampleInSentenceBox reads both with the same k. The menu commands start from
// SentenceSelection and pass the text to the browser or the word pane.
QString WithoutBlanks(QString line)
{
    // Offsets are counted on text without ordinary and ideographic spaces, so matching and display
    // must both strip through here.
    return line.remove(u' ').remove(u'　');
}

// The character index at which `bytes` code page 936 bytes of `text` end.
int CharIndexOfByteOffset(QStringView text, int bytes)
{
    // With two-byte characters, bytes = 4 gives index 2. An offset inside a character rounds up: 3
    // also gives 2.
    int seen = 0;
    int i = 0;
    while (i < text.size() && seen < bytes) {
        // A surrogate pair is measured and passed as one, so the result cannot fall between its
        // halves.
        const int step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        seen += Cp936Length(text.mid(i, step));
        i += step;
    }
    return i;
}

void ApplyHighlight(QTextEdit* box, int start, int end)
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(255, 255, 255));
    format.setBackground(QColor(46, 139, 87));
    QTextCursor cursor(box->document());
    // characterCount() includes the closing paragraph separator, so the last valid cursor position
    // is one less; both ends are clamped to it.
    const int last = box->document()->characterCount() - 1;
    cursor.setPosition(qBound(0, start, last));
    cursor.setPosition(qBound(0, end, last), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
}

} // namespace

QStringList CWordManagementView::ExampleTokens(const QStringList& forms, const QStringList& lines)
{
    QStringList tokens;
    for (int i = 0; i < lines.size(); ++i) {
        const QString s = WithoutBlanks(lines[i]);
        for (const QString& form : forms) {
            // indexOf finds an empty string at 0, so an empty form would match every line.
            if (form.isEmpty())
                continue;
            const qsizetype at = s.indexOf(form);
            if (at < 0)
                continue;
            tokens.append(u"%1:%2:%3"_s.arg(form).arg(i).arg(Cp936Length(QStringView(s).left(at))));
            break;
        }
    }
    return tokens;
}

bool CWordManagementView::EndsSentence(const QString& text)
{
    // The length test also keeps back() from an empty string. A lone "。" is 2 bytes and fails,
    // "好。" is 4 and passes.
    if (Cp936Length(text) < 3)
        return false;
    static const QString marks = u"。！？；）"_s;
    return marks.contains(text.back());
}

void CWordManagementView::ClearExamples()
{
    m_pExamples->clear();
    m_examples.clear();
}

// The text box is not emptied here. AddExample finds its paragraph by the record count, so the box
// must already be empty, as ClearExamples leaves it.
void CWordManagementView::FindExamples(const QString& word)
{
    for (int id : {kTimerClipEnd, kTimerAutoPlayStep, kTimerAutoPlayEnd, kTimerSubtitlesOff})
        m_pTimers->KillTimer(id);
    StopAuxPlayer();
    m_nCurExample = 0;
    m_examples.clear();
    // Otherwise the first hit of the new word could be dropped as a repeat of the previous word's
    // last sentence.
    m_strLastExample.clear();
    m_strExampleLessonPath.clear();
    CollectExampleTokens(word.trimmed());
    m_pExamples->verticalScrollBar()->setValue(0);
}

void CWordManagementView::CollectExampleTokens(const QString& word)
{
    theApp.BuildVerbForms(word);
    const QStringList tokens = ExampleTokens(theApp.g_arrVerbForms, theApp.ForeignLines);
    for (const QString& token : tokens) {
        if (ExampleCount() >= kMaxExamples)
            break;
        AddExample(token);
    }
}

void CWordManagementView::AddExample(const QString& token)
{
    if (ExampleCount() >= kMaxExamples)
        return;
    // The line number lies between the first and last colon. A form with its own colon, as in
    // "a:b:4:6", leaves "b:4" there, which is no number, and the token is dropped.
    const qsizetype first = token.indexOf(u':');
    const qsizetype last = token.lastIndexOf(u':');
    if (first < 0 || last <= first)
        return;
    const QString form = token.left(first);
    bool lineOk = false;
    const int line = token.mid(first + 1, last - first - 1).toInt(&lineOk);
    const int offset = token.mid(last + 1).toInt();
    if (!lineOk || line < 0 || line >= theApp.ForeignLines.size())
        return;
    // Newlines go so that an example stays one paragraph, which the block numbers rely on.
    const QString foreign = WithoutBlanks(theApp.ForeignLines[line]).remove(u'\n');
    const QString chinese = line < theApp.ChineseLines.size()
                                ? QString(theApp.ChineseLines[line]).remove(u'\n')
                                : QString();
    const QString text = foreign + u' ';
    // The same line twice in a row (a sentence repeated in the transcript) is shown once.
    if (text == m_strLastExample)
        return;
    m_strLastExample = text;

    const int n = ExampleCount() + 1;
    const QString prefix = QString::number(n) + u'.';
    QTextCursor end(m_pExamples->document());
    end.movePosition(QTextCursor::End);
    // An empty format keeps the new text from taking over a highlight at the insertion point.
    end.setCharFormat(QTextCharFormat());
    end.insertText(prefix + text + u'\n');

    ExampleRecord record;
    record.firstLine = record.lastLine = line;
    record.chinese = chinese + u' ';
    record.lessonPath = m_strExampleLessonPath;
    // For the third example the prefix "3." has 2 characters; byte offset 6 is character 3, so a
    // three-character form is marked from 5 to 8.
    record.highlightStart = int(prefix.size()) + CharIndexOfByteOffset(foreign, offset);
    record.highlightEnd = record.highlightStart + int(form.size());
    m_examples.push_back(record);
    const int base = m_pExamples->document()->findBlockByNumber(n - 1).position();
    ApplyHighlight(m_pExamples, base + record.highlightStart, base + record.highlightEnd);
}

QString CWordManagementView::ExampleLineText(int i) const
{
    return m_pExamples->document()->findBlockByNumber(i).text();
}

void CWordManagementView::ShowExampleInSentenceBox(int k)
{
    const ExampleRecord& record = m_examples[size_t(k)];
    // The line keeps its number prefix and stands first in the box, so the record's offsets fit
    // without a base.
    m_pSentence->setPlainText(ExampleLineText(k) + u'\n' + record.chinese);
    ApplyHighlight(m_pSentence, record.highlightStart, record.highlightEnd);
}

void CWordManagementView::SelectExampleLine(int k)
{
    const QTextBlock block = m_pExamples->document()->findBlockByNumber(k);
    QTextCursor cursor(m_pExamples->document());
    const int last = m_pExamples->document()->characterCount() - 1;
    m_nReselectStart = block.position();
    // A block's length counts its separator, which for the last block would lead past the end of
    // the document.
    m_nReselectEnd = qMin(block.position() + block.length(), last);
    cursor.setPosition(m_nReselectStart);
    cursor.setPosition(m_nReselectEnd, QTextCursor::KeepAnchor);
    m_pExamples->setTextCursor(cursor);
}

// ---- The selected-sentence box's menu ---------------------------------------------------------

QString CWordManagementView::SentenceSelection() const
{
    QString text = m_pSentence->textCursor().selectedText();
    // selectedText() returns paragraph breaks as U+2029 instead of a newline.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text.trimmed();
}

void CWordManagementView::OnLookUpOnlineDict()
{
    const QString text = SentenceSelection();
    if (!text.isEmpty())
        m_pBrowser->Navigate(OnlineDictionaryAddress(text));
}

void CWordManagementView::OnTranslateBaidu()
{
    const QString text = SentenceSelection();
    if (!text.isEmpty())
        m_pBrowser->Navigate(TranslatorAddressA(text));
}

void CWordManagementView::OnTranslateGoogle()
{
    const QString text = SentenceSelection();
    if (!text.isEmpty())
        m_pBrowser->Navigate(TranslatorAddressB(text));
}

void CWordManagementView::OnLookUpLocalDict()
{
    const QString text = SentenceSelection();
    if (text.isEmpty()) {
        theApp.ShowTimedMessageCode(2, u"请选择要查询的词汇。"_s, 3);
        return;
    }
    theApp.g_strPopupLookup = u"true"_s;
    // Without a word pane the missing-word page is shown, as for a word that is not found.
    if (m_pWordPane && m_pWordPane->LookUpWord(text))
        m_pBrowser->Navigate(theApp.g_strDictEntryPagePath);
    else
        m_pBrowser->ShowMissingWord(text);
}

void CWordManagementView::OnSaveSelection()
{
    const QString text = SentenceSelection();
    if (text.isEmpty()) {
        theApp.ShowTimedMessageCode(2, u"请选择要保存的词汇。"_s, 3);
        return;
    }
    theApp.g_strQuietSave.clear();
    if (m_pWordPane)
        m_pWordPane->SaveWordToBook(text);
}
