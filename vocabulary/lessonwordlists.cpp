// The words and phrases of the current lesson as word lists, the course word index over the
// library's index files, and examples taken from a lesson database's occurrence lists.
#include "vocabulary/wordmanagementview.h"

#include "core/codepage.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/wordpages.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// ScanLessonFiles stops adding once m_arrLessonFiles holds this many, counting the entries that
// were there before the scan.
constexpr int kMaxLessonFiles = 100;

QString ListText(const QStringList& entries)
{
    QString text;
    for (const QString& e : entries)
        text += e + u'\n';
    return text;
}

} // namespace

// Takes the text between each "(" and the next ")": "(12) (a b)x" gives "12" and "a b". Brackets
// do not nest, so "(a(b)c)" gives "a(b". An opening bracket that is never closed ends the search,
// and what was found before it is kept. Every turn cuts the text behind the bracket just read, so
// the loop ends.
QStringList CWordManagementView::ParenthesizedItems(const QString& text)
{
    QStringList items;
    QString rest = text.trimmed();
    while (rest.contains(u'(') && Cp936Length(rest) >= 2) {
        const qsizetype open = rest.indexOf(u'(');
        const qsizetype close = rest.indexOf(u')', open);
        if (close < 0)
            break;
        items.append(rest.mid(open + 1, close - open - 1).trimmed());
        rest = rest.mid(close + 1).trimmed();
    }
    return items;
}

// Punctuation becomes blanks first, then the line is cut at the blanks. A word with a straight or
// curly apostrophe is dropped whole, not split: "Don't stop, it's a red-hot day." gives "stop",
// "red-hot" and "day".
QStringList CWordManagementView::SplitWords(const QString& line)
{
    QString text = line.trimmed();
    for (QChar c : u"\n.,;!:?\"[]()“"_s)
        text.replace(c, u' ');
    QStringList words;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString word = part.trimmed();
        if (Cp936Length(word) > 1 && !word.contains(u'\'') && !word.contains(u'’'))
            words.append(word);
    }
    return words;
}

// Lists the words of the current lesson from one of two sources: the wordlist table when the path
// names a .script lesson, otherwise the transcript lines in memory. Database words come in the
// query's sorted order, transcript words in the order they first appear.
void CWordManagementView::OnCurrentUnitWord()
{
    theApp.g_strWordListMode = u"CURRENTUNITWORD"_s;
    m_arrListWords.clear();
    theApp.g_arrUnitWords.clear();
    const QString& lesson = theApp.g_strCurSubtitlePath;
    if (lesson.indexOf(u".script"_s) > 0) {
        CSqliteDb db;
        if (!db.OpenLesson(lesson, {u"wordlist"_s}))
            return;
        QueryResult rows;
        if (db.QueryAll(u"select stroriginalword from wordlist order by stroriginalword;"_s, rows))
            for (int r = 0; r < rows.rows; ++r) {
                const QString word = AsciiTrimmed(CDetailWordPane::GetCell(&rows, r, 0));
                if (Cp936Length(word) > 2 && !HasDigit(word))
                    m_arrListWords.append(word);
            }
    } else {
        for (const QString& line : std::as_const(theApp.ForeignLines)) {
            if (line.isEmpty())
                continue;
            // SplitWords already drops one-letter words; the bound here is stricter, so "at" goes
            // and "cat" stays. The duplicate check is case-sensitive, so "The" and "the" are both
            // listed.
            for (const QString& word : SplitWords(line))
                if (Cp936Length(word) > 2 && !m_arrListWords.contains(word))
                    m_arrListWords.append(word);
        }
    }
    theApp.g_arrUnitWords = m_arrListWords;
    m_strFirstWord = m_arrListWords.value(0);
    // A "*" in an entry is turned into an apostrophe for the displayed text only, "don*t" into
    // "don't". The word lists and m_strFirstWord keep the "*", so they differ from what is shown.
    ShowList(ListText(m_arrListWords).replace(u'*', u'\''), int(m_arrListWords.size()),
             m_strFirstWord, true);
    m_nBuiltCount = m_nWordCount;
    MeasureListLines();
}

void CWordManagementView::OnCurrentUnitPhase()
{
    theApp.g_strWordListMode = u"CURRENTUNITPHASE"_s;
    m_arrListWords.clear();
    m_arrBookWords.clear(); // the lesson list builds its cache afresh afterwards
    // Cleared before the lesson is opened, so a lesson that cannot be opened leaves no first word
    // of an earlier list behind.
    m_strFirstWord.clear();
    CSqliteDb db;
    if (!db.OpenLesson(theApp.g_strCurSubtitlePath, {u"phaselist"_s}))
        return;
    QueryResult rows;
    if (db.QueryAll(u"select stroriginalphase from phaselist ;"_s, rows))
        for (int r = 0; r < rows.rows; ++r) {
            const QString phrase = AsciiTrimmed(CDetailWordPane::GetCell(&rows, r, 0));
            if (Cp936Length(phrase) > 1)
                m_arrListWords.append(phrase);
        }
    db.Close();
    // value(0) gives an empty string when the list is empty, where indexing would be out of range.
    m_strFirstWord = m_arrListWords.value(0);
    ShowList(ListText(m_arrListWords).replace(u'*', u'\''), int(m_arrListWords.size()),
             m_strFirstWord, true);
    m_nBuiltCount = m_nWordCount;
}

namespace {

// A folder's entries for the scans below; links are not followed (a link to a parent folder
// would never end).
QFileInfoList ScannedEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                      QDir::Name);
}

} // namespace

