// The word lists of the vocabulary view: the new-word book, a random group of it, the book
// words of the current lesson and the exam lists; the judge commands and the timed word change.
#include "vocabulary/wordmanagementview.h"

#include "core/codepage.h"
#include "platform/windowtimers.h"
#include "playback/purewmpdialog.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the visible list and the silent reload, so both fill m_arrBookWords in the same order.
const QString kBookStatement = u"select stroriginalword from tablename order by stroriginalword;"_s;

// Stored texts hold "*" for an apostrophe; the list shows the word as written.
QString ShownForm(QString word)
{
    return word.replace(u'*', u'\'');
}

QString MasterPath()
{
    return theApp.g_strProgramFolder + u"AppData/BasicDict/MASTER.script"_s;
}

} // namespace

// Puts a built list on screen. The caller supplies the count, since the text is not counted here,
// and `firstWord` in stored form, which is converted only for the look-up.
void CWordManagementView::ShowList(const QString& text, int count, const QString& firstWord,
                                   bool lookUp)
{
    ShowCountLabel(u"  共%1个"_s.arg(count));
    // The highlight offsets point into the old text and mean nothing in the new one.
    m_nHighlightStart = m_nHighlightEnd = 0;
    m_pList->setPlainText(text);
    ApplyListFormat();
    m_pList->verticalScrollBar()->setValue(0);
    m_nWordCount = count;
    if (lookUp && !firstWord.isEmpty())
        ShowEntryForList(ShownForm(firstWord));
}

// The builders show the first word's entry page whatever the look-up found.
void CWordManagementView::ShowEntryForList(const QString& word)
{
    theApp.g_strPopupLookup = u"true"_s;
    if (m_pWordPane)
        m_pWordPane->LookUpWord(word);
    m_pBrowser->Navigate(theApp.g_strDictEntryPagePath);
}

// Reads one column of words into `target` and shows them. `target` keeps the stored form with "*",
// while the list shows apostrophes. A file that cannot be opened leaves the old list and `target`
// in place, although the callers have already switched the list mode.
void CWordManagementView::ListFromDatabase(const QString& path, const QString& statement,
                                           QStringList& target, bool examList)
{
    if (examList && !QFileInfo::exists(path))
        return;
    CSqliteDb db;
    if (!db.OpenBounded(path, CSqliteDb::OpenMode::ReadWrite))
        return;
    QueryResult rows;
    if (!db.QueryAll(statement, rows)) {
        // A list larger than a read takes is not shown in part.
        if (db.WasCut())
            theApp.ShowTimedMessage(examList ? u"打开数据文件失败!"_s : BookTooLargeText(),
                                    u"error"_s, 5000);
        // A failed query goes on with no rows, so the list and `target` are emptied instead of
        // keeping words from an earlier list.
        rows = {};
    }
    target.clear();
    QString text;
    QString first;
    int count = 0;
    for (int r = 0; r < rows.rows; ++r) {
        const QString word = AsciiTrimmed(CDetailWordPane::GetCell(&rows, r, 0));
        // The length is in code page 936 bytes: a single Latin letter (1) is dropped, a single
        // Chinese character (2) is kept.
        if (Cp936Length(word) < 2)
            continue;
        ++count;
        target.append(word);
        if (first.isEmpty())
            first = word;
        text += word + u'\n';
    }
    m_strFirstWord = first;
    ShowList(ShownForm(text), count, first, true);
    // Kept apart from m_nWordCount, which a random group overwrites with its own size; this one
    // still tells the next draw how large the built list was.
    m_nBuiltCount = count;
}

void CWordManagementView::OnUnkownWord()
{
    theApp.g_nAutoChangeIndex = 0;
    theApp.g_strWordListMode = u"UNKOWNWORD"_s;
    ListFromDatabase(theApp.g_strNewWordBookPath, kBookStatement, m_arrBookWords, false);
}

// Exam words go to m_arrListWords, so the cached book words survive for the random group and the
// lesson list.
void CWordManagementView::ListMasterWords(const QString& table, const QString& column,
                                          const QString& mode)
{
    theApp.g_nAutoChangeIndex = 0;
    theApp.g_strWordListMode = mode;
    // Fixed names only: no outside text reaches this statement.
    ListFromDatabase(MasterPath(), u"select %1 from %2 order by %1;"_s.arg(column, table),
                     m_arrListWords, true);
}

void CWordManagementView::OnOutline()
{
    ListMasterWords(u"outlineword"_s, u"stroriginalword"_s, u"OUTLINE"_s);
}

void CWordManagementView::OnRealExamWord()
{
    ListMasterWords(u"realexamword"_s, u"stroriginalword"_s, u"REALEXAMWORD"_s);
}

void CWordManagementView::OnRealExamIdioms()
{
    ListMasterWords(u"realexamphase"_s, u"stroriginalphase"_s, u"REALEXAMIDIOMS"_s);
}

// Refills the cached book words without touching the list on screen. The cache is cleared first,
// so a failed open or read leaves it empty and the lesson list tries again next time.
void CWordManagementView::LoadBookWords()
{
    m_arrBookWords.clear();
    CSqliteDb db;
    QueryResult rows;
    if (!db.OpenBounded(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWrite))
        return;
    if (!db.QueryAll(kBookStatement, rows)) {
        if (db.WasCut())
            theApp.ShowTimedMessage(BookTooLargeText(), u"error"_s, 5000);
        return;
    }
    for (int r = 0; r < rows.rows; ++r) {
        const QString word = AsciiTrimmed(CDetailWordPane::GetCell(&rows, r, 0));
        if (Cp936Length(word) >= 2)
            m_arrBookWords.append(word);
    }
}

