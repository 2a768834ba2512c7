/*
 * Tests that lesson transcripts from SQLite `.script` databases and from SubRip, ASS/SSA and LRC
 * files end up as the right sentence table, transcript text and messages. Some tests hand a string
 * straight to one reader and compare the sentences it returns. The others go through the
 * `TranscriptLoad` fixture: a file is put in a temporary folder, its path is set in the app
 * object, the loader runs, and the app's arrays and the fake view are compared with what is
 * expected. App and view live for a whole test, so tests that load several files clear the
 * recorded calls or the message in between. A further group checks the row, byte, step and time
 * limits of the SQLite wrapper.
 */
#include "core/codepage.h"
#include "core/sqlitedb.h"
#include "core/subtitlereaders.h"
#include "core/transcriptloader.h"
#include "core/utf8decode.h"
#include "core/velmora.h"
#include "support/faketranscriptview.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// GoogleTest finds this overload by argument-dependent lookup in the namespace of QString, the
// global one. That is why it stands before the unnamed namespace and not inside it. Failed
// comparisons then show readable text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
using Status = TranscriptLoadResult::Status;

namespace {

// One expected sentence with its times in milliseconds, so the cue time 00:00:01,500 is written as
// 1500.
struct Sentence
{
    int start;
    int end;
    QString foreign; // as in ForeignLines, with its line feed
    // In the tests that load a subtitle file this text also ends with a line feed, and a sentence
    // without a translation has a lone line feed here. Texts from a lesson database differ: they
    // get a line feed only when the stored text ended with a break.
    QString chinese;
};

// Compares the whole sentence table with a list. The three size checks are assertions because the
// loop indexes by the expected size; when one fails only this helper returns and the calling test
// goes on, so `what` is put into the trace to tell which load was meant.
void ExpectSentences(const CVelmoraApp& app, const std::vector<Sentence>& expected,
                     const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(app.g_nSentenceCount, int(expected.size()));
    ASSERT_EQ(app.ForeignLines.size(), qsizetype(expected.size()));
    ASSERT_EQ(app.ChineseLines.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const SentenceRecord& r = app.SentenceRecords[i];
        // A subtitle load numbers its sentences from 0 without gaps, also where cues were dropped
        // on the way. Database lessons keep the `linecnt` stored in the row, so their test
        // compares whole records instead of calling this helper.
        EXPECT_EQ(r.linecnt, int(i)) << i;
        EXPECT_EQ(r.starttime, expected[i].start) << i;
        EXPECT_EQ(r.endtime, expected[i].end) << i;
        // Joined by a bitwise or, the four position fields are zero only when each of them is
        // zero. A subtitle file has no values for them.
        EXPECT_EQ(r.fgnstartpos | r.fgntxtlen | r.chnstartpos | r.chntxtlen, 0) << i;
        EXPECT_EQ(app.ForeignLines[qsizetype(i)], expected[i].foreign) << i;
        EXPECT_EQ(app.ChineseLines[qsizetype(i)], expected[i].chinese) << i;
    }
    // The record just past the last sentence must be blank, which shows that a shorter lesson
    // leaves nothing of a longer one before it. The expected list therefore has to be shorter than
    // the table.
    EXPECT_EQ(app.SentenceRecords[expected.size()], SentenceRecord{});
}

// Builds the transcript the view should show: the foreign texts one below the other, without the
// last line feed, so "a\n" and "b\n" give "a\nb". `trimmed()` also strips the front, so the tests
// whose first sentence is blank write their expected text out by hand.
QString Transcript(const std::vector<Sentence>& sentences)
{
    QString t;
    for (const Sentence& s : sentences)
        t += s.foreign;
    return t.trimmed();
}

// GoogleTest makes a new object of this class for each test, so folder, app, view and loader start
// fresh every time. Within one test they are shared by its loads, and what an earlier load or
// `FillPreviousLesson` left is what the next load has to replace.
class TranscriptLoad : public ::testing::Test
{
protected:
    QString PathOf(const QString& name) const { return dir.path() + u'/' + name; }

    // `section` with the end -2 drops the last path part, so "x.script/Lesson.SRT" makes the
    // folder "x.script" first. Truncating lets a test write the same name again in another
    // encoding. The file is closed on return, before a load opens it.
    void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The loader takes its path from the app object and not as an argument, so the path has to be
    // set before the call.
    TranscriptLoadResult LoadPath(const QString& path)
    {
        app->g_strCurSubtitlePath = path;
        return loader.LoadSubtitles();
    }

    // A failed assertion inside `Write` ends only `Write`. The load then still runs, and the test
    // reports a second failure from it.
    TranscriptLoadResult LoadFile(const QString& name, const QByteArray& bytes)
    {
        Write(PathOf(name), bytes);
        return LoadPath(PathOf(name));
    }

    // A previous lesson of `count` sentences, so that a load shows what it replaced.
    void FillPreviousLesson(int count)
    {
        // Sentence i runs from i seconds to 900 ms later: with a count of 100 the last record is
        // 99, from 99000 to 99900. The line offset of 4 and the two flags are set to values other
        // than their blank ones, so that a load which forgets to reset one of them is noticed.
        for (int i = 0; i < count; ++i) {
            app->SentenceRecords[size_t(i)] = {i, i * 1000, i * 1000 + 900, 0, 0, 0, 0};
            app->ForeignLines << u"old\n"_s;
            app->ChineseLines << u"旧\n"_s;
            app->g_nLineExtraOffset[size_t(i)] = 4;
        }
        app->g_nSentenceCount = count;
        app->g_strTranscriptLoaded = u"true"_s;
        app->g_strExerciseSentencesBuilt = u"true"_s;
        view.text = u"old"_s;
    }

    // Looks at every slot up to `kMaxSentences` and not only at the first `g_nSentenceCount`,
    // since leftovers of the previous lesson would lie beyond the new count. The checks in the
    // loop are assertions, so one bad slot gives one failure and not thousands.
    void ExpectEmptyTable()
    {
        EXPECT_EQ(app->g_nSentenceCount, 0);
        EXPECT_TRUE(app->ForeignLines.isEmpty());
        EXPECT_TRUE(app->ChineseLines.isEmpty());
        for (size_t i = 0; i < size_t(kMaxSentences); ++i) {
            ASSERT_EQ(app->SentenceRecords[i], SentenceRecord{}) << i;
            ASSERT_EQ(app->g_nLineExtraOffset[i], 0) << i;
        }
    }

    QTemporaryDir dir;
    // The order of the members matters: `loader` is built from `*app` and `view`, so both must be
    // declared before it. Members are destroyed in reverse, so the loader also goes first.
    std::unique_ptr<CVelmoraApp> app = std::make_unique<CVelmoraApp>();
    CFakeTranscriptView view;
    CTranscriptLoader loader{*app, view};
};

// A text given straight to a reader and the sentences it must give.
struct ReaderCase
{
    const char* name;
    QString text;
    std::vector<Sentence> sentences; // texts without their line feeds
};

// Runs one reader over a table of texts; the array size is deduced from the argument. A default
// argument does not exist for a call through a function pointer, so the sentence limit is passed
// explicitly. A wrong number of sentences ends the helper, and with it the cases that follow in
// the table.
template<size_t N>
void ExpectReads(SubtitleSentences (*reader)(QStringView, int), const ReaderCase (&cases)[N])
{
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SubtitleSentences read = reader(c.text, kMaxSentences);
        ASSERT_EQ(read.sentences.size(), c.sentences.size());
        for (size_t i = 0; i < c.sentences.size(); ++i) {
            EXPECT_EQ(read.sentences[i].starttime, c.sentences[i].start) << i;
            EXPECT_EQ(read.sentences[i].endtime, c.sentences[i].end) << i;
            EXPECT_EQ(read.sentences[i].foreign, c.sentences[i].foreign) << i;
            EXPECT_EQ(read.sentences[i].chinese, c.sentences[i].chinese) << i;
        }
    }
}

// ---- Shared text rules ------------------------------------------------------------------------

