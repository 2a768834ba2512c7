// The exercise store, the exercise dialog and the history window on a temporary program folder
// with a small lesson; clips through real libvlc with dummy outputs.
#include "core/sqlitedb.h"
#include "core/ui/mybutton.h"
#include "core/velmora.h"
#include "platform/windowtimers.h"
#include "vocabulary/exercisedlg.h"
#include "vocabulary/exercisestore.h"
#include "vocabulary/exerhistorydlg.h"

#include "support/damageddb.h"
#include "support/heldstore.h"
#include "support/testmedia.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void LoadLesson(const QStringList& foreign)
{
    theApp.ResetSentenceTable();
    theApp.ForeignLines = foreign;
    for (int i = 0; i < foreign.size(); ++i) {
        theApp.ChineseLines.append(u"第%1句(译)"_s.arg(i));
        theApp.SentenceRecords[size_t(i)].starttime = 1000 * i;
        theApp.SentenceRecords[size_t(i)].endtime = 1000 * i + 700;
    }
    theApp.g_nSentenceCount = int(foreign.size());
    theApp.g_strExerciseSentencesBuilt.clear();
}

const QStringList kLesson = {
    u"猫が好きです。"_s,       // 0: the first line is asked too
    u"犬と猫と鳥。"_s,         // 1
    u"犬が走る、犬が跳ぶ。"_s, // 2: the word twice
    u"鳥(とり)が飛ぶ。"_s,     // 3: parentheses in the sentence
    u"It's a cat."_s,          // 4
};

class Exercise : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        theApp.BuildAppPaths(tmp.path() + u"/"_s);
        QDir().mkpath(tmp.path() + u"/AppData/BasicDict"_s);
        theApp.g_strCurMediaName = u"lesson'1.mp4"_s;
        theApp.g_strCurMediaPath = tmp.path() + u"/lesson'1.mp4"_s;
        theApp.g_nPreRollUnit = 100;
        theApp.SubtitleTimeOffset = 0;
        theApp.g_strTimedMessageText.clear();
        LoadLesson(kLesson);
        theApp.g_arrUnitWords = {u"犬"_s,       u"猫"_s, u"a"_s,  u"猫"_s,
                                 u"鳥(とり)"_s, u"鳥"_s, u"象"_s, u" cat "_s};
    }

    QTemporaryDir tmp;
    CManualClock clock;
};

TEST_F(Exercise, QuestionsComeInWordListOrderFromTheFirstLineHoldingTheWord)
{
    ExerciseQuestions q;
    ASSERT_TRUE(CExerciseStore::LoadExercise(theApp.g_arrUnitWords,
                                             CExerciseStore::BuildSentenceList(), q));
    const struct
    {
        QString keyword, text, chinese;
        qint64 start;
    } expected[] = {
        {u"犬"_s, u" (      )と猫と鳥。"_s, u" 第1句 译 "_s, 1000},
        {u"猫"_s, u" (      )が好きです。"_s, u" 第0句 译 "_s, 0},
        // "鳥(とり)" is stored but its sentence loses its parentheses, so it is not asked.
        {u"鳥"_s, u" 犬と猫と(      )。"_s, u" 第1句 译 "_s, 1000},
        {u"cat"_s, u" It's a (      )."_s, u" 第4句 译 "_s, 4000},
    };
    ASSERT_EQ(q.Count(), int(std::size(expected)));
    for (int k = 0; k < q.Count(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(q.keywords[k], expected[k].keyword);
        EXPECT_EQ(q.text[k], expected[k].text);
        EXPECT_EQ(q.chinese[k], expected[k].chinese);
        EXPECT_EQ(q.start[size_t(k)], expected[k].start);
    }
    // A sentence with the word twice shows two blanks.
    theApp.g_arrUnitWords = {u"跳ぶ"_s};
    LoadLesson({u"x"_s, u"犬が跳ぶ、犬が跳ぶ。"_s});
    ASSERT_TRUE(CExerciseStore::LoadExercise(theApp.g_arrUnitWords,
                                             CExerciseStore::BuildSentenceList(), q));
    ASSERT_EQ(q.Count(), 1);
    EXPECT_EQ(q.text[0], u" 犬が(      )、犬が(      )。"_s);
    // No words or no lines: no questions.
    EXPECT_TRUE(CExerciseStore::LoadExercise({}, CExerciseStore::BuildSentenceList(), q));
    EXPECT_EQ(q.Count(), 0);
    LoadLesson({});
    EXPECT_TRUE(CExerciseStore::LoadExercise({u"犬"_s}, CExerciseStore::BuildSentenceList(), q));
    EXPECT_EQ(q.Count(), 0);
}

TEST_F(Exercise, AMissingFileIsMadeAndADamagedOneIsTold)
{
    ASSERT_FALSE(QFileInfo::exists(theApp.g_strExerciseDbPath));
    ExerciseQuestions q;
    EXPECT_TRUE(CExerciseStore::LoadExercise({u"犬"_s}, CExerciseStore::BuildSentenceList(), q));
    CSqliteDb db;
    ASSERT_TRUE(db.Open(theApp.g_strExerciseDbPath, CSqliteDb::OpenMode::ReadOnly));
    EXPECT_TRUE(db.TableExists(u"EXERCISE"_s));
    EXPECT_TRUE(db.TableExists(u"EXERCISEHISTORY"_s));
    db.Close();

    const QByteArray damaged(4096, 'z');
    WriteFile(theApp.g_strExerciseDbPath, damaged);
    CExerciseDlg dialog(nullptr, &clock);
    dialog.show();
    dialog.StartExercise();
    EXPECT_TRUE(theApp.g_strTimedMessageText.contains(u"已损坏"_s))
        << theApp.g_strTimedMessageText.toStdString();
    EXPECT_EQ(dialog.ShownCount(), 0);
    EXPECT_TRUE(CExerciseStore::HistoryRows().empty());
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ReadFile(theApp.g_strExerciseDbPath), damaged);
}