// Draws a random group from the cached book words. Picks are not removed, so a word can appear
// twice. When the list is too small, the view is emptied and shows a count of 0.
void CWordManagementView::OnRandomDivide()
{
    theApp.g_strWordListMode = u"RANDOMDIVIDE"_s;
    theApp.g_nCurSentence = 0;
    QString text;
    int drawn = 0;
    // The built count may come from an exam list while the draw uses the book words. With 3000
    // exam words and 150 book words, n is 150 and the index stays in range.
    const int n = qMin(m_nBuiltCount, int(m_arrBookWords.size()));
    if (m_nBuiltCount < kRandomGroupMinimum || n <= 0) {
        theApp.ShowTimedMessage(u"少于100个单词，没有必要分组！"_s, u"msg"_s, 5000);
    } else {
        while (drawn < kRandomGroupSize) {
            // The modulo is taken unsigned so that the index cannot be negative; n is above zero
            // here.
            const QString& word = m_arrBookWords[int(m_random() % unsigned(n))];
            if (Cp936Length(word) < 2)
                continue;
            text += word + u'\n';
            ++drawn;
        }
    }
    ShowCountLabel(u"  共%1个"_s.arg(drawn));
    m_nHighlightStart = m_nHighlightEnd = 0;
    m_pList->setPlainText(text);
    m_pList->verticalScrollBar()->setValue(0);
    m_nWordCount = drawn;
}

// Lists the book words that occur in the lesson's lines. The book is read only when the cache is
// empty; otherwise the cached words are used as they are. g_arrUnitWords receives the stored forms
// and also serves to skip duplicates.
void CWordManagementView::OnCurrentUnitUnkownWord()
{
    theApp.g_strWordListMode = u"UNITUNKOWNWORD"_s;
    if (m_arrBookWords.isEmpty())
        LoadBookWords();
    QString text;
    QString first;
    int count = 0;
    theApp.g_arrUnitWords.clear();
    for (const QString& cached : std::as_const(m_arrBookWords)) {
        const QString word = AsciiTrimmed(cached);
        if (theApp.g_arrUnitWords.contains(word))
            continue;
        // Lesson lines hold the apostrophe as written.
        const QString shown = ShownForm(word);
        // A case-sensitive substring test, so a word also matches inside a longer one.
        const bool inLesson =
            std::any_of(theApp.ForeignLines.cbegin(), theApp.ForeignLines.cend(),
                        [&](const QString& line) { return line.contains(shown); });
        if (!inLesson)
            continue;
        theApp.g_arrUnitWords.append(word);
        text += word + u'\n';
        ++count;
        if (first.isEmpty())
            first = word;
    }
    m_strFirstWord = first;
    ShowList(ShownForm(text), count, first, true);
    m_nBuiltCount = count;
    MeasureListLines();
}

bool CWordManagementView::HasDigit(const QString& word)
{
    return std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Saves nothing itself: it leaves a command string in the shared state for its reader to act on.
// The word is stored first, so that it is in place when the command appears.
void CWordManagementView::OnJudgeUnkown()
{
    if (Cp936Length(m_strCurWord) < 2)
        return;
    theApp.g_strCurWord = m_strCurWord;
    theApp.g_strWordBrowserCommand = u"OnBnClickedButtonSaveword:"_s;
}

void CWordManagementView::OnJudgeKown()
{
    if (Cp936Length(m_strCurWord) < 2)
        return;
    theApp.g_strCurWord = m_strCurWord;
    theApp.g_strWordBrowserCommand = u"OnBnClickedButtonDelword:"_s;
    // The line is marked at once, at the range of the last click, without waiting for the command
    // to be carried out.
    MarkKnownLine(m_nClickedStart, m_nClickedEnd);
}

// Finds the number of seconds in a menu text. The digit must stand directly before the unit, so
// "10秒" does not match "1秒" and yields 10000. A text without a match gives 6 seconds.
int CWordManagementView::AutoChangeIntervalMs(const QString& text)
{
    for (int s = 1; s <= 10; ++s)
        if (text.contains(QString::number(s) + u"秒"_s))
            return s * 1000;
    return 6000;
}

// Toggles the timed word change. Either way the dictionary mode becomes the local one, which
// LookUpWord needs to search the dictionary instead of opening an online page.
void CWordManagementView::OnAutoChangeWord()
{
    theApp.g_strDictMode = u"OnWordHome"_s;
    if (FlagOn(theApp.g_strAutoChangeWord)) {
        theApp.g_strAutoChangeWord.clear();
        m_pTimers->KillTimer(kTimerAutoChange);
        return;
    }
    theApp.g_strAutoChangeWord = u"true"_s;
    m_pTimers->SetTimer(kTimerAutoChange,
                        theApp.g_nAutoChangeInterval > 0 ? theApp.g_nAutoChangeInterval : 6000);
    // Starting the timed change ends auto-play: its state, both of its timers and the auxiliary
    // player are stopped.
    m_nAutoPlay = 0;
    theApp.g_bAuxPlayerShown = 0;
    m_pTimers->KillTimer(kTimerAutoPlayStep);
    m_pTimers->KillTimer(kTimerAutoPlayEnd);
    StopAuxPlayer();
    if (theApp.g_pAuxPlayerDialog)
        theApp.g_pAuxPlayerDialog->hide();
}

void CWordManagementView::OnAutoChangeInterval(const QString& text)
{
    theApp.g_nAutoChangeInterval = AutoChangeIntervalMs(text);
    // Setting the timer again applies the new interval at once; a stopped timer stays stopped and
    // uses the value when next started.
    if (m_pTimers->IsRunning(kTimerAutoChange))
        m_pTimers->SetTimer(kTimerAutoChange, theApp.g_nAutoChangeInterval);
}