TEST(SubtitleText, MostlySingleByte)
{
    // The texts "ab世" and "  abc世  " pin the border: two single-byte letters beside one wide
    // character are not enough, three are. An empty text has no majority and counts as false.
    const std::pair<QString, bool> cases[] = {
        {u""_s, false},          {u"abc"_s, true},   {u"こんにちは"_s, false},
        {u"Hello 世界"_s, true}, {u"ab世"_s, false}, {u"  abc世  "_s, true},
        {u"OK、行く"_s, false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CSubtitleReaders::IsMostlySingleByte(text), expected) << text.toStdString();
}

TEST(SubtitleText, CreditFilter)
{
    // Texts of fewer than two characters are filtered as if they were credits, so "a" gives true
    // and "ab" false. A marker has to stand after the start: "字幕翻译" passes, while "字幕翻译的字幕" is
    // caught by its second 字幕. In the same way 时间轴 counts only in the text where 制作 stands before
    // it.
    const std::pair<QString, bool> cases[] = {
        {u""_s, true},
        {u"a"_s, true},
        {u"ab"_s, false},
        {u"这是字幕组的作品"_s, true},
        {u"字幕翻译"_s, false}, // a marker at the very start does not count
        {u"字幕翻译的字幕"_s, true},
        {u"制作时间轴：张三"_s, true},
        {u"时间轴：张三"_s, false},
        {u"请勿用于商业用途"_s, true},
        {u"日剧第十二季"_s, true},
        {u"日剧第12季"_s, true},
        {u"style: jp,arial,&h00ffffff"_s, true},
        {u"こんにちは"_s, false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CSubtitleReaders::IsCreditLine(text), expected) << text.toStdString();
}

TEST(SubtitleText, LeadingInt)
{
    // Reading stops at the first character that is no digit, and a text without leading digits
    // gives 0. Values outside the range of int are held at its ends and do not wrap. The lowest
    // one is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
    const std::pair<QString, int> cases[] = {
        {u"12"_s, 12},
        {u"12x"_s, 12},
        {u"abc"_s, 0},
        {u""_s, 0},
        {u" -7"_s, -7},
        {u"+5"_s, 5},
        {u"99999999999"_s, 2147483647},
        {u"-99999999999"_s, -2147483647 - 1},
        {u"3.9"_s, 3},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CSubtitleReaders::LeadingInt(text), expected) << text.toStdString();
}

TEST(SubtitleText, Cleaning)
{
    // The order of the removals shows in the later cases. "00<i>00,,a" first loses <i>, which
    // creates "0000,," and that goes next, leaving "a". In "<</i>i>b" the <i> appears only when
    // </i> is taken out, after the pass for <i>, so it stays. "<\ni>d" becomes "d" because line
    // feeds go before the tags. Only lower-case <i> and upper-case \N are removed here; the SubRip
    // and ASS readers accept more forms.
    const std::pair<QString, QString> cases[] = {
        {u"  plain text  "_s, u"plain text"_s},
        {u"\u00A0行く\u00A0"_s, u"行く"_s},
        {u"a\nb\r\nc"_s, u"abc"_s},
        {u"It*s \u2014 ok"_s, u"It's -- ok"_s},
        {u"<i>斜体</i>で<I>大文字</I>"_s, u"斜体で<I>大文字</I>"_s},
        {u"0000,,左0000,右 10000,x 2000,y"_s, u"左右 1x 2000,y"_s},
        {u"一\\N二{\\r}三\\n四"_s, u"一二三\\n四"_s},
        // Each removal sees what the ones before it left.
        {u"00<i>00,,a"_s, u"a"_s},
        {u"<</i>i>b"_s, u"<i>b"_s},
        {u"\\<i>N{\\<i>r}c"_s, u"c"_s},
        {u"<\ni>d"_s, u"d"_s},
        {u"1,000 円"_s, u"1,000 円"_s},
        {u"  "_s, u""_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CSubtitleReaders::CleanSubtitleText(text), expected) << text.toStdString();
}

// ---- SubRip -------------------------------------------------------------------------------------

const QString kSrt =
    u"1\n00:00:01,500 --> 00:00:03,250\n你好，欢迎。\nこんにちは、ようこそ。\n\n"
    // a cue of one text line: its foreign text is the blank line
    u"2\n00:00:04,000 --> 00:00:05,000\n只有一行\n\n"
    // English second line: not a lesson sentence
    u"3\n00:00:06,000 --> 00:00:07,000\n英文行\nThis is English.\n\n"
    u"4\n00:00:08,000 --> 00:00:09,000\n制作\n这是字幕组的作品\n\n"
    u"5\n00:00:10,000 --> 00:00:12,000\n翻译\n字幕翻译\n\n"
    // a third text line is passed over
    u"6\n00:01:02,345 --> 01:00:04,567\n<i>多行*字幕</i>\n—行く*よ—\n三行目は読まない\n\n"
    // a truncated last cue
    u"7\n00:02:00,000 --> 00:02:01,000\n"_s;

// Three of the seven cues above remain, the first, fifth and sixth. The first text line of a cue
// is the Chinese text and the second the foreign one. Cue four is dropped for its credit line, but
// cue five stays because its marker is at the very start. For the sixth, 00:01:02,345 is 62345 ms
// and 01:00:04,567 is 3604567 ms.
const std::vector<Sentence> kSrtSentences = {
    {1500, 3250, u"こんにちは、ようこそ。\n"_s, u"你好，欢迎。\n"_s},
    {10000, 12000, u"字幕翻译\n"_s, u"翻译\n"_s},
    {62345, 3604567, u"--行く'よ--\n"_s, u"多行'字幕\n"_s},
};

// The argument is taken by value because `replace` changes the array it is called on. The input
// must have bare line feeds; a text that already has CRLF would get a second carriage return on
// each line.
QByteArray Crlf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

TEST_F(TranscriptLoad, SrtInEveryEncodingFillsTheTableAndLeavesTheFileAlone)
{
    const QByteArray utf8 = kSrt.toUtf8();
    const QByteArray cp936 = EncodeCp936(kSrt);
    // Guards the two code page cases: if these bytes also passed as UTF-8, the loads below would
    // not show that the other encoding is recognised.
    ASSERT_FALSE(IsValidUtf8(cp936));
    const std::pair<const char*, QByteArray> cases[] = {
        {"UTF-8 with BOM and CRLF", "\xEF\xBB\xBF" + Crlf(utf8)},
        {"UTF-8", utf8},
        {"code page 936", cp936},
        {"code page 936 with CRLF", Crlf(cp936)},
    };
    for (const auto& [what, bytes] : cases) {
        view.calls.clear();
        const TranscriptLoadResult r = LoadFile(u"lesson.srt"_s, bytes);
        EXPECT_EQ(r.status, Status::Loaded) << what;
        ExpectSentences(*app, kSrtSentences, what);
        EXPECT_EQ(view.text, Transcript(kSrtSentences)) << what;
        // The full list is compared, so the order counts as well: marks are cleared before the new
        // text is set, formatting follows the text, and the timer starts last. The list was
        // cleared at the top of the loop and holds the calls of this one load.
        EXPECT_EQ(view.calls,
                  (QStringList{u"unwrap"_s, u"clearmarks"_s, u"text"_s, u"format"_s, u"timer"_s}))
            << what;
        QFile f(PathOf(u"lesson.srt"_s));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes) << what << ": the user's file must stay as it was";
    }
    EXPECT_EQ(app->g_strTranscriptLoaded, u"true"_s);
    EXPECT_TRUE(app->g_strTimedMessageText.isEmpty());
}

// What a cue's lines may carry, read as the foreign and Chinese texts of one sentence.
TEST(SrtReader, TimesMarkupAndLines)
{
    // A SubRip fraction is read as a decimal one: ":5" is five tenths, so 00:00:02:5 is 2500 ms,
    // and ",04" is 40 ms. Of ",123456" only the first three digits count, which gives 3724123 for
    // 1:02:04. Coordinates after the end time are passed over.
    const ReaderCase cases[] = {
        {"fractions after a comma, a dot or a colon",
         u"1\n00:00:01.250 --> 00:00:02:5\n中文\n日本語です\n\n"
         u"2\n1:02:03,04 --> 1:02:04,123456 X1:100 X2:200\n二\n二番目です\n"_s,
         {{1250, 2500, u"日本語です"_s, u"中文"_s}, {3723040, 3724123, u"二番目です"_s, u"二"_s}}},
        {"override blocks and tags in any case, attributes and all",
         u"00:00:01,000 --> 00:00:02,000\n{\\an8}{\\i1}<FONT face=\"x\">中</FONT>{\\i0}\n"
         u"<b><u><s>日本語</s></u></b>{\\c&HFF&}です</i >\n"_s,
         {{1000, 2000, u"日本語です"_s, u"中"_s}}},
        {"braces and angle brackets that are no markup stay",
         u"00:00:01,000 --> 00:00:02,000\n{中} <br> <big>\n<i日本語です {ok}\n"_s,
         {{1000, 2000, u"<i日本語です {ok}"_s, u"{中} <br> <big>"_s}}},
        {"an unclosed block or tag stays",
         u"00:00:01,000 --> 00:00:02,000\n{\\an8中\n<font 日本語です\n"_s,
         {{1000, 2000, u"<font 日本語です"_s, u"{\\an8中"_s}}},
        {"old markup in a cue",
         u"00:00:01,000 --> 00:00:02,000\n一\\N二*\n日本\\N語{\\r}です\u2014\n"_s,
         {{1000, 2000, u"日本語です--"_s, u"一二'"_s}}},
        {"blank lines, blanks and a cue without text, which is no sentence",
         u"\n\n1\r\n00:00:01,000 --> 00:00:02,000\r\n\r\n2\r\n00:00:03,000-->00:00:04,000\r\n"
         u"  中  \r\n\t日本語です \r\n\r\n\r\n"_s,
         {{3000, 4000, u"日本語です"_s, u"中"_s}}},
        {"lone carriage returns", u"00:00:01,000 --> 00:00:02,000\r中\r日本語です\r"_s,
         {{1000, 2000, u"日本語です"_s, u"中"_s}}},
        {"an arrow at the start of a line is text",
         u"00:00:01,000 --> 00:00:02,000\n-->中\n日本語です\n"_s,
         {{1000, 2000, u"日本語です"_s, u"-->中"_s}}},
    };
    // Lines that only look like markup must come through unchanged: a block or tag without its
    // closing sign, a brace without a backslash behind it, or a name such as <big> that merely
    // begins like <b>.
    ExpectReads(&CSubtitleReaders::ReadSrt, cases);
}

// ---- ASS ----------------------------------------------------------------------------------------

const QString kAss =
    u"[Script Info]\nTitle: Lesson\nScriptType: v4.00+\n\n[V4+ Styles]\n"
    u"Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    u"BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    u"BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    u"Style: JP,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,"
    u"2,2,10,10,10,1\n"
    u"Style: CN,SimHei,18,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,"
    u"2,2,2,10,10,10,134\n\n"
    u"[Events]\n"
    u"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    u"Dialogue: 0,0:00:01.50,0:00:03.00,JP,,0,0,0,,{\\an8}こんにちは\n"
    u"Dialogue: 0,0:00:01.50,0:00:03.00,CN,,0,0,0,,{\\fad(200,200)}你好\n"
    u"Dialogue: 0,0:00:04.00,0:00:06.20,JP,,0,0,0,,OK、行きましょう\\N次へ\n"
    u"Dialogue: 0,0:00:04.00,0:00:06.20,CN,,0,0,0,,好的，走吧\\N下一个\n"
    // colour codes mark signs and credits
    u"Dialogue: 0,0:00:07.00,0:00:08.00,JP,,0000,0000,0000,,{\\c&H00FF00&}色付き\n"
    u"Dialogue: 0,0:00:09.00,0:00:10.00,JP,,0,0,0,,{\\i1}彼は{\\i0}言った\n"
    u"Comment: 0,0:00:11.00,0:00:12.00,JP,,0,0,0,,コメント\n"
    u"Dialogue: 10,1:02:03.45,1:02:05.00,JP,,0,20,0,,I'm 田中*さん, ok\n"
    u"Dialogue: 0,0:00:13.00,0:00:14.00,JP,,0,0,0,,{\\an8}\n"
    u"Dialogue: 0,0:00:1\n"
    u"Dialogue: 0,0:00:15.00,0:00:16.00,JP,,0,0,0,,日文字幕制作\n"_s;

// Four sentences come from the events above. Missing from the list are the line with a colour
// code, the comment event, the one that holds just an override block, the cut-off one and the
// credit. The text is the last field, so the comma in "さん, ok" belongs to it. A Japanese line
// without a Chinese partner of the same start gets a lone line feed, and 1:02:03.45 is 3723450 ms.
const std::vector<Sentence> kAssSentences = {
    {1500, 3000, u"こんにちは\n"_s, u"你好\n"_s},
    {4000, 6200, u"OK、行きましょう次へ\n"_s, u"好的，走吧下一个\n"_s},
    {9000, 10000, u"彼は言った\n"_s, u"\n"_s},
    {3723450, 3725000, u"I'm 田中'さん, ok\n"_s, u"\n"_s},
};

TEST_F(TranscriptLoad, AssPairsJapaneseLinesWithChineseLinesOfTheSameStart)
{
    // Both encodings have to give the same table. The first also checks that neither the
    // byte-order mark nor the carriage returns end up in a text.
    const std::pair<const char*, QByteArray> cases[] = {
        {"UTF-8 with BOM and CRLF", "\xEF\xBB\xBF" + Crlf(kAss.toUtf8())},
        {"code page 936", EncodeCp936(kAss)},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_EQ(LoadFile(u"lesson.ass"_s, bytes).status, Status::Loaded) << what;
        ExpectSentences(*app, kAssSentences, what);
        EXPECT_EQ(view.text, Transcript(kAssSentences)) << what;
    }
}

TEST(AssReader, FieldsBlocksAndBreaks)
{
    // ASS fractions count hundredths, so "0:00:01.5" is 1050 ms here, where a SubRip ",5" would be
    // 500 ms past the second. A time without any fraction makes the line invalid, and so does a
    // missing colon after "Dialogue". The second case shows that the name field can mark a line as
    // Japanese when the style does not.
    const ReaderCase cases[] = {
        {"breaks in both cases and blocks on both sides",
         u"Dialogue: 0,0:00:01.5,0:00:02.00,JP,,0,0,0,,{\\an8}一行目\\n二行目\\N{\\i1}三{\\i0}\n"
         u"Dialogue: 0,0:00:01.5,0:00:02.00,CN,,0,0,0,,{\\an8}第一\\N第二\\n第三\n"_s,
         {{1050, 2000, u"一行目二行目三"_s, u"第一第二第三"_s}}},
        {"an unclosed brace is text, blanks around the text go",
         u"DIALOGUE:0,0:00:03.00,0:00:04.00,Default,jp,0,0,0,,  左{右 a*b  \n"_s,
         {{3000, 4000, u"左{右 a'b"_s, u""_s}}},
        {"a name field of colour codes marks a sign",
         u"Dialogue: 0,0:00:05.00,0:00:06.00,JP,&hFF,0,0,0,,看板です\n"_s, {}},
        {"a text of breaks and blocks only is no sentence",
         u"Dialogue: 0,0:00:05.00,0:00:06.00,JP,,0,0,0,,{\\an8}\\N\\N \n"
         u"Dialogue: 0,0:00:07.00,0:00:08.00,JP,,0,0,0,,それだけ\\N\n"_s,
         {{7000, 8000, u"それだけ"_s, u""_s}}},
        {"too few fields or a bad time",
         u"Dialogue: 0,0:00:01.00,0:00:02.00,JP,,0,0,0\n"
         u"Dialogue: 0,0:00:01,0:00:02.00,JP,,0,0,0,,時間なし\n"
         u"Dialogue 0,0:00:01.00,0:00:02.00,JP,,0,0,0,,コロンなし\n"_s,
         {}},
        {"the Chinese line may come first, a later one with that start is not taken",
         u"Dialogue: 0,0:00:09.00,0:00:10.00,CN,,0,0,0,,先\r\n"
         u"Dialogue: 0,0:00:09.00,0:00:10.00,CN,,0,0,0,,后\r\n"
         u"Dialogue: 0,0:00:09.00,0:00:10.00,JP,,0,0,0,,あとです\r\n"_s,
         {{9000, 10000, u"あとです"_s, u"先"_s}}},
        {"Chinese lines in any order, foreign lines back and far ahead in time",
         u"Dialogue: 0,0:00:05.00,0:00:05.50,CN,,0,0,0,,五\n"
         u"Dialogue: 0,0:00:01.00,0:00:01.50,CN,,0,0,0,,一\n"
         u"Dialogue: 0,0:00:05.00,0:00:05.50,CN,,0,0,0,,五二\n"
         u"Dialogue: 0,0:00:03.00,0:00:03.50,CN,,0,0,0,,三\n"
         u"Dialogue: 0,0:00:01.00,0:00:01.50,CN,,0,0,0,,一二\n"
         u"Dialogue: 0,0:00:09.00,0:00:09.50,CN,,0,0,0,,九\n"
         u"Dialogue: 0,0:00:10.00,0:00:10.50,CN,,0,0,0,,十\n"
         u"Dialogue: 0,0:00:01.00,0:00:01.50,JP,,0,0,0,,いち\n"
         u"Dialogue: 0,0:00:05.00,0:00:05.50,JP,,0,0,0,,ご\n"
         u"Dialogue: 0,0:00:03.00,0:00:03.50,JP,,0,0,0,,さん\n"
         u"Dialogue: 0,0:00:16.00,0:00:16.50,JP,,0,0,0,,じゅうろく\n"
         u"Dialogue: 0,0:00:02.00,0:00:02.50,JP,,0,0,0,,にです\n"
         u"Dialogue: 0,0:00:09.00,0:00:09.50,JP,,0,0,0,,きゅう\n"
         u"Dialogue: 0,0:00:01.00,0:00:01.50,JP,,0,0,0,,いちです\n"
         u"Dialogue: 0,0:00:11.00,0:00:11.50,CN,,0,0,0,,十一\n"
         u"Dialogue: 0,0:00:12.00,0:00:12.50,CN,,0,0,0,,十二\n"
         u"Dialogue: 0,0:00:13.00,0:00:13.50,CN,,0,0,0,,十三\n"
         u"Dialogue: 0,0:00:14.00,0:00:14.50,CN,,0,0,0,,十四\n"
         u"Dialogue: 0,0:00:15.00,0:00:15.50,CN,,0,0,0,,十五\n"
         u"Dialogue: 0,0:00:16.00,0:00:16.50,CN,,0,0,0,,十六\n"
         u"Dialogue: 0,0:00:16.00,0:00:16.50,CN,,0,0,0,,十六二\n"_s,
         {{1000, 1500, u"いち"_s, u"一"_s}, {5000, 5500, u"ご"_s, u"五"_s}, {3000, 3500, u"さん"_s, u"三"_s}, {16000, 16500, u"じゅうろく"_s, u"十六"_s}, {2000, 2500, u"にです"_s, u""_s}, {9000, 9500, u"きゅう"_s, u"九"_s}, {1000, 1500, u"いちです"_s, u"一"_s}}},
    };
    // In the last case the sentences keep the order of the file and are not sorted by time: 1000,
    // 5000, 3000, 16000 and so on. Partners are found by equal start wherever they stand, even
    // after the Japanese line, and the first one in the file wins, so 5000 gets 五 and not 五二. One
    // Chinese line can serve several sentences: 一 goes to both lines at 1000. Nothing starts at
    // 2000, so that sentence has an empty translation.
    ExpectReads(&CSubtitleReaders::ReadAss, cases);
}

// ---- LRC ----------------------------------------------------------------------------------------

const QString kLrc = u"[ti:课文]\n[ar:someone]\n"
                     u"[00:01.50]こんにちは、田中です\n你好，我是田中\n"
                     u"[00:05.00]はい\n"
                     u"[00:06.500][00:20.00]もう一度言ってください\n请再说一遍\n"
                     u"  [00:10.00] ありがとうございます  \n"
                     u"[offset:0]\n"_s;

// A sentence ends where the next time tag begins, even if that tag's own line is dropped: the
// first one ends at 5000, the time of "はい". The line with two tags appears twice, at 6500 and
// 20000, both times with the translation below it. No tag follows 20000, so the end is 10000000.
const std::vector<Sentence> kLrcSentences = {
    {1500, 5000, u"こんにちは、田中です\n"_s, u"你好，我是田中\n"_s},
    // "はい" (four bytes) makes no sentence
    {6500, 10000, u"もう一度言ってください\n"_s, u"请再说一遍\n"_s},
    {10000, 20000, u"ありがとうございます\n"_s, u"\n"_s},
    {20000, 10000000, u"もう一度言ってください\n"_s, u"请再说一遍\n"_s},
};

TEST_F(TranscriptLoad, LrcTakesTheNextTagAsTheEndAndAnUntimedLineAsTheTranslation)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"UTF-8 with CRLF", Crlf(kLrc.toUtf8())},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + kLrc.toUtf8()},
        {"code page 936", EncodeCp936(kLrc)},
    };
    for (const auto& [what, bytes] : cases) {
        // The name has an upper-case extension, so this load also shows that the reader is chosen
        // without regard to case.
        EXPECT_EQ(LoadFile(u"lesson.LRC"_s, bytes).status, Status::Loaded) << what;
        ExpectSentences(*app, kLrcSentences, what);
    }
}

