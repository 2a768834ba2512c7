// The exercise database: the questions of an exercise and the history of handed-in results.
#include "vocabulary/exercisestore.h"

#include "core/codepage.h"
#include "core/ui/progressdlg.h"
#include "core/ui/textprogressctrl.h"
#include "core/velmora.h"
#include "vocabulary/wordpages.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stores exercises and their results in one SQLite file, with a fresh connection for each
// operation. LoadExercise rebuilds the table EXERCISE, which maps a word to the first sentence
// containing it, and reads it back to make the questions; EXERCISEHISTORY gains one row per
// hand-in. Open has to succeed before other statements run, as it checks the file and makes sure
// of the history table. Failures are reported to the user by Tell, so callers just get false or an
// empty list.
const QString kHistoryTable =
    u"create table if not exists EXERCISEHISTORY( linecnt int, strtime varchar(100), "
    "strvedioname text, strvediopath text, strlervel text, strengtxt text, strchntxt text, "
    "stranswer text, strmyanswer text, strscore text, exernum int, tmpstr1 text, tmpstr2 text );"_s;
// The primary key keeps one row per word. ikeyline1 holds the sentence number counted from 1, and
// the other five line columns are filled with 0.
const QString kExerciseTable =
    u"create table EXERCISE( strkeyword varchar(100) primary key, ikeyline1 int, ikeyline2 int, "
    "ikeyline3 int, ikeyline4 int, ikeyline5 int, ikeyline6 int );"_s;

// After this the parentheses added for the blank are the only ones in a question, which the
// dialog's highlighting relies on.
QString WithoutParentheses(QString text)
{
    return text.replace(u'(', u' ').replace(u')', u' ');
}

} // namespace

// On false the user has already been told, so callers show no message of their own. handIn affects
// nothing but the wording of that message.
bool CExerciseStore::Open(CSqliteDb& db, bool handIn)
{
    // The history must be a table of its 13 columns: rows go in by position, and a view there
    // could give rows without end. A damaged page may lie where no statement of the operation
    // reads, so the whole file is looked at before anything is written into it.
    if (!db.OpenBounded(theApp.g_strExerciseDbPath, CSqliteDb::OpenMode::ReadWriteCreate)) {
        Tell(db, Failure::FromError, handIn);
        return false;
    }
    // Other programs handing in hold the file a moment each, but on a busy machine several of
    // them can keep it longer than the connection's usual wait between them.
    db.SetBusyWait(kOwnFileBusyWaitMs);
    // On a sound file quick_check returns a single row "ok"; otherwise its rows describe the
    // problems.
    QueryResult check;
    if (!db.QueryAll(u"pragma quick_check;"_s, check)) {
        Tell(db, Failure::FromError, handIn);
    } else if (check.rows != 1 || check.cells.value(1) != u"ok"_s) {
        Tell(db, Failure::Damaged, handIn);
    } else if (db.Exec(kHistoryTable)) {
        QueryResult shape;
        // Asked after the create statement, because "if not exists" succeeds on a read-only file
        // that already holds the table.
        if (db.IsReadOnly()) {
            Tell(db, Failure::ReadOnly, handIn);
        } else if (!db.QueryAll(u"select (select count(*) from sqlite_master where type = "
                                "'table' and name = 'EXERCISEHISTORY' collate nocase), "
                                "(select count(*) from pragma_table_info('EXERCISEHISTORY'));"_s,
                                shape) ||
                   theApp.GetTableCell(&shape, 0, 0) != u"1"_s ||
                   theApp.GetTableCell(&shape, 0, 1) != u"13"_s) {
            Tell(db, Failure::Damaged, handIn);
        } else {
            return true;
        }
    } else {
        Tell(db, Failure::FromError, handIn);
    }
    db.Close();
    return false;
}

// FromError derives the kind of failure from the connection's last error, so this has to be called
// before another statement runs on it.
void CExerciseStore::Tell(const CSqliteDb& db, Failure failure, bool handIn)
{
    if (failure == Failure::FromError) {
        const int code = db.ErrorCode();
        if (code == SQLITE_READONLY)
            failure = Failure::ReadOnly;
        else if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            failure = Failure::Unusable; // held by another program past the wait: not damaged
        else if (db.IsDamaged() || db.WorkStopped() || code == SQLITE_ERROR)
            failure = Failure::Damaged; // a table of another shape, or no table at all
        else
            failure = Failure::Unusable;
    }
    const QString name = QFileInfo(theApp.g_strExerciseDbPath).fileName();
    QString text;
    switch (failure) {
    case Failure::ReadOnly:
        text = u"练习数据库“%1”是只读文件，无法生成习题和保存成绩。"_s.arg(name);
        break;
    case Failure::Damaged:
        text = u"练习数据库“%1”已损坏，无法生成习题和保存成绩。"_s.arg(name);
        break;
    default:
        // Busy past the wait, too: another program holds it, the file is sound.
        text = u"无法打开练习数据库“%1”。"_s.arg(name);
        // The read-only and damaged messages already say that results cannot be saved; this one
        // needs the addition.
        if (handIn)
            text += u"这次交卷的成绩没有保存。"_s;
        break;
    }
    theApp.ShowTimedMessage(text, u"error"_s, 5000);
}

