// The talk catalogue in the playlist pane and the word-frequency rebuild, on generated
// catalogues, library folders and new-word books in temporary program folders.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "vocabulary/wordpages.h"
#include "support/blockingpipe.h"
#include "support/cataloguefixture.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Which of a talk's files lie in the library folder.
enum class Files { Both, MediaOnly, LessonOnly, None, Quality480, Audio };

// One catalogue row for a test. All fields but files are stored by CreateCatalogue; files exists
// only in the tests and decides what LayOutLibrary puts on disk and what name ListedMedia expects.
struct Talk
{
    int id;
    int category;
    int wordCount;
    QString duration, title, chnTitle, speaker, chnSpeaker, media;
    int wordfrq;
    Files files;
};

// Builds the catalogue database a test reads. ASSERT_TRUE in a helper returns from the helper
// alone, so after a failed step the calling test still goes on, with an incomplete catalogue.
void CreateCatalogue(const QString& path, const std::vector<Talk>& talks,
                     const QStringList& famous)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    // The transaction opened here ends with the commit at the bottom, so all rows of both tables
    // go to disk in one write instead of one per insert.
    ASSERT_TRUE(db.Exec(
        TalkCatalogueSchema() + u"begin;"_s));
    // The values are matched to the schema by position: ten bound ones, then two fixed texts for
    // the introductions. A change in the schema's column order or count must be followed here and
    // in the Bind calls.
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,"
                                u"'intro','speaker intro')"_s);
    for (const Talk& t : talks) {
        insert.Bind(1, qint64(t.id));
        insert.Bind(2, qint64(t.category));
        insert.Bind(3, qint64(t.wordCount));
        insert.Bind(4, t.duration);
        insert.Bind(5, t.title);
        insert.Bind(6, t.chnTitle);
        insert.Bind(7, t.speaker);
        insert.Bind(8, t.chnSpeaker);
        insert.Bind(9, t.media);
        insert.Bind(10, qint64(t.wordfrq));
        ASSERT_TRUE(insert.Run());
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before the next round.
        insert.Reset();
    }
    // The ids are bound as text, not as numbers, which lets a test store one with blanks around
    // it, such as " 12 ".
    CSqliteStatement famousInsert(db, u"insert into famousid values(?1)"_s);
    for (const QString& id : famous) {
        famousInsert.Bind(1, id);
        ASSERT_TRUE(famousInsert.Run());
        famousInsert.Reset();
    }
    ASSERT_TRUE(db.Exec(u"commit;"_s));
}

// One byte of content is enough where a test depends on which names exist. Tests that read a
// lesson's content build a real database instead.
void Touch(const QString& path)
{
    WriteFile(path, "x");
}

// The name under which the talk lies in the library folder, as the catalogue should list it.
QString ListedMedia(const Talk& t)
{
    // Assumes an extension of three letters and a dot: chopping four characters turns
    // "Talk005_2010.mp4" into "Talk005_2010", which then gets "-480p.mp4" or ".mp3". The default
    // case also covers talks with no media on disk, whose rows carry the plain name.
    QString stem = t.media;
    stem.chop(4);
    switch (t.files) {
    case Files::Quality480:
        return stem + u"-480p.mp4"_s;
    case Files::Audio:
        return stem + u".mp3"_s;
    default:
        return t.media;
    }
}

// Creates the files each talk's layout calls for. The folder is put straight in front of the file
// name, so it must end with a slash.
void LayOutLibrary(const QString& folder, const std::vector<Talk>& talks)
{
    for (const Talk& t : talks) {
        QString stem = t.media;
        stem.chop(4);
        // Both flags are found by exclusion, so Quality480 and Audio count as having media and a
        // lesson. The filter test repeats these two conditions for its expected rows; a new layout
        // must fit both places.
        const bool media = t.files != Files::LessonOnly && t.files != Files::None;
        const bool lesson = t.files != Files::MediaOnly && t.files != Files::None;
        if (media)
            Touch(folder + ListedMedia(t));
        // The lesson is named after the plain stem even when the media has a quality suffix:
        // "Talk005_2010-480p.mp4" lies beside "Talk005_2010.script".
        if (lesson)
            Touch(folder + stem + u".script"_s);
    }
}