TEST(LrcReader, TimeTags)
{
    // Two groups are minutes and seconds, three are hours, minutes and seconds: [0:00:07] is seven
    // seconds and [120:00.00] is 7200000 ms. Two fraction digits are hundredths and three are
    // thousandths, so .50 and .500 give the same start. With a single line there is no later tag,
    // hence the fixed end.
    const std::pair<QString, int> cases[] = {
        {u"[00:01.50]テキストです"_s, 1500},     {u"[00:01.500]テキストです"_s, 1500},
        {u"[00:01.05]テキストです"_s, 1050},     {u"[01:02]テキストです"_s, 62000},
        {u"[120:00.00]テキストです"_s, 7200000}, {u"[1:02:03.45]テキストです"_s, 3723450},
        {u"[0:00:07]テキストです"_s, 7000},
    };
    for (const auto& [line, start] : cases) {
        const SubtitleSentences s = CSubtitleReaders::ReadLrc(line);
        ASSERT_EQ(s.sentences.size(), 1u) << line.toStdString();
        EXPECT_EQ(s.sentences[0].starttime, start) << line.toStdString();
        EXPECT_EQ(s.sentences[0].endtime, 10000000) << line.toStdString();
        EXPECT_EQ(s.sentences[0].foreign, u"テキストです"_s);
    }
    // None of these lines is a timed one: the seconds and the fraction need at least two digits, a
    // name such as "ti" is no time, and the tag has to stand before the text.
    for (const QString& line : {u"[00:1.50]テキストです"_s, u"[ti:テキストです]"_s,
                                u"テキストです[00:01.50]"_s, u"[00:01.5]テキストです"_s})
        EXPECT_TRUE(CSubtitleReaders::ReadLrc(line).sentences.empty()) << line.toStdString();
}

TEST(LrcReader, WordTimingsAndBilingualLines)
{
    // A positive offset is subtracted from the times, so 2000 with 500 becomes 1500, and -250
    // turns 1000 into 1250. Tags inside or behind a text are word times: they vanish from the text
    // and neither start nor end a sentence, so "Good morning" runs on to the next line's tag and
    // not to its own [00:02.00].
    const ReaderCase cases[] = {
        {"word times in angle brackets",
         u"[00:01.00]<00:01.00>Good <00:01.50>morning\n[00:03.00]x"_s,
         {{1000, 3000, u"Good morning"_s, u""_s}}},
        {"word timings as offset and duration",
         u"[00:01.00]<0,500>Good <500,400,0>morning<900,300>!\n[00:03.00]x"_s,
         {{1000, 3000, u"Good morning!"_s, u""_s}}},
        {"angle brackets that are text",
         u"[00:01.00]a <b> c <1,> d"_s,
         {{1000, 10000000, u"a <b> c <1,> d"_s, u""_s}}},
        {"time tags after the text are word times",
         u"[00:01.00]Good [00:01.50]morning[00:02.00]\n[03:04:05.06]另一个歌词[00:00]\n"_s,
         {{1000, 11045060, u"Good morning"_s, u""_s},
          {11045060, 11045060, u"另一个歌词"_s, u""_s}}},
        {"square brackets that are text",
         u"[00:01.00]a [b] c [1:2] d"_s,
         {{1000, 10000000, u"a [b] c [1:2] d"_s, u""_s}}},
        {"of two offset tags the first counts",
         u"[offset:500]\n[00:02.00]Good morning\n[offset:-3000]\n"_s,
         {{1500, 10000000, u"Good morning"_s, u""_s}}},
        {"translation under the same tag",
         u"[00:01.00]Good morning\n[00:01.00]早上好\n[00:04.00]See you\n[00:04.00]再见\n"_s,
         {{1000, 4000, u"Good morning"_s, u"早上好"_s}, {4000, 10000000, u"See you"_s, u"再见"_s}}},
        {"translation under the same several tags",
         u"[00:01.00][00:09.00]Once more\n[00:01.00][00:09.00]再来一次\n[00:05.00]Between\n"_s,
         {{1000, 5000, u"Once more"_s, u"再来一次"_s},
          {5000, 9000, u"Between"_s, u""_s},
          {9000, 10000000, u"Once more"_s, u"再来一次"_s}}},
        {"blank lines between a line and its translation",
         u"[00:01.00]Good morning\r\n\r\n  \r\n早上好\r\n[00:03.00]x\r\n"_s,
         {{1000, 3000, u"Good morning"_s, u"早上好"_s}}},
        {"a negative offset and word times in the translation",
         u"[offset:-250]\n[00:01.00]Good morning\n[00:01.00]<00:01.00>早上<0,300>好\n"_s,
         {{1250, 10000000, u"Good morning"_s, u"早上好"_s}}},
        {"a third line under the tag is a sentence of its own",
         u"[00:01.00]Hello there\n[00:01.00]你好\n[00:01.00]Hello again\n"_s,
         {{1000, 1000, u"Hello there"_s, u"你好"_s}, {1000, 10000000, u"Hello again"_s, u""_s}}},
    };
    // The line at [03:04:05.06] starts at 11045060 ms, later than the fixed end of 10000000, so
    // its end is set to its start. A repeated tag makes the second line the translation of the
    // first; a third line with that tag starts a new sentence at the same time, which leaves the
    // first one with a length of zero.
    ExpectReads(&CSubtitleReaders::ReadLrc, cases);
}

// ---- Lesson database ----------------------------------------------------------------------------

struct ScriptRow
{
    QVariantList cells; // linecnt ... chntxt; a QByteArray is stored as raw text bytes
};

// Writes a lesson file with the given rows. With `withTable` false it is a valid database that
// lacks the sentence table, which the loader must tell apart from an empty one. The columns are
// declared without types, so SQLite keeps a value as it was bound and text such as "7x" stays text
// in a number column.
void MakeLessonDb(const QString& path, const std::vector<ScriptRow>& rows, bool withTable = true)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    if (!withTable) {
        ASSERT_TRUE(db.Exec(u"create table other(x)"_s));
        return;
    }
    ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                        u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);"
                        u"create table wordlist(stroriginalword, tokens);"_s));
    // One transaction around all inserts spares a commit per row, which matters for the capacity
    // test with its thousands of rows.
    ASSERT_TRUE(db.Exec(u"begin"_s));
    // Casting a blob to text keeps its bytes as they are. That is how code page 936 bytes get into
    // a text column, where binding a QString would store properly encoded text.
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,?4,?5,?6,?7,"
                                u"cast(?8 as text),cast(?9 as text))"_s);
    for (const ScriptRow& row : rows) {
        for (int c = 0; c < 9; ++c) {
            // Each row must have nine cells. SQL parameters count from 1, hence the c + 1. A
            // `qint64` cell is not of type Int and takes the last branch, so the values beyond 32
            // bits go in as their decimal text.
            const QVariant& v = row.cells[c];
            if (v.isNull())
                insert.BindNull(c + 1);
            else if (v.typeId() == QMetaType::QByteArray)
                insert.BindBlob(c + 1, v.toByteArray());
            else if (v.typeId() == QMetaType::Int)
                insert.Bind(c + 1, qint64(v.toInt()));
            else
                insert.Bind(c + 1, v.toString());
        }
        ASSERT_TRUE(insert.Run());
        // SQLite refuses new bindings on a statement that has been stepped and not reset. All nine
        // parameters are bound again for each row, so no value of the row before is carried over.
        insert.Reset();
    }
    ASSERT_TRUE(db.Exec(u"commit"_s));
}