// Files that cannot take an exercise or a result: each is told in the store's words, no question
// is made, no result is taken for saved, and the file keeps its bytes.
TEST_F(Exercise, AFileThatCannotBeWrittenOrReadSaysSoAndKeepsItsBytes)
{
    const QString path = theApp.g_strExerciseDbPath;
    auto withHistory = [&](int rows) {
        QFile::remove(path);
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(CExerciseStore::HistoryRows().empty()); // the store makes its tables
        ASSERT_TRUE(db.Exec(u"begin;"_s));
        for (int i = 1; i <= rows; ++i)
            ASSERT_TRUE(db.Exec(u"insert into EXERCISEHISTORY values(%1, 't', '%2', 'p', '', "
                                "'e', 'c', 'a', 'b', '50', 4, '', '');"_s.arg(i).arg(
                                    QString(100, u'm'))));
        ASSERT_TRUE(db.Exec(u"commit;"_s));
    };
    auto withSchema = [&](const QString& sql) {
        QFile::remove(path);
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(sql));
    };
    const QString damaged = u"练习数据库“ClissifiedWord.script”已损坏，无法生成习题和保存成绩。"_s;
    const QString readOnly = u"练习数据库“ClissifiedWord.script”是只读文件，无法生成习题和保存成绩。"_s;
    const struct
    {
        const char* name;
        std::function<void()> make;
        QString message;
    } cases[] = {
        {"written by a newer format (read only)",
         [&] {
             withHistory(3);
             QByteArray bytes = ReadFile(path);
             bytes[18] = 3; // the write version: readers of version 1 must not write
             WriteFile(path, bytes);
         },
         readOnly},
        {"no write permission",
         [&] {
             withHistory(3);
             ::chmod(QFile::encodeName(path).constData(), 0444);
         },
         geteuid() == 0 ? QString() : readOnly},
        {"cut short",
         [&] {
             withHistory(300);
             WriteFile(path, ReadFile(path).left(3 * 4096));
         },
         damaged},
        // The schema still reads, so only a look at the pages tells; loading an exercise
        // would write its table into the file.
        {"the history's root page overwritten",
         [&] {
             withHistory(300);
             ExerciseQuestions q;
             ASSERT_TRUE(CExerciseStore::LoadExercise(theApp.g_arrUnitWords,
                                                      CExerciseStore::BuildSentenceList(), q));
             DamageTablePage(path, u"EXERCISEHISTORY"_s);
         },
         damaged},
        {"a history of another shape",
         [&] { withSchema(u"create table EXERCISEHISTORY(linecnt int, strtime text);"_s); },
         damaged},
        {"a history that never ends",
         [&] {
             withSchema(u"create view EXERCISEHISTORY as with recursive n(x) as (select 1 union "
                        "all select x + 1 from n) select x as linecnt, 't' as strtime, 'm' as "
                        "strvedioname, 'p', '', 'e', 'c', 'a', 'b', '50' as strscore, 4 as "
                        "exernum, '', '' from n;"_s);
         },
         damaged},
    };
    CExerciseDlg dialog(nullptr, &clock);
    dialog.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        if (c.message.isEmpty())
            continue; // the super-user writes any file
        const QByteArray before = ReadFile(path);
        theApp.g_strTimedMessageText.clear();
        dialog.StartExercise();
        EXPECT_EQ(theApp.g_strTimedMessageText, c.message);
        EXPECT_EQ(dialog.ShownCount(), 0);
        theApp.g_strTimedMessageText.clear();
        dialog.OnHandIn();
        EXPECT_EQ(theApp.g_strTimedMessageText, c.message) << "a hand-in that was not saved";
        theApp.g_strTimedMessageText.clear();
        CExerHistoryDlg history;
        history.LoadHistory();
        EXPECT_EQ(history.List()->topLevelItemCount(), 0);
        EXPECT_EQ(theApp.g_strTimedMessageText, c.message);
        EXPECT_EQ(ReadFile(path), before);
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
}

