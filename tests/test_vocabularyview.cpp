// The vocabulary view on a temporary program folder with a small lesson and new-word book: the
// word lists, the book's export and import, example sentences through the verb forms, example
// clips in the auxiliary player (real libvlc, dummy outputs) and the view inside the frame.
#include "core/codepage.h"
#include "core/sqlitedb.h"
#include "core/ui/mybutton.h"
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "platform/profile.h"
#include "platform/windowtimers.h"
#include "playback/purewmpdialog.h"
#include "playback/velmoraview.h"
#include "playback/vlcplayer.h"
#include "vocabulary/busyfilenotice.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/dictionaryformview.h"
#include "vocabulary/exercisedlg.h"
#include "vocabulary/exerhistorydlg.h"
#include "vocabulary/wordmanagementview.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include "library/playlistpane.h"
#include "support/cataloguefixture.h"
#include "support/damageddb.h"
#include "support/blockingpipe.h"
#include "support/frametest.h"
#include "support/heldstore.h"
#include "support/statepaneframe.h"
#include "support/testmedia.h"
#include "support/testutil.h"
#include "support/viewchains.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// SQLite's clock of a wait for a busy file: the time the busy handler asked to sleep. The
// loop's turns are measured on it, so a busy machine that stretches each sleep stretches no gap.
static std::atomic<qint64> g_busySleptMs{0};

extern "C" int sqlite3_sleep(int ms)
{
    using Sleep = int (*)(int);
    static const auto sqlites = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "sqlite3_sleep"));
    g_busySleptMs += ms;
    return sqlites(ms);
}

namespace {

// A lesson: foreign lines with their Chinese lines, one second a sentence.
const std::pair<QString, QString> kLesson[] = {
    {u"私は 毎日 学校に 行きます。"_s, u"我每天去学校。"_s},
    {u"昨日は 公園へ 行った。"_s, u"昨天去了公园。"_s},
    {u"本を 読みます。"_s, u"读书。"_s},
    {u"OK、行きますよ。"_s, u"好，走吧。"_s},
    {u"行くのが 好きで、行った こともある。"_s, u"喜欢去，也去过。"_s},
    {u"I don't know."_s, u"我不知道。"_s},
};

void LoadLesson(const QStringList& foreign, const QStringList& chinese)
{
    theApp.ResetSentenceTable();
    theApp.ForeignLines = foreign;
    theApp.ChineseLines = chinese;
    for (int i = 0; i < foreign.size(); ++i) {
        theApp.SentenceRecords[size_t(i)].linecnt = i;
        theApp.SentenceRecords[size_t(i)].starttime = 1000 * i;
        theApp.SentenceRecords[size_t(i)].endtime = 1000 * i + 800;
    }
    theApp.g_nSentenceCount = int(foreign.size());
}

void LoadFixtureLesson()
{
    QStringList foreign, chinese;
    for (const auto& [f, c] : kLesson) {
        foreign.append(f);
        chinese.append(c);
    }
    LoadLesson(foreign, chinese);
}

void MakeBook(const QString& path, const QStringList& words)
{
    QFile::remove(path);
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(u"create table tablename(stroriginalword varchar(255) primary key)"_s));
    ASSERT_TRUE(db.Exec(u"begin"_s));
    for (const QString& w : words) {
        CSqliteStatement st(db, u"insert into tablename values(?1)"_s);
        ASSERT_TRUE(st.Bind(1, w) && st.Run());
    }
    ASSERT_TRUE(db.Exec(u"commit"_s));
}

QStringList BookRows()
{
    CSqliteDb db;
    QueryResult r;
    if (!db.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadOnly) ||
        !db.QueryAll(u"select stroriginalword from tablename order by stroriginalword"_s, r))
        return {u"<unreadable>"_s};
    return r.cells.mid(1);
}

const QStringList kBook = {u"学校"_s, u"行く"_s, u"読む"_s, u"公園"_s, u"don*t"_s, u"猫"_s, u"x"_s};

class Vocabulary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        folder = tmp.path() + u"/"_s;
        theApp.BuildAppPaths(folder);
        QDir().mkpath(folder + u"AppData/BasicDict"_s);
        QDir().mkpath(folder + u"AppData/UserData"_s);
        MakeBook(theApp.g_strNewWordBookPath, kBook);
        theApp.g_strWordListMode.clear();
        theApp.g_strDictMode = u"OnWordHome"_s;
        theApp.g_strAutoChangeWord.clear();
        theApp.g_strAutoPlayExamples.clear();
        theApp.g_nAutoChangeIndex = 0;
        theApp.g_strTimedMessageText.clear();
        theApp.g_nPreRollUnit = 100;
        theApp.SubtitleTimeOffset = 0;
        LoadFixtureLesson();
        view = std::make_unique<CWordManagementView>(nullptr, &clock);
        view->resize(900, 600);
    }
    void TearDown() override { view.reset(); }

    QString Message()
    {
        const QString text = theApp.g_strTimedMessageText;
        theApp.g_strTimedMessageText.clear();
        return text;
    }
    // Imports `bytes` as a list into an empty book: the words it takes (in any order) and the
    // message.
    void ExpectImport(const QByteArray& bytes, const QStringList& words, const QString& message)
    {
        MakeBook(theApp.g_strNewWordBookPath, {});
        WriteFile(folder + u"list.txt"_s, bytes);
        EXPECT_EQ(view->ImportFile(folder + u"list.txt"_s), words.size());
        EXPECT_EQ(Message(), message);
        QStringList expected = words;
        expected.sort();
        QStringList rows = BookRows();
        rows.sort();
        EXPECT_EQ(rows, expected);
    }
    // The text highlighted in line `i` of the examples box.
    QString HighlightOf(int i) const
    {
        const ExampleRecord& r = view->Example(i);
        return view->ExampleLineText(i).mid(r.highlightStart, r.highlightEnd - r.highlightStart);
    }
    QStringList ExampleLines() const
    {
        QStringList lines;
        for (int i = 0; i < view->ExampleCount(); ++i)
            lines.append(view->ExampleLineText(i));
        return lines;
    }

    QTemporaryDir tmp;
    QString folder;
    CManualClock clock;
    std::unique_ptr<CWordManagementView> view;
};

// ---- Word lists --------------------------------------------------------------------------------

TEST_F(Vocabulary, EachListModeGivesItsWords)
{
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(folder + u"AppData/BasicDict/MASTER.script"_s,
                            CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create table outlineword(stroriginalword text);"
                            "insert into outlineword values('zebra'),('apple'),('a');"
                            "create table realexamword(stroriginalword text);"
                            "insert into realexamword values('exam');"
                            "create table realexamphase(stroriginalphase text);"
                            "insert into realexamphase values('look *at'),('by and by');"_s));
    }
    const struct
    {
        void (CWordManagementView::*command)();
        QString mode;
        QStringList words;
    } cases[] = {
        // Sorted by key; one-byte words are left out; "*" shows as "'".
        {&CWordManagementView::OnUnkownWord,
         u"UNKOWNWORD"_s,
         {u"don't"_s, u"公園"_s, u"学校"_s, u"猫"_s, u"行く"_s, u"読む"_s}},
        // Only the book words that stand in the lesson, in book order; the apostrophe matches.
        {&CWordManagementView::OnCurrentUnitUnkownWord,
         u"UNITUNKOWNWORD"_s,
         {u"don't"_s, u"公園"_s, u"学校"_s, u"行く"_s}},
        {&CWordManagementView::OnOutline, u"OUTLINE"_s, {u"apple"_s, u"zebra"_s}},
        {&CWordManagementView::OnRealExamWord, u"REALEXAMWORD"_s, {u"exam"_s}},
        {&CWordManagementView::OnRealExamIdioms,
         u"REALEXAMIDIOMS"_s,
         {u"by and by"_s, u"look 'at"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        (view.get()->*c.command)();
        EXPECT_EQ(theApp.g_strWordListMode, c.mode);
        EXPECT_EQ(view->ListedWords(), c.words);
        EXPECT_EQ(view->CountLabel()->text(), u"  共%1个"_s.arg(c.words.size()));
        EXPECT_EQ(view->ListWordCount(), c.words.size());
    }
    EXPECT_EQ(theApp.g_arrUnitWords, (QStringList{u"don*t"_s, u"公園"_s, u"学校"_s, u"行く"_s}));
}

TEST_F(Vocabulary, MissingDatabasesLeaveTheListAsItWas)
{
    view->OnUnkownWord();
    const QStringList before = view->ListedWords();
    view->OnOutline(); // no MASTER.script
    EXPECT_EQ(theApp.g_strWordListMode, u"OUTLINE"_s);
    EXPECT_EQ(view->ListedWords(), before);
    QFile::remove(theApp.g_strNewWordBookPath);
    view->OnUnkownWord();
    EXPECT_EQ(view->ListedWords(), before);
    EXPECT_FALSE(QFileInfo::exists(theApp.g_strNewWordBookPath)); // the list never makes one
}

TEST_F(Vocabulary, RandomGroupNeedsAHundredWordsAndRepeatsForItsSeed)
{
    view->OnUnkownWord();
    view->OnRandomDivide();
    EXPECT_EQ(Message(), u"少于100个单词，没有必要分组！"_s);
    EXPECT_TRUE(view->ListedWords().isEmpty());
    EXPECT_EQ(view->CountLabel()->text(), u"  共0个"_s);

    QStringList words;
    for (int i = 0; i < 100; ++i)
        words.append(u"word%1"_s.arg(i, 3, 10, QLatin1Char('0')));
    MakeBook(theApp.g_strNewWordBookPath, words);
    view->OnUnkownWord();
    view->SetRandomSeed(7);
    view->OnRandomDivide();
    const QStringList group = view->ListedWords();
    ASSERT_EQ(group.size(), 50);
    for (const QString& w : group)
        EXPECT_TRUE(words.contains(w)) << w.toStdString();
    EXPECT_EQ(view->CountLabel()->text(), u"  共50个"_s);
    EXPECT_EQ(theApp.g_strWordListMode, u"RANDOMDIVIDE"_s);
    // The group can be drawn again from the same built list; the same seed draws the same.
    view->SetRandomSeed(7);
    view->OnRandomDivide();
    EXPECT_EQ(view->ListedWords(), group);
    view->OnRandomDivide();
    EXPECT_NE(view->ListedWords(), group);
}

TEST_F(Vocabulary, AListClickChoosesTheWordAndTheJudgeCommandsUseIt)
{
    view->OnUnkownWord();
    const QRect line0 = view->WordList()->cursorRect(QTextCursor(view->WordList()->document()));
    view->OnListPress(line0.center());
    EXPECT_EQ(view->CountLabel()->text(), u"第1个/共6个"_s);
    EXPECT_EQ(view->CurrentWord(), u"don*t"_s);
    EXPECT_EQ(view->ExampleCount(), 1); // "I don't know."

    view->OnJudgeUnkown();
    EXPECT_EQ(theApp.g_strCurWord, u"don*t"_s);
    EXPECT_EQ(theApp.g_strWordBrowserCommand, u"OnBnClickedButtonSaveword:"_s);
    view->OnJudgeKown();
    EXPECT_EQ(theApp.g_strWordBrowserCommand, u"OnBnClickedButtonDelword:"_s);
    QTextCursor known(view->WordList()->document());
    known.setPosition(1);
    EXPECT_TRUE(known.charFormat().fontStrikeOut());

    // The empty line after the last word chooses nothing.
    QTextCursor end(view->WordList()->document());
    end.movePosition(QTextCursor::End);
    view->OnListPress(view->WordList()->cursorRect(end).center());
    EXPECT_EQ(view->CountLabel()->text(), u"没有单词"_s);
    EXPECT_EQ(view->CurrentWord(), u"don*t"_s);
    // The known mark stays when the highlight moves on.
    known.setPosition(1);
    EXPECT_TRUE(known.charFormat().fontStrikeOut());
}

TEST_F(Vocabulary, AutoChangeIntervalFromTheRibbonText)
{
    const std::pair<QString, int> cases[] = {
        {u"1秒"_s, 1000}, {u"10秒"_s, 10000}, {u"5秒"_s, 5000}, {u"慢"_s, 6000}, {QString(), 6000}};
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(CWordManagementView::AutoChangeIntervalMs(text), ms) << text.toStdString();
}

TEST_F(Vocabulary, TheTimedWordChangeWalksTheList)
{
    view->OnUnkownWord();
    theApp.g_strActiveView = u"CWordManagementView"_s;
    theApp.g_nAutoChangeInterval = 6000;
    view->SetAutoPlay(1);
    view->OnAutoChangeWord();
    EXPECT_EQ(view->AutoPlay(), 0);
    clock.Advance(6000);
    EXPECT_EQ(view->CurrentWord(), u"don*t"_s);
    EXPECT_EQ(view->CountLabel()->text(), u"  第1个/共6个"_s);
    clock.Advance(6000 * 5);
    EXPECT_EQ(view->CurrentWord(), u"読む"_s);
    // The empty line after the last word takes nothing; the next tick starts again at the top.
    clock.Advance(6000);
    EXPECT_EQ(view->CurrentWord(), u"読む"_s);
    clock.Advance(6000);
    EXPECT_EQ(view->CurrentWord(), u"don*t"_s);
    // Another view stops it on its next tick.
    theApp.g_strActiveView = u"CVelmoraView"_s;
    clock.Advance(6000);
    EXPECT_TRUE(theApp.g_strAutoChangeWord.isEmpty());
    EXPECT_FALSE(view->Timers().IsRunning(CWordManagementView::kTimerAutoChange));
    theApp.g_strActiveView.clear();
}

TEST_F(Vocabulary, TheSentenceMenuWorksOnTheTrimmedSelection)
{
    const auto select = [&](const QString& text) {
        view->SentenceBox()->setPlainText(text);
        view->SentenceBox()->selectAll();
    };
    select(u"a"_s);
    EXPECT_FALSE(view->OnRightRelease(QPoint()));
    const struct
    {
        int id;
        QString message;
    } blanks[] = {
        {CWordManagementView::ID_WORD_DICT_ONLINE, QString()},
        {CWordManagementView::ID_WORD_TRANSLATE_1, QString()},
        {CWordManagementView::ID_WORD_DICT_LOCAL, u"请选择要查询的词汇。"_s},
        {CWordManagementView::ID_WORD_SAVE_SELECTION, u"请选择要保存的词汇。"_s},
    };
    theApp.g_strJcDictSite = u"http://127.0.0.1:9"_s;
    for (const auto& c : blanks) {
        SCOPED_TRACE(c.id);
        select(u"   "_s);
        const QUrl before = view->Browser()->RequestedUrl();
        view->OnCommand(c.id);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(view->Browser()->RequestedUrl(), before);
    }
    select(u" 行く&<b> "_s);
    view->OnCommand(CWordManagementView::ID_WORD_DICT_ONLINE);
    EXPECT_EQ(view->Browser()->RequestedUrl(), OnlineDictionaryAddress(u"行く&<b>"));
}

// ---- Lesson word lists and the course index
// ------------------------------------------------------

void MakeDb(const QString& path, const QString& sql)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(sql)) << db.ErrorText().toStdString();
}