// A few hundred talks with every kind of file layout, unique sort values and a few titles
// holding the characters SQL patterns and quoting treat specially.
std::vector<Talk> MakeTalks(int count)
{
    std::vector<Talk> talks;
    // The layouts repeat every eight talks. Five of the eight have both media and lesson, so 40
    // talks give 25 rows in the "Both" mode.
    const Files kinds[] = {Files::Both,  Files::Both,       Files::MediaOnly,
                           Files::LessonOnly, Files::None, Files::Quality480,
                           Files::Both,  Files::Audio};
    // Stepping by 5 through seven entries reaches each category before repeating, since 5 and 7
    // share no factor: talks 0, 1 and 2 get categories 1, 6 and 4. The cycle of seven also drifts
    // against the eight layouts, so categories and layouts mix.
    const int categories[] = {1, 2, 3, 4, 5, 6, 99};
    for (int i = 0; i < count; ++i) {
        Talk t;
        t.id = i + 1;
        t.category = categories[(i * 5) % 7];
        t.wordCount = 1000 + (i * 37) % 900;
        // Talk 1 gets "13:01.1". The talk's index at the end keeps durations unique although
        // minutes and seconds repeat, so a sort by duration has one right order.
        t.duration = u"%1:%2.%3"_s.arg((i * 13) % 60, 2, 10, QChar(u'0'))
                         .arg(i % 60, 2, 10, QChar(u'0'))
                         .arg(i);
        // 7919 and 1000 share no factor, so the numbers do not repeat within the first 1000 talks;
        // talk 1 gets "Title 0919". The factors 31 and 17 do the same for speaker and wordfrq. The
        // zero padding makes text order equal number order.
        t.title = u"Title %1"_s.arg((i * 7919) % 1000, 4, 10, QChar(u'0'));
        t.chnTitle = u"标题%1"_s.arg(i);
        t.speaker = u"Speaker %1"_s.arg((i * 31) % 1000, 4, 10, QChar(u'0'));
        t.chnSpeaker = u"演讲者%1"_s.arg(i);
        t.media = u"Talk%1_2010.mp4"_s.arg(i, 3, 10, QChar(u'0'));
        t.wordfrq = (i * 17) % 1000;
        t.files = kinds[i % 8];
        talks.push_back(t);
    }
    // The catalogue stores "'" as "*"; "%" and "_" are plain characters of a title.
    const std::pair<int, QString> special[] = {{0, u"Don*t stop"_s},
                                               {8, u"100% sure"_s},
                                               {16, u"snake_case"_s},
                                               {24, u"Dont stop 100 percent"_s}};
    // The places are multiples of 8, where the layout is Both, so these talks show up in the
    // default mode. Their ids are one higher: 1, 9, 17 and 25. The bound check lets a short
    // catalogue of three or four talks take just the first title.
    for (const auto& [at, title] : special)
        if (at < count)
            talks[size_t(at)].title = title;
    return talks;
}

// Gives each test its own program folder and playlist pane. The paths, filters and messages live
// in the global theApp, which outlasts a test, so SetUp has to put them back to a known state.
class TalkCatalogue : public ::testing::Test
{
protected:
    // Points the application's paths into the temporary folder. SQLite creates a missing database
    // file but not a missing folder, so the folders are made before a test writes any database.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        theApp.ApplyStartupDefaults();
        theApp.BuildAppPaths(dir.path() + u"/"_s);
        ASSERT_TRUE(QDir().mkpath(theApp.g_strPlaylistFolder));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/BasicDict"_s)));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/UserData"_s)));
        // The message is global, and tests compare it with exact texts; one left by an earlier
        // test would be mistaken for this one's.
        theApp.g_strTimedMessageText.clear();
    }

    // The row texts in the order shown, so one comparison checks content, order and count
    // together.
    QStringList Items() const
    {
        QStringList texts;
        for (int i = 0; i < pane.Tree()->topLevelItemCount(); ++i)
            texts.append(pane.Tree()->topLevelItem(i)->text(0));
        return texts;
    }

    // Declared before the pane and therefore destroyed after it: the folder is still there while
    // the pane is torn down.
    QTemporaryDir dir;
    // Built together with the fixture, before SetUp runs, so at construction theApp does not yet
    // point into the temporary folder.
    CPlayListPane pane;
};

// One load of the catalogue as the user could ask for it: the settings put into theApp and the two
// arguments of LoadTalkCatalogue.
struct Filter
{
    // Empty means all categories.
    const char16_t* category;
    // Empty falls back to id, and the pane then stores "id" as the current key.
    const char16_t* sortKey;
    // "Vedio" asks for talks with media but no lesson, "Script" for a lesson without media, and
    // "Both" for talks having the two. The spelling is the value the pane compares with and must
    // stay as it is.
    const char16_t* mode;
    const char16_t* language;
    bool famous;
    const char16_t* keyword;
};