TEST_F(TranscriptLoad, LessonDatabaseRows)
{
    const QString path = PathOf(u"lesson.script"_s);
    MakeLessonDb(
        path,
        {
            {{5, 1000, 2000, 3, 12, 4, 6, u"a\u2014b<i>c</i>\\N\n"_s, u"a\u2014b<i>c</i>\\N"_s}},
            {{u"7x"_s, u"abc"_s, QVariant(), 0, 0, 0, 0, u"It*s\r\n"_s, u"tmpchntxt"_s}},
            {{8, 3000, 4000, 0, 0, 0, 0, u"行く"_s, u"含tmpchntxt的"_s}},
            {{9, 5000, 6000, 0, 0, 0, 0, EncodeCp936(u"日本語\n"), EncodeCp936(u"中文")}},
            {{10, 7000, 8000, 0, 0, 0, 0, QVariant(), QVariant()}},
            {{11, 9000, 9500, 0, 0, 0, 0, u" \n"_s, u""_s}},
            // Integers beyond 32 bits are clamped; markup next to markup is replaced alike.
            {{12, qint64(1) << 32, -(qint64(1) << 32), u" 3"_s, 0, 0, 0,
              u"00000,,0000,{\\r}<i></i>**\r\n"_s, u"x"_s}},
        });
    // A hundred old sentences against seven new ones: the record after the last row, the line
    // offset and the flag for built exercises below would still show the old lesson if the loader
    // did not clear them.
    FillPreviousLesson(100);
    const TranscriptLoadResult r = LoadPath(path);
    EXPECT_EQ(r.status, Status::Loaded);
    EXPECT_EQ(r.sentences, 7);
    EXPECT_TRUE(app->g_strExerciseSentencesBuilt.isEmpty());
    // Numbers are read leniently: "7x" gives 7, "abc" and NULL give 0, and " 3" gives 3. The two
    // values of 2 to the power 32 are held at the ends of the 32-bit range, where cutting them to
    // 32 bits would give 0.
    const SentenceRecord records[] = {
        {5, 1000, 2000, 3, 12, 4, 6}, {7, 0, 0, 0, 0, 0, 0},       {8, 3000, 4000, 0, 0, 0, 0},
        {9, 5000, 6000, 0, 0, 0, 0},  {10, 7000, 8000, 0, 0, 0, 0}, {11, 9000, 9500, 0, 0, 0, 0},
        {12, INT32_MAX, INT32_MIN, 3, 0, 0, 0}};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(app->SentenceRecords[i], records[i]) << i;
    EXPECT_EQ(app->SentenceRecords[7], SentenceRecord{});
    EXPECT_EQ(app->g_nLineExtraOffset[0], 0);
    // Markup in a foreign text is replaced by as many hyphens as it had characters. In the first
    // row <i> gives three, </i> and \N together six, and the dash its usual two. In the last row
    // one 0 stays and 6 + 5 + 4 + 3 + 4 = 22 hyphens follow. Every foreign text ends with exactly
    // one line feed, even where the row holds NULL.
    EXPECT_EQ(app->ForeignLines,
              (QStringList{u"a--b---c------\n"_s, u"It's\n"_s, u"行く\n"_s, u"日本語\n"_s, u"\n"_s,
                           u" \n"_s, u"0----------------------''\n"_s}));
    // Chinese texts lose their markup without a replacement. A text that is exactly "tmpchntxt"
    // counts as no translation, while one that merely contains the word is kept.
    EXPECT_EQ(app->ChineseLines, (QStringList{u"a--bc"_s, u""_s, u"含tmpchntxt的"_s, u"中文"_s,
                                              u""_s, u""_s, u"x"_s}));
    EXPECT_EQ(app->g_nSentenceCount, 7);
    // One line per sentence, so that line i of the transcript is sentence i, blank ones too.
    EXPECT_EQ(view.text,
              u"a--b---c------\nIt's\n行く\n日本語\n\n \n0----------------------''"_s);
    EXPECT_EQ(app->g_strTranscriptLoaded, u"true"_s);
    EXPECT_EQ(view.calls.last(), u"timer"_s);
}

// The one-pass decode takes exactly the bytes that the check for well-formed UTF-8 takes.
TEST(Utf8Decode, TakesWhatTheCheckTakes)
{
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // written in one piece, the b of "bom" would become part of the escape before it.
    const QByteArray cases[] = {
        "plain",           "\xEF\xBB\xBF" "bom",      "\xE8\xA1\x8C\xE3\x81\x8F",
        "\xF0\x9F\x98\x80", "\xC0\x80",            "\xE0\x80\xAF",
        "\xED\xA0\x80",     "\xF4\x90\x80\x80",    "\xE8\xA1",
        "\xC8\xD5\xB1\xBE", "\xFF\xFE" "a",       "\xEF\xBF\xBE",
        // U+FFFD itself, alone and beside a malformed sequence
        "\xEF\xBF\xBD",     "a\xEF\xBF\xBD\xC0\x80", "\xEF\xBB\xBF\xEF\xBF\xBD",
        // runs of ASCII longer than a vector, before and after other characters
        "Dialogue: 0,0:00:01.00,0:00:02.00,JP,,0,0,0,,\xE8\xA1\x8C\xC3\xA9\xF0\x9F\x98\x80",
        "\xC3\xA9 0123456789abcdefghij\x80", "0123456789abcdefghij\xF0\x9F\x98",
        "\xEF\xBB\xBF", "\x80", "\xF5\x80\x80\x80",
        "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
        "\xE8\xA1" "a", "\xC2", "\xF0\x8F\xBF\xBF",
    };
    for (const QByteArray& bytes : cases) {
        QString text;
        // The decoded text is compared only when the decoder accepts the bytes; after a refusal
        // the test expects nothing of its contents.
        const bool taken = DecodeWellFormedUtf8(bytes, text);
        EXPECT_EQ(taken, IsValidUtf8(bytes)) << bytes.toHex().toStdString();
        if (taken) {
            EXPECT_EQ(text, DecodeDatabaseText(bytes)) << bytes.toHex().toStdString();
        }
    }
}

// Views without end in a file from outside: a whole read past its row bound fails as cut, and a
// read whose rows never come stops at its work bound on any connection, after which a bounded
// connection refuses further work at once.
TEST(SqliteDb, ReadsOfViewsWithoutEndAreBounded)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(u":memory:"_s, CSqliteDb::OpenMode::ReadWriteCreate));
    // The view `rows` counts up from 1 without end. The view `none` filters the same numbers for
    // negative ones, so it computes forever and returns no row at all, which means a limit on rows
    // alone could not stop it.
    ASSERT_TRUE(db.Exec(u"create view rows as with recursive n(x) as (select 1 union all select "
                        "x + 1 from n) select x from n; create view none as select x from rows "
                        "where x < 0; create table t(x); insert into t values(1), (2);"_s));
    QueryResult r;
    // A read that passes the row bound fails as a whole and leaves no rows in the result, so a
    // caller cannot take the first part for the complete answer. The next read asks for exactly
    // `kMaxReadRows` rows and succeeds, which fixes the border.
    EXPECT_FALSE(db.QueryAll(u"select x from rows"_s, r));
    EXPECT_TRUE(db.WasCut());
    EXPECT_EQ(r.rows, 0);
    ASSERT_TRUE(db.QueryAll(u"select x from rows limit %1"_s.arg(kMaxReadRows), r));
    EXPECT_FALSE(db.WasCut());
    EXPECT_EQ(r.rows, kMaxReadRows);
    EXPECT_EQ(r.cells.last(), QString::number(kMaxReadRows));
    EXPECT_FALSE(db.QueryAll(u"select x from none"_s, r));
    EXPECT_TRUE(db.WasCut());
    EXPECT_FALSE(db.QueryAll(u"select count(*) from rows"_s, r));
    EXPECT_TRUE(db.QueryAll(u"select x from t"_s, r)) << "the bound was for those reads only";
    EXPECT_EQ(r.rows, 2);

    // This bound belongs to the connection and outlasts a statement. The scan uses it up, and
    // after that even a query that would end at the row 5000 is refused. Another call of
    // `BoundWork` is needed before the connection works again, as the last lines show.
    db.BoundWork();
    CSqliteStatement scan(db, u"select x from none"_s);
    EXPECT_EQ(scan.Step(), SQLITE_INTERRUPT);
    EXPECT_TRUE(db.WorkStopped());
    CSqliteStatement next(db, u"select x from rows where x > 4999 limit 1"_s);
    EXPECT_EQ(next.Step(), SQLITE_INTERRUPT);
    // A stop asked for by the caller; a new bound starts afresh.
    int asked = 0;
    // The callback is asked repeatedly while a statement runs, and returning true stops it. It
    // says yes the third time, and the count of exactly 3 shows that it is not asked again
    // afterwards.
    db.BoundWork(kReadWorkSteps, [&] { return ++asked == 3; });
    EXPECT_FALSE(db.QueryAll(u"select x from none"_s, r));
    EXPECT_EQ(asked, 3);
    db.BoundWork();
    EXPECT_TRUE(db.QueryAll(u"select x from rows where x > 4999 limit 1"_s, r));
    EXPECT_EQ(r.rows, 1);
}

// Rows that are big, slow to make or one huge value: a bounded connection makes no value past
// its size, a whole read stops at its byte budget and a statement at its time. Each cut read
// fails; what fits is read whole.
TEST(SqliteDb, BigSlowAndHugeRowsAreBoundedBySizeAndTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"rows.db"_s);
    {
        CSqliteDb make;
        ASSERT_TRUE(make.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
        // `hex` writes two characters per byte, so 400000 random bytes give a value of 800000.
        // `big` has moderate values without end and runs into the byte budget. `slow` does the
        // same work per row but returns a few characters, so only time can stop it. `over` takes
        // half the value limit plus one byte, which doubles to just past the limit.
        ASSERT_TRUE(make.Exec(
            u"create view n as with recursive n(x) as (select 1 union all select x + 1 from n) "
            "select x from n; "
            "create view big as select hex(randomblob(400000)) as v from n; "
            "create view slow as select length(hex(randomblob(400000))) || 'xx' as v from n; "
            "create view huge as select hex(randomblob(100000000)) as v; "
            "create view over as select hex(randomblob(%1)) as v; "
            "create view fits as select hex(randomblob(400000)) as v from n limit 3;"_s
                .arg(kMaxReadValueBytes / 2 + 1)));
    }
    CSqliteDb db;
    ASSERT_TRUE(db.OpenBounded(path, CSqliteDb::OpenMode::ReadOnly));
    QueryResult r;
    EXPECT_FALSE(db.QueryAll(u"select v from huge"_s, r));
    EXPECT_EQ(db.ErrorCode(), SQLITE_TOOBIG);
    // One byte over the value size, far under the byte budget: SQLite's own limit.
    EXPECT_FALSE(db.QueryAll(u"select v from over"_s, r));
    EXPECT_EQ(db.ErrorCode(), SQLITE_TOOBIG);
    // The result would be one small number, but the long value has to be made first, and that is
    // where the limit applies.
    EXPECT_FALSE(db.QueryAll(u"select length(v) from over"_s, r));
    EXPECT_EQ(db.ErrorCode(), SQLITE_TOOBIG);
    EXPECT_FALSE(db.QueryAll(u"select v from big"_s, r));
    EXPECT_TRUE(db.WasCut());
    EXPECT_EQ(db.ErrorCode(), SQLITE_TOOBIG) << "the byte budget, long before the row bound";
    ASSERT_TRUE(db.QueryAll(u"select v from fits"_s, r));
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.cells.last().size(), 800000);

    // A time bound given for the test; the default is a few seconds.
    db.BoundWork(kReadWorkSteps, {}, 300);
    CSqliteStatement slow(db, u"select v from slow"_s);
    int rc = 0;
    while ((rc = slow.Step()) == SQLITE_ROW) {
    }
    EXPECT_EQ(rc, SQLITE_INTERRUPT);
    EXPECT_TRUE(db.WorkStopped());

    // The package store's connection takes values up to its archive bound.
    CSqliteDb packages;
    // The third argument raises the size allowed for one value on this connection to 8 MiB, and a
    // value of 4000000 bytes then passes.
    ASSERT_TRUE(packages.OpenBounded(path, CSqliteDb::OpenMode::ReadOnly, 8 * 1024 * 1024));
    ASSERT_TRUE(packages.QueryAll(u"select length(zeroblob(4000000))"_s, r));
    EXPECT_EQ(r.cells.last(), u"4000000"_s);
}