TEST_F(Vocabulary, TheLessonsWordsComeFromItsDatabaseOrItsLines)
{
    const QString lesson = folder + u"lesson.script"_s;
    MakeDb(lesson,
           u"create table wordlist(stroriginalword text, tokens text);"
           "insert into wordlist values('ab','(ab:1:0)'),('abc','(abc:1:0)'),"
           "('word1','()'),('猫','()'),('学校','(学校:0:4)'),('don*t','()'),('abc','()');"
           "create table phaselist(stroriginalphase text, tokens text);"
           "insert into phaselist values('look *at','()'),('a','()'),('by and by','()');"_s);
    theApp.g_strCurSubtitlePath = lesson;
    view->OnCurrentUnitWord();
    EXPECT_EQ(theApp.g_strWordListMode, u"CURRENTUNITWORD"_s);
    // Two bytes or a digit drop a word; the database's repeats stay.
    EXPECT_EQ(view->ListedWords(), (QStringList{u"abc"_s, u"abc"_s, u"don't"_s, u"学校"_s}));
    EXPECT_EQ(theApp.g_arrUnitWords, (QStringList{u"abc"_s, u"abc"_s, u"don*t"_s, u"学校"_s}));
    view->OnCurrentUnitPhase();
    EXPECT_EQ(view->ListedWords(), (QStringList{u"look 'at"_s, u"by and by"_s}));
    EXPECT_EQ(view->CountLabel()->text(), u"  共2个"_s);

    // A subtitle file: the words of the lines, each once.
    theApp.g_strCurSubtitlePath = folder + u"lesson.srt"_s;
    LoadLesson({u"Hello, world! It's a (test)."_s, u"hello world “again”"_s, QString()}, {});
    view->OnCurrentUnitWord();
    EXPECT_EQ(view->ListedWords(),
              (QStringList{u"Hello"_s, u"world"_s, u"test"_s, u"hello"_s, u"again”"_s}));
    EXPECT_EQ(CWordManagementView::SplitWords(u" I'm [so] glad ’tis: ok "_s),
              (QStringList{u"so"_s, u"glad"_s, u"ok"_s}));
    // A path whose only ".script" starts it is no lesson database.
    theApp.g_strCurSubtitlePath = u".script"_s;
    LoadLesson({u"only these words"_s}, {});
    view->OnCurrentUnitWord();
    EXPECT_EQ(view->ListedWords(), (QStringList{u"only"_s, u"these"_s, u"words"_s}));
}

TEST_F(Vocabulary, TheCourseIndexFindsTheLessonsHoldingAWord)
{
    const QString library = theApp.g_strPlaylistFolder;
    MakeDb(library + u"courseA/INDEX.script"_s,
           u"create table wordindex(stroriginalword text, lessons text);"
           "insert into wordindex values('cat','(l1.script)(unit 2\\l2.script)'),"
           "('cats','(l3.script)');"
           "create table phaseindex(stroriginalphase text, lessons text);"
           "insert into phaseindex values('by and by','(l3.script)');"_s);
    MakeDb(library + u"courseB/sub/INDEX.script"_s,
           u"create table wordindex(stroriginalword text, lessons text);"
           "insert into wordindex values('cat','(x.script)');"_s);
    WriteFile(library + u"courseC/INDEX.script"_s, "not a database");
    // Links are not followed: one to its own folder would be scanned without end.
    ASSERT_TRUE(QFile::link(u"."_s, library + u"courseB/here"_s));
    ASSERT_TRUE(QFile::link(library + u"courseA/INDEX.script"_s, library + u"INDEX.script"_s));
    const QString current = folder + u"current.script"_s;
    WriteFile(current, "");
    theApp.g_strCurSubtitlePath = current;
    const struct
    {
        QString word;
        QStringList lessons;
    } cases[] = {
        {u"cat"_s,
         {current, library + u"courseA/l1.script"_s, library + u"courseA/unit 2/l2.script"_s,
          library + u"courseB/sub/x.script"_s}},
        {u"ca"_s, {current}}, // only inside longer words
        {u"'; drop table wordindex; --"_s, {current}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        view->FindLessonsWithWord(c.word);
        EXPECT_EQ(view->LessonFiles(), c.lessons);
    }
    view->FindLessonsWithPhrase(u"by and by"_s);
    EXPECT_EQ(view->LessonFiles(), (QStringList{current, library + u"courseA/l3.script"_s}));
    EXPECT_EQ(view->IndexFiles().size(), 3);
    // The lesson scan likewise.
    WriteFile(library + u"courseA/l1.script"_s, "");
    view->ScanLessonFiles(library); // after the phrase's lessons
    EXPECT_EQ(view->LessonFiles(), (QStringList{current, library + u"courseA/l3.script"_s,
                                                library + u"courseA/INDEX.script"_s,
                                                library + u"courseA/l1.script"_s,
                                                library + u"courseB/sub/INDEX.script"_s,
                                                library + u"courseC/INDEX.script"_s}));
}

TEST_F(Vocabulary, ExamplesFromALessonDatabase)
{
    const QString lesson = folder + u"lesson.script"_s;
    MakeDb(lesson, u"create table wordlist(stroriginalword text, tokens text);"
                   "insert into wordlist values('公園','(公園:1:6) (公園:99:0)');"
                   "create table tablename(linecnt int, starttime int, endtime int);"
                   "insert into tablename values(1, 1000, 1800);"_s);
    view->CollectDatabaseExamples(lesson, u"公園"_s);
    ASSERT_EQ(view->ExampleCount(), 1);
    EXPECT_EQ(HighlightOf(0), u"公園"_s);
    EXPECT_EQ(view->Example(0).lessonPath, lesson);
    EXPECT_EQ(CWordManagementView::GetLineStartTime(lesson, 1), 1000);
    EXPECT_EQ(CWordManagementView::GetLineEndTime(lesson, 1), 1800);
    EXPECT_EQ(CWordManagementView::GetLineEndTime(lesson, 7), 0);
    EXPECT_EQ(CWordManagementView::GetLineEndTime(folder + u"none.script"_s, 1), 0);
}

// ---- The book as a word-list file ---------------------------------------------------------------

TEST_F(Vocabulary, ExportThenImportGivesTheSameBook)
{
    const QString file = folder + u"list.txt"_s;
    ASSERT_TRUE(view->ExportBook(file));
    const QString text = QString::fromUtf8(ReadFile(file));
    EXPECT_TRUE(text.contains(u"don*t\n"_s));
    EXPECT_FALSE(text.contains(u"x\n"_s)); // one byte is no word
    const QStringList before = BookRows();

    MakeBook(theApp.g_strNewWordBookPath, {});
    EXPECT_EQ(view->ImportFile(file), 5); // "猫" has two bytes only
    EXPECT_EQ(Message(), u"共导入了5个单词!"_s);
    QStringList expected = before;
    expected.removeAll(u"x"_s);
    expected.removeAll(u"猫"_s);
    EXPECT_EQ(BookRows(), expected);
    // Words the book holds already are not counted again.
    EXPECT_EQ(view->ImportFile(file), 0);
    EXPECT_EQ(BookRows(), expected);
}

// The book holds no more words than its reads take whole: an import that would pass that
// bound imports nothing and says so, and a book already past it (from an older program) is
// neither exported nor listed in part.
TEST_F(Vocabulary, ABookPastItsReadBoundIsNeverTakenInPart)
{
    auto fill = [](int words) {
        MakeBook(theApp.g_strNewWordBookPath, {});
        CSqliteDb db;
        ASSERT_TRUE(db.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.Exec(u"with recursive n(x) as (select 1 union all select x + 1 from n "
                            "where x < %1) insert into tablename select 'word' || x from n;"_s
                                .arg(words)));
    };
    auto count = [] {
        CSqliteDb db;
        QueryResult r;
        db.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadOnly);
        return db.QueryAll(u"select count(*) from tablename"_s, r) ? r.cells.value(1).toInt() : -1;
    };
    const QString full = u"生词库最多保存%1个单词，导入后会超过，没有导入任何单词。"_s.arg(kMaxReadRows);
    const QString list = folder + u"list.txt"_s;

    fill(kMaxReadRows - 2);
    WriteFile(list, "alpha\nbravo\ncharlie\n");
    EXPECT_EQ(view->ImportFile(list), -1);
    EXPECT_EQ(Message(), full);
    EXPECT_EQ(count(), kMaxReadRows - 2);
    WriteFile(list, "alpha\nbravo\n");
    EXPECT_EQ(view->ImportFile(list), 2) << "up to the bound the book takes words";
    EXPECT_EQ(count(), kMaxReadRows);
    ASSERT_TRUE(view->ExportBook(list));
    EXPECT_EQ(ReadFile(list).count('\n'), kMaxReadRows);

    // A list longer than the bound is refused before any word is written.
    QByteArray many;
    for (int i = 0; i <= kMaxReadRows; ++i)
        many += "new" + QByteArray::number(i) + '\n';
    WriteFile(list, many);
    EXPECT_EQ(view->ImportFile(list), -1);
    EXPECT_EQ(Message(), full);
    EXPECT_EQ(count(), kMaxReadRows);

    fill(kMaxReadRows + 1);
    QFile::remove(list);
    theApp.g_strTimedMessageText.clear();
    EXPECT_FALSE(view->ExportBook(list));
    EXPECT_EQ(Message(), BookTooLargeText());
    EXPECT_FALSE(QFileInfo::exists(list));
    theApp.g_strTimedMessageText.clear();
    view->OnUnkownWord();
    EXPECT_EQ(Message(), BookTooLargeText());
    EXPECT_EQ(view->ListWordCount(), 0);
}