// Builds parallel lists in which one index stands for the text, translation, start and end of the
// same sentence. A missing translation becomes a single space, so the lists stay equally long.
ExerciseSentences CExerciseStore::BuildSentenceList()
{
    ExerciseSentences s;
    const int n = qMin(int(theApp.ForeignLines.size()), kMaxSentences);
    for (int i = 0; i < n; ++i) {
        s.text.append(u' ' + QString(theApp.ForeignLines[i]).remove(u'\n'));
        s.chinese.append(u' ' + (i < theApp.ChineseLines.size()
                                     ? QString(theApp.ChineseLines[i]).remove(u'\n')
                                     : QString()));
        // SentenceRecords is read without a bounds check, so it needs at least as many entries as
        // the lines taken here.
        s.start.push_back(theApp.SentenceRecords[size_t(i)].starttime);
        s.end.push_back(theApp.SentenceRecords[size_t(i)].endtime);
    }
    return s;
}

bool CExerciseStore::LoadExercise(const QStringList& words, const ExerciseSentences& sentences,
                                  ExerciseQuestions& questions)
{
    // Emptied first, so that a failure leaves no questions of the previous exercise behind.
    questions = {};
    theApp.g_strExerciseHandedIn.clear();
    CSqliteDb db;
    if (!Open(db))
        return false;
    // The table holds just the words of the present exercise, so it is made anew each time.
    db.Exec(u"drop table if exists EXERCISE;"_s);
    if (!db.Exec(kExerciseTable)) {
        Tell(db);
        return false;
    }

    const int n = int(words.size());
    std::unique_ptr<CProgressDlg> progress;
    // The loop below also needs n > 0, so progress is set wherever it is used there.
    if (n > 0) {
        progress = std::make_unique<CProgressDlg>();
        progress->Begin(n);
    }
    bool stored = db.Exec(u"begin"_s);
    {
        // The inner block ends the statement's life before the commit or rollback.
        CSqliteStatement insert(db, u"insert into EXERCISE values(?1, ?2, 0, 0, 0, 0, 0)"_s);
        stored = stored && insert.IsValid();
        // Starting at -1 makes the first 0% appear. After that the window is updated when the
        // whole percent changes: of 250 words, i = 3 gives 1 and i = 5 gives 2.
        int shownPercent = -1;
        // The transaction is rolled back after the first failed insert; the words after it are
        // not looked for.
        for (int i = 0; stored && i < n; ++i) {
            const QString w = words[i].trimmed();
            int line = -1;
            // Words under 2 bytes, such as a single Latin letter, are not searched. The inner loop
            // ends at the first sentence containing the word, compared with case.
            if (Cp936Length(w) >= 2)
                for (int j = 0; j < sentences.text.size() && line < 0; ++j)
                    if (sentences.text[j].contains(w))
                        line = j;
            // Multiplied in 64 bits, so a long word list cannot overflow int.
            const int percent = int(qint64(i) * 100 / n);
            if (percent != shownPercent) {
                shownPercent = percent;
                progress->Progress()->SetPos(i);
                progress->Progress()->SetWindowText(
                    (n > 100 ? u"数据量较大，程序可能暂时没有反应，请不要关闭程序......%1%"_s
                             : u"正在载入习题......%1%"_s)
                        .arg(percent));
            }
            if (line < 0)
                continue;
            // Lines are stored from 1 on, so 0 stays "no line" and the first line can be asked.
            insert.Reset();
            insert.Bind(1, w);
            insert.Bind(2, qint64(line + 1));
            // A word the table holds already keeps its first line.
            const int rc = insert.Step();
            // A constraint error undoes just that insert and leaves the transaction open, so a
            // duplicate word does not end the loop; other errors do.
            stored = rc == SQLITE_DONE || rc == SQLITE_CONSTRAINT;
        }
    }
    stored = stored && db.Exec(u"commit"_s);
    progress.reset();

    QueryResult rows;
    if (!stored || !db.QueryAll(u"select * from EXERCISE;"_s, rows)) {
        // Reported before the rollback, so that Tell still sees the error of the failed statement.
        Tell(db);
        db.Exec(u"rollback"_s);
        return false;
    }
    for (int r = 0; r < rows.rows; ++r) {
        // Back from the stored number to the list index: 1 is the first sentence, and a stored 0
        // gives -1 and is skipped.
        const int line = theApp.GetTableCell(&rows, r, 1).toInt() - 1;
        if (line < 0 || line >= sentences.text.size())
            continue;
        const QString text = WithoutParentheses(sentences.text[line]);
        const QString word = theApp.GetTableCell(&rows, r, 0);
        // A word with parentheses of its own no longer matches the cleaned sentence and makes no
        // question.
        if (word.isEmpty() || !text.contains(word))
            continue;
        questions.keywords.append(word);
        questions.text.append(QString(text).replace(word, u"(      )"_s));
        questions.chinese.append(WithoutParentheses(sentences.chinese.value(line)));
        questions.start.push_back(sentences.start[size_t(line)]);
        questions.end.push_back(sentences.end[size_t(line)]);
    }
    // True with no questions means that nothing matched; StartExercise then shows its own message.
    return true;
}