// Works out each expected list from the generated talks in plain C++, independently of the pane's
// SQL, and compares it row by row. One pane serves all the filters, so each load must also replace
// the rows of the one before.
TEST_F(TalkCatalogue, EachFilterAndSortListsTheTalksInDescendingOrder)
{
    const std::vector<Talk> talks = MakeTalks(320);
    // Of these four, 12 has only a lesson and drops out in the "Both" mode; 200, 41 and 40 remain,
    // in that order. The row thus checks the famous filter together with the file filter.
    const QStringList famous = {u"12"_s, u"40"_s, u"41"_s, u"200"_s};
    CreateCatalogue(theApp.g_strTalkCatalogPath, talks, famous);
    LayOutLibrary(theApp.g_strPlaylistFolder, talks);

    const Filter filters[] = {
        {u"", u"id", u"Both", u"eng", false, u""},
        {u"", u"", u"Both", u"eng", false, u""},
        {u"1", u"title", u"Both", u"eng", false, u""},
        {u"99", u"speaker", u"Both", u"chn", false, u""},
        {u"3", u"vedioname", u"Script", u"eng", false, u""},
        {u"", u"duration", u"Vedio", u"eng", false, u""},
        {u"", u"wordfrq", u"Both", u"eng", false, u""},
        {u"", u"id", u"Both", u"eng", true, u""},
        {u"", u"id", u"Both", u"eng", false, u"Title 09"},
        {u"6", u"title", u"Vedio", u"chn", false, u"演讲"},
    };
    // Every setting is written anew in each round, including an empty famous filter, so nothing
    // carries over from the previous row.
    for (const Filter& f : filters) {
        const QString category = QString::fromUtf16(f.category);
        const QString key = QString::fromUtf16(f.sortKey);
        const QString trace = category + u" "_s + key + u" "_s + QString::fromUtf16(f.mode) +
                              u" "_s + QString::fromUtf16(f.language) + u" "_s +
                              QString::fromUtf16(f.keyword);
        SCOPED_TRACE(trace.toStdString());
        theApp.g_strTalkShowMode = QString::fromUtf16(f.mode);
        theApp.g_strTalkListLanguage = QString::fromUtf16(f.language);
        theApp.g_strFamousFilter = f.famous ? u"true"_s : QString();
        theApp.g_strTalkSearchKeyword = QString::fromUtf16(f.keyword);
        // The ids must be in the pane before the catalogue is loaded with the famous filter on.
        if (f.famous)
            pane.LoadFamousTalkIds();
        pane.LoadTalkCatalogue(category, key);

        // The expected rows, from the talks themselves.
        const QString column = key.isEmpty() ? u"id"_s : key;
        std::vector<Talk> expected;
        for (const Talk& t : talks) {
            if (!category.isEmpty() && t.category != category.toInt())
                continue;
            const bool media = t.files != Files::LessonOnly && t.files != Files::None;
            const bool lesson = t.files != Files::MediaOnly && t.files != Files::None;
            const QString mode = QString::fromUtf16(f.mode);
            // The mode names exclude each other: a talk with both files appears in neither "Vedio"
            // nor "Script", and one with no files appears nowhere.
            const bool shown = mode == u"Vedio"_s    ? media && !lesson
                               : mode == u"Script"_s ? lesson && !media
                                                     : media && lesson;
            if (!shown || (f.famous && !famous.contains(QString::number(t.id))))
                continue;
            expected.push_back(t);
        }
        // The stored column behind the sort key. Title and speaker are the English ones even when
        // the list shows Chinese, so a Chinese list is still ordered by texts that it does not
        // display.
        auto value = [&](const Talk& t) -> QVariant {
            if (column == u"id"_s)
                return t.id;
            if (column == u"wordfrq"_s)
                return t.wordfrq;
            if (column == u"title"_s)
                return t.title;
            if (column == u"speaker"_s)
                return t.speaker;
            if (column == u"vedioname"_s)
                return t.media;
            return t.duration;
        };
        // std::sort does not keep equal elements in order; this is harmless only because MakeTalks
        // gives unique sort values. Numbers are compared as numbers, so id 100 comes before id 99,
        // while durations are compared as text.
        std::sort(expected.begin(), expected.end(), [&](const Talk& a, const Talk& b) {
            const QVariant va = value(a), vb = value(b);
            if (va.typeId() == QMetaType::Int)
                return va.toInt() > vb.toInt();
            return va.toString() > vb.toString();
        });
        const bool eng = theApp.g_strTalkListLanguage == u"eng"_s;
        QStringList texts;
        for (const Talk& t : expected) {
            // The four texts go into one arg call, which fills its places in a single pass. With
            // chained calls, a "%" followed by a digit inside a title could be taken for a place
            // marker.
            QString text = u"[%1][%2][%3][%4][%5]"_s.arg(t.id)
                               .arg(eng ? t.title : t.chnTitle, eng ? t.speaker : t.chnSpeaker,
                                    ListedMedia(t), t.duration);
            text.replace(u'*', u'\'');
            // The keyword is looked for in the finished row, after "*" has become an apostrophe,
            // so it can match any shown field. An empty keyword is contained in every text and
            // filters nothing.
            if (text.contains(QString::fromUtf16(f.keyword)))
                texts.append(text);
        }
        // Guards against a filter that matches nothing and so proves nothing; it also ensures
        // there is a first item for the image check below.
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(Items(), texts);
        EXPECT_EQ(pane.TalkCount(), texts.size());
        EXPECT_EQ(theApp.g_strTalkListCaption, u"共有%1项"_s.arg(texts.size()));
        EXPECT_EQ(pane.windowTitle(), theApp.g_strTalkListCaption);
        const int image = theApp.g_strTalkShowMode == u"Script"_s ? CLocalViewTree::ImageVideo
                                                                  : CLocalViewTree::ImageTalk;
        EXPECT_EQ(CLocalViewTree::ItemImage(pane.Tree()->topLevelItem(0)), image);
        EXPECT_EQ(theApp.g_strTalkCategory, category);
        EXPECT_EQ(theApp.g_strTalkSortKey, column);
        EXPECT_TRUE(theApp.g_strTalkSearchKeyword.isEmpty()) << "the keyword serves one load";
    }
}