TEST_F(Vocabulary, ImportReadsEveryEncodingOfAWordList)
{
    const QString words = u"  単語\r\n見る\t\nab\nabc\n\n辞書"_s;
    QStringEncoder gbk("GB18030");
    const QByteArray utf16 =
        QByteArray("\xFF\xFE") +
        QByteArray(reinterpret_cast<const char*>(words.utf16()), words.size() * 2);
    const std::pair<const char*, QByteArray> files[] = {
        {"utf8", words.toUtf8()},
        {"utf16", utf16},
        {"cp936", QByteArray(gbk(u"单词\r\n汉字\r\nabc\r\n"_s))},
    };
    const QStringList expected[] = {{u"abc"_s, u"単語"_s, u"見る"_s, u"辞書"_s},
                                    {u"abc"_s, u"単語"_s, u"見る"_s, u"辞書"_s},
                                    {u"abc"_s, u"单词"_s, u"汉字"_s}};
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].first);
        MakeBook(theApp.g_strNewWordBookPath, {});
        const QString path = folder + QString::fromLatin1(files[i].first) + u".txt"_s;
        WriteFile(path, files[i].second);
        EXPECT_EQ(view->ImportFile(path), expected[i].size());
        EXPECT_EQ(BookRows(), expected[i]);
    }
}

TEST_F(Vocabulary, AnUnreadableFileLeavesTheBookAsItWas)
{
    const QStringList before = BookRows();
    const QString binary = folder + u"picture.txt"_s;
    WriteFile(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR word\nmore words\n", 30));
    const QString missing = folder + u"nothing.txt"_s;
    for (const QString& path : {binary, missing}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(view->ImportFile(path), -1);
        EXPECT_FALSE(Message().isEmpty());
        EXPECT_EQ(BookRows(), before);
    }
    // A damaged book is neither changed nor made anew.
    const QByteArray damaged("This is not a database at all, just some bytes.......");
    WriteFile(theApp.g_strNewWordBookPath, damaged);
    WriteFile(folder + u"ok.txt"_s, "単語\n");
    EXPECT_EQ(view->ImportFile(folder + u"ok.txt"_s), -1);
    EXPECT_EQ(Message(), u"打开生词库失败！"_s);
    EXPECT_EQ(ReadFile(theApp.g_strNewWordBookPath), damaged);
}

// The bytes this process has read through system calls so far.
qint64 BytesReadByProcess()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Only regular files are read, and only up to the bound; lines that cannot be words are skipped
// and counted in the message.
TEST_F(Vocabulary, ImportTakesRegularFilesAndSkipsLinesThatAreNoWords)
{
    const QString fifo = folder + u"pipe.txt"_s;
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {u"/dev/zero"_s, fifo, folder}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(view->ImportFile(path), -1);
        EXPECT_TRUE(Message().startsWith(u"无法打开文件"_s));
    }
    // A file told to be above the bound is refused before any of it is read.
    {
        const QStringList before = BookRows();
        QFile huge(folder + u"huge.txt"_s);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(64 * 1024 * 1024 + 1));
        huge.close();
        const qint64 readBefore = BytesReadByProcess();
        EXPECT_EQ(view->ImportFile(huge.fileName()), -1);
        EXPECT_LT(BytesReadByProcess() - readBefore, 1024 * 1024);
        EXPECT_EQ(Message(), u"文件“huge.txt”太大，不是生词表。"_s);
        EXPECT_EQ(BookRows(), before);
        huge.remove();
    }
    QStringEncoder gbk("GB18030");
    const struct
    {
        const char* name;
        QByteArray bytes;
        QStringList words;
        QString message;
    } cases[] = {
        {"bare CR line ends", "単語\r見る\rabc\r", {u"単語"_s, u"見る"_s, u"abc"_s},
         u"共导入了3个单词!"_s},
        {"a line longer than a word", "単語\n" + QByteArray(1 << 20, 'a') + "\n見る\n",
         {u"単語"_s, u"見る"_s}, u"共导入了2个单词!（1行无法识别，已跳过）"_s},
        {"a word of the book's longest and one a byte longer",
         QByteArray(255, 'a') + '\n' + QByteArray(256, 'b') + '\n', {QString(255, u'a')},
         u"共导入了1个单词!（1行无法识别，已跳过）"_s},
        {"a line that cannot be decoded",
         QByteArray(gbk(u"单词\r\n汉字\r\n中华人民共和国\r\n图书馆\r\n"_s)) + "\x81\x20\x81\r\n" +
             QByteArray(gbk(u"学习\r\n"_s)),
         {u"单词"_s, u"汉字"_s, u"中华人民共和国"_s, u"图书馆"_s, u"学习"_s},
         u"共导入了5个单词!（1行无法识别，已跳过）"_s},
        // Neither UTF-8 nor code page 936 reads these lines; a Latin code page reads any bytes,
        // but not these as words of Latin script.
        {"lines that are no text among ASCII words",
         "apple\nbanana\n\xff\xfe\xfd bad\n\xc3\x28"
         "abc\ncherry\n",
         {u"apple"_s, u"banana"_s, u"cherry"_s}, u"共导入了3个单词!（2行无法识别，已跳过）"_s},
        {"one such line",
         "word\n\xc3\x28"
         "abc\n",
         {u"word"_s}, u"共导入了1个单词!（1行无法识别，已跳过）"_s},
        {"a line of private-use characters in a code page 936 list",
         QByteArray(gbk(u"单词\r\n汉字\r\n"_s)) + "\xFE\xFD\xFE\xFC\r\n",
         {u"单词"_s, u"汉字"_s}, u"共导入了2个单词!（1行无法识别，已跳过）"_s},
        {"words of Latin script in Windows-1252",
         QByteArray(QStringEncoder("windows-1252")(u"café\nMüller\nGröße\nnaïve\n"_s)),
         {u"café"_s, u"Müller"_s, u"Größe"_s, u"naïve"_s}, u"共导入了4个单词!"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectImport(c.bytes, c.words, c.message);
    }
}

// The list's encoding is chosen from the lines that are text in it: a broken line, or a line
// holding half a surrogate pair, is skipped and counted, and the good lines keep their words.
TEST_F(Vocabulary, OneBadLineIsSkippedAndTheOthersKeepTheirEncoding)
{
    const auto utf16 = [](const QString& text, bool littleEndian) {
        QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            bytes += littleEndian ? lo : hi;
            bytes += littleEndian ? hi : lo;
        }
        return bytes;
    };
    QStringEncoder gbk("GB18030");
    const QString pair = QString::fromUcs4(U"\U00020000");
    const struct
    {
        const char* name;
        QByteArray bytes;
        QStringList words;
        int skipped;
    } cases[] = {
        {"UTF-8 with a broken line", "苹果树\n香蕉皮\n\xc3\x28" "abc\napple\n",
         {u"苹果树"_s, u"香蕉皮"_s, u"apple"_s}, 1},
        // The cut-off line reads as code page 936 characters, but the UTF-8 lines are more.
        {"UTF-8 with a line cut inside a character", "苹果树\n香蕉皮\n字典\n苹果\xe6\xa0\n",
         {u"苹果树"_s, u"香蕉皮"_s, u"字典"_s}, 1},
        {"UTF-16LE with a lone high surrogate",
         utf16(u"苹果树\r\n"_s + QChar(0xD800) + u"xyz\r\n"_s + pair + u"字\r\napple"_s, true),
         {u"苹果树"_s, pair + u"字"_s, u"apple"_s}, 1},
        {"UTF-16BE with a lone low surrogate and a high one at the end",
         utf16(u"香蕉皮\n"_s + QChar(0xDC00) + u"abc\nxyz"_s + QChar(0xD83D) + u"\nword"_s,
               false),
         {u"香蕉皮"_s, u"word"_s}, 2},
        {"code page 936", QByteArray(gbk(u"单词\r\n汉字\r\n图书馆\r\nabc\r\n"_s)),
         {u"单词"_s, u"汉字"_s, u"图书馆"_s, u"abc"_s}, 0},
        {"clean UTF-8", "苹果树\n単語\r\napple\n", {u"苹果树"_s, u"単語"_s, u"apple"_s}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString message = u"共导入了%1个单词!"_s.arg(c.words.size());
        if (c.skipped > 0)
            message += u"（%1行无法识别，已跳过）"_s.arg(c.skipped);
        ExpectImport(c.bytes, c.words, message);
    }
}