// Walks the folder tree depth first, in name order, and appends to m_arrIndexFiles without
// clearing it. The name test looks at the whole path, not just the file name.
void CWordManagementView::ScanIndexFiles(const QString& folder)
{
    for (const QFileInfo& entry : ScannedEntries(folder)) {
        if (entry.isDir())
            ScanIndexFiles(entry.filePath() + u'/');
        else if (entry.filePath().contains(u"INDEX.script"_s))
            m_arrIndexFiles.append(entry.filePath());
    }
}

void CWordManagementView::ScanLessonFiles(const QString& folder)
{
    for (const QFileInfo& entry : ScannedEntries(folder)) {
        // Checked before every entry at every depth, so once the list is full the whole recursion
        // unwinds without reading further folders.
        if (m_arrLessonFiles.size() >= kMaxLessonFiles)
            return;
        if (entry.isDir())
            ScanLessonFiles(entry.filePath() + u'/');
        else if (entry.filePath().contains(u".script"_s))
            m_arrLessonFiles.append(entry.filePath());
    }
}

// Fills m_arrLessonFiles with the lessons that may hold the key: the current one first, if its
// file exists, then those named by each index file. An index that cannot be opened or has no row
// for the key is skipped, and the others are still searched.
void CWordManagementView::FindLessonsIn(const QString& table, const QString& column,
                                        const QString& key)
{
    m_arrLessonFiles.clear();
    if (QFileInfo::exists(theApp.g_strCurSubtitlePath))
        m_arrLessonFiles.append(theApp.g_strCurSubtitlePath);
    // The index files found are kept for later lookups, so the folder tree is not walked for each
    // word. While none has been found, every lookup scans again.
    if (m_arrIndexFiles.isEmpty())
        ScanIndexFiles(theApp.g_strPlaylistFolder);
    for (const QString& index : std::as_const(m_arrIndexFiles)) {
        // Lesson names in an index are relative to the index's own folder. For
        // "D:/course/INDEX.script" the folder is "D:/course/", and an entry "(unit1\a.script)"
        // becomes "D:/course/unit1/a.script".
        const QString folder = index.left(index.lastIndexOf(u'/') + 1);
        CSqliteDb db;
        QueryResult rows;
        // Fixed table and column names; the key is bound.
        if (!db.OpenLesson(index, {table}) ||
            !db.QueryAll(u"select * from %1 where %2 = ?1"_s.arg(table, column), {key}, rows) ||
            rows.rows < 1)
            continue;
        for (QString name : ParenthesizedItems(CDetailWordPane::GetCell(&rows, 0, 1)))
            m_arrLessonFiles.append(folder + name.replace(u'\\', u'/'));
    }
}

void CWordManagementView::FindLessonsWithWord(const QString& word)
{
    FindLessonsIn(u"wordindex"_s, u"stroriginalword"_s, word);
}

void CWordManagementView::FindLessonsWithPhrase(const QString& phrase)
{
    FindLessonsIn(u"phaseindex"_s, u"stroriginalphase"_s, phrase);
}

// Reads the second cell of the first row that matches the key, a run of bracketed tokens, and
// hands each token to AddExample. m_strExampleLessonPath is set even when the lesson yields
// nothing.
void CWordManagementView::CollectExamplesFrom(const QString& dbPath, const QString& table,
                                              const QString& column, const QString& key)
{
    m_strExampleLessonPath = dbPath;
    CSqliteDb db;
    QueryResult rows;
    // A table or column name cannot be bound in SQL, so both are put into the text and must come
    // from fixed names in the callers; only the key is a bound value.
    if (!db.OpenLesson(dbPath, {table}) ||
        !db.QueryAll(u"select * from %1 where %2 = ?1"_s.arg(table, column), {key}, rows) ||
        rows.rows < 1)
        return;
    QStringList tokens;
    for (const QString& token : ParenthesizedItems(CDetailWordPane::GetCell(&rows, 0, 1)))
        if (Cp936Length(token) > 1)
            tokens.append(token);
    for (const QString& token : std::as_const(tokens)) {
        // The count is not reset here, so examples already collected use up part of kMaxExamples.
        if (ExampleCount() >= kMaxExamples)
            break;
        AddExample(token);
    }
}

void CWordManagementView::CollectDatabaseExamples(const QString& dbPath, const QString& word)
{
    m_strLastExample.clear();
    CollectExamplesFrom(dbPath, u"wordlist"_s, u"stroriginalword"_s, word);
}

void CWordManagementView::CollectDatabasePhraseExamples(const QString& dbPath,
                                                        const QString& phrase)
{
    CollectExamplesFrom(dbPath, u"phaselist"_s, u"stroriginalphase"_s, phrase);
}

namespace {

// Opens the lesson anew for each call and reads one time column of one line. A lesson that cannot
// be opened or queried gives 0, as does a cell that is not a number, so callers cannot tell these
// from a real time of 0.
int LineTime(const QString& dbPath, const QString& column, int linecnt)
{
    CSqliteDb db;
    QueryResult rows;
    if (!db.OpenLesson(dbPath, {u"tablename"_s}) ||
        !db.QueryAll(u"select %1 from tablename where linecnt = ?1;"_s.arg(column),
                     {QString::number(linecnt)}, rows))
        return 0;
    return CDetailWordPane::GetCell(&rows, 0, 0).toInt();
}

} // namespace

int CWordManagementView::GetLineStartTime(const QString& dbPath, int linecnt)
{
    return LineTime(dbPath, u"starttime"_s, linecnt);
}

int CWordManagementView::GetLineEndTime(const QString& dbPath, int linecnt)
{
    return LineTime(dbPath, u"endtime"_s, linecnt);
}