// Each keyword holds a character with a meaning in SQL and must be matched as plain text. With "%"
// as a wildcard, "100%" would also find "Dont stop 100 percent".
TEST_F(TalkCatalogue, SearchWordsAreLiteralAndServeOneLoad)
{
    const std::vector<Talk> talks = MakeTalks(40);
    CreateCatalogue(theApp.g_strTalkCatalogPath, talks, {});
    LayOutLibrary(theApp.g_strPlaylistFolder, talks);

    const struct
    {
        QString keyword;
        // The one talk the search must find; 0 stands for no match, which works because generated
        // ids start at 1.
        int id;
    } searches[] = {
        {u"'"_s, 1},   {u"Don't"_s, 1}, {u"%"_s, 9}, {u"100%"_s, 9}, {u"_c"_s, 17},
        {u"' or 1=1 --"_s, 0}, {u"%%"_s, 0},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.keyword.toStdString());
        // Set again in every round because the load that uses a keyword also clears it.
        theApp.g_strTalkSearchKeyword = s.keyword;
        pane.LoadTalkCatalogue(QString(), u"id"_s);
        const QStringList items = Items();
        if (s.id == 0) {
            EXPECT_TRUE(items.isEmpty()) << items.join(u" | "_s).toStdString();
            EXPECT_EQ(theApp.g_strTalkListCaption, u"共有0项"_s);
            continue;
        }
        ASSERT_EQ(items.size(), 1) << items.join(u" | "_s).toStdString();
        EXPECT_TRUE(items[0].startsWith(u"[%1]"_s.arg(s.id))) << items[0].toStdString();
    }
    pane.LoadTalkCatalogue(QString(), u"id"_s);
    // The 40 talks hold 25 with both media and lesson, well above the limit of 10, while a search
    // still in force would leave one row or none.
    EXPECT_GT(Items().size(), 10) << "a later load without a search lists every talk again";
}

TEST_F(TalkCatalogue, FilesFamousIdsAndFailures)
{
    // Talk 12 is famous, 120 is not; talk 5 lies only as its smaller version.
    std::vector<Talk> talks = MakeTalks(3);
    // 12 is a part of 120, so comparing ids by substring would wrongly take both as famous.
    talks[0].id = 12;
    talks[1].id = 120;
    talks[2].id = 5;
    // The third generated talk would have media only and be missing from the "Both" mode; this
    // layout gives it a lesson and the -480p name.
    talks[2].files = Files::Quality480;
    CreateCatalogue(theApp.g_strTalkCatalogPath, talks, {u" 12 "_s});
    LayOutLibrary(theApp.g_strPlaylistFolder, talks);

    pane.LoadTalkCatalogue(QString(), u"id"_s);
    ASSERT_EQ(Items().size(), 3);
    // The row of the talk at index 1, listed first because 120 is the highest id. The order is
    // 120, 12, 5, which puts the smaller version at position 2 for the next check.
    EXPECT_EQ(Items()[0], u"[120][Title 0919][Speaker 0031][Talk001_2010.mp4][13:01.1]"_s);
    EXPECT_TRUE(Items()[2].contains(u"[Talk002_2010-480p.mp4]"_s)) << Items()[2].toStdString();
    // The lesson name drops the extension together with a "-480p" or "-light" suffix, so all
    // versions of a talk share one lesson.
    EXPECT_EQ(CPlayListPane::TalkLessonName(u"Talk002_2010-480p.mp4"_s), u"Talk002_2010.script"_s);
    EXPECT_EQ(CPlayListPane::TalkLessonName(u"a-light.mp4"_s), u"a.script"_s);
    EXPECT_EQ(CPlayListPane::TalkLessonName(u"a.mp3"_s), u"a.script"_s);

    theApp.g_strFamousFilter = u"true"_s;
    pane.LoadFamousTalkIds();
    pane.LoadTalkCatalogue(QString(), u"id"_s);
    ASSERT_EQ(Items().size(), 1);
    EXPECT_TRUE(Items()[0].startsWith(u"[12]"_s));
    // The ids are read once per run: a changed table is not read again.
    QFile::remove(theApp.g_strTalkCatalogPath);
    pane.LoadFamousTalkIds();
    // The stored id was " 12 "; the pane keeps it without the blanks, otherwise it would not equal
    // the talk's id as text.
    EXPECT_EQ(pane.FamousTalkIds(), QStringList{u"12"_s});
    // The filter has to go before the next loads, which expect all three talks and not just the
    // famous one.
    theApp.g_strFamousFilter.clear();
    CreateCatalogue(theApp.g_strTalkCatalogPath, talks, {});

    // A sort key that names no column lists nothing, keeps the caption and uses up the search.
    pane.LoadTalkCatalogue(QString(), u"id"_s);
    const QString caption = theApp.g_strTalkListCaption;
    // The three keys differ in kind: extra SQL, a keyword, and rowid, a name SQLite normally
    // accepts without its being a declared column. The last shows that waiting for an SQL error
    // would not be enough to reject a key.
    for (const QString& key : {u"id; drop table tablename"_s, u"asc"_s, u"rowid"_s}) {
        theApp.g_strTalkSearchKeyword = u"Title"_s;
        pane.LoadTalkCatalogue(QString(), key);
        EXPECT_TRUE(Items().isEmpty()) << key.toStdString();
        EXPECT_EQ(theApp.g_strTalkListCaption, caption);
        EXPECT_TRUE(theApp.g_strTalkSearchKeyword.isEmpty());
    }
    // A category that is not a number also lists nothing; placed unchecked in the condition, this
    // one would match every talk.
    pane.LoadTalkCatalogue(u"1 or 1=1"_s, u"id"_s);
    EXPECT_TRUE(Items().isEmpty());
    pane.LoadTalkCatalogue(QString(), u"id"_s);
    EXPECT_EQ(Items().size(), 3) << "the table is still there";

    // A catalogue that cannot be opened says so and changes nothing.
    QFile::remove(theApp.g_strTalkCatalogPath);
    // Unlike a bad sort key, a failed open must not use up the search. The three rows of the
    // previous load and the keyword are both expected to survive.
    theApp.g_strTalkSearchKeyword = u"kept"_s;
    pane.LoadTalkCatalogue(u"2"_s, u"title"_s);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"打开播放列表数据库失败！"_s);
    EXPECT_EQ(Items().size(), 3);
    EXPECT_EQ(theApp.g_strTalkSearchKeyword, u"kept"_s);
}