// A list up to its size bound is read within a bounded memory, whatever its lines are: the
// process's own peak while the case runs stays under 300 MB.
TEST_F(Vocabulary, AListWithinItsSizeIsReadInBoundedMemory)
{
    constexpr qint64 kMiB = 1024 * 1024;
    QStringEncoder gbk("GB18030");
    const QString full = u"生词库最多保存%1个单词，导入后会超过，没有导入任何单词。"_s.arg(kMaxReadRows);
    const struct
    {
        const char* name;
        QByteArray head, piece;
        qint64 count;
        QByteArray tail;
        int imported;
        QString message;
    } cases[] = {
        {"63 MB of line feeds and one word", "", "\n", 63 * kMiB, "word\n", 1,
         u"共导入了1个单词!"_s},
        {"the same in code page 936", "", "\n", 63 * kMiB, QByteArray(gbk(u"单词\n"_s)), 1,
         u"共导入了1个单词!"_s},
        {"the same in UTF-16", "\xFF\xFE", QByteArray("\n\0", 2), 31 * kMiB,
         QByteArray("w\0o\0r\0d\0", 8), 1, u"共导入了1个单词!"_s},
        {"one line of 60 MB", "", "a", 60 * kMiB, "\n", 0,
         u"共导入了0个单词!（1行无法识别，已跳过）"_s},
        {"63 MB of short words", "", "abc\n", 63 * kMiB / 4, "", -1, full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBook(theApp.g_strNewWordBookPath, {});
        const QString path = folder + u"big.txt"_s;
        WriteRepeated(path, c.head, c.piece, c.count, c.tail);
        ResetPeakResident();
        EXPECT_EQ(view->ImportFile(path), c.imported);
        if (kPeakResidentIsTheCodes)
            EXPECT_LT(PeakResidentKb(), 300 * 1024) << "kB of peak resident memory";
        EXPECT_EQ(Message(), c.message);
        QFile::remove(path);
    }
}

TEST_F(Vocabulary, ALongListGoesInInOneStep)
{
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "word" + QByteArray::number(i) + '\n';
    bytes += "word5\n"; // a repeat is skipped, not an error
    WriteFile(folder + u"long.txt"_s, bytes);
    EXPECT_EQ(view->ImportFile(folder + u"long.txt"_s), 100000);
    EXPECT_EQ(Message(), u"共导入了100000个单词!"_s);
    EXPECT_EQ(BookRows().size(), 100000 + kBook.size());
}

TEST_F(Vocabulary, ImportCancelAndClearRebuildTheBookList)
{
    view->m_chooseImportFile = [] { return QString(); };
    view->OnImportWord();
    EXPECT_EQ(Message(), u"共导入了0个单词!"_s);
    EXPECT_EQ(theApp.g_strWordListMode, u"UNKOWNWORD"_s);
    EXPECT_EQ(view->ListWordCount(), 6);

    view->m_confirm = [](const QString&) { return false; };
    view->OnDeleteAllWord();
    EXPECT_EQ(BookRows().size(), kBook.size());
    view->m_confirm = [](const QString&) { return true; };
    view->OnDeleteAllWord();
    EXPECT_EQ(Message(), u"成功删除全部生词！"_s);
    EXPECT_TRUE(BookRows().isEmpty());
    EXPECT_TRUE(view->ListedWords().isEmpty());
}

// Another program holding the book a while (two programs started on one folder): an import and
// a clear wait for it as a save does, and each is done.
TEST_F(Vocabulary, AnImportAndAClearWaitForTheBookAnotherProgramHolds)
{
    static_assert(kBusyWaitMs + 1000 < kOwnFileBusyWaitMs);
    const QString list = folder + u"list.txt"_s;
    WriteFile(list, "alpha\nbravo\n");
    // Longer than a connection's usual wait, well within the book's.
    const auto hold = std::chrono::milliseconds(kBusyWaitMs + 1000);
    // Meanwhile the window goes on handling events (a zero timer fires) under a busy cursor,
    // which is gone after.
    // The frame's status bar says what it waits for.
    const CStatePaneFrame frame;
    int ticks = 0;
    bool busyCursor = false, waitingLine = false;
    QTimer zero;
    QObject::connect(&zero, &QTimer::timeout, [&] {
        ++ticks;
        const QCursor* cursor = QApplication::overrideCursor();
        busyCursor = busyCursor || (cursor != nullptr && cursor->shape() == Qt::WaitCursor);
        waitingLine =
            waitingLine || frame.PaneText() == CBusyFileNotice::BookText();
    });
    const auto expectShownWhileWaiting = [&] {
        EXPECT_GT(ticks, 20);
        EXPECT_TRUE(busyCursor);
        EXPECT_TRUE(waitingLine);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(frame.PaneText(), u"暂停"_s);
        ticks = 0;
        busyCursor = waitingLine = false;
    };
    {
        CHeldStore held(theApp.g_strNewWordBookPath, hold);
        zero.start(0);
        EXPECT_EQ(view->ImportFile(list), 2);
        zero.stop();
    }
    expectShownWhileWaiting();
    EXPECT_EQ(Message(), u"共导入了2个单词!"_s);
    EXPECT_EQ(BookRows().size(), kBook.size() + 2);

    view->m_confirm = [](const QString&) { return true; };
    {
        CHeldStore held(theApp.g_strNewWordBookPath, hold);
        zero.start(0);
        view->OnDeleteAllWord();
        zero.stop();
    }
    expectShownWhileWaiting();
    EXPECT_EQ(Message(), u"成功删除全部生词！"_s);
    EXPECT_TRUE(BookRows().isEmpty());

    MakeBook(theApp.g_strNewWordBookPath, {u"alpha"_s});
    {
        CHeldStore held(theApp.g_strNewWordBookPath, hold);
        zero.start(0);
        EXPECT_TRUE(view->ExportBook(list));
        zero.stop();
    }
    expectShownWhileWaiting();
    EXPECT_EQ(ReadFile(list), "alpha\n");
}

// The file the learner chose for the export is replaced only by an export of the whole book:
// a book that is missing, no file, no database, damaged or held by another program past the
// wait leaves the file's bytes as they were, says why and opens no editor. A book its killed
// writer left with a hot journal is exported whole, as it was before that save. The book itself
// chosen as the target, under any name, is refused and left as it was.
TEST_F(Vocabulary, AnExportThatCannotReadTheWholeBookLeavesTheChosenFileAsItWas)
{
    const QString chosen = folder + u"生词库.txt"_s;
    const QByteArray notes = u"我的笔记：明天复习第三课。\n"_s.toUtf8(); // 40 bytes
    const QString book = theApp.g_strNewWordBookPath;
    QList<QUrl> opened;
    theApp.m_openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    std::optional<CBlockingPipe> pipe;
    std::optional<CHeldStore> held;
    const QByteArray exported = "学校\n行く\n読む\n公園\ndon*t\n猫\n";
    // A book of a thousand words whose writer was killed in the middle of a save that had
    // spilled its pages into the file: the journal beside it holds the words.
    QStringList thousand;
    QByteArray thousandExported;
    for (int i = 0; i < 1000; ++i) {
        thousand << u"词%1%2"_s.arg(i).arg(QString(200, u'w'));
        thousandExported += thousand.last().toUtf8() + '\n';
    }
    const QString journalMaker = folder + u"maker.script"_s;
    MakeBook(journalMaker, thousand);
    const auto hotJournal = [&] {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(journalMaker, CSqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.Exec(u"pragma journal_mode = delete; pragma cache_size = 10; begin; "
                            "delete from tablename;"_s));
        ASSERT_GT(QFileInfo(journalMaker + u"-journal"_s).size(), 0);
        QFile::remove(book);
        ASSERT_TRUE(QFile::copy(journalMaker, book));
        ASSERT_TRUE(QFile::copy(journalMaker + u"-journal"_s, book + u"-journal"_s));
        ASSERT_TRUE(db.Exec(u"rollback;"_s));
    };
    // The book itself under the name chosen for the export.
    QString target;
    const auto bookAs = [&](const QString& name, bool (*link)(const QString&, const QString&)) {
        target = folder + name;
        QFile::remove(target);
        if (link != nullptr)
            ASSERT_TRUE(link(book, target));
    };
    const auto symlink = [](const QString& to, const QString& at) { return QFile::link(to, at); };
    const auto hardLink = [](const QString& to, const QString& at) {
        return ::link(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    const struct
    {
        const char* what;
        std::function<void()> make;
        QString message;
        const QByteArray* wrote; // what the chosen file then holds; null: left as it was
    } cases[] = {
        {"the book missing", [&] { QFile::remove(book); }, u"打开生词库失败！"_s, nullptr},
        {"a FIFO in its place",
         [&] {
             QFile::remove(book);
             pipe.emplace(book);
             ASSERT_TRUE(pipe->IsMade());
         },
         u"打开生词库失败！"_s, nullptr},
        {"not a database", [&] { WriteFile(book, QByteArray(3000, 'x')); }, BookDamagedText(),
         nullptr},
        {"damaged", [&] { DamageTablePage(book, u"tablename"_s); }, BookDamagedText(), nullptr},
        {"held by another program past the wait", [&] { held.emplace(book); },
         u"打开生词库失败！"_s, nullptr},
        // Longer than a connection's usual wait, well within the book's: the export waits.
        {"held by another program within the wait",
         [&] { held.emplace(book, std::chrono::milliseconds(kBusyWaitMs + 1000)); }, QString(),
         &exported},
        {"a sound book", [] {}, QString(), &exported},
        {"a hot journal beside the book", hotJournal, QString(), &thousandExported},
        {"the book itself as the target", [&] { target = book; }, u"不能导出到生词库文件本身！"_s,
         nullptr},
        {"the book itself by another spelling of its path",
         [&] {
             target = folder + u"AppData/../AppData/UserData/./"_s + QFileInfo(book).fileName();
         },
         u"不能导出到生词库文件本身！"_s, nullptr},
        {"the book itself through a link", [&] { bookAs(u"link.txt"_s, symlink); },
         u"不能导出到生词库文件本身！"_s, nullptr},
        {"the book itself through a hard link", [&] { bookAs(u"hard.txt"_s, hardLink); },
         u"不能导出到生词库文件本身！"_s, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeBook(book, kBook);
        QFile::remove(book + u"-journal"_s);
        WriteFile(chosen, notes);
        target = chosen;
        opened.clear();
        Message();
        c.make();
        const QByteArray bookBefore = target != chosen ? ReadFile(book) : QByteArray();
        view->m_chooseExportFile = [&] { return target; };
        view->OnExportWord();
        held.reset();
        if (pipe) {
            EXPECT_FALSE(pipe->HeldAReader()) << "the book's place was opened";
        }
        pipe.reset();
        EXPECT_EQ(ReadFile(chosen).toStdString(), (c.wrote ? *c.wrote : notes).toStdString());
        EXPECT_EQ(Message().toStdString(), c.message.toStdString());
        EXPECT_EQ(opened, c.wrote ? QList<QUrl>{QUrl::fromLocalFile(chosen)} : QList<QUrl>{})
            << "the editor opens only on what was exported";
        if (target != chosen) {
            EXPECT_EQ(ReadFile(book), bookBefore) << "the book was left as it was";
            EXPECT_EQ(BookRows().size(), kBook.size());
        }
    }
    theApp.m_openUrl = nullptr;
}

// ---- Example sentences --------------------------------------------------------------------------

TEST_F(Vocabulary, ExamplesOfAVerbAreFoundThroughItsForms)
{
    const struct
    {
        QString word;
        QStringList lines;      // the examples box
        QStringList highlights; // the found form of each
    } cases[] = {
        // The dictionary form is tested first, so line 5 shows 行く, not 行った.
        {u"行く"_s,
         {u"1.私は毎日学校に行きます。 "_s, u"2.昨日は公園へ行った。 "_s, u"3.OK、行きますよ。 "_s,
          u"4.行くのが好きで、行ったこともある。 "_s},
         {u"行きます"_s, u"行った"_s, u"行きます"_s, u"行く"_s}},
        {u"読む"_s, {u"1.本を読みます。 "_s}, {u"読みます"_s}},
        {u"公園"_s, {u"1.昨日は公園へ行った。 "_s}, {u"公園"_s}},
        {u"見る"_s, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        view->FindExamples(c.word);
        EXPECT_EQ(ExampleLines(), c.lines);
        QStringList highlights;
        for (int i = 0; i < view->ExampleCount(); ++i)
            highlights.append(HighlightOf(i));
        EXPECT_EQ(highlights, c.highlights);
        view->ExamplesBox()->clear();
    }
    // The highlight is drawn on the box itself.
    view->FindExamples(u"行く"_s);
    QTextCursor at(view->ExamplesBox()->document()->findBlockByNumber(2));
    at.setPosition(at.position() + view->Example(2).highlightStart + 1);
    EXPECT_EQ(at.charFormat().background().color(), QColor(46, 139, 87));
    EXPECT_EQ(view->Example(1).chinese, u"昨天去了公园。 "_s);
    EXPECT_EQ(view->Example(1).firstLine, 1);
}

TEST_F(Vocabulary, ExamplesAreNumberedToAHundredAndRepeatsShowOnce)
{
    QStringList foreign, chinese;
    for (int i = 0; i < 105; ++i) {
        foreign.append(i == 1 ? u"猫がいる0"_s : u"猫がいる%1"_s.arg(i));
        chinese.append(u"有猫"_s);
    }
    LoadLesson(foreign, chinese);
    view->FindExamples(u"猫"_s);
    // Line 1 repeats line 0; 104 distinct lines of which the first 100 are shown.
    ASSERT_EQ(view->ExampleCount(), 100);
    EXPECT_EQ(view->ExampleLineText(1), u"2.猫がいる2 "_s);
    EXPECT_EQ(view->ExampleLineText(99), u"100.猫がいる100 "_s);
    for (int i : {0, 9, 99})
        EXPECT_EQ(HighlightOf(i), u"猫"_s) << i;
}

TEST_F(Vocabulary, TokensCountBytesOfTheLineWithoutBlanks)
{
    const QStringList lines = {u"OK 、 行った"_s, u"なし"_s, u"　行った行く"_s};
    EXPECT_EQ(CWordManagementView::ExampleTokens({u"行く"_s, u"行った"_s}, lines),
              (QStringList{u"行った:0:4"_s, u"行く:2:6"_s}));
    // A token outside the transcript adds nothing.
    view->AddExample(u"行く:99:0"_s);
    view->AddExample(u"行く:-1:0"_s);
    EXPECT_EQ(view->ExampleCount(), 0);
    EXPECT_TRUE(CWordManagementView::EndsSentence(u"行った。"_s));
    EXPECT_FALSE(CWordManagementView::EndsSentence(u"。"_s));
    EXPECT_FALSE(CWordManagementView::EndsSentence(u"行った"_s));
}

TEST_F(Vocabulary, AnExampleClickFillsTheSentenceBox)
{
    view->FindExamples(u"行く"_s);
    const int inLine2 = view->ExamplesBox()->document()->findBlockByNumber(1).position() + 3;
    view->OnExampleClick(inLine2);
    EXPECT_EQ(view->CurrentExample(), 1);
    EXPECT_EQ(view->SentenceBox()->toPlainText(), u"2.昨日は公園へ行った。 \n昨天去了公园。 "_s);
    EXPECT_EQ(view->ExamplesBox()->textCursor().selectedText(), u"2.昨日は公園へ行った。 \u2029"_s);
    // A press below the examples replays the current one.
    view->OnExampleClick(-1);
    EXPECT_EQ(view->CurrentExample(), 1);
}

TEST_F(Vocabulary, ClipBoundsTakeTheMarginAndTheOffset)
{
    ExampleRecord first;
    first.firstLine = first.lastLine = 0;
    ExampleRecord third;
    third.firstLine = third.lastLine = 2;
    theApp.SubtitleTimeOffset = 200;
    EXPECT_EQ(CWordManagementView::ExampleClipBounds(first).start, -300);
    EXPECT_EQ(CWordManagementView::ExampleClipBounds(third).start, 1700);
    EXPECT_EQ(CWordManagementView::ExampleClipBounds(third).end, 3500);
}

TEST_F(Vocabulary, TheCommandsFollowTheListMode)
{
    CWordManagementView::CommandState state;
    ASSERT_TRUE(view->UpdateCommand(CWordManagementView::ID_EXPORT_WORD, state));
    EXPECT_FALSE(state.enabled);
    view->OnUnkownWord();
    view->UpdateCommand(CWordManagementView::ID_EXPORT_WORD, state);
    EXPECT_TRUE(state.enabled);
    view->UpdateCommand(CWordManagementView::ID_UNKOWNWORD, state);
    EXPECT_TRUE(state.checked);
    view->UpdateCommand(CWordManagementView::ID_JUDGEKOWN, state);
    EXPECT_FALSE(state.enabled); // no word chosen yet
    view->OnCurrentUnitUnkownWord();
    view->UpdateCommand(CWordManagementView::ID_RANDOMDIVIDE, state);
    EXPECT_FALSE(state.enabled);
    EXPECT_FALSE(view->UpdateCommand(12345, state));
}

TEST_F(Vocabulary, TheExerciseWindowIsMadeOnceAndStartsAfreshEachTime)
{
    view->OnCurrentUnitUnkownWord();
    theApp.g_strExerciseDlgCreated.clear();
    theApp.g_strExerciseSentencesBuilt.clear();
    theApp.g_bAuxPlayerShown = 1;
    view->OnCommand(CWordManagementView::ID_GENERATEEXERCISE);
    CExerciseDlg* dialog = view->ExerciseDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(theApp.g_bAuxPlayerShown, 0);
    // The book words of the lesson, the apostrophe as written.
    EXPECT_EQ(dialog->Questions().keywords,
              (QStringList{u"don't"_s, u"公園"_s, u"学校"_s, u"行く"_s}));
    dialog->OnHandIn();
    view->OnCommand(CWordManagementView::ID_GENERATEEXERCISE);
    EXPECT_EQ(view->ExerciseDlg(), dialog);
    EXPECT_TRUE(theApp.g_strExerciseHandedIn.isEmpty());
    EXPECT_TRUE(dialog->HandInButton()->isEnabled());

    view->OnCommand(CWordManagementView::ID_CHECKHISTORY);
    ASSERT_NE(view->HistoryDlg(), nullptr);
    EXPECT_EQ(view->HistoryDlg()->List()->topLevelItemCount(), 1);
}

// ---- Clips in the auxiliary player
// ----------------------------------------------------------------

class VocabularyClips : public ::testing::Test
{
protected:
    // Made once for the suite: generating it takes seconds.
    static TestMedia& Media()
    {
        static TestMedia media;
        return media;
    }
    void SetUp() override
    {
        TestMedia& media = Media();
        if (!media.error.isEmpty())
            GTEST_SKIP() << media.error.toStdString();
        theApp.BuildAppPaths(media.dir.path() + u"/"_s);
        dialog = std::make_unique<CPureWMPDialog>();
        theApp.g_pAuxPlayerDialog = dialog.get();
        theApp.g_strCurMediaPath = media.video;
        theApp.g_nPreRollUnit = 0;
        theApp.SubtitleTimeOffset = 0;
        theApp.g_strAutoChangeWord.clear();
        theApp.g_strAutoPlayExamples.clear();
        LoadLesson({u"猫だ"_s, u"犬だ"_s, u"猫かな"_s}, {u"猫"_s, u"狗"_s, u"猫吗"_s});
        view = std::make_unique<CWordManagementView>();
        view->FindExamples(u"猫"_s);
    }
    void TearDown() override
    {
        view.reset();
        theApp.g_pAuxPlayerDialog = nullptr;
        dialog.reset();
    }

    CVlcPlayer& Player() { return dialog->Player(); }
    // The player time when it first plays, and the time at which the view stopped it.
    std::pair<qint64, qint64> PlayOneClip()
    {
        qint64 started = -1;
        WaitUntil(
            [&] {
                if (started < 0 && Player().GetState() == CVlcPlayer::Playing)
                    started = Player().GetTime();
                return started >= 0 && Player().GetState() != CVlcPlayer::Playing;
            },
            15000);
        return {started, view->LastPlayerTime()};
    }

    std::unique_ptr<CPureWMPDialog> dialog;
    std::unique_ptr<CWordManagementView> view;
};

TEST_F(VocabularyClips, AClipPlaysItsSentenceAndTheNextExampleFollows)
{
    ASSERT_EQ(view->ExampleCount(), 2);
    // Sentence 2 (the second example) runs from 2000 to 2800 ms.
    view->OnExampleClick(view->ExamplesBox()->document()->findBlockByNumber(1).position());
    EXPECT_EQ(view->CurrentClip().start, 2000);
    EXPECT_EQ(view->CurrentClip().end, 2800);
    const auto [start, stop] = PlayOneClip();
    EXPECT_NEAR(start, 2000, 150);
    EXPECT_NEAR(stop, 2800, 150);

    // Automatic play: the first example, then the second, then the run ends.
    view->OnPlayExampleSentence();
    EXPECT_TRUE(
        WaitUntil([&] { return view->CurrentExample() == 0 && Player().GetState() == 3; }, 60000));
    EXPECT_EQ(view->CurrentClip().start, 0);
    EXPECT_TRUE(WaitUntil([&] { return view->CurrentClip().start == 2000; }, 60000));
    EXPECT_EQ(view->CurrentExample(), 1);
    const auto [nextStart, nextStop] = PlayOneClip();
    EXPECT_NEAR(nextStart, 2000, 150);
    EXPECT_NEAR(nextStop, 2800, 150);
    EXPECT_TRUE(WaitUntil([&] { return view->CurrentExample() == 2; }));
    EXPECT_EQ(theApp.g_strAutoPlayExamples, u"true"_s);
    view->OnPlayExampleSentence();
    EXPECT_TRUE(theApp.g_strAutoPlayExamples.isEmpty());
}

TEST_F(VocabularyClips, AClickDuringAutomaticPlayGoesOnAfterTheClickedExample)
{
    LoadLesson({u"猫だ"_s, u"猫かな"_s, u"猫よ"_s}, {u"猫"_s, u"猫吗"_s, u"猫哟"_s});
    view->FindExamples(u"猫"_s);
    ASSERT_EQ(view->ExampleCount(), 3);
    view->OnPlayExampleSentence();
    ASSERT_TRUE(WaitUntil([&] { return Player().GetState() == CVlcPlayer::Playing; }, 60000));
    view->OnExampleClick(view->ExamplesBox()->document()->findBlockByNumber(1).position());
    EXPECT_EQ(view->CurrentClip().start, 1000);
    // The clicked clip ends, and the run goes on with the third example.
    EXPECT_TRUE(WaitUntil([&] { return view->CurrentClip().start == 2000; }, 60000));
    EXPECT_EQ(view->CurrentExample(), 2);
    EXPECT_TRUE(WaitUntil([&] { return view->CurrentExample() == 3; }, 60000));
    view->OnPlayExampleSentence();
}

// ---- The view in the frame ----------------------------------------------------------------------

class VocabularyFrame : public ::testing::Test
{
protected:
    void Open()
    {
        theApp.SetProgramFolder(dir.path());
        theApp.m_pProfile = std::make_unique<CProfile>(
            dir.filePath(u"AppData/UserData/Profile.ini"_s), u"Velmora"_s);
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        frame->resize(1280, 760);
        frame->show();
        QDir().mkpath(dir.filePath(u"AppData/UserData"_s));
        MakeBook(theApp.g_strNewWordBookPath, kBook);
        LoadFixtureLesson();
        theApp.g_strCurSubtitlePath = dir.filePath(u"lesson.script"_s);
        theApp.g_strWordListMode.clear();
    }
    void TearDown() override
    {
        if (frame)
            theApp.ExitInstance();
        frame = nullptr;
        theApp.SetProgramFolder(QString());
        theApp.g_strCurSubtitlePath.clear();
        theApp.g_strActiveView.clear();
    }
    // Entering the vocabulary category as the frame does.
    CWordManagementView* Enter()
    {
        if (!frame->SwitchView(CMainFrame::kVocabularyViewId))
            return nullptr;
        theApp.g_strActiveView = u"CWordManagementView"_s;
        frame->PrepareVocabularyView();
        return frame->VocabularyView();
    }

    // A catalogue of one talk, `name`.mp4, whose lesson lies in the library folder: the path
    // of that lesson, for the test to make.
    QString CatalogueTalk(const QString& name)
    {
        QDir().mkpath(theApp.g_strPlaylistFolder);
        QFile::remove(theApp.g_strTalkCatalogPath);
        MakeDb(theApp.g_strTalkCatalogPath,
               TalkCatalogueSchema() + u"insert into tablename(id, wordcount, vedioname, "
                                       "wordfrq) values(7, 2000, '%1.mp4', 5);"_s.arg(name));
        return theApp.g_strPlaylistFolder + name + u".script"_s;
    }

    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;
};

// A lesson whose word and phrase lists are views without end: the mark commands refuse it at
// once with a message and mark nothing, and the lesson's word list in the vocabulary view is
// empty.
TEST_F(VocabularyFrame, ALessonWithEndlessListsIsReadWithinABound)
{
    Open();
    const QString lesson = theApp.g_strPlaylistFolder + u"endless.script"_s;
    QDir().mkpath(theApp.g_strPlaylistFolder);
    MakeDb(lesson, u"create view wordlist as with recursive n(x) as (select 1 union all select "
                   "x + 1 from n) select '学校' as stroriginalword, '' as stroccurrences from n; "
                   "create view phaselist as with recursive n(x) as (select 1 union all select "
                   "x + 1 from n) select 'by and by' as stroriginalphase, '' as stroccurrences "
                   "from n;"_s);
    theApp.g_strCurSubtitlePath = lesson;
    CVelmoraView* mainView = frame->MainView();
    QElapsedTimer took;
    took.start();
    for (const auto mark : {&CVelmoraView::OnMarkLessonWords, &CVelmoraView::OnMarkLessonPhrases}) {
        theApp.g_strTimedMessageText.clear();
        (mainView->*mark)();
        EXPECT_FALSE(theApp.g_strTimedMessageText.isEmpty());
    }
    CWordManagementView* view = Enter();
    ASSERT_NE(view, nullptr);
    view->OnCurrentUnitWord();
    EXPECT_EQ(theApp.g_arrUnitWords, QStringList());
    // Three reads of an endless list (the two marks' and the view's), each ended by its time
    // bound at the latest.
    EXPECT_LT(took.elapsed(), 3 * kReadWorkMs + kBusyMachineRoomMs);
}

// Marking a lesson's words is one bounded read of its list, however many words the book holds:
// a list of many rows costs one pass, not one per book word; SIGTERM stops the command in the
// middle of its read, and a read stopped so marks nothing and says nothing.
TEST_F(VocabularyFrame, MarkingALessonsWordsReadsItsListOnce)
{
    Open();
    QStringList words;
    for (int i = 0; i < 1000; ++i)
        words << u"词%1"_s.arg(i);
    MakeBook(theApp.g_strNewWordBookPath, words);
    const QString lesson = theApp.g_strPlaylistFolder + u"long.script"_s;
    const auto makeList = [&](const QString& word) {
        QFile::remove(lesson);
        MakeDb(lesson, u"create table wordlist(stroriginalword, stroccurrences); with recursive "
                       "n(x) as (select 1 union all select x + 1 from n where x < %1) insert "
                       "into wordlist select %2 || x, '' from n;"_s.arg(kMaxReadRows - 1)
                           .arg(word));
    };
    makeList(u"'w'"_s);
    theApp.g_strCurSubtitlePath = lesson;
    theApp.g_strTimedMessageText.clear();
    QElapsedTimer took;
    took.start();
    frame->MainView()->OnMarkLessonWords();
    // Two bounded reads, the book's and the list's; a look-up per book word takes a minute here.
    EXPECT_LT(took.elapsed(), 2 * kReadWorkMs + kBusyMachineRoomMs);
    EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
    frame->MainView()->OnMarkLessonWords(); // off again

    // Rows long enough that the read lets the event loop turn before its end.
    makeList(u"printf('%.100c', 'w')"_s);
    theApp.g_strTimedMessageText.clear();
    qint64 stoppedAfter = -1;
    bool inRead = false;
    // The signal is sent from a turn of the read, and that turn lasts until the quit it becomes
    // has come: the read cannot reach its end before the quit, however fast the machine.
    struct QuitWait : QObject
    {
        QEventLoop loop;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
                loop.quit();
            return false;
        }
    };
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        QTimer::singleShot(20, &context, [&] {
            inRead = CReadStop::AnyRunning();
            took.start();
            QuitWait quit;
            QCoreApplication::instance()->installEventFilter(&quit);
            ::kill(::getpid(), SIGTERM);
            quit.loop.exec(QEventLoop::ExcludeUserInputEvents);
        });
        frame->MainView()->OnMarkLessonWords();
        stoppedAfter = took.elapsed();
    });
    QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(inRead) << "the signal came in the middle of the read";
    EXPECT_LT(stoppedAfter, kReadWorkMs) << "the quit stopped the read, not its time bound";
    EXPECT_EQ(frame->MainView()->m_bLessonWordMarks, 0) << "the read was stopped, not whole";
    EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty()) << "a quit is no failure to tell";
}

// A second save asked while the first waits for the book another program holds, through the
// word browser's mailbox or straight from the pane: it runs after the first, in a wait of its
// own, and both words are saved. The loop turns throughout, never more than 250 ms of the wait
// apart.
TEST_F(VocabularyFrame, ASecondSaveAskedWhileTheFirstWaitsFollowsItWithTheWindowAnswering)
{
    Open();
    CDetailWordPane* pane = frame->WordPane();
    ASSERT_NE(pane, nullptr);
    const QString book = theApp.g_strNewWordBookPath;
    constexpr qint64 kTurnGapMs = 250;
    // The turns the first save waits for after the second is asked.
    constexpr int kTurnsHeld = 10;
    const QString kPosted = u"SelectFirstPlayLocalPlaylistFile:"_s; // does nothing
    const struct
    {
        const char* name;
        bool mailbox;
        std::function<void()> ask;
    } cases[] = {
        {"through the word browser's mailbox", true,
         [&] {
             theApp.g_strWordBrowserCommand = u"OnBnClickedButtonSaveword:"_s;
             clock.Advance(2000); // the mailbox poll falls due
         }},
        {"from the pane", false,
         [&] { EXPECT_TRUE(pane->ExecuteWordBrowserCommand(u"OnBnClickedButtonSaveword:"_s)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBook(book, {});
        std::optional<CHeldStore> held;
        enum class Phase { First, Asked, Between, Second, Done } phase = Phase::First;
        int turnsSinceAsked = 0;
        // The mailbox and a command posted meanwhile wait for the end of the first save.
        QString mailboxInWait;
        bool postedInWait = false, posted = false;
        const QMetaObject::Connection ran = QObject::connect(
            frame, &CMainFrame::stringCommandExecuted, [&](const QString& command) {
                if (command != kPosted)
                    return;
                posted = true;
                postedInWait = postedInWait || CBusyFileNotice::AnyWaiting();
            });
        qint64 lastSlept = g_busySleptMs;
        qint64 widestGap = 0;
        QTimer zero;
        QObject::connect(&zero, &QTimer::timeout, [&] {
            widestGap = std::max(widestGap, g_busySleptMs - lastSlept);
            lastSlept = g_busySleptMs;
            if (!CBusyFileNotice::AnyWaiting())
                return;
            if (phase == Phase::First) {
                phase = Phase::Asked;
                theApp.g_strCurWord = u"make"_s;
                c.ask();
                theApp.PostFrameStringCommand(kPosted, QString());
            } else if (phase == Phase::Asked && ++turnsSinceAsked == kTurnsHeld) {
                mailboxInWait = theApp.g_strWordBrowserCommand;
                held->Release();
            } else if (phase == Phase::Second) {
                phase = Phase::Done;
                held->Release();
            }
        });
        theApp.g_strCurWord = u"study"_s;
        theApp.g_strTimedMessageText.clear();
        held.emplace(book);
        zero.start(0);
        pane->OnSaveWord();
        held.reset();
        EXPECT_EQ(phase, Phase::Asked);
        EXPECT_EQ(BookRows(), QStringList{u"study"_s}) << "the second follows the first";
        if (c.mailbox)
            EXPECT_EQ(mailboxInWait, u"OnBnClickedButtonSaveword:"_s) << "the poll waited";
        EXPECT_EQ(theApp.g_strTimedMessageText, u"保存成功！"_s);
        // The book is held again before the second save runs, so that it waits too.
        held.emplace(book);
        phase = Phase::Second;
        EXPECT_TRUE(WaitUntil([&] {
            clock.Advance(100); // the mailbox poll, held during the first wait, comes again
            return phase == Phase::Done && !CBusyFileNotice::AnyWaiting() && BookRows().size() == 2;
        }));
        zero.stop();
        held.reset();
        QObject::disconnect(ran);
        EXPECT_EQ(BookRows(), (QStringList{u"make"_s, u"study"_s}));
        EXPECT_TRUE(posted);
        EXPECT_FALSE(postedInWait);
        EXPECT_LE(widestGap, kTurnGapMs) << "ms of the wait without a turn of the loop";
    }
}

// Every file of `folder` by name, with the hash of its bytes.
QMap<QString, QByteArray> FolderHashes(const QString& folder)
{
    QMap<QString, QByteArray> hashes;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        hashes.insert(f.fileName(),
                      QCryptographicHash::hash(ReadFile(f.filePath()), QCryptographicHash::Sha256));
    return hashes;
}

// A word or phrase list that cannot be read (a damaged page, a schema that does not read) and a
// damaged book: the marks say so, mark nothing and stay off, and the lesson's folder is as it
// was. A lesson without the list has nothing to mark and says nothing.
TEST_F(VocabularyFrame, MarksOfAListThatCannotBeReadSaySoAndMarkNothing)
{
    Open();
    CVelmoraView* mainView = frame->MainView();
    const QString lesson = theApp.g_strPlaylistFolder + u"marks.script"_s;
    theApp.g_strCurSubtitlePath = lesson;
    // Lists of many rows, so that each has pages of its own past the schema's.
    const QString lists =
        u"create table wordlist(stroriginalword, stroccurrences); create table "
        "phaselist(stroriginalphase, stroccurrences); insert into wordlist values('学校', "
        "'(学校:0:8)'); insert into phaselist values('毎日', '(毎日:0:4)'); with recursive n(x) "
        "as (select 1 union all select x + 1 from n where x < 300) insert into wordlist select "
        "'词' || x, '' from n;"_s;
    const auto sound = [&] { MakeDb(lesson, lists); };
    const QString wordFailed = u"打开数据文件失败!"_s;
    const QString phraseFailed = u"打开当前播放数据文件失败!"_s;
    const struct
    {
        const char* what;
        std::function<void()> make;
        QString words;   // the message of the word marks
        QString phrases; // of the phrase marks
        size_t marks = 1; // of each that reads
    } cases[] = {
        {"sound lists", sound, {}, {}},
        {"a damaged page in the word list",
         [&] {
             sound();
             DamageTablePage(lesson, u"wordlist"_s);
         },
         wordFailed, {}},
        {"a damaged page in the phrase list",
         [&] {
             sound();
             DamageTablePage(lesson, u"phaselist"_s);
         },
         {}, phraseFailed},
        {"a schema that does not read",
         [&] {
             sound();
             CSqliteDb db;
             ASSERT_TRUE(db.Open(lesson, CSqliteDb::OpenMode::ReadWrite));
             sqlite3_db_config(db.Handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
             ASSERT_TRUE(db.Exec(u"pragma writable_schema = on; update sqlite_master set sql = "
                                 "'create table wordlist(' where name = 'wordlist';"_s));
         },
         wordFailed, phraseFailed},
        {"a damaged book",
         [&] {
             sound();
             DamageTablePage(theApp.g_strNewWordBookPath, u"tablename"_s);
         },
         wordFailed, {}},
        {"a lesson without the lists", [&] { MakeDb(lesson, u"create table other(x);"_s); }, {},
         {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(lesson);
        MakeBook(theApp.g_strNewWordBookPath, kBook);
        c.make();
        const QMap<QString, QByteArray> before = FolderHashes(theApp.g_strPlaylistFolder);
        theApp.g_strTimedMessageText.clear();
        mainView->OnMarkLessonWords();
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), c.words.toStdString());
        EXPECT_EQ(mainView->m_bLessonWordMarks, c.words.isEmpty() ? 1 : 0);
        EXPECT_EQ(mainView->MarkedRanges().size(), c.words.isEmpty() ? c.marks : 0u);
        theApp.g_strTimedMessageText.clear();
        mainView->OnMarkLessonPhrases();
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), c.phrases.toStdString());
        EXPECT_EQ(mainView->m_bLessonPhraseMarks, c.phrases.isEmpty() ? 1 : 0);
        EXPECT_EQ(mainView->MarkedRanges().size(), c.phrases.isEmpty() ? c.marks : 0u);
        if (mainView->m_bLessonPhraseMarks)
            mainView->OnMarkLessonPhrases(); // off again
        EXPECT_EQ(FolderHashes(theApp.g_strPlaylistFolder), before);
    }
}

// A lesson from outside whose tables are no stored ones, whose stored rows pass the byte budget
// with every value just under the size limit, or whose content lies partly in its write-ahead
// log: every reader of it (the loader, the text and LRC exports, the SubRip conversion, the
// word-frequency rebuild, the marks of the lesson's words) ends soon with a message, within a
// bounded memory of its own, and leaves the lesson's folder as it was, byte for byte.
TEST_F(VocabularyFrame, ALessonOfBigSlowOrHugeRowsIsReadWithinSizeAndTime)
{
    Open();
    const QString lesson = CatalogueTalk(u"rows"_s);
    const QString out = theApp.g_strTxtLrcFolder + u"/rows.out"_s;
    CPlayListPane* pane = frame->PlayListPane();
    pane->m_confirmOverwrite = [](const QString&) { return CPlayListPane::Overwrite::All; };
    theApp.m_openUrl = [](const QUrl&) { return true; };
    const QString sentences = u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                              "fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);"_s;
    const QString words = u"create table wordlist(stroriginalword, stroccurrences);"_s;
    const QString oneSentence = u"insert into tablename values(1, 10, 15, 0, 0, 0, 0, '学校', "
                                "'中');"_s;
    const QString oneWord = u"insert into wordlist values('学校', '');"_s;
    // Values just under the size limit, as many as pass the byte budget of a whole read.
    const QString big = u"with recursive n(x) as (select 1 union all select x + 1 from n where "
                        "x < 33) insert into %1 select %2 from n;"_s;
    const QString bigValue = u"printf('%.%1c', 'a')"_s.arg(kMaxReadValueBytes - 1000);
    // Each value is short, but one call takes minutes to make it.
    const QString slow = u"ltrim(printf('%.1000000c', 'a'), printf('%.87000c', 'b') || 'a')"_s;
    const struct
    {
        const char* name;
        QString sentencesSql; // for the readers of the sentences
        QString wordsSql;     // for those of the word list
        bool wal = false;     // made in WAL mode, its log left beside it
    } shapes[] = {
        {"rows just under the value limit",
         sentences + big.arg(u"tablename"_s,
                             u"x, x * 10, x * 10 + 5, 0, 0, 0, 0, %1, '中'"_s.arg(bigValue)) +
             words + oneWord,
         sentences + oneSentence + words + big.arg(u"wordlist"_s, bigValue + u", ''"_s)},
        {"one slow function in a view",
         u"create view tablename as select 1 as linecnt, 10 as starttime, 15 as endtime, 0 as "
         "fgnstartpos, 0 as fgntxtlen, 0 as chnstartpos, 0 as chntxtlen, %1 as fgntxt, '中' as "
         "chntxt; create view wordlist as select %1 as stroriginalword, '' as stroccurrences;"_s
             .arg(slow)},
        {"a virtual table",
         u"create virtual table tablename using fts4(linecnt, starttime, endtime, fgnstartpos, "
         "fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt); create virtual table wordlist "
         "using fts4(stroriginalword, stroccurrences);"_s +
             oneSentence + oneWord},
        {"a generated column",
         u"create table tablename(linecnt, starttime, endtime, fgnstartpos, fgntxtlen, "
         "chnstartpos, chntxtlen, fgntxt, chntxt as (%1) virtual); insert into "
         "tablename(linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos, "
         "chntxtlen, fgntxt) values(1, 10, 15, 0, 0, 0, 0, '学校'); create table "
         "wordlist(stroccurrences, stroriginalword as (upper(stroccurrences)) stored); insert "
         "into wordlist values('');"_s.arg(u"upper(fgntxt)"_s)},
        {"a WAL lesson with its log", sentences + oneSentence + words + oneWord, {}, true},
    };
    const QByteArray book = ReadFile(theApp.g_strNewWordBookPath);
    const struct
    {
        const char* name;
        bool words; // reads the word list, else the sentences
        std::function<void()> run;
    } readers[] = {
        {"loader", false,
         [&] {
             theApp.g_strCurSubtitlePath = lesson;
             EXPECT_FALSE(frame->MainView()->LoadSubtitles().Ok());
         }},
        {"text export", false, [&] { pane->ExportLessons({{lesson, out}}, false); }},
        {"LRC export", false, [&] { pane->ExportLessons({{lesson, out}}, true); }},
        {"SubRip conversion", false, [&] { pane->ConvertScriptToSrt(lesson); }},
        {"word-frequency rebuild", true,
         [&] {
             EXPECT_EQ(pane->RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Done);
         }},
        {"lesson word marks", true,
         [&] {
             theApp.g_strCurSubtitlePath = lesson;
             frame->MainView()->OnMarkLessonWords();
         }},
    };
    const QString folder = QFileInfo(lesson).absolutePath();
    for (const auto& shape : shapes) {
        int made = -1; // which list the lesson was made for
        for (const auto& reader : readers) {
            SCOPED_TRACE(std::string(shape.name) + ", " + reader.name);
            const QString& sql =
                reader.words && !shape.wordsSql.isEmpty() ? shape.wordsSql : shape.sentencesSql;
            if (made != int(reader.words && !shape.wordsSql.isEmpty())) {
                made = int(reader.words && !shape.wordsSql.isEmpty());
                for (const QString& side : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
                    QFile::remove(lesson + side);
                if (!shape.wal) {
                    MakeDb(lesson, sql);
                } else {
                    // Copied while its maker still has it open: part of it lies in the log.
                    const QString maker = dir.filePath(u"maker.script"_s);
                    QFile::remove(maker);
                    CSqliteDb db;
                    ASSERT_TRUE(db.Open(maker, CSqliteDb::OpenMode::ReadWriteCreate));
                    ASSERT_TRUE(db.Exec(u"pragma journal_mode = wal; pragma wal_autocheckpoint "
                                        "= 0;"_s + sql));
                    ASSERT_TRUE(QFile::copy(maker, lesson));
                    ASSERT_TRUE(QFile::copy(maker + u"-wal"_s, lesson + u"-wal"_s));
                    ASSERT_GT(QFileInfo(lesson + u"-wal"_s).size(), 0);
                }
            }
            const QMap<QString, QByteArray> before = FolderHashes(folder);
            QFile::remove(out);
            theApp.g_strTimedMessageText.clear();
            // The peak is counted from the memory in use as the case starts.
            ResetPeakResident();
            const qint64 start = PeakResidentKb();
            QElapsedTimer took;
            took.start();
            reader.run();
            // Of a reader's reads (the lesson's, and the book's and catalogue's, which are
            // small here) only the lesson's can be slow, and its time bound ends it; one slow
            // call would take minutes.
            EXPECT_LT(took.elapsed(), kReadWorkMs + kBusyMachineRoomMs);
            if (kPeakResidentIsTheCodes)
                EXPECT_LT(PeakResidentKb() - start, 300 * 1024)
                    << "kB of peak resident memory";
            EXPECT_FALSE(theApp.g_strTimedMessageText.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_EQ(FolderHashes(folder), before) << "the lesson's folder is as it was";
        }
    }
    EXPECT_EQ(ReadFile(theApp.g_strNewWordBookPath), book);
}

// Views that a reader never names cost it nothing: every reader of a lesson (the marks of its
// words, the loader, the text and LRC exports, the SubRip conversion, the word-frequency
// rebuild) makes of a lesson with chains of views over its sentences what it makes of the
// lesson without them, and compiles none of the views.
TEST_F(VocabularyFrame, ALessonOfViewChainsIsReadAsThePlainLessonAndCompilesNoView)
{
    Open();
    const QString lesson = theApp.g_strPlaylistFolder + u"chains.script"_s;
    const QString out = theApp.g_strTxtLrcFolder + u"/chains.out"_s;
    const QString srt = theApp.g_strPlaylistFolder + u"chains.srt"_s;
    CPlayListPane* pane = frame->PlayListPane();
    pane->m_confirmOverwrite = [](const QString&) { return CPlayListPane::Overwrite::All; };
    theApp.m_openUrl = [](const QUrl&) { return true; };
    const auto make = [&](bool chains) {
        CatalogueTalk(u"chains"_s);
        for (const QString& path : {lesson, out, srt})
            QFile::remove(path);
        MakeDb(lesson, u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                       "fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt); insert into "
                       "tablename values(0, 1000, 1900, 0, 0, 0, 0, '学校に行く', '去学校'), "
                       "(1, 2000, 2900, 0, 0, 0, 0, '公園', '公园'); create table "
                       "wordlist(stroriginalword, stroccurrences); insert into wordlist "
                       "values('学校', '(学校:0:8)'), ('公園', '');"_s);
        if (chains)
            AddViewChains(lesson, u"tablename"_s);
    };
    const struct
    {
        const char* name;
        std::function<QString()> run; // what the reader made of the lesson, empty for nothing
    } readers[] = {
        // First, while the fixture's transcript is shown, which the marks are laid on.
        {"lesson word marks",
         [&] {
             theApp.g_strCurSubtitlePath = lesson;
             frame->MainView()->OnMarkLessonWords();
             const auto marks = frame->MainView()->MarkedRanges().size();
             if (frame->MainView()->m_bLessonWordMarks)
                 frame->MainView()->OnMarkLessonWords(); // off again
             return marks > 0 ? u"%1 marks"_s.arg(marks) : QString();
         }},
        {"loader",
         [&] {
             theApp.g_strCurSubtitlePath = lesson;
             return frame->MainView()->LoadSubtitles().Ok() ? theApp.ForeignLines.join(u'|')
                                                            : QString();
         }},
        {"text export",
         [&] {
             pane->ExportLessons({{lesson, out}}, false);
             return QString::fromUtf8(ReadFile(out));
         }},
        {"LRC export",
         [&] {
             pane->ExportLessons({{lesson, out}}, true);
             return QString::fromUtf8(ReadFile(out));
         }},
        {"SubRip conversion",
         [&] {
             pane->ConvertScriptToSrt(lesson);
             return QString::fromUtf8(ReadFile(srt));
         }},
        {"word-frequency rebuild",
         [&] {
             if (pane->RebuildWordFrequencyIndex() != CPlayListPane::RebuildResult::Done)
                 return QString();
             CSqliteDb db;
             QueryResult r;
             return db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadOnly) &&
                            db.QueryAll(u"select wordfrq from tablename"_s, r)
                        ? r.cells.mid(1).join(u'|')
                        : QString();
         }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        std::string made[2]; // without and with the chains, and the message
        for (const bool chains : {false, true}) {
            make(chains);
            theApp.g_strTimedMessageText.clear();
            const CViewChainCompiles compiles;
            const QString read = reader.run();
            EXPECT_FALSE(read.isEmpty()) << (chains ? "with" : "without") << " the chains";
            made[chains] = QString(read + u" / "_s + theApp.g_strTimedMessageText).toStdString();
            EXPECT_EQ(compiles.Count(), 0) << (chains ? "with" : "without") << " the chains";
        }
        EXPECT_EQ(made[1], made[0]);
    }
}

// SIGTERM while the rebuild reads one of many long lessons ends the program through its close
// sequence at once, without reading the lessons after it, with the catalogue and the book
// intact.
TEST_F(VocabularyFrame, SigtermDuringASlowLessonReadEndsTheProgramAtOnce)
{
    Open();
    const QString lesson = CatalogueTalk(u"slow"_s);
    MakeDb(lesson, u"create table wordlist(stroriginalword, stroccurrences); with recursive "
                   "n(x) as (select 1 union all select x + 1 from n where x < %1) insert into "
                   "wordlist select printf('%.100c', 'w') || x, '' from n;"_s.arg(
                       kMaxReadRows - 1));
    // Many lessons of the same rows, without the disk they would take as copies.
    constexpr int kLessons = 20;
    for (int i = 0; i < kLessons; ++i)
        ASSERT_EQ(::link(QFile::encodeName(lesson).constData(),
                         QFile::encodeName(theApp.g_strPlaylistFolder + u"slow%1.script"_s.arg(i))
                             .constData()),
                  0);
    const QByteArray catalogue = ReadFile(theApp.g_strTalkCatalogPath);
    const QByteArray book = ReadFile(theApp.g_strNewWordBookPath);
    QFile::remove(theApp.g_strUiDataPath);
    int read = 0;
    QObject context;
    QObject::connect(frame->PlayListPane(), &CPlayListPane::rebuildProgress, &context,
                     [&] { ++read; });
    auto result = CPlayListPane::RebuildResult::Failed;
    QElapsedTimer took;
    qint64 stoppedAfter = -1;
    bool inRead = false;
    QTimer::singleShot(0, &context, [&] {
        QTimer::singleShot(20, &context, [&] {
            inRead = CReadStop::AnyRunning();
            took.start();
            ::kill(::getpid(), SIGTERM);
        });
        result = frame->PlayListPane()->RebuildWordFrequencyIndex();
        stoppedAfter = took.isValid() ? took.elapsed() : -1;
    });
    QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(inRead);
    EXPECT_EQ(result, CPlayListPane::RebuildResult::Cancelled);
    EXPECT_LE(read, 1) << "no lesson after the one the signal came in was read";
    EXPECT_GE(stoppedAfter, 0);
    EXPECT_LT(stoppedAfter, kReadWorkMs) << "the quit stopped the read, not its time bound";
    EXPECT_TRUE(QFileInfo::exists(theApp.g_strUiDataPath)) << "the close sequence ran";
    EXPECT_EQ(ReadFile(theApp.g_strTalkCatalogPath), catalogue);
    EXPECT_EQ(ReadFile(theApp.g_strNewWordBookPath), book);
}

TEST_F(VocabularyFrame, EnteringTheViewListsTheLessonsBookWords)
{
    Open();
    CWordManagementView* view = Enter();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->ActiveView(), view);
    EXPECT_EQ(theApp.g_strWordListMode, u"UNITUNKOWNWORD"_s);
    EXPECT_EQ(view->ListWordCount(), 4);
    // A look change while the view is shown re-formats it at once.
    theApp.g_strCurMediaPath = dir.filePath(u"lesson.mp4"_s);
    frame->RefreshLookColors(0);
    EXPECT_EQ(theApp.g_nFormatSeenVocabulary, theApp.g_nFormatCounter);
    theApp.g_strCurMediaPath.clear();
    // Ribbon commands reach the shown view.
    frame->OnCommand(CWordManagementView::ID_UNKOWNWORD);
    EXPECT_EQ(theApp.g_strWordListMode, u"UNKOWNWORD"_s);
    EXPECT_EQ(view->ListWordCount(), 6);
    // The same lesson again keeps the list; a new lesson lists afresh.
    Enter();
    EXPECT_EQ(theApp.g_strWordListMode, u"UNKOWNWORD"_s);
    theApp.g_strCurSubtitlePath = dir.filePath(u"other.script"_s);
    Enter();
    EXPECT_EQ(theApp.g_strWordListMode, u"UNITUNKOWNWORD"_s);
    // The dictionary form view has its id, though no command asks for it.
    EXPECT_TRUE(frame->SwitchView(CMainFrame::kDictionaryFormViewId));
    EXPECT_NE(qobject_cast<CDictionaryFormView*>(frame->ActiveView()), nullptr);
    // Away from the view its commands rest.
    frame->SwitchView(CMainFrame::kTranscriptViewId);
    frame->OnCommand(CWordManagementView::ID_UNKOWNWORD);
    EXPECT_EQ(theApp.g_strWordListMode, u"UNITUNKOWNWORD"_s);
}

// Saved for a look at the view with a lesson and a book, shown on a real X display.
TEST_F(Vocabulary, VocabularyScreen)
{
    if (qgetenv("DISPLAY").isEmpty() || QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs X";
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(theApp.g_strBaseDictPath, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create table oxford7(keyword varchar(255) primary key, detailtxt "
                            "text);insert into oxford7 values('行く', '<b>行く</b>　【いく】"
                            "\\n〔自五〕去；走；到……去');"_s));
    }
    CDetailWordPane pane;
    view->SetWordPane(&pane);
    theApp.g_nTextColor = MakeColorRef(0, 0, 0);
    theApp.g_nTextBackColor = MakeColorRef(250, 248, 240);
    theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
    view->ApplyListFormat();
    view->ApplyFonts();
    view->resize(1100, 700);
    CWordOnlineView* const browsers[] = {view->Browser(), view->RootBrowser()};
    std::map<CWordOnlineView*, QUrl> loaded;
    for (CWordOnlineView* browser : browsers)
        browser->OnLoadFinished([&loaded, browser](bool) { loaded[browser] = browser->url(); });
    view->show();
    view->OnCurrentUnitUnkownWord();
    QTextCursor at(view->WordList()->document()->findBlockByNumber(3));
    view->OnListPress(view->WordList()->cursorRect(at).center());
    view->OnExampleClick(view->ExamplesBox()->document()->findBlockByNumber(3).position());
    // Each browser asked for a page has loaded it.
    EXPECT_TRUE(WaitUntil([&] {
        return std::all_of(std::begin(browsers), std::end(browsers), [&](CWordOnlineView* b) {
            return b->RequestedUrl().isEmpty() || loaded[b] == b->RequestedUrl();
        });
    }));
    const QString folder = qEnvironmentVariable("VELMORA_SCREENS_DIR");
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder);
    EXPECT_TRUE(view->grab().toImage().save(folder + u"/vocabulary-view.png"_s));
}

} // namespace