// Two programs handing in at the same time, each with its own connection, never share a row
// number, so deleting one line deletes one row.
TEST_F(Exercise, HandInsAtTheSameTimeGetNumbersOfTheirOwn)
{
    ASSERT_TRUE(CExerciseStore::HistoryRows().empty());
    const ExerciseQuestions questions;
    const QDateTime when(QDate(2013, 5, 7), QTime(9, 3, 5));
    auto program = [&] {
        // At a learner's pace, a hand-in every few milliseconds, so neither waits long.
        for (int i = 0; i < 50; ++i) {
            CExerciseStore::WriteHistoryRow(questions, QString(), 50, 1, when);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread programs[] = {std::thread(program), std::thread(program), std::thread(program),
                              std::thread(program)};
    for (std::thread& t : programs)
        t.join();
    auto counts = [&] {
        CSqliteDb db;
        QueryResult r;
        EXPECT_TRUE(db.Open(theApp.g_strExerciseDbPath, CSqliteDb::OpenMode::ReadOnly));
        EXPECT_TRUE(db.QueryAll(
            u"select count(*), count(distinct linecnt), max(linecnt) from EXERCISEHISTORY;"_s, r));
        return r.cells.mid(3);
    };
    EXPECT_EQ(counts(), (QStringList{u"200"_s, u"200"_s, u"200"_s}))
        << theApp.g_strTimedMessageText.toStdString();
    EXPECT_TRUE(CExerciseStore::DeleteHistoryRow(u"77"_s));
    EXPECT_EQ(counts(), (QStringList{u"199"_s, u"199"_s, u"200"_s}));
}

// Another program holding the store: each statement of a hand-in waits for it as long as the
// store's busy wait, however short a statement's own time bound is, and a wait at one statement
// takes nothing from the next one's. Past the wait the store is told as busy and the result as
// not saved, never as damaged, and no row is left.
TEST_F(Exercise, AHandInWaitsForTheStoreAnotherProgramHolds)
{
    const QString path = theApp.g_strExerciseDbPath;
    ASSERT_TRUE(CExerciseStore::HistoryRows().empty()); // the store makes its tables
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.Exec(u"with recursive n(x) as (select 1 union all select x + 1 from n "
                            "where x < 900) insert into EXERCISEHISTORY select x, 't', 'm', 'p', "
                            "'', 'e', 'c', 'a', 'b', '50', 4, '', '' from n;"_s));
    }
    using std::chrono::milliseconds;
    using Mode = CSqliteDb::OpenMode;
    static_assert(kReadWorkMs + 1000 < kOwnFileBusyWaitMs);
    // Each within the wait, both together past it.
    constexpr milliseconds kHold(kOwnFileBusyWaitMs * 3 / 5);
    static_assert(kHold.count() + 2000 < kOwnFileBusyWaitMs &&
                  2 * kHold.count() > kOwnFileBusyWaitMs + 1000);
    // A write transaction keeps the hand-in's own from beginning; a read kept open holds off
    // its commit.
    const CHeldStore::Hold writing{Mode::ReadWrite, u"begin immediate;"_s, u"rollback;"_s, {}};
    const CHeldStore::Hold reading{
        Mode::ReadOnly, u"begin; select count(*) from EXERCISEHISTORY;"_s, u"commit;"_s, {}};
    const auto held = [](CHeldStore::Hold hold, std::optional<milliseconds> holdFor) {
        hold.holdFor = holdFor;
        return hold;
    };
    const struct
    {
        const char* name;
        std::vector<CHeldStore::Hold> holds; // no time: until the hand-in has given up
        bool saved;
    } cases[] = {
        {"held past a statement's time bound, within the wait",
         {{Mode::ReadWrite, u"begin exclusive;"_s, u"commit;"_s, milliseconds(kReadWorkMs + 1000)}},
         true},
        {"held past the wait", {{Mode::ReadWrite, u"begin exclusive;"_s, u"commit;"_s, {}}}, false},
        {"held at its begin, then at its commit",
         {held(writing, kHold), held(reading, kHold)},
         true},
        {"its commit held past the wait", {held(reading, {})}, false},
    };
    const ExerciseQuestions questions;
    const QDateTime when(QDate(2013, 5, 7), QTime(9, 3, 5));
    qint64 rows = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        theApp.g_strTimedMessageText.clear();
        CHeldStore store(path, c.holds);
        EXPECT_EQ(CExerciseStore::WriteHistoryRow(questions, QString(), 50, 1, when), c.saved);
        const CHeldStore::Clock::time_point ended = CHeldStore::Clock::now();
        if (c.saved) {
            ++rows;
            EXPECT_LE(store.LetGo(), ended) << "the hand-in did not wait for every hold";
            EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), "");
        } else {
            store.LetGo();
            EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(),
                      "无法打开练习数据库“ClissifiedWord.script”。这次交卷的成绩没有保存。");
        }
        EXPECT_EQ(qint64(CExerciseStore::HistoryRows().size()), rows);
    }
}