// ---- Word-frequency rebuild --------------------------------------------------------------

void CreateWordList(const QString& path, const QStringList& words, const QString& table)
{
    // Serves lessons and the new-word book alike, which differ in table name: "wordlist" for a
    // lesson, "tablename" for the book. The name is put in with arg because SQL can bind values
    // but not table names.
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(u"create table %1(stroriginalword text); begin;"_s.arg(table)));
    CSqliteStatement insert(db, u"insert into %1 values(?1)"_s.arg(table));
    for (const QString& word : words) {
        insert.Bind(1, word);
        ASSERT_TRUE(insert.Run());
        insert.Reset();
    }
    ASSERT_TRUE(db.Exec(u"commit;"_s));
}

// The cancel button of the progress window that is shown.
void ClickProgressCancel()
{
    // Goes through the top-level windows because the tests hold no pointer to the progress window.
    // If none is visible, nothing is clicked and the rebuild runs to its end, which the calling
    // test sees as a result other than Cancelled.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"380"_s && w->isVisible())
            if (auto* button = w->findChild<QAbstractButton*>())
                button->click();
}

// Adds to the catalogue fixture four talks, four lessons and a book with word counts small enough
// to work out by hand.
class WordFrequency : public TalkCatalogue
{
protected:
    // The base SetUp must run first: it sets the paths under which everything below is written.
    void SetUp() override
    {
        TalkCatalogue::SetUp();
        // Talks a (id 7, 2000 words), b (id 9, no word count), c (id 11, 500 words) and
        // d (id 13, without a lesson); a lesson e.script has no talk.
        std::vector<Talk> talks = MakeTalks(4);
        const int ids[] = {7, 9, 11, 13};
        const int counts[] = {2000, 0, 500, 800};
        const char16_t* names[] = {u"a.mp4", u"b.mp4", u"c.mp4", u"d.mp4"};
        for (int i = 0; i < 4; ++i) {
            talks[size_t(i)].id = ids[i];
            talks[size_t(i)].wordCount = counts[i];
            talks[size_t(i)].media = QString::fromUtf16(names[i]);
            // No count below gives 555, so a talk that still shows it was left alone by the
            // rebuild.
            talks[size_t(i)].wordfrq = 555;
        }
        CreateCatalogue(theApp.g_strTalkCatalogPath, talks, {});
        const QString lib = theApp.g_strPlaylistFolder;
        // The book has "xx" and "yy" but not "zz", and " xx " counts like "xx", which makes four
        // hits.
        CreateWordList(lib + u"a.script"_s, {u"xx"_s, u"xx"_s, u" xx "_s, u"yy"_s, u"zz"_s, u"zz"_s},
                       u"wordlist"_s);
        CreateWordList(lib + u"b.script"_s, {u"xx"_s}, u"wordlist"_s);
        // "q" has one byte and never counts; "語" has two.
        CreateWordList(lib + u"c.script"_s, {u"q"_s, u"q"_s, u"語"_s, u"ww"_s, u"ww"_s},
                       u"wordlist"_s);
        CreateWordList(lib + u"e.script"_s, {u"xx"_s}, u"wordlist"_s);
        // The book holds "ww" twice: each occurrence counts twice.
        CreateWordList(theApp.g_strNewWordBookPath,
                       {u"xx"_s, u"yy"_s, u"q"_s, u"語"_s, u"ww"_s, u" ww"_s}, u"tablename"_s);
    }

    // The stored index of each talk by id. If the catalogue cannot be opened the map is empty, so
    // a comparison with expected values fails.
    QMap<int, int> Indices() const
    {
        CSqliteDb db;
        QMap<int, int> result;
        if (!db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadOnly))
            return result;
        CSqliteStatement query(db, u"select id, wordfrq from tablename"_s);
        while (query.Step() == 100)
            result.insert(int(query.ColumnInt64(0)), int(query.ColumnInt64(1)));
        return result;
    }
    // Covers the whole file and not just the index column, so it shows any write to the catalogue.
    QByteArray CatalogueHash() const
    {
        return QCryptographicHash::hash(ReadFile(theApp.g_strTalkCatalogPath),
                                        QCryptographicHash::Sha256);
    }
};

