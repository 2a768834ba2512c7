// The exercise database: the questions of an exercise and the history of handed-in results.
#include "vocabulary/exercisestore.h"

#include "core/codepage.h"
#include "core/ui/progressdlg.h"
#include "core/ui/textprogressctrl.h"
#include "core/velmora.h"
#include "vocabulary/wordpages.h"

#include <QFileInfo>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kHistoryTable =
    u"create table if not exists EXERCISEHISTORY( linecnt int, strtime varchar(100), "
    "strvedioname text, strvediopath text, strlervel text, strengtxt text, strchntxt text, "
    "stranswer text, strmyanswer text, strscore text, exernum int, tmpstr1 text, tmpstr2 text );"_s;
const QString kExerciseTable =
    u"create table EXERCISE( strkeyword varchar(100) primary key, ikeyline1 int, ikeyline2 int, "
    "ikeyline3 int, ikeyline4 int, ikeyline5 int, ikeyline6 int );"_s;

QString WithoutParentheses(QString text)
{
    return text.replace(u'(', u' ').replace(u')', u' ');
}

} // namespace

bool CExerciseStore::Open(CSqliteDb& db)
{
    const QString name = QFileInfo(theApp.g_strExerciseDbPath).fileName();
    if (db.Open(theApp.g_strExerciseDbPath, CSqliteDb::OpenMode::ReadWriteCreate) &&
        db.Exec(kHistoryTable))
        return true;
    theApp.ShowTimedMessage(db.IsDamaged()
                                ? u"练习数据库“%1”已损坏，无法生成习题和保存成绩。"_s.arg(name)
                                : u"无法打开练习数据库“%1”。"_s.arg(name),
                            u"error"_s, 5000);
    db.Close();
    return false;
}

ExerciseSentences CExerciseStore::BuildSentenceList()
{
    ExerciseSentences s;
    const int n = qMin(int(theApp.ForeignLines.size()), kMaxSentences);
    for (int i = 0; i < n; ++i) {
        s.text.append(u' ' + QString(theApp.ForeignLines[i]).remove(u'\n'));
        s.chinese.append(u' ' + (i < theApp.ChineseLines.size()
                                     ? QString(theApp.ChineseLines[i]).remove(u'\n')
                                     : QString()));
        s.start.push_back(theApp.SentenceRecords[size_t(i)].starttime);
        s.end.push_back(theApp.SentenceRecords[size_t(i)].endtime);
    }
    return s;
}

bool CExerciseStore::LoadExercise(const QStringList& words, const ExerciseSentences& sentences,
                                  ExerciseQuestions& questions)
{
    questions = {};
    theApp.g_strExerciseHandedIn.clear();
    CSqliteDb db;
    if (!Open(db))
        return false;
    db.Exec(u"drop table if exists EXERCISE;"_s);
    if (!db.Exec(kExerciseTable))
        return false;

    const int n = int(words.size());
    std::unique_ptr<CProgressDlg> progress;
    if (n > 0) {
        progress = std::make_unique<CProgressDlg>();
        progress->Begin(n);
    }
    db.Exec(u"begin"_s);
    {
        CSqliteStatement insert(db, u"insert into EXERCISE values(?1, ?2, 0, 0, 0, 0, 0)"_s);
        int shownPercent = -1;
        for (int i = 0; i < n; ++i) {
            const QString w = words[i].trimmed();
            int line = -1;
            if (Cp936Length(w) >= 2)
                for (int j = 0; j < sentences.text.size() && line < 0; ++j)
                    if (sentences.text[j].contains(w))
                        line = j;
            const int percent = int(qint64(i) * 100 / n);
            if (percent != shownPercent) {
                shownPercent = percent;
                progress->Progress()->SetPos(i);
                progress->Progress()->SetWindowText(
                    (n > 100 ? u"数据量较大，程序可能暂时没有反应，请不要关闭程序......%1%"_s
                             : u"正在载入习题......%1%"_s)
                        .arg(percent));
            }
            if (line < 0 || !insert.IsValid())
                continue;
            // Lines are stored from 1 on, so 0 stays "no line" and the first line can be asked.
            insert.Reset();
            insert.Bind(1, w);
            insert.Bind(2, qint64(line + 1));
            insert.Step(); // a word the table holds already keeps its first line
        }
    }
    db.Exec(u"commit"_s);
    progress.reset();

    QueryResult rows;
    if (!db.QueryAll(u"select * from EXERCISE;"_s, rows))
        return true;
    for (int r = 0; r < rows.rows; ++r) {
        const int line = theApp.GetTableCell(&rows, r, 1).toInt() - 1;
        if (line < 0 || line >= sentences.text.size())
            continue;
        const QString text = WithoutParentheses(sentences.text[line]);
        const QString word = theApp.GetTableCell(&rows, r, 0);
        if (word.isEmpty() || !text.contains(word))
            continue;
        questions.keywords.append(word);
        questions.text.append(QString(text).replace(word, u"(      )"_s));
        questions.chinese.append(WithoutParentheses(sentences.chinese.value(line)));
        questions.start.push_back(sentences.start[size_t(line)]);
        questions.end.push_back(sentences.end[size_t(line)]);
    }
    return true;
}

QString CExerciseStore::FormatHistoryTime(const QDateTime& time)
{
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
    if (!Open(db))
        return false;
    QueryResult max;
    qint64 next = 0;
    if (db.QueryAll(u"select max(linecnt) from EXERCISEHISTORY;"_s, max))
        next = theApp.GetTableCell(&max, 0, 0).toLongLong();
    CSqliteStatement insert(db, u"insert into EXERCISEHISTORY values(?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                                "?8, ?9, ?10, ?11, ?12, ?13)"_s);
    if (!insert.IsValid())
        return false;
    insert.Bind(1, next + 1);
    insert.Bind(2, FormatHistoryTime(now));
    insert.Bind(3, theApp.g_strCurMediaName);
    insert.Bind(4, theApp.g_strCurMediaPath);
    insert.Bind(5, QString(u""_s));
    insert.Bind(6, StoredWordForm(questions.text.value(0)));
    insert.Bind(7, StoredWordForm(questions.chinese.value(0)));
    insert.Bind(8, questions.keywords.value(0));
    insert.Bind(9, firstAnswer);
    insert.Bind(10, QString::number(scorePercent));
    insert.Bind(11, qint64(scored));
    insert.Bind(12, QString(u""_s));
    insert.Bind(13, QString(u""_s));
    return insert.Run();
}

std::vector<ExerciseHistoryRow> CExerciseStore::HistoryRows()
{
    std::vector<ExerciseHistoryRow> list;
    CSqliteDb db;
    QueryResult rows;
    if (!Open(db) || !db.QueryAll(u"select linecnt,strvedioname,strtime,exernum,strscore from "
                                  "EXERCISEHISTORY order by linecnt desc;"_s,
                                  rows))
        return list;
    for (int r = 0; r < rows.rows; ++r)
        list.push_back({theApp.GetTableCell(&rows, r, 0),
                        theApp.GetTableCell(&rows, r, 1).replace(u'*', u'\''),
                        theApp.GetTableCell(&rows, r, 2), theApp.GetTableCell(&rows, r, 3),
                        theApp.GetTableCell(&rows, r, 4)});
    return list;
}

bool CExerciseStore::DeleteHistoryRow(const QString& linecnt)
{
    CSqliteDb db;
    if (!Open(db))
        return false;
    CSqliteStatement del(db, u"delete from EXERCISEHISTORY where linecnt = ?1"_s);
    return del.IsValid() && del.Bind(1, linecnt.trimmed().toLongLong()) && del.Run();
}