// A whole read takes text up to its byte budget, counted over every column and row, and fails
// one byte past it.
TEST(SqliteDb, AWholeReadTakesItsByteBudgetAndNotAByteMore)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(u":memory:"_s, CSqliteDb::OpenMode::ReadWriteCreate));
    constexpr qint64 kRow = 1024 * 1024;
    // The test fills the budget with whole rows, so the budget must be a multiple of the row size;
    // otherwise the row count below would be rounded down and the total would miss the border.
    static_assert(kMaxReadBytes % kRow == 0);
    for (const qint64 delta : {-1, 0, 1}) {
        SCOPED_TRACE(delta);
        // Rows of two columns (a megabyte less one byte, and one byte), the last row's
        // first column holding `delta` bytes more, and a NULL that counts nothing.
        QueryResult r;
        // The first column is a run of zeros cut to kRow - 1 characters and the second is one
        // character, so a row counts exactly kRow bytes. The comparison x = %1 is 1 in the last
        // row and 0 in the others, so `delta` changes the total only once. The brackets around %3
        // keep the expression valid for -1.
        const bool whole = db.QueryAll(
            u"with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
            "select substr(hex(zeroblob(%2)), 1, %2 + (x = %1) * (%3)), 'b', null from n;"_s
                .arg(kMaxReadBytes / kRow)
                .arg(kRow - 1)
                .arg(delta),
            r);
        EXPECT_EQ(whole, delta <= 0);
        EXPECT_EQ(db.WasCut(), delta > 0);
        EXPECT_EQ(r.rows, delta <= 0 ? int(kMaxReadBytes / kRow) : 0);
        // A refused read has no cells to index. In a whole one the last row takes the last three
        // cells, and its first column is the third from the end.
        if (whole)
            EXPECT_EQ(r.cells.at(r.cells.size() - 3).size(), kRow - 1 + delta);
    }
}

// The machine steps of one run of `sql`, as the work bound counts them.
qint64 StepsOf(CSqliteDb& db, const QString& sql)
{
    // Uses the SQLite library directly on the wrapper's handle, so the number comes from SQLite's
    // own counter. A statement that cannot be prepared gives -1, which the caller's check for more
    // than 100000 steps turns into a failure.
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db.Handle(), text.constData(), int(text.size()), &stmt, nullptr) !=
        SQLITE_OK)
        return -1;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
    // The counter is part of the statement and has to be read before `sqlite3_finalize` frees it.
    const qint64 steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
    sqlite3_finalize(stmt);
    return steps;
}

// The step bound counts each statement afresh, Exec's too, and a whole read on a plain
// connection leaves no bound behind.
TEST(SqliteDb, EachStatementHasTheWholeBoundAndAPlainConnectionKeepsNone)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(u":memory:"_s, CSqliteDb::OpenMode::ReadWriteCreate));
    const QString count = u"with recursive n(x) as (select 1 union all select x + 1 from n "
                          "limit 100000) select count(*) from n"_s;
    const qint64 steps = StepsOf(db, count);
    ASSERT_GT(steps, 100000);

    QueryResult r;
    ASSERT_TRUE(db.QueryAll(u"select 1"_s, r));
    {
        CSqliteStatement after(db, count);
        ASSERT_EQ(after.Step(), SQLITE_ROW);
        EXPECT_EQ(after.ColumnInt64(0), 100000);
    }

    // Each of two statements takes 0.6 of the bound; the time bound is far off, so a sanitizer
    // build on a busy machine counts steps here too.
    db.BoundWork(steps * 5 / 3, {}, kOwnReadWorkMs);
    ASSERT_TRUE(db.QueryAll(count, r));
    EXPECT_EQ(r.cells.last(), u"100000"_s);
    EXPECT_TRUE(db.Exec(count));
    EXPECT_FALSE(db.WorkStopped());
}