// A book of as many words as its bound is counted whole; one past it is not counted in part: the
// rebuild says so and leaves the catalogue as it was.
TEST_F(WordFrequency, ABookPastItsReadBoundLeavesTheCatalogue)
{
    const struct
    {
        int words;
        CPlayListPane::RebuildResult result;
    } cases[] = {
        {kMaxBookWords - 1, CPlayListPane::RebuildResult::Done},
        {kMaxBookWords, CPlayListPane::RebuildResult::Done},
        {kMaxBookWords + 1, CPlayListPane::RebuildResult::Failed},
    };
    // The cases share one book that grows from round to round, so they must stay in ascending
    // order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        {
            CSqliteDb db;
            QueryResult held;
            ASSERT_TRUE(db.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWrite));
            // The book is topped up to the wanted size. It starts with six words, so the first
            // round adds kMaxBookWords - 7 and the later ones add one each. The recursion yields
            // at least one row, so a case must ask for more words than are already there.
            ASSERT_TRUE(db.QueryAll(u"select count(*) from tablename;"_s, held));
            ASSERT_TRUE(db.Exec(u"with recursive n(x) as (select 1 union all select x + 1 from "
                                "n where x < %1) insert into tablename select 'zz' from n;"_s.arg(
                                    c.words - held.cells.value(1).toInt())));
        }
        // Taken anew in each round, since the rounds that succeed may write new indices. The block
        // above has closed the book by then.
        const QByteArray before = CatalogueHash();
        theApp.g_strTimedMessageText.clear();
        EXPECT_EQ(pane.RebuildWordFrequencyIndex(), c.result);
        if (c.result == CPlayListPane::RebuildResult::Failed) {
            EXPECT_EQ(theApp.g_strTimedMessageText, BookTooLargeText());
            EXPECT_EQ(CatalogueHash(), before);
        } else {
            EXPECT_NE(theApp.g_strTimedMessageText, BookTooLargeText());
        }
    }
}

TEST_F(WordFrequency, RebuildCountsTheBookWordsOfEachLesson)
{
    QSignalSpy progress(&pane, &CPlayListPane::rebuildProgress);
    EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Done);
    // a: xx three times and yy once: 4 x 1000 / 2000; b: no word count; c: 語 once and ww
    // twice, each ww counted twice: 5 x 1000 / 500; d: no lesson, left alone.
    const QMap<int, int> expected = {{7, 2}, {9, 0}, {11, 10}, {13, 555}};
    EXPECT_EQ(Indices(), expected);
    // The catalogue has four talks and the folder four lessons, so the total of 4 alone does not
    // tell which of the two is counted.
    ASSERT_EQ(progress.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress[i][0].toInt(), i + 1);
        EXPECT_EQ(progress[i][1].toInt(), 4);
    }

    // An empty book, or none yet, makes every listed talk's index 0.
    for (bool none : {false, true}) {
        QFile::remove(theApp.g_strNewWordBookPath);
        if (!none)
            CreateWordList(theApp.g_strNewWordBookPath, {}, u"tablename"_s);
        {
            CSqliteDb db;
            ASSERT_TRUE(db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWrite));
            // A known value other than 0 shows that the zeros below were written by this rebuild.
            // Talk 13 has no lesson and keeps the 7.
            ASSERT_TRUE(db.Exec(u"update tablename set wordfrq = 7"_s));
        }
        theApp.g_strTimedMessageText.clear();
        EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Done);
        EXPECT_EQ(Indices(), (QMap<int, int>{{7, 0}, {9, 0}, {11, 0}, {13, 7}}));
        EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
    }
    EXPECT_EQ(CPlayListPane::WordFrequencyIndex(3, 1000), 3);
    // The index is words times 1000 divided by the word count, cut to a whole number: 1 x 1000 / 3
    // gives 333. A count below zero gives 0, as a count of zero does for talk 9.
    EXPECT_EQ(CPlayListPane::WordFrequencyIndex(1, 3), 333);
    EXPECT_EQ(CPlayListPane::WordFrequencyIndex(5, -1), 0);
}

// Checks that a rebuild which does not finish writes nothing at all, not even the lessons already
// counted. The same hash serves all cases because none of them may change the file.
TEST_F(WordFrequency, CancelOrADamagedBookLeavesTheCatalogueAsItWas)
{
    const QByteArray before = CatalogueHash();
    // Cancelled while the second lesson waits.
    const QMetaObject::Connection cancelAtTwo =
        QObject::connect(&pane, &CPlayListPane::rebuildProgress, &pane, [this](int done, int) {
            if (done == 2)
                pane.CancelWordFrequencyRebuild();
        });
    EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Cancelled);
    EXPECT_EQ(CatalogueHash(), before);
    // Without this the next rebuild would also be cancelled at its second step, and the window's
    // button would go untested.
    QObject::disconnect(cancelAtTwo);

    // The progress window's own cancel button.
    QTimer::singleShot(0, &pane, ClickProgressCancel);
    EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Cancelled);
    EXPECT_EQ(CatalogueHash(), before);

    // Unlike a missing book, which counts as empty, a file that is no readable database must fail
    // the rebuild; otherwise all indices would be set to 0.
    for (const QByteArray& book : {QByteArray("this is no database, only words x y z"),
                                   QByteArray("SQLite format 3\0broken")}) {
        WriteFile(theApp.g_strNewWordBookPath, book);
        theApp.g_strTimedMessageText.clear();
        EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Failed);
        EXPECT_EQ(theApp.g_strTimedMessageText, u"打开数据文件失败!"_s);
        EXPECT_EQ(CatalogueHash(), before);
    }
    // A catalogue that cannot be read is left alone too.
    QFile::remove(theApp.g_strNewWordBookPath);
    const QString catalogue = theApp.g_strTalkCatalogPath;
    // The book was removed first, which is no failure by itself, so the failure below comes from
    // the catalogue alone. The missing file must not be created by the attempt to open it.
    theApp.g_strTalkCatalogPath = theApp.g_strPlaylistFolder + u"missing.db"_s;
    EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Failed);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"打开播放列表数据库失败！"_s);
    EXPECT_FALSE(QFileInfo::exists(theApp.g_strTalkCatalogPath));
    theApp.g_strTalkCatalogPath = catalogue;
}