// A resize places the controls again and keeps what the learner is on: the question, where the
// next answer goes, and its clip.
TEST_F(Exercise, AResizeKeepsTheShownQuestion)
{
    CExerciseDlg dialog(nullptr, &clock);
    dialog.resize(1000, 700);
    dialog.show();
    dialog.StartExercise();
    ASSERT_EQ(dialog.ShownCount(), 4);
    dialog.OnQuestionButton(2);
    const qint64 clip = dialog.ClipStart();
    dialog.resize(1300, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.QuestionBox()->width(), 1300 - 20);
    EXPECT_EQ(dialog.CurrentQuestion(), 2);
    EXPECT_EQ(dialog.ClipStart(), clip);
    EXPECT_EQ(dialog.QuestionButton(2)->FillColor(), QColor(0, 0, 255));
    EXPECT_TRUE(dialog.QuestionBox()->toPlainText().startsWith(u" 犬と猫と(      )。"_s));
    dialog.AnswerBox()->setText(u"鳥"_s);
    QTest::keyClick(dialog.AnswerBox(), Qt::Key_Return);
    EXPECT_EQ(dialog.Answer(2), u"鳥"_s);
    EXPECT_TRUE(dialog.Answer(0).isEmpty());
    EXPECT_EQ(dialog.CurrentQuestion(), 3);
}