// A lesson file's tables are read only when SQLite itself holds them as stored tables, however
// the schema spells them, and whatever its text or type column says. Each file is made with
// the library alone, so its schema can say what SQLite never writes: the statement's own
// spelling, where SQLite would write its own.
TEST(SqliteDb, OnlyStoredTablesAreReadHoweverTheSchemaSpellsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The three outcomes of opening a lesson: the table is there and may be read, the file opens
    // but has no such table, or the file is refused altogether.
    enum class Expect { Read, Absent, Refused };
    const struct
    {
        const char* name;
        // A text with a semicolon holds several statements that edit the schema by hand, and the
        // loop leaves the result alone. A single statement must be written without one, because
        // the loop then stores its exact spelling in the schema.
        const char* sql;
        const char* table; // the table read
        Expect read;
    } cases[] = {
        {"a stored table", "create table tablename(a, b)", "tablename", Expect::Read},
        {"a stored table whose text names the others",
         "CREATE /* virtual */ TABLE \"tablename\"(\"create virtual\" text, "
         "g /* generated always as (1) */, [view])",
         "tablename", Expect::Read},
        {"no such table", "create table other(a)", "tablename", Expect::Absent},
        {"a virtual table after a comment", "CREATE/**/VIRTUAL TABLE tablename USING fts4(a, b)",
         "tablename", Expect::Refused},
        {"a virtual table in mixed case after a line comment",
         "CrEaTe -- a note\n ViRtUaL\tTaBlE \"TableName\" UsInG fts4(a)", "tablename", Expect::Refused},
        {"an rtree virtual table, comments between its words",
         "create/* lesson */virtual/**/table tablename using rtree(id, x0, x1)", "tablename",
         Expect::Refused},
        {"a shadow table of a virtual table",
         "create virtual table lesson using fts4(a)", "lesson_content", Expect::Refused},
        {"a view spelt oddly", "CREATE/**/VIEW IF NOT EXISTS [TABLENAME](a) AS VALUES(1)",
         "tablename", Expect::Refused},
        {"a view in mixed case after comments",
         "cReAtE--\n/**/ vIeW `tablename` AS SELECT 1 AS a", "tablename", Expect::Refused},
        {"a virtual generated column", "create table tablename(a, b as (a * 2))", "tablename",
         Expect::Refused},
        {"a stored generated column spelt oddly",
         "CREATE TABLE tablename(a, b/**/GENERATED/**/ALWAYS/**/AS(a)/**/STORED)", "tablename",
         Expect::Refused},
        // What only a hand-made schema says: a virtual table of a module this build lacks, a
        // table row whose text declares a virtual table, and a table row with no root page.
        {"a virtual table of a module this build lacks",
         "pragma writable_schema = on; insert into sqlite_schema values('table', 'tablename', "
         "'tablename', 0, 'CREATE VIRTUAL TABLE tablename USING nosuchmodule(a)')",
         "tablename", Expect::Refused},
        {"a table row that declares a virtual table",
         "create table other(a); pragma writable_schema = on; insert into sqlite_schema "
         "values('table', 'tablename', 'tablename', 2, 'CREATE VIRTUAL TABLE tablename USING "
         "fts4(a)')",
         "tablename", Expect::Refused},
        {"a table row without a root page",
         "pragma writable_schema = on; insert into sqlite_schema values('table', 'tablename', "
         "'tablename', 0, 'CREATE TABLE tablename(a)')",
         "tablename", Expect::Refused},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"lesson%1.script"_s.arg(n++));
        sqlite3* make = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &make), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(make, c.sql, nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        sqlite3_free(error);
        // SQLite writes its own spelling of what it made; the file says the case's.
        const QByteArray spelt = "pragma writable_schema = on; update sqlite_schema set sql = '" +
                                 QByteArray(c.sql).replace('\'', "''") +
                                 "' where rowid = (select min(rowid) from sqlite_schema);";
        if (!QByteArray(c.sql).contains(';'))
            EXPECT_EQ(sqlite3_exec(make, spelt.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        // The connection is closed before the lesson is opened, so `OpenLesson` has to parse the
        // schema from the file with the text just written into it.
        sqlite3_close(make);
        const QString table = QString::fromLatin1(c.table);
        CSqliteDb db;
        QStringList present;
        EXPECT_EQ(db.OpenLesson(path, {table}, &present), c.read != Expect::Refused);
        if (c.read != Expect::Refused) {
            EXPECT_EQ(present, c.read == Expect::Read ? QStringList{table} : QStringList());
        } else {
            // A refusal comes with an authorization error, a closed connection and an empty list,
            // so a caller has no half-open database to go on with.
            EXPECT_EQ(db.ErrorCode(), SQLITE_AUTH);
            EXPECT_FALSE(db.IsOpen());
            EXPECT_EQ(present, QStringList());
        }
    }
}

TEST_F(TranscriptLoad, LessonDatabaseWhoseFirstSentenceIsBlankKeepsItsLine)
{
    MakeLessonDb(PathOf(u"blank.script"_s), {{{0, 0, 1000, 0, 0, 0, 0, u"\n"_s, u""_s}},
                                             {{1, 1000, 2000, 0, 0, 0, 0, u"二\n"_s, u""_s}}});
    EXPECT_EQ(LoadPath(PathOf(u"blank.script"_s)).status, Status::Loaded);
    EXPECT_EQ(view.text, u"\n二"_s);
}

// Sentence i stays line i of the transcript, whatever breaks its texts hold.
TEST_F(TranscriptLoad, BreaksInsideATextBecomeBlanks)
{
    MakeLessonDb(PathOf(u"breaks.script"_s),
                 {{{0, 0, 1000, 0, 0, 0, 0, u"a\nb\rc\u2028d\u2029e\n"_s, u"中\r\n文"_s}},
                  {{1, 1000, 2000, 0, 0, 0, 0, u"x\u2028\r\n"_s, u"中\u2029"_s}},
                  {{2, 2000, 3000, 0, 0, 0, 0, u"\r"_s, u"\n"_s}},
                  {{3, 3000, 4000, 0, 0, 0, 0, u"a\r\rb"_s, u"中\n\u2028文\r"_s}},
                  {{4, 4000, 5000, 0, 0, 0, 0, u"y"_s, u"\u2028中"_s}}});
    EXPECT_EQ(LoadPath(PathOf(u"breaks.script"_s)).status, Status::Loaded);
    EXPECT_EQ(app->ForeignLines, (QStringList{u"a b c d e\n"_s, u"x\n"_s, u"\n"_s,
                                              u"a  b\n"_s, u"y\n"_s}));
    EXPECT_EQ(app->ChineseLines,
              (QStringList{u"中 文"_s, u"中\n"_s, u"\n"_s, u"中  文\n"_s, u" 中"_s}));
    EXPECT_EQ(view.text, u"a b c d e\nx\n\na  b\ny"_s);

    // Unicode separators stay in a SubRip text until the loader lays the sentence on one line.
    EXPECT_EQ(LoadFile(u"breaks.srt"_s, "1\n00:00:01,000 --> 00:00:02,000\n"
                                         "\xE4\xB8\xAD\xE2\x80\xA8\xE6\x96\x87\n"
                                         "\xE6\x97\xA5\xE2\x80\xA9\xE6\x9C\xAC\r"
                                         "2\n00:00:03,000 --> 00:00:04,000\n"
                                         "\xE4\xB8\xAD\n\xE6\x97\xA5\xE6\x9C\xAC\xE2\x80\xA8\n")
                  .status,
              Status::Loaded);
    ExpectSentences(*app,
                    {{1000, 2000, u"日 本\n"_s, u"中 文\n"_s}, {3000, 4000, u"日本\n"_s, u"中\n"_s}},
                    "separators in a SubRip file");
    EXPECT_EQ(view.text, u"日 本\n日本"_s);

    // The separator at the end of the second Japanese line also disappears and does not leave a
    // blank. The third one has no Chinese partner and gets the lone line feed.
    EXPECT_EQ(LoadFile(u"breaks.ass"_s,
                       u"Dialogue: 0,0:00:01.00,0:00:02.00,JP,,0,0,0,,日\u2028本です\n"
                       u"Dialogue: 0,0:00:01.00,0:00:02.00,CN,,0,0,0,,中\u2029文\n"
                       u"Dialogue: 0,0:00:03.00,0:00:04.00,JP,,0,0,0,,{\\an8}行きます\u2029\n"
                       u"Dialogue: 0,0:00:03.00,0:00:04.00,CN,,0,0,0,,去\n"
                       u"Dialogue: 0,0:00:05.00,0:00:06.00,JP,,0,0,0,,{\\an8}来ます\n"_s.toUtf8())
                  .status,
              Status::Loaded);
    ExpectSentences(*app,
                    {{1000, 2000, u"日 本です\n"_s, u"中 文\n"_s},
                     {3000, 4000, u"行きます\n"_s, u"去\n"_s},
                     {5000, 6000, u"来ます\n"_s, u"\n"_s}},
                    "separators in an ASS file");
    EXPECT_EQ(view.text, u"日 本です\n行きます\n来ます"_s);
}

// A lesson whose sentences are all blank keeps its sentences but shows that it has no text.
TEST_F(TranscriptLoad, ALessonOfBlankSentencesShowsNoSubtitle)
{
    // A blank, a no-break space with a tab, and a bare line feed all count as blank text. The
    // three sentences still stay in the table with their own texts; only the view shows the
    // message in place of the transcript.
    MakeLessonDb(PathOf(u"blanks.script"_s),
                 {{{0, 0, 1000, 0, 0, 0, 0, u" \n"_s, u"中"_s}},
                  {{1, 1000, 2000, 0, 0, 0, 0, u"\u00A0\t"_s, u""_s}},
                  {{2, 2000, 3000, 0, 0, 0, 0, u"\n"_s, u""_s}}});
    const TranscriptLoadResult r = LoadPath(PathOf(u"blanks.script"_s));
    EXPECT_EQ(r.status, Status::Loaded);
    EXPECT_EQ(r.sentences, 3);
    EXPECT_EQ(app->ForeignLines, (QStringList{u" \n"_s, u"\u00A0\t\n"_s, u"\n"_s}));
    EXPECT_EQ(view.text, u"No Subtitle!"_s);

    // A full-width blank is text.
    MakeLessonDb(PathOf(u"wide.script"_s), {{{0, 0, 1000, 0, 0, 0, 0, u"\n"_s, u""_s}},
                                            {{1, 1000, 2000, 0, 0, 0, 0, u"\u3000\n"_s, u""_s}}});
    EXPECT_EQ(LoadPath(PathOf(u"wide.script"_s)).status, Status::Loaded);
    // Qt's `trimmed()` would strip the full-width blank too, so the expected text is written out
    // here and not built by `Transcript`.
    EXPECT_EQ(view.text, u"\n\u3000"_s);
}

// ---- Bad input ----------------------------------------------------------------------------------

struct BadInput
{
    const char* what;
    QString name;
    // Null bytes make the test load the path without writing anything first, so the databases
    // prepared at the top of the test also have null here. An empty array that is not null is
    // different: it writes a file of length zero.
    QByteArray bytes; // null: the file is not there
    Status status;
};

TEST_F(TranscriptLoad, BadInputLeavesAnEmptyTableAndNoCrash)
{
    const QByteArray garbage =
        QByteArray::fromHex("00ff13fe8081c0afeeff0d0a5b00005d2d2d3e0000ff00efbbbf3a3a2c2c7b7d5c4e");
    MakeLessonDb(PathOf(u"notable.script"_s), {}, false);
    MakeLessonDb(PathOf(u"norows.script"_s), {});
    {
        // A sentence table that is a view whose rows never come.
        CSqliteDb db;
        ASSERT_TRUE(db.Open(PathOf(u"endless.script"_s), CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create view tablename as with recursive n(x) as (select 1 union "
                            "all select x + 1 from n) select x as linecnt, 0 as starttime, 0 as "
                            "endtime, 0, 0, 0, 0, 'a' as fgntxt, 'b' as chntxt from n where x < 0;"_s));
    }
    // `_ba` literals keep their zero bytes, which the cut-off database header needs, and ""_ba is
    // empty without being null. A file that cannot be opened is kept apart from one that opens but
    // is no lesson and from one that has no sentences, because the message checked below depends
    // on it.
    const std::vector<BadInput> cases = {
        {"missing database", u"missing.script"_s, QByteArray(), Status::OpenFailed},
        {"database without its table", u"notable.script"_s, QByteArray(), Status::NotATranscript},
        {"empty sentence table", u"norows.script"_s, QByteArray(), Status::NoSentences},
        // A view is refused before any row of it is made.
        {"endless sentence view", u"endless.script"_s, QByteArray(), Status::OpenFailed},
        {"garbage named .script", u"garbage.script"_s, garbage + garbage, Status::NotATranscript},
        {"empty .script", u"empty.script"_s, ""_ba, Status::NotATranscript},
        {"truncated database", u"cut.script"_s, "SQLite format 3\0\x10\0\1\1"_ba,
         Status::NotATranscript},
        {"missing SubRip", u"missing.srt"_s, QByteArray(), Status::OpenFailed},
        {"empty SubRip", u"empty.srt"_s, ""_ba, Status::NoSentences},
        {"truncated cue", u"cut.srt"_s, "1\n00:00:01,000 --> 00:00:0"_ba, Status::NoSentences},
        {"garbage SubRip", u"garbage.srt"_s, garbage, Status::NoSentences},
        {"missing ASS", u"missing.ass"_s, QByteArray(), Status::OpenFailed},
        {"garbage ASS", u"garbage.ass"_s, garbage, Status::NoSentences},
        {"short dialogue", u"short.ass"_s, "Dialogue: 0,0:00:01.50,JP\nDialogue:"_ba,
         Status::NoSentences},
        {"missing LRC", u"missing.lrc"_s, QByteArray(), Status::OpenFailed},
        {"garbage LRC", u"garbage.lrc"_s, garbage, Status::NoSentences},
        {"tags only", u"tags.lrc"_s, "[00:01.00]\n[00:0"_ba, Status::NoSentences},
    };
    QDir(dir.path()).mkpath(u"folder.script"_s);
    for (const BadInput& c : cases) {
        // Filled again for each case, because the load before has emptied the table and an empty
        // table could not show that this load cleared it.
        FillPreviousLesson(100);
        app->g_strTimedMessageText.clear();
        view.calls.clear();
        TranscriptLoadResult r;
        if (c.bytes.isNull())
            r = LoadPath(PathOf(c.name));
        else
            r = LoadFile(c.name, c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_FALSE(r.Ok()) << c.what;
        ExpectEmptyTable();
        // The exercise must not go on with the sentences of the lesson before.
        EXPECT_TRUE(app->g_strExerciseSentencesBuilt.isEmpty()) << c.what;
        EXPECT_EQ(view.text, u"No Subtitle!"_s) << c.what;
        // Only a file that could not be opened gets a timed message, and for it the view's timer
        // is not started. The other failures stay without a message, and the timer call is
        // expected.
        if (c.status == Status::OpenFailed) {
            EXPECT_EQ(app->g_strTimedMessageText, u"打开播放数据文件失败!"_s) << c.what;
            EXPECT_EQ(app->g_nTimedMessageKind, 1) << c.what;
            EXPECT_EQ(app->g_nTimedMessageSeconds, 5) << c.what;
            EXPECT_FALSE(view.calls.contains(u"timer"_s)) << c.what;
        } else {
            EXPECT_TRUE(app->g_strTimedMessageText.isEmpty()) << c.what;
            EXPECT_TRUE(view.calls.contains(u"timer"_s)) << c.what;
        }
        if (!c.bytes.isNull()) {
            QFile f(PathOf(c.name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.bytes) << c.what;
        }
    }
    // The path names a directory with the right extension, so the choice of reader succeeds and
    // opening is what fails.
    EXPECT_EQ(LoadPath(PathOf(u"folder.script"_s)).status, Status::OpenFailed);
    // Reading never leaves a journal or any other file beside the lesson.
    EXPECT_FALSE(QFile::exists(PathOf(u"missing.script"_s)));
    EXPECT_FALSE(QFile::exists(PathOf(u"notable.script-journal"_s)));
}

// A lesson from outside is read as a file that never changes: a WAL lesson whose log is merged
// loads and gets no side file; one with its log or a hot journal beside it, one whose sentences
// pass the byte budget of a lesson (by one byte or by many), or one that holds a value past the
// length limit, is refused with the loader's message, and its files stay as they were. Sentences
// of exactly the budget load.
TEST_F(TranscriptLoad, ALessonIsReadWithoutChangingItsFolderAndNeverInPart)
{
    const QString merged = PathOf(u"merged/lesson.script"_s);
    const QString logged = PathOf(u"logged/lesson.script"_s);
    const QString journaled = PathOf(u"journaled/lesson.script"_s);
    const QString big = PathOf(u"big/lesson.script"_s);
    const QString budget = PathOf(u"budget/lesson.script"_s);
    const QString pastBudget = PathOf(u"pastbudget/lesson.script"_s);
    const QString longValue = PathOf(u"longvalue/lesson.script"_s);
    // Each lesson has a folder of its own, so a listing of that folder shows this lesson's side
    // files and nothing else.
    for (const QString& path : {merged, logged, journaled, big, budget, pastBudget, longValue})
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString table = u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                          "fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);"_s;
    {
        // When the last connection to a WAL database closes, SQLite merges the log into the file
        // and removes it. What remains is one complete file whose header still asks for WAL mode.
        CSqliteDb db;
        ASSERT_TRUE(db.Open(merged, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"pragma journal_mode = wal;"_s + table +
                            u"insert into tablename values(0, 0, 1000, 0, 0, 0, 0, '一', '');"_s));
    }
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(PathOf(u"maker.script"_s), CSqliteDb::OpenMode::ReadWriteCreate));
        // Without automatic checkpoints the row stays in the log. Both files are copied while the
        // connection is still open, because closing it would merge the log and leave nothing to
        // test.
        ASSERT_TRUE(db.Exec(u"pragma journal_mode = wal; pragma wal_autocheckpoint = 0;"_s +
                            table +
                            u"insert into tablename values(0, 0, 1000, 0, 0, 0, 0, '一', '');"_s));
        ASSERT_TRUE(QFile::copy(PathOf(u"maker.script"_s), logged));
        ASSERT_TRUE(QFile::copy(PathOf(u"maker.script-wal"_s), logged + u"-wal"_s));
    }
    {
        // Nine sentences of values just under the size limit: past the lesson's budget.
        CSqliteDb db;
        ASSERT_TRUE(db.Open(big, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(table + u"with recursive n(x) as (select 1 union all select x + 1 "
                                    "from n where x < %1) insert into tablename select x, x, x, "
                                    "0, 0, 0, 0, printf('%.%2c', 'a'), '' from n;"_s
                                        .arg(CTranscriptLoader::kMaxLessonTextBytes /
                                                 (kMaxReadValueBytes - 1000) + 1)
                                        .arg(kMaxReadValueBytes - 1000)));
    }
    {
        // Copied in the middle of a transaction that spilled its pages into the file: the
        // journal beside it holds what the file held before.
        const QString maker = PathOf(u"journalmaker.script"_s);
        CSqliteDb db;
        ASSERT_TRUE(db.Open(maker, CSqliteDb::OpenMode::ReadWriteCreate));
        // About 400 kB of rows are changed with room for only ten pages in the cache, so SQLite
        // has to write uncommitted pages into the file and keep the old ones in the journal. The
        // copies are taken at that moment. The rollback at the end restores only the original, not
        // the copied pair.
        ASSERT_TRUE(db.Exec(u"pragma journal_mode = delete;"_s + table +
                            u"with recursive n(x) as (select 1 union all select x + 1 from n "
                            "where x < 200) insert into tablename select x, x, x, 0, 0, 0, 0, "
                            "printf('%.2000c', 'a'), '' from n; pragma cache_size = 10; begin; "
                            "update tablename set fgntxt = 'uncommitted';"_s));
        ASSERT_GT(QFileInfo(maker + u"-journal"_s).size(), 0);
        ASSERT_TRUE(QFile::copy(maker, journaled));
        ASSERT_TRUE(QFile::copy(maker + u"-journal"_s, journaled + u"-journal"_s));
        ASSERT_TRUE(db.Exec(u"rollback;"_s));
    }
    // Sixteen sentences of half a megabyte each: the whole budget, then one byte more.
    const QString budgetRows = table + u"with recursive n(x) as (select 1 union all select x + 1 "
                                       "from n where x < 16) insert into tablename select x, x, "
                                       "x, 0, 0, 0, 0, printf('%.%1c', 'a'), '' from n;"_s.arg(
                                           CTranscriptLoader::kMaxLessonTextBytes / 16);
    for (const QString& path : {budget, pastBudget}) {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(budgetRows));
        // The sixteen foreign texts already fill the budget, and the extra byte goes into a
        // Chinese text, so both columns must be counted together.
        if (path == pastBudget)
            ASSERT_TRUE(db.Exec(u"update tablename set chntxt = 'b' where linecnt = 16;"_s));
    }
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(longValue, CSqliteDb::OpenMode::ReadWriteCreate));
        // The first of the two sentences could be read without trouble. The load still has to end
        // with an empty table, which shows that a lesson is never taken up to the point where it
        // fails.
        ASSERT_TRUE(db.Exec(table + u"insert into tablename values(0, 0, 1000, 0, 0, 0, 0, '一', "
                                    "''), (1, 1000, 2000, 0, 0, 0, 0, printf('%.%1c', 'a'), '');"_s
                                        .arg(kMaxReadValueBytes + 1)));
    }
    // Maps each file name in the lesson's folder to its bytes, hidden files included. Comparing
    // two such maps finds a file that was added, removed or changed.
    auto files = [](const QString& lesson) {
        QMap<QString, QByteArray> bytes;
        for (const QFileInfo& f :
             QDir(QFileInfo(lesson).absolutePath()).entryInfoList(QDir::Files | QDir::Hidden))
            bytes.insert(f.fileName(), ReadFile(f.filePath()));
        return bytes;
    };
    const struct
    {
        const char* what;
        QString path;
        Status status;
        int sentences = 1;
    } cases[] = {
        {"a WAL lesson without its log", merged, Status::Loaded},
        {"a WAL lesson with its log", logged, Status::OpenFailed},
        {"a lesson with a hot journal", journaled, Status::OpenFailed},
        {"sentences past the byte budget", big, Status::OpenFailed},
        {"sentences of exactly the byte budget", budget, Status::Loaded, 16},
        {"sentences one byte past the byte budget", pastBudget, Status::OpenFailed},
        {"a value one byte past the length limit", longValue, Status::OpenFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QMap<QString, QByteArray> before = files(c.path);
        FillPreviousLesson(100);
        app->g_strTimedMessageText.clear();
        EXPECT_EQ(LoadPath(c.path).status, c.status);
        EXPECT_EQ(files(c.path), before) << "the folder is as it was, byte for byte";
        if (c.status == Status::OpenFailed) {
            EXPECT_EQ(app->g_strTimedMessageText, u"打开播放数据文件失败!"_s);
            ExpectEmptyTable();
        } else if (c.sentences == 1) {
            EXPECT_EQ(app->ForeignLines, QStringList{u"一\n"_s});
        } else {
            EXPECT_EQ(app->ForeignLines.size(), c.sentences);
        }
    }
}

TEST_F(TranscriptLoad, TheReaderIsChosenByTheFinalExtension)
{
    // A SubRip file in a folder whose name holds ".script" is still a SubRip file.
    const QString srtPath = PathOf(u"x.script/Lesson.SRT"_s);
    Write(srtPath, kSrt.toUtf8());
    EXPECT_EQ(LoadPath(srtPath).status, Status::Loaded);
    ExpectSentences(*app, kSrtSentences, "srt below .script");

    // No reader: nothing changes.
    view.calls.clear();
    Write(PathOf(u"lesson.txt"_s), kSrt.toUtf8());
    EXPECT_EQ(LoadPath(PathOf(u"lesson.txt"_s)).status, Status::NoReader);
    // The file name is "srt" without a dot, so it has no extension and no reader. The table and
    // the view keep the lesson loaded before.
    EXPECT_EQ(LoadPath(PathOf(u"srt"_s)).status, Status::NoReader);
    EXPECT_TRUE(view.calls.isEmpty());
    ExpectSentences(*app, kSrtSentences, "after a path without reader");
}

TEST_F(TranscriptLoad, TheShippedSampleLessonReadsAlikeFromItsDatabaseAndItsSubtitleFile)
{
    // The environment variable must point to the source folder when the tests run. If it is not
    // set the path has no folder in front, and the first load fails.
    const QString playlist = qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/Playlist/"_s;
    ASSERT_EQ(LoadPath(playlist + u"Lesson01_Weekend.script").status, Status::Loaded);
    const QStringList foreign = app->ForeignLines;
    const QStringList chinese = app->ChineseLines;
    std::vector<std::pair<int, int>> times;
    for (int i = 0; i < app->g_nSentenceCount; ++i)
        times.emplace_back(app->SentenceRecords[size_t(i)].starttime,
                           app->SentenceRecords[size_t(i)].endtime);
    // Keeps the comparison below from passing on two lessons that are both nearly empty.
    ASSERT_GT(foreign.size(), 5);

    ASSERT_EQ(LoadPath(playlist + u"SubRip/Lesson01_Weekend_SubRip.srt").status, Status::Loaded);
    EXPECT_EQ(app->ForeignLines, foreign);
    EXPECT_EQ(app->ChineseLines, chinese);
    for (int i = 0; i < app->g_nSentenceCount; ++i) {
        EXPECT_EQ(app->SentenceRecords[size_t(i)].starttime, times[size_t(i)].first) << i;
        EXPECT_EQ(app->SentenceRecords[size_t(i)].endtime, times[size_t(i)].second) << i;
    }
}

// ---- The table's capacity -----------------------------------------------------------------------

TEST_F(TranscriptLoad, ALongerTranscriptIsCutAtTheTableSize)
{
    // The counts keep the fixed parts of the time texts valid. SubRip starts step by 10 ms, so the
    // last one is 30040 ms and stays within the first minute; LRC lines step by a second, and the
    // last one is at 50:04.
    const int n = kMaxSentences + 5;
    QString srt;
    QString lrc;
    std::vector<ScriptRow> rows;
    for (int i = 0; i < n; ++i) {
        const int s = i * 10;
        srt += QString::number(i + 1) + u"\n00:00:" +
               QString::number(s / 1000).rightJustified(2, u'0') + u"," +
               QString::number(s % 1000).rightJustified(3, u'0') + u" --> 00:59:00,000\n中" +
               u"\n日本語です\n\n";
        lrc += u"[" + QString::number(i / 60).rightJustified(2, u'0') + u":" +
               QString::number(i % 60).rightJustified(2, u'0') + u".00]日本語です\n";
        rows.push_back({{i, s, s + 5, 0, 0, 0, 0, u"文\n"_s, u"中"_s}});
    }
    QString ass = u"[Events]\n"_s;
    // All ASS lines have the same start, which does not merge them: each one is a sentence of its
    // own and counts towards the limit.
    for (int i = 0; i < n; ++i)
        ass += u"Dialogue: 0,0:00:00.00,0:00:01.00,JP,,0,0,0,,日本語です\n"_s;
    MakeLessonDb(PathOf(u"long.script"_s), rows);
    Write(PathOf(u"long.srt"_s), srt.toUtf8());
    Write(PathOf(u"long.ass"_s), ass.toUtf8());
    Write(PathOf(u"long.lrc"_s), lrc.toUtf8());
    for (const QString& name : {u"long.script"_s, u"long.srt"_s, u"long.ass"_s, u"long.lrc"_s}) {
        app->g_strTimedMessageText.clear();
        const TranscriptLoadResult r = LoadPath(PathOf(name));
        EXPECT_EQ(r.status, Status::Loaded) << name.toStdString();
        EXPECT_TRUE(r.truncated) << name.toStdString();
        EXPECT_EQ(app->g_nSentenceCount, kMaxSentences) << name.toStdString();
        EXPECT_EQ(app->ForeignLines.size(), kMaxSentences);
        EXPECT_EQ(app->ChineseLines.size(), kMaxSentences);
        EXPECT_EQ(app->SentenceRecords[kMaxSentences - 1].linecnt, kMaxSentences - 1);
        EXPECT_EQ(app->g_strTimedMessageText, u"字幕超过3000句，只载入了前3000句。"_s);
        EXPECT_EQ(app->g_nTimedMessageKind, 2);
        // Every kept sentence has its own line and the last one has no line feed, so there is one
        // fewer than the sentences.
        EXPECT_EQ(view.text.count(u'\n'), kMaxSentences - 1) << name.toStdString();
    }
}

// ---- Subtitle files as users have them ----------------------------------------------------------

struct FixtureFile
{
    const char* name; // in tests/data/subtitles
    std::vector<Sentence> sentences;
};

// Loads files from the source tree in place of ones the test writes. Being a class of its own
// gives these tests their own suite name, while folder, app and loader come from `TranscriptLoad`.
class SubtitleFixtures : public TranscriptLoad
{
protected:
    void ExpectFixtures(const std::vector<FixtureFile>& files)
    {
        const QString folder =
            qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/tests/data/subtitles/"_s;
        for (const FixtureFile& f : files) {
            const QString path = folder + QString::fromUtf8(f.name);
            // A missing file ends the helper here, so it is reported as missing and not as a
            // failed load, and the files after it are not tried.
            ASSERT_TRUE(QFile::exists(path)) << f.name;
            EXPECT_EQ(LoadPath(path).status, Status::Loaded) << f.name;
            ExpectSentences(*app, f.sentences, f.name);
            EXPECT_EQ(view.text, Transcript(f.sentences)) << f.name;
        }
    }
};

TEST_F(SubtitleFixtures, SubRip)
{
    // The first five files hold the same two sentences in different encodings or line endings, so
    // they share one list. The Shift-JIS and Big5 files have texts of their own.
    const std::vector<Sentence> lesson = {
        {1500, 3250, u"こんにちは、日本語の授業へようこそ。\n"_s, u"你好，欢迎来到日语课。\n"_s},
        {4000, 6500, u"今日はあいさつを勉強しましょう。\n"_s, u"今天我们学习问候语。\n"_s},
    };
    ExpectFixtures({
        {"lesson-utf8.srt", lesson},
        {"lesson-gbk.srt", lesson},
        {"lesson-utf16le.srt", lesson}, // byte-order mark and CRLF
        {"lesson-utf16be.srt", lesson},
        {"lesson-cr.srt", lesson}, // lone carriage returns end the lines
        {"lesson-shiftjis.srt",
         {{1500, 3250, u"日本語の勉強をしています。\n"_s, u"日本語字幕テスト\n"_s},
          {4000, 6500, u"東京駅で友達に会いました。\n"_s, u"東京駅\n"_s}}},
        {"lesson-big5.srt",
         {{1500, 3250, u"東京大學圖書館\n"_s, u"這是一個比較長的繁體中文句子。\n"_s},
          {4000, 6500, u"映畫館前廣場\n"_s, u"我們明天一起去看電影吧。\n"_s}}},
        // Override blocks and tags go before the line is judged; a one-digit fraction is
        // tenths; a second line of only a no-break space is blank; an end before the start
        // becomes the start.
        {"markup.srt",
         {{1500, 3250, u"こんにちは\n"_s, u"你好\n"_s},
          {4000, 6000, u"いらっしゃいませ\n"_s, u"欢迎光临\n"_s},
          {7000, 8000, u"大切です\n"_s, u"重要\n"_s},
          {11000, 12000, u"ねだん < ひゃく\n"_s, u"价格 < 100\n"_s},
          {20000, 20000, u"時間が逆です\n"_s, u"时间反了\n"_s}}},
        // No numbers and no blank lines: a cue of one line does not swallow the next.
        {"numberless.srt",
         {{1000, 2000, u"いちばんです\n"_s, u"一\n"_s},
          {5000, 6000, u"さんばんです\n"_s, u"三\n"_s}}},
    });
}

TEST_F(SubtitleFixtures, Ass)
{
    ExpectFixtures({
        // The style "JP字幕" marks Japanese lines and is no credit; a Chinese text saying "日语"
        // stays Chinese, and of two Chinese lines with one start the first is the translation;
        // indented and lower-case "dialogue:" lines count; texts keep their case.
        {"lesson.ass",
         {{1500, 3000, u"Good Morning、田中さん\n"_s, u"早上好，田中\n"_s},
          {4000, 5000, u"日本語を勉強しています\n"_s, u"我在学日语\n"_s},
          {6000, 7000, u"NHKのニュースです\n"_s, u"\n"_s},
          {12000, 12000, u"逆さまです\n"_s, u"\n"_s}}},
        {"lesson.ssa", {{1500, 3000, u"こんにちは、先生\n"_s, u"老师，你好\n"_s}}},
    });
}

TEST_F(SubtitleFixtures, Lrc)
{
    ExpectFixtures({
        // A line with two tags is a sentence at each time, in time order; word times are no
        // text; texts keep their case.
        {"repeat.lrc",
         {{12000, 20000, u"Hello 世界、こんにちは\n"_s, u"你好，世界\n"_s},
          {20000, 90500, u"Second Line ですね\n"_s, u"\n"_s},
          {90500, 100000, u"Hello 世界、こんにちは\n"_s, u"你好，世界\n"_s}}},
        // A positive offset shows the lines sooner, never before the start of the media.
        {"offset-plus.lrc",
         {{0, 11500, u"はじまりです\n"_s, u"\n"_s},
          {11500, 14500, u"オフセットのテストです\n"_s, u"\n"_s},
          {14500, 10000000, u"次の行です\n"_s, u"\n"_s}}},
        {"offset-minus.lrc",
         {{12250, 15250, u"オフセットのテストです\n"_s, u"\n"_s},
          {15250, 10000000, u"次の行です\n"_s, u"\n"_s}}},
    });
}

// A line of the longest a subtitle line may be is read; one character more and it reads blank.
TEST(SubtitleReaders, ALineOfTheBoundIsReadAndALongerOneIsBlank)
{
    const struct
    {
        const char* name;
        SubtitleSentences (*reader)(QStringView, int);
        QString before; // the lines before the long one
        QString lead;   // the long line up to its text
    } readers[] = {
        {"ASS", &CSubtitleReaders::ReadAss, {}, u"Dialogue: 0,0:00:01.00,0:00:02.00,JP,,0,0,0,,"_s},
        {"LRC", &CSubtitleReaders::ReadLrc, {}, u"[00:01.00]"_s},
        {"SubRip", &CSubtitleReaders::ReadSrt, u"1\n00:00:01,000 --> 00:00:02,000\n中\n"_s, {}},
    };
    for (const auto& r : readers) {
        for (const qsizetype length :
             {CSubtitleReaders::kMaxLineChars, CSubtitleReaders::kMaxLineChars + 1}) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(length));
            // The limit applies to the whole line and not just its text, so the length of the lead
            // is taken off: lead and text together have exactly `length` characters. The line feed
            // added after them does not count.
            const QString text(length - r.lead.size(), u'語');
            const QString file = r.before + r.lead + text + u'\n';
            const SubtitleSentences read = r.reader(file, kMaxSentences);
            const bool blank = length > CSubtitleReaders::kMaxLineChars;
            EXPECT_EQ(read.longLines, blank);
            // A line over the limit is not cut to fit. It reads as blank, so no sentence comes of
            // it, and `longLines` is what tells the caller why.
            ASSERT_EQ(read.sentences.size(), blank ? 0u : 1u);
            if (!blank) {
                EXPECT_EQ(read.sentences[0].foreign, text);
            }
        }
    }
}