// A lesson that cannot be read, whatever stands at its name, is told and counts nothing; the
// other lessons are counted and written.
TEST_F(WordFrequency, ALessonThatCannotBeReadIsToldCountsNothingAndTheRestIsWritten)
{
    const QString lesson = theApp.g_strPlaylistFolder + u"a.script"_s;
    // Lives outside the loop because the pipe must outlast the function that makes it, until the
    // rebuild has run and been checked.
    std::optional<CBlockingPipe> pipe;
    const struct
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a damaged lesson", [&] { WriteFile(lesson, "damaged lesson"); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(lesson)); }},
        {"a FIFO", [&] { ASSERT_TRUE(pipe.emplace(lesson).IsMade()); }},
        {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(u"/dev/zero"_s, lesson)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // QFile::remove does not delete a folder, so the one left by an earlier case needs rmdir.
        // For a link, remove takes away the link and not its target.
        if (QFileInfo(lesson).isDir())
            QDir().rmdir(lesson);
        QFile::remove(lesson);
        c.make();
        {
            CSqliteDb db;
            ASSERT_TRUE(db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWrite));
            // Puts the marker back so that the indices of the previous round cannot pass for this
            // round's.
            ASSERT_TRUE(db.Exec(u"update tablename set wordfrq = 555"_s));
        }
        theApp.g_strTimedMessageText.clear();
        EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Done);
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), "打开数据文件失败!");
        // Talk 7 drops to 0 for its unreadable lesson, while talk 11 still gets its 5 x 1000 / 500
        // = 10.
        const QMap<int, int> expected = {{7, 0}, {9, 0}, {11, 10}, {13, 555}};
        EXPECT_EQ(Indices(), expected);
        if (pipe) {
            EXPECT_FALSE(pipe->HeldAReader()) << "the FIFO was opened";
        }
        pipe.reset();
    }
}

// A lesson whose word list is a view without end: the rebuild refuses it at once, and the
// cancel button or a quit (the window's close, SIGTERM) stop it while a long lesson is read.
TEST_F(WordFrequency, ALessonWithoutEndIsReadWithinABoundAndStopsWhenAsked)
{
    const QString lesson = theApp.g_strPlaylistFolder + u"a.script"_s;
    // Replaces the lesson by a view that computes its rows while being read, so a tiny file has no
    // end. The word "xx" is in the book, so counting even a part of the rows would show in talk
    // 7's index.
    auto endless = [&](const QString& filter) {
        QFile::remove(lesson);
        CSqliteDb db;
        ASSERT_TRUE(db.Open(lesson, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create view wordlist as with recursive n(x) as (select 1 union all "
                            "select x + 1 from n) select 'xx' as stroriginalword from n %1;"_s.arg(
                                filter)));
    };
    // Rows that keep coming past the row bound, or never come: the read stops at its bound
    // and counts nothing, rather than a part of the list.
    for (const QString& filter : {QString(), u"where x < 0"_s}) {
        endless(filter);
        theApp.g_strTimedMessageText.clear();
        EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Done);
        EXPECT_EQ(theApp.g_strTimedMessageText, u"打开数据文件失败!"_s);
        EXPECT_EQ(Indices(), (QMap<int, int>{{7, 0}, {9, 0}, {11, 10}, {13, 555}}));
    }

    // Only stored rows are read, so a read the cancel and the quit can come in the middle of
    // is one of many of them.
    QFile::remove(lesson);
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(lesson, CSqliteDb::OpenMode::ReadWriteCreate));
        // One row fewer than the read bound, so the length alone does not get the lesson refused.
        // Each word is a hundred letters "w" and a number, which makes the read long enough to be
        // interrupted.
        ASSERT_TRUE(db.Exec(u"create table wordlist(stroriginalword); with recursive n(x) as "
                            "(select 1 union all select x + 1 from n where x < %1) insert into "
                            "wordlist select printf('%.100c', 'w') || x from n;"_s.arg(
                                kMaxReadRows - 1)));
    }
    const QByteArray before = CatalogueHash();
    QSignalSpy progress(&pane, &CPlayListPane::rebuildProgress);
    // Timers tied to this object end with it, so the 60-second one below cannot fire in a later
    // test.
    QObject context;
    QTimer::singleShot(20, &context, ClickProgressCancel);
    theApp.g_strTimedMessageText.clear();
    EXPECT_EQ(pane.RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Cancelled);
    EXPECT_EQ(progress.size(), 0) << "stopped inside the first lesson";
    EXPECT_EQ(CatalogueHash(), before);
    EXPECT_EQ(theApp.g_strTimedMessageText, QString()) << "a stopped read is no damaged lesson";

    // What the program's signal watch does on SIGTERM: quit the event loop.
    auto result = CPlayListPane::RebuildResult::Failed;
    theApp.g_strTimedMessageText.clear();
    // The rebuild has to run inside the event loop for quit to act on it. The outer timer starts
    // it once exec is running, and the inner one fires 20 ms later, while the first lesson is
    // being read.
    QTimer::singleShot(0, &context, [&] {
        QTimer::singleShot(20, &context, [] { QCoreApplication::quit(); });
        result = pane.RebuildWordFrequencyIndex();
    });
    // A limit for the case that the quit is lost: exec would then return 1 rather than 0, and the
    // test fails instead of hanging.
    QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    // The variable starts as Failed, so Cancelled can only have come from the rebuild's own
    // return.
    EXPECT_EQ(result, CPlayListPane::RebuildResult::Cancelled);
    EXPECT_EQ(progress.size(), 0);
    EXPECT_EQ(CatalogueHash(), before);
    EXPECT_EQ(theApp.g_strTimedMessageText, QString());
}

