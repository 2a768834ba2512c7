// Word look-up of the word-detail pane: the local dictionary, its base forms, the entry page and
// the online pages.
#include "vocabulary/detailwordpane.h"

#include "core/wholefile.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <QLineEdit>
#include <QMessageBox>

using namespace Qt::Literals::StringLiterals;

namespace {

bool IsAsciiCapital(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

} // namespace

QString CDetailWordPane::GetCell(const QueryResult* result, int row, int column)
{
    return CVelmoraApp::GetTableCell(result, row, column);
}

// The returned pointer refers to m_queryResult, which the next query overwrites, so read the cells
// before querying again. Null means that the query failed.
const QueryResult* CDetailWordPane::QueryTable(const QString& statement, const QStringList& values)
{
    if (!m_db.QueryAll(statement, values, m_queryResult))
        return nullptr;
    return &m_queryResult;
}

// Gives null both for a failed query and for a missing word. The key is bound as a value, so an
// apostrophe in it needs no escaping.
const QueryResult* CDetailWordPane::QueryEntry(const QString& key)
{
    const QueryResult* result =
        QueryTable(u"select detailtxt from oxford7 where keyword = ?1"_s, {key});
    return result != nullptr && result->rows >= 1 ? result : nullptr;
}

void CDetailWordPane::WriteEntryPage(const QString& entry)
{
    // On failure the old page stays; the look-up result is the dictionary's.
    WriteWholeFile(theApp.g_strDictEntryPagePath,
                   EntryPageHtml(entry, !theApp.g_strPopupLookup.isEmpty()).toUtf8());
}

void CDetailWordPane::ShowEntryPage()
{
    ShowPane();
    m_pBrowser->Navigate(theApp.g_strDictEntryPagePath);
}

void CDetailWordPane::ShowOnlinePage(const QString& word)
{
    ShowPane();
    m_pBrowser->Navigate(OnlineDictionaryAddress(word));
}

// Looks a word up and returns 1 for a hit, 0 for none or for blank text. Outside the "OnWordHome"
// mode it returns 1 without searching, and opens the online page unless a mouse capture is active.
// Otherwise it tries the exact key, then the base forms.
int CDetailWordPane::LookUpWord(QString word)
{
    const QString trimmed = AsciiTrimmed(word);
    if (trimmed.isEmpty())
        return 0;
    theApp.g_strCurWord = word;
    const QString key = DictionaryKey(word);
    m_pWordBox->setText(trimmed);
    // A repeated word is not added again and leaves the history position where it was.
    if (!theApp.g_arrLookupHistory.contains(word)) {
        theApp.g_arrLookupHistory.append(word);
        theApp.g_nLookupHistoryIndex = int(theApp.g_arrLookupHistory.size()) - 1;
    }
    m_nFound = 1;
    UpdateCommandUi();

    if (theApp.g_strDictMode != u"OnWordHome"_s) {
        if (theApp.g_strMouseWordCapture.isEmpty())
            ShowOnlinePage(trimmed);
        return 1;
    }

    // The result has three states: "false" stays if the dictionary cannot be opened, "true" marks
    // a hit, and empty means the word was not found.
    theApp.g_strLookupResult = u"false"_s;
    // The shipped dictionary is only read: a missing file must stay missing.
    if (!m_db.Open(theApp.g_strBaseDictPath, CSqliteDb::OpenMode::ReadOnly))
        return 0;
    if (const QueryResult* hit = QueryEntry(key)) {
        WriteEntryPage(GetCell(hit, 0, 0));
        if (theApp.g_strPopupLookup.isEmpty())
            ShowEntryPage();
        theApp.g_strLookupResult = u"true"_s;
        m_db.Close();
        return 1;
    }

    // Base forms of English inflections, built from the word as passed and tried in this order
    // until one is found.
    m_nFound = 0;
    const qsizetype n = word.size();
    // Once a form is found the later calls do nothing, so the order of the calls decides which
    // entry wins.
    auto tryForm = [this](const QString& form) {
        if (m_nFound == 0)
            m_nFound = LookUpWordForm(form);
    };
    if (n > 0 && IsAsciiCapital(word.front()))
        tryForm(AsciiLower(QStringView(word).first(1)) + QStringView(word).sliced(1));
    if (word.endsWith(u's') || word.endsWith(u'd'))
        tryForm(word.first(n - 1));
    // "studies" is tried as "studie", "studi" and then "study"; every form is cut from the
    // original word, not from the previous attempt.
    if (word.endsWith(u"es"_s) || word.endsWith(u"ed"_s)) {
        tryForm(word.first(n - 2));
        if (word.endsWith(u"ies"_s))
            tryForm(word.first(n - 3) + u'y');
    }
    // "making" is tried as "mak", then as "make".
    if (word.endsWith(u"ing"_s)) {
        tryForm(word.first(n - 3));
        tryForm(word.first(n - 3) + u'e');
    }

    if (m_nFound != 0) {
        theApp.g_strLookupResult = u"true"_s;
    } else {
        if (theApp.g_strMouseWordCapture.isEmpty() && theApp.g_strPopupLookup.isEmpty()) {
            ShowPane();
            m_pBrowser->ShowMissingWord(word);
        }
        theApp.g_strLookupResult.clear();
    }
    m_db.Close();
    return m_nFound;
}

// Needs m_db already open. On a hit the current word becomes the lower-case base form, so later
// commands act on the entry shown and not on the inflected word.
int CDetailWordPane::LookUpWordForm(const QString& form)
{
    const QString lower = AsciiLower(form);
    const QueryResult* hit = QueryEntry(DictionaryKey(lower));
    if (hit == nullptr)
        return 0;
    theApp.g_strCurWord = lower;
    WriteEntryPage(GetCell(hit, 0, 0));
    if (theApp.g_strPopupLookup.isEmpty())
        ShowEntryPage();
    return 1;
}

// Only answers whether the word or a simple base form exists; history, current word and entry page
// stay untouched. It opens and closes m_db itself and tries fewer endings than LookUpWord: "boxes"
// is found through "box", but "-ies" and "-ing" get no special form.
int CDetailWordPane::ExistsInLocalDict(const QString& word)
{
    if (!m_db.Open(theApp.g_strBaseDictPath, CSqliteDb::OpenMode::ReadOnly)) {
        QMessageBox::warning(this, QString(), u"Create OR 打开数据文件失败!"_s);
        return 0;
    }
    int found = ExistsInLocalDictForm(word);
    const qsizetype n = word.size();
    if (found == 0 && (word.endsWith(u"es"_s) || word.endsWith(u"ed"_s)))
        found = ExistsInLocalDictForm(word.first(n - 2));
    if (found == 0 && (word.endsWith(u's') || word.endsWith(u'd')))
        found = ExistsInLocalDictForm(word.first(n - 1));
    m_db.Close();
    return found;
}

int CDetailWordPane::ExistsInLocalDictForm(const QString& form)
{
    return QueryEntry(DictionaryKey(AsciiLower(AsciiTrimmed(form)))) != nullptr ? 1 : 0;
}

// Goes straight to the translator page, leaving the look-up history and m_nFound as they were.
void CDetailWordPane::TranslateOnline(const QString& text)
{
    m_pBrowser->Navigate(TranslatorAddressA(text));
    ShowPane();
}