QString CExerciseStore::FormatHistoryTime(const QDateTime& time)
{
    // The parts are not zero-padded: minute 7 is written "7". The text therefore does not sort by
    // time, and HistoryRows orders by linecnt.
    const QDate d = time.date();
    const QTime t = time.time();
    return u"%1-%2-%3  %4:%5:%6"_s.arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

bool CExerciseStore::WriteHistoryRow(const ExerciseQuestions& questions, const QString& firstAnswer,
                                     int scorePercent, int scored, const QDateTime& now)
{
    CSqliteDb db;
    if (!Open(db, true))
        return false;
    // Two programs handing in at once must not take the same number: the number is read and
    // used under one write lock.
    bool ok = db.Exec(u"begin immediate;"_s);
    QueryResult max;
    qint64 next = 0;
    ok = ok && db.QueryAll(u"select max(linecnt) from EXERCISEHISTORY;"_s, max);
    // In an empty table the maximum is null and reads as 0, so the first row gets number 1.
    if (ok)
        next = theApp.GetTableCell(&max, 0, 0).toLongLong();
    {
        // Values go in by position and must follow the column order of kHistoryTable. A new column
        // means changing that statement, this one and the count of 13 in Open.
        CSqliteStatement insert(db, u"insert into EXERCISEHISTORY values(?1, ?2, ?3, ?4, ?5, ?6, "
                                    "?7, ?8, ?9, ?10, ?11, ?12, ?13)"_s);
        ok = ok && insert.IsValid();
        if (ok) {
            insert.Bind(1, next + 1);
            insert.Bind(2, FormatHistoryTime(now));
            insert.Bind(3, theApp.g_strCurMediaName);
            insert.Bind(4, theApp.g_strCurMediaPath);
            insert.Bind(5, QString(u""_s));
            // value(0) gives an empty string when there are no questions, so the row can still be
            // written.
            insert.Bind(6, StoredWordForm(questions.text.value(0)));
            insert.Bind(7, StoredWordForm(questions.chinese.value(0)));
            insert.Bind(8, questions.keywords.value(0));
            insert.Bind(9, firstAnswer);
            insert.Bind(10, QString::number(scorePercent));
            insert.Bind(11, qint64(scored));
            insert.Bind(12, QString(u""_s));
            insert.Bind(13, QString(u""_s));
            ok = insert.Run();
        }
    }
    ok = ok && db.Exec(u"commit;"_s);
    if (!ok) {
        // As in LoadExercise, the message comes before the rollback.
        Tell(db, Failure::FromError, true);
        db.Exec(u"rollback;"_s);
    }
    return ok;
}

// An empty list can mean no history or a failure; in the second case the user has been told.
std::vector<ExerciseHistoryRow> CExerciseStore::HistoryRows()
{
    std::vector<ExerciseHistoryRow> list;
    CSqliteDb db;
    QueryResult rows;
    if (!Open(db))
        return list;
    if (!db.QueryAll(u"select linecnt,strvedioname,strtime,exernum,strscore from "
                     "EXERCISEHISTORY order by linecnt desc;"_s,
                     rows)) {
        Tell(db);
        return list;
    }
    // A "*" in the stored media name is shown as an apostrophe.
    for (int r = 0; r < rows.rows; ++r)
        list.push_back({theApp.GetTableCell(&rows, r, 0),
                        theApp.GetTableCell(&rows, r, 1).replace(u'*', u'\''),
                        theApp.GetTableCell(&rows, r, 2), theApp.GetTableCell(&rows, r, 3),
                        theApp.GetTableCell(&rows, r, 4)});
    return list;
}

// Numbers are not reserved after a deletion: with rows 1 to 5, deleting 5 makes the next hand-in
// row 5 again, as it takes the maximum plus one.
bool CExerciseStore::DeleteHistoryRow(const QString& linecnt)
{
    CSqliteDb db;
    if (!Open(db))
        return false;
    CSqliteStatement del(db, u"delete from EXERCISEHISTORY where linecnt = ?1"_s);
    // Text that is not a number converts to 0, while WriteHistoryRow starts numbering at 1.
    if (del.IsValid() && del.Bind(1, linecnt.trimmed().toLongLong()) && del.Run())
        return true;
    Tell(db);
    return false;
}