// The pane's other readers of a lesson, the transcript exports and the SubRip conversion, end
// within their bound on a sentence table without end: rows that keep coming past the row bound
// and rows that never come both fail the read and write nothing.
TEST_F(TalkCatalogue, ExportsAndConversionsOfALessonWithoutEndEndWithinABound)
{
    // The conversion gets no output path, so its file is looked for beside the lesson under the
    // same stem. The two exports are told where to write.
    const QString lesson = theApp.g_strPlaylistFolder + u"endless.script"_s;
    const QString srt = theApp.g_strPlaylistFolder + u"endless.srt"_s;
    const QString text = dir.filePath(u"endless.txt"_s);
    const QString lrc = dir.filePath(u"endless.lrc"_s);
    for (const bool rowsCome : {true, false}) {
        SCOPED_TRACE(rowsCome ? "rows keep coming" : "rows never come");
        // The lesson must go too: the view of the first round would make the second "create view"
        // fail.
        for (const QString& path : {lesson, srt, text, lrc})
            QFile::remove(path);
        {
            CSqliteDb db;
            ASSERT_TRUE(db.Open(lesson, CSqliteDb::OpenMode::ReadWriteCreate));
            ASSERT_TRUE(db.Exec(
                u"create view tablename as with recursive n(x) as (select 1 union all select x "
                "+ 1 from n) select x as linecnt, x * 10 as starttime, x * 10 + 5 as endtime, 'a' "
                "as fgntxt, '中' as chntxt from n %1;"_s.arg(rowsCome ? u""_s : u"where x < 0"_s)));
        }
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(pane.ExportDialogueText(lesson, text));
        EXPECT_FALSE(pane.ExportLrc(lesson, lrc));
        // Cleared after the exports, so the message checked next can only be the conversion's.
        theApp.g_strTimedMessageText.clear();
        pane.ConvertScriptToSrt(lesson);
        EXPECT_EQ(theApp.g_strTimedMessageText, u"打开数据文件失败!"_s);
        // Three reads, each ended by a bounded read's time at the latest.
        EXPECT_LT(took.elapsed(), 3 * kReadWorkMs + kBusyMachineRoomMs);
        // No output may remain, not even an empty or partly written file.
        for (const QString& path : {srt, text, lrc})
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

} // namespace

namespace {

// The build lays shipped data into the program folder without replacing what the learner
// changed there (the catalogue's word counts, the new-word book, the user database); a file
// still as shipped takes a newer shipped version.
TEST(ShippedDataCopy, KeepsWhatTheLearnerChangedAndUpdatesTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(u"src"_s);
    const QString dst = dir.filePath(u"dst"_s);
    // The test needs the environment variable to name the source tree; without it the path begins
    // at "/res" and the first run fails.
    const QString script = qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/copyifexists.cmake"_s;
    // Runs the copy script as a separate cmake process. The state path is the same on every run,
    // so a later run can use what an earlier one recorded there. A failed assertion leaves only
    // this lambda.
    auto lay = [&] {
        QProcess cmake;
        cmake.start(u"cmake"_s, {u"-DSRC="_s + src, u"-DDST="_s + dst,
                                 u"-DSTATE="_s + dir.filePath(u"state"_s), u"-P"_s, script});
        ASSERT_TRUE(cmake.waitForFinished(60000));
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
    };
    WriteFile(src + u"/BasicDict/ZellINFO.script"_s, "catalogue 1");
    WriteFile(src + u"/Help/Help.html"_s, "help 1");
    lay();
    EXPECT_EQ(ReadFile(dst + u"/BasicDict/ZellINFO.script"_s), QByteArray("catalogue 1"));

    // The learner's counts change the catalogue; then both shipped files get a new version,
    // with a newer time too.
    WriteFile(dst + u"/BasicDict/ZellINFO.script"_s, "catalogue with the learner's counts");
    WriteFile(src + u"/BasicDict/ZellINFO.script"_s, "catalogue 2");
    WriteFile(src + u"/Help/Help.html"_s, "help 2");
    // A file that is new in the shipped data and has no counterpart in the program folder yet; it
    // must simply be added.
    WriteFile(src + u"/BasicDict/theBaseDict.script"_s, "dictionary");
    for (const QString& name : {u"/BasicDict/ZellINFO.script"_s, u"/Help/Help.html"_s}) {
        QFile f(src + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // A day ahead makes both shipped files newer than their copies, so a copy decided by file
        // time would overwrite the learner's catalogue.
        f.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    }
    lay();
    // The second run has nothing new to lay. It shows that the catalogue kept by the first run is
    // not taken for an untouched copy and replaced afterwards.
    lay();
    EXPECT_EQ(ReadFile(dst + u"/BasicDict/ZellINFO.script"_s),
              QByteArray("catalogue with the learner's counts"));
    EXPECT_EQ(ReadFile(dst + u"/Help/Help.html"_s), QByteArray("help 2"));
    EXPECT_EQ(ReadFile(dst + u"/BasicDict/theBaseDict.script"_s), QByteArray("dictionary"));
}

} // namespace