// A subtitle file that shows no sentence only because its lines pass the line bound says why,
// as the loader's other refusals do; one whose long line stands beside a sentence loads that
// sentence and says nothing.
TEST_F(TranscriptLoad, AFileWhoseOnlyLinePassesTheBoundSaysWhyItShowsNothing)
{
    const QString tooLong = u"字幕文件的行太长（超过%1个字符），无法载入!"_s.arg(
        CSubtitleReaders::kMaxLineChars);
    // This text alone is already one character past the limit, so every case exceeds it whatever
    // stands before the text on its line.
    const QByteArray text(CSubtitleReaders::kMaxLineChars + 1, 'a');
    const struct
    {
        const char* what;
        QString name;
        QByteArray bytes;
        int sentences;
    } cases[] = {
        {"an LRC line", u"long.lrc"_s, "[00:01.00]" + text + "\n", 0},
        {"a SubRip line", u"long.srt"_s, "1\n00:00:01,000 --> 00:00:02,000\n中\n" + text + "\n", 0},
        {"an ASS line", u"long.ass"_s, "Dialogue: 0,0:00:01.00,0:00:02.00,JP,,0,0,0,," + text + "\n",
         0},
        {"an LRC line beside a sentence", u"both.lrc"_s,
         "[00:01.00]" + text + "\n[00:03.00]Good morning.\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillPreviousLesson(100);
        app->g_strTimedMessageText.clear();
        const TranscriptLoadResult r = LoadFile(c.name, c.bytes);
        EXPECT_EQ(r.sentences, c.sentences);
        if (c.sentences == 0) {
            // The status is that of a file that could not be opened, not `NoSentences`, which an
            // empty file gets without a message. In the last case a sentence was found, so the
            // long line beside it is passed over in silence.
            EXPECT_EQ(r.status, Status::OpenFailed);
            EXPECT_EQ(app->g_strTimedMessageText.toStdString(), tooLong.toStdString());
            EXPECT_EQ(view.text, u"No Subtitle!"_s);
            ExpectEmptyTable();
        } else {
            EXPECT_EQ(r.status, Status::Loaded);
            EXPECT_TRUE(app->g_strTimedMessageText.isEmpty());
        }
        EXPECT_EQ(ReadFile(PathOf(c.name)), c.bytes);
    }
}

// A subtitle file within its size bound is read within a bounded memory whatever its lines are:
// a line longer than any subtitle's reads as blank, and an LRC file of far more time tags than a
// lesson's sentences is read no further. The process's own peak while the case runs stays under
// 300 MB.
TEST_F(TranscriptLoad, ASubtitleFileWithinItsSizeIsReadInBoundedMemory)
{
    constexpr qint64 kMiB = 1024 * 1024;
    const QByteArray dialogue = "Dialogue: 0,0:00:03.00,0:00:04.00,";
    const QByteArray chineseLines =
        "Dialogue: 0,0:00:00.00,0:00:00.00,CN,,0,0,0,,{\\i1}文{\\i0}\n"
        "Dialogue: 0,0:00:00.01,0:00:00.00,CN,,0,0,0,,{\\i1}文{\\i0}\n";
    // A file is made of the head, the piece repeated `count` times and the tail. The sizes stay a
    // little below the 64 MB limit, so the loads are not refused for their size and the readers
    // have to go through the contents. With 11 bytes per tag, the LRC case holds about six million
    // tags.
    const struct
    {
        const char* name; // the file's name tells its reader
        QByteArray head, piece;
        qint64 count;
        QByteArray tail;
        Sentence sentence; // the one sentence read
        bool truncated;
    } cases[] = {
        {"one ASS dialogue text of 62 MB.ass",
         "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,JP,,0,0,0,,", "a", 62 * kMiB,
         "\n" + dialogue + "JP,,0,0,0,,日本語です\n" + dialogue + "CN,,0,0,0,,中文\n",
         {3000, 4000, u"日本語です\n"_s, u"中文\n"_s}, false},
        {"62 MB of ASS Chinese lines with override blocks.ass", "[Events]\n", chineseLines,
         62 * kMiB / chineseLines.size(), dialogue + "JP,,0,0,0,,日本語です\n",
         {3000, 4000, u"日本語です\n"_s, u"\n"_s}, false},
        {"63 MB of LRC time tags.lrc", "[00:01.00]日本語の文です\n", "[00:00.00]\n",
         63 * kMiB / 11, "", {1000, 10000000, u"日本語の文です\n"_s, u"\n"_s}, true},
        {"one LRC line of 62 MB.lrc", "[00:01.00]", "a", 62 * kMiB, "\n[00:03.00]日本語の文です\n",
         {3000, 10000000, u"日本語の文です\n"_s, u"\n"_s}, false},
        // Not UTF-8: its encoding is judged without holding a second reading of the file.
        {"62 MB of comments and a code page 936 line.ass", "[Script Info]\n",
         "; a comment line of a subtitle file\n", 62 * kMiB / 36,
         dialogue + EncodeCp936(u"JP,,0,0,0,,日本人です\n"_s),
         {3000, 4000, u"日本人です\n"_s, u"\n"_s}, false},
        {"one SubRip text line of 62 MB.srt", "1\n00:00:01,000 --> 00:00:02,000\n", "a",
         62 * kMiB, "\n日本語です\n", {1000, 2000, u"日本語です\n"_s, u"\n"_s}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf(QString::fromUtf8(c.name));
        WriteRepeated(path, c.head, c.piece, c.count, c.tail);
        // The peak is reset after the file has been written and read again right after the load,
        // so neither the writing nor the comparisons below count towards it.
        ResetPeakResident();
        const TranscriptLoadResult r = LoadPath(path);
        if (kPeakResidentIsTheCodes)
            EXPECT_LT(PeakResidentKb(), 300 * 1024) << "kB of peak resident memory";
        EXPECT_EQ(r.status, Status::Loaded);
        EXPECT_EQ(r.truncated, c.truncated);
        ExpectSentences(*app, {c.sentence}, c.name);
        // Each file takes about 62 MB, so it is removed before the next one is made and the
        // temporary folder does not grow with the number of cases.
        QFile::remove(path);
    }
}

TEST_F(TranscriptLoad, AFileOverTheSizeLimitIsRefusedQuicklyAndLeftAlone)
{
    const qint64 size = CTranscriptLoader::kMaxFileBytes + 1024 * 1024; // 65 MiB
    for (const QString& name : {u"huge.srt"_s, u"huge.script"_s}) {
        QFile file(PathOf(name));
        // Resizing gives the file its length without writing any contents. The refusal has to come
        // from the size alone, within a second, for a subtitle file and for a database alike.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        FillPreviousLesson(3);
        app->g_strTimedMessageText.clear();
        QElapsedTimer timer;
        timer.start();
        const TranscriptLoadResult r = LoadPath(PathOf(name));
        EXPECT_LT(timer.elapsed(), 1000) << name.toStdString();
        EXPECT_EQ(r.status, Status::OpenFailed) << name.toStdString();
        EXPECT_EQ(app->g_strTimedMessageText, u"播放数据文件太大（超过64MB），无法载入!"_s);
        EXPECT_EQ(app->g_nTimedMessageKind, 1);
        ExpectEmptyTable();
        EXPECT_EQ(view.text, u"No Subtitle!"_s);
        EXPECT_EQ(QFileInfo(PathOf(name)).size(), size);
    }
    // The folder holds just the two files made here, so the refused database did not gain a
    // journal or log beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u"huge.script"_s, u"huge.srt"_s}));
}

} // namespace