TEST_F(Exercise, AnswersAreScoredAndTheHistoryKeepsEachHandIn)
{
    const struct
    {
        const char* name;
        QStringList answers; // by question; empty = left blank
        int right;
        int percent;
    } cases[] = {
        {"all right", {u"犬"_s, u"猫"_s, u"鳥"_s, u"cat"_s}, 4, 100},
        {"all wrong", {u"Cat"_s, u"猫猫"_s, QString(), u"CAT"_s}, 0, 0},
        {"half", {u"犬"_s, u"x"_s, u"鳥"_s, u"ｃａｔ"_s}, 2, 50},
    };
    CExerciseDlg dialog(nullptr, &clock);
    dialog.resize(1000, 700);
    dialog.show();
    int handIns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.StartExercise();
        ASSERT_EQ(dialog.ShownCount(), 4);
        EXPECT_TRUE(dialog.QuestionBox()->toPlainText().isEmpty()); // nothing shown at a start
        dialog.OnQuestionButton(0);
        for (int k = 0; k < 4; ++k) {
            dialog.AnswerBox()->setText(c.answers[k]);
            QTest::keyClick(dialog.AnswerBox(), Qt::Key_Return);
        }
        EXPECT_EQ(dialog.CurrentQuestion(), 0); // Enter on the last one wraps to the first
        EXPECT_EQ(dialog.Answer(1), c.answers[1] == u"x"_s ? QString() : c.answers[1]);
        dialog.SetHandInTime(QDateTime(QDate(2013, 5, 7), QTime(9, 3, 5 + handIns)));
        dialog.OnHandIn();
        ++handIns;
        EXPECT_EQ(dialog.RightCount(), c.right);
        EXPECT_EQ(dialog.ResultBox()->toPlainText(),
                  u"当前共有4题,您答对了其中的%1题,您的答题正确率是：%2%  。"_s.arg(c.right).arg(
                      c.percent));
        EXPECT_EQ(dialog.QuestionButton(0)->FillColor(),
                  c.answers[0] == u"犬"_s ? QColor(0, 119, 0) : QColor(255, 0, 0));
        // After the hand-in a question shows its word and the verdict.
        dialog.OnQuestionButton(2);
        EXPECT_TRUE(dialog.QuestionBox()->toPlainText().startsWith(u" 犬と猫と(鳥)。"_s));
        EXPECT_TRUE(dialog.ResultBox()->toPlainText().startsWith(u"正确答案是：鳥，"_s));
        EXPECT_TRUE(dialog.ResultBox()->toPlainText().endsWith(
            c.answers[2].isEmpty() ? u"( 空白 )，答错了！"_s : u"( 鳥 )，答对了！"_s));
        EXPECT_FALSE(dialog.AnswerBox()->isEnabled());
    }
    // Newest first; each row with its own score; media names shown with "'".
    auto rows = CExerciseStore::HistoryRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].score, u"50"_s);
    EXPECT_EQ(rows[1].score, u"0"_s);
    EXPECT_EQ(rows[2].score, u"100"_s);
    EXPECT_EQ(rows[2].linecnt, u"1"_s);
    EXPECT_EQ(rows[2].time, u"2013-5-7  9:3:5"_s);
    EXPECT_EQ(rows[0].questions, u"4"_s);
    EXPECT_EQ(rows[0].mediaName, u"lesson'1.mp4"_s);
    {
        CSqliteDb db;
        QueryResult r;
        ASSERT_TRUE(db.Open(theApp.g_strExerciseDbPath, CSqliteDb::OpenMode::ReadOnly));
        ASSERT_TRUE(db.QueryAll(u"select strvedioname, strengtxt, stranswer, strmyanswer from "
                                "EXERCISEHISTORY where linecnt = 1"_s,
                                r));
        EXPECT_EQ(r.cells.mid(4),
                  (QStringList{u"lesson'1.mp4"_s, u" (      )と猫と鳥。"_s, u"犬"_s, u"犬"_s}));
    }

    // The history window deletes exactly the chosen line.
    CExerHistoryDlg history;
    history.show();
    history.LoadHistory();
    ASSERT_EQ(history.List()->topLevelItemCount(), 3);
    EXPECT_EQ(history.List()->topLevelItem(0)->text(4), u"50"_s);
    history.OnDeleteRows(); // nothing selected
    EXPECT_EQ(history.List()->topLevelItemCount(), 3);
    history.List()->topLevelItem(1)->setSelected(true);
    history.OnDeleteRows();
    rows = CExerciseStore::HistoryRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].score, u"50"_s);
    EXPECT_EQ(rows[1].score, u"100"_s);
    EXPECT_EQ(history.List()->topLevelItemCount(), 2);
    // The largest number, once deleted, is given again.
    history.List()->topLevelItem(0)->setSelected(true);
    history.OnDeleteRows();
    dialog.OnHandIn();
    EXPECT_EQ(CExerciseStore::HistoryRows()[0].linecnt, u"2"_s);
}

TEST_F(Exercise, OnlyAnswersOfTwoBytesAreKeptAndMovingWorksWithinTheShownQuestions)
{
    QStringList lines = {u"x"_s};
    QStringList words;
    for (int i = 0; i < 75; ++i) {
        lines.append(u"語%1です"_s.arg(i, 3, 10, QLatin1Char('0')));
        words.append(u"語%1"_s.arg(i, 3, 10, QLatin1Char('0')));
    }
    LoadLesson(lines);
    theApp.g_arrUnitWords = words;
    CExerciseDlg dialog(nullptr, &clock);
    dialog.show();
    dialog.StartExercise();
    EXPECT_EQ(dialog.Questions().Count(), 75);
    EXPECT_EQ(dialog.ShownCount(), 60);
    EXPECT_TRUE(dialog.QuestionButton(59)->isVisible());
    dialog.OnQuestionButton(59);
    dialog.OnNextQuestion();
    EXPECT_EQ(dialog.CurrentQuestion(), 59);
    EXPECT_FALSE(dialog.NextButton()->isEnabled());
    dialog.AnswerBox()->setText(u"a"_s);
    dialog.OnPrevQuestion();
    EXPECT_TRUE(dialog.Answer(59).isEmpty());
    dialog.AnswerBox()->setText(u" 語 "_s);
    dialog.OnNextQuestion();
    EXPECT_EQ(dialog.Answer(58), u"語"_s);
    // A button discards what was typed.
    dialog.AnswerBox()->setText(u"語059"_s);
    dialog.OnQuestionButton(0);
    EXPECT_TRUE(dialog.Answer(59).isEmpty());
    EXPECT_FALSE(dialog.PrevButton()->isEnabled());
}

TEST(ExerciseClip, AQuestionPlaysItsSentence)
{
    TestMedia media;
    if (!media.error.isEmpty())
        GTEST_SKIP() << media.error.toStdString();
    theApp.BuildAppPaths(media.dir.path() + u"/"_s);
    QDir().mkpath(media.dir.path() + u"/AppData/BasicDict"_s);
    theApp.g_strCurMediaPath = media.video;
    theApp.g_nPreRollUnit = 0;
    theApp.SubtitleTimeOffset = 0;
    LoadLesson({u"x"_s, u"犬だ"_s, u"猫だ"_s});
    theApp.g_arrUnitWords = {u"猫"_s, u"犬"_s};
    CExerciseDlg dialog;
    dialog.show();
    dialog.StartExercise();
    ASSERT_EQ(dialog.ShownCount(), 2);
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        const qint64 start = k == 0 ? 2000 : 1000; // 猫 is line 2, 犬 line 1
        dialog.OnQuestionButton(k);
        EXPECT_EQ(dialog.ClipStart(), start);
        EXPECT_EQ(dialog.ClipEnd(), start + 700);
        qint64 first = -1;
        bool resized = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (first < 0 && dialog.Player().GetState() == CVlcPlayer::Playing)
                    first = dialog.Player().GetTime();
                // A resize while the clip plays leaves it playing to its end.
                if (first >= 0 && !resized) {
                    dialog.resize(dialog.width() + 40, dialog.height());
                    resized = true;
                }
                return first >= 0 && dialog.Player().GetState() == CVlcPlayer::Paused;
            }));
        EXPECT_NEAR(first, start, 150);
        EXPECT_NEAR(dialog.LastPlayerTime(), start + 700, 150);
    }
}

// Saved for a look at the dialog with a question, shown on a real X display.
TEST_F(Exercise, ExerciseScreen)
{
    if (qgetenv("DISPLAY").isEmpty() || QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs X";
    theApp.g_nTextColor = MakeColorRef(0, 0, 0);
    theApp.g_nTextBackColor = MakeColorRef(250, 248, 240);
    theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
    CExerciseDlg dialog(nullptr, &clock);
    dialog.ApplyFormat();
    dialog.resize(1100, 600);
    dialog.show();
    dialog.StartExercise();
    dialog.OnQuestionButton(0);
    dialog.AnswerBox()->setText(u"犬"_s);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
    const QString folder = qEnvironmentVariable("VELMORA_SCREENS_DIR");
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().toImage().save(folder + u"/exercise-dialog.png"_s));
}

} // namespace
