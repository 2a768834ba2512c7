// The shipped data as the program folder holds it after a build: every database opens through
// the program's SQLite layer and holds what its readers expect, the sample lesson's times lie in
// its media, and the player settings are read by libvlc.
#include "core/codepage.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// All these paths are relative to the program folder and are made absolute by P(). The lesson,
// dictionary, catalogue and exam files ending in .script are SQLite databases, not text.
const QString kLessonMedia = u"Playlist/Lesson01_Weekend.mp4"_s;
const QString kLessonScript = u"Playlist/Lesson01_Weekend.script"_s;
const QString kSrtMedia = u"Playlist/SubRip/Lesson01_Weekend_SubRip.mp4"_s;
const QString kSrtFile = u"Playlist/SubRip/Lesson01_Weekend_SubRip.srt"_s;
const QString kDictionary = u"AppData/BasicDict/theBaseDict.script"_s;
const QString kCatalogue = u"AppData/BasicDict/ZellINFO.script"_s;
const QString kExamLists = u"AppData/BasicDict/MASTER.script"_s;
const QString kBlankScript = u"AppData/CommonData/Blank.script"_s;

// The statement the lesson database reader runs.
const QString kLessonQuery =
    u"select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,chnstartpos,chntxtlen,fgntxt,chntxt "
    "from tablename ;"_s;

// The trailing slash lets P() append a relative path directly. With the variable unset the result
// is just "/", so lookups go to the root of the file system.
QString ProgramDir()
{
    return QString::fromLocal8Bit(qgetenv("VELMORA_PROGRAM_DIR")) + u'/';
}

// The trailing slash is part of the contract: the layout test cuts off this prefix by its length,
// which must leave a path starting with "AppData/" or "Playlist/".
QString ShippedSourceDir()
{
    return QString::fromLocal8Bit(qgetenv("VELMORA_SOURCE_DIR")) + u"/res/"_s;
}

QString P(const QString& relative)
{
    return ProgramDir() + relative;
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so callers that
// need content have to check for it.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cells lie in one flat list whose first row holds the column names, hence row + 1. With 9
// columns, row 2 and column 7 give index 3 * 9 + 7 = 34. An index past the end yields an empty
// string, which toInt() turns into 0.
QString Cell(const QueryResult& r, int row, int column)
{
    return r.cells.value((row + 1) * r.columns + column);
}

// A failed open or query is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The test therefore goes on, and callers should check the row count before
// relying on the cells.
QueryResult Query(const QString& dbPath, const QString& sql)
{
    CSqliteDb db;
    QueryResult r;
    EXPECT_TRUE(db.Open(dbPath, CSqliteDb::OpenMode::ReadOnly)) << dbPath.toStdString();
    EXPECT_TRUE(db.QueryAll(sql, r)) << sql.toStdString() << ": " << db.ErrorText().toStdString();
    return r;
}

// Media length in ms as ffprobe reads the container, -1 when it cannot.
qint64 ProbeLengthMs(const QString& path)
{
    // The output options strip section wrappers and key names, so ffprobe prints a bare number of
    // seconds such as 12.5, which becomes 12500. Fractions of a millisecond are cut off. A missing
    // ffprobe, a timeout and a non-numeric answer all end in -1.
    QProcess p;
    p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                           u"default=noprint_wrappers=1:nokey=1"_s, path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? qint64(seconds * 1000) : -1;
}

// The compact format prints one line per stream with its fields joined by "|", as in
// "codec_type=audio|channels=1". Failure is not reported separately: it leaves a text without the
// expected fields, and the caller's contains() checks fail.
QString ProbeStreams(const QString& path)
{
    QProcess p;
    p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s,
                           u"stream=codec_type,channels"_s, u"-of"_s, u"compact"_s, path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One occurrence of a word or phrase: the text as it stands in the sentence, the index of that
// sentence in LessonSentences(), and the byte offset that CharIndexAtCp936Offset() turns into a
// character index.
struct Token
{
    QString form;
    int line = -1;
    int offset = -1;
};

// An occurrence cell is a run of "(form:line:offset)" tokens; the offset counts code-page-936
// bytes of the sentence with its blanks removed.
QList<Token> ParseTokens(const QString& cell)
{
    QList<Token> tokens;
    static const QRegularExpression re(u"\\(([^():]+):(\\d+):(\\d+)\\)"_s);
    // The tokens must cover the cell without gaps: each match has to start where the last one
    // ended. In "(a:0:0)(b:2:5)" the first ends at 7 and the second must start at 7. The check
    // after the loop catches text behind the last token. An empty cell passes and gives an empty
    // list.
    qsizetype consumed = 0;
    for (auto it = re.globalMatch(cell); it.hasNext();) {
        const auto m = it.next();
        EXPECT_EQ(m.capturedStart(), consumed) << "stray text in " << cell.toStdString();
        consumed = m.capturedEnd();
        tokens.append({m.captured(1), m.captured(2).toInt(), m.captured(3).toInt()});
    }
    EXPECT_EQ(consumed, cell.size()) << cell.toStdString();
    return tokens;
}

// Removes the ordinary space, the full-width space U+3000 and the line break. The token offsets
// are counted on text in this form, so the set of removed characters must stay in step with the
// data.
QString WithoutBlanks(QString s)
{
    return s.remove(u' ').remove(QChar(0x3000)).remove(u'\n');
}

// The character index at which `bytes` code-page-936 bytes of `text` end, -1 inside a character.
int CharIndexAtCp936Offset(const QString& text, int bytes)
{
    int at = 0;
    // The loop runs one step past the last character so that an offset at the very end is found
    // too. For "Aあい" the characters take 1, 2 and 2 bytes: offset 3 gives index 2, while offset 2
    // falls inside "あ" and gives -1. An offset beyond the text also gives -1.
    for (int i = 0; i <= text.size(); ++i) {
        if (at == bytes)
            return i;
        if (i < text.size())
            at += Cp936Length(QStringView(text).mid(i, 1));
    }
    return -1;
}

// One row of the lesson table, with its times in milliseconds from the start of the media.
struct Sentence
{
    int start = 0;
    int end = 0;
    QString foreign;
    QString chinese;
};

// Columns 1, 2, 7 and 8 of kLessonQuery are the start time, end time, foreign text and Chinese
// text, so changing the column order there breaks this. The query has no "order by"; that row i
// really is sentence i is checked through linecnt in SentencesInOrderWithinTheMedia.
QList<Sentence> LessonSentences()
{
    const QueryResult r = Query(P(kLessonScript), kLessonQuery);
    QList<Sentence> out;
    for (int i = 0; i < r.rows; ++i)
        out.append({Cell(r, i, 1).toInt(), Cell(r, i, 2).toInt(), Cell(r, i, 7), Cell(r, i, 8)});
    return out;
}

// The range spans the hiragana and katakana blocks. Kanji alone do not count, since they would not
// tell Japanese text from Chinese.
bool HasKana(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF)
            return true;
    return false;
}

TEST(ShippedLayout, ProgramFolderHoldsEveryShippedFile)
{
    const QStringList expected = {
        u"AppData/CommonData/Blank.ass"_s, kBlankScript, u"AppData/CommonData/complete.wav"_s,
        u"AppData/CommonData/Player.cfg"_s, u"AppData/CommonData/Settings.ini"_s,
        u"AppData/Help/Help.html"_s, kDictionary, kCatalogue, kExamLists,
        kLessonMedia, kLessonScript, kSrtMedia, kSrtFile,
    };
    for (const QString& rel : expected)
        EXPECT_TRUE(QFile::exists(P(rel))) << rel.toStdString();

    // Whatever is shipped lies in the program folder byte for byte.
    int files = 0;
    // Walks the source tree rather than a list, so a newly added file is compared without a change
    // here. The comparison goes one way: extra files in the program folder are accepted.
    for (const QString& root : {u"AppData"_s, u"Playlist"_s}) {
        QDirIterator it(ShippedSourceDir() + root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString rel = source.mid(ShippedSourceDir().size());
            EXPECT_TRUE(ReadAll(P(rel)) == ReadAll(source)) << rel.toStdString() << " differs";
            ++files;
        }
    }
    // Guards against a wrong source folder, where the loop would compare nothing and still pass.
    EXPECT_GE(files, expected.size());
    // User data is never shipped: a build would overwrite the learner's own.
    EXPECT_FALSE(QDir(ShippedSourceDir() + u"AppData/UserData"_s).exists());
}

TEST(SampleLesson, SentencesInOrderWithinTheMedia)
{
    // The probed length is the upper bound for every sentence end below, so the test stops here if
    // it is unknown.
    const qint64 length = ProbeLengthMs(P(kLessonMedia));
    ASSERT_GT(length, 0) << "ffprobe cannot read the lesson media";
    const QString streams = ProbeStreams(P(kLessonMedia));
    EXPECT_TRUE(streams.contains(u"codec_type=video"_s)) << streams.toStdString();
    EXPECT_TRUE(streams.contains(u"codec_type=audio|channels=1"_s)) << streams.toStdString();

    const QueryResult r = Query(P(kLessonScript), kLessonQuery);
    ASSERT_GE(r.rows, 8);
    ASSERT_EQ(r.columns, 9);
    int previousEnd = 0;
    int foreignPos = 0;
    for (int i = 0; i < r.rows; ++i) {
        SCOPED_TRACE(i);
        const int start = Cell(r, i, 1).toInt();
        const int end = Cell(r, i, 2).toInt();
        const QString foreign = Cell(r, i, 7);
        const QString chinese = Cell(r, i, 8);
        EXPECT_EQ(Cell(r, i, 0).toInt(), i);
        // Sentences may touch but not overlap, and the next line asks for more than half a second
        // each. A sentence from 1000 to 1500 ms would fail, one to 1501 ms would pass.
        EXPECT_GE(start, previousEnd);
        EXPECT_GT(end, start + 500);
        EXPECT_LE(end, length);
        previousEnd = end;
        // Sentence i is line i of the transcript: its text carries its own one line break.
        EXPECT_TRUE(foreign.endsWith(u'\n'));
        EXPECT_EQ(foreign.count(u'\n'), 1);
        EXPECT_TRUE(HasKana(foreign)) << foreign.toStdString();
        // Positions count characters in the joined transcript, line breaks included, while the
        // stored length leaves the break out. If the first text has 12 characters and a break, it
        // is stored with position 0 and length 12, and the second must start at 13.
        EXPECT_EQ(Cell(r, i, 3).toInt(), foreignPos);
        EXPECT_EQ(Cell(r, i, 4).toInt(), foreign.size() - 1);
        foreignPos += foreign.size();
        EXPECT_FALSE(chinese.trimmed().isEmpty());
        EXPECT_NE(chinese.trimmed(), u"tmpchntxt"_s);
        EXPECT_FALSE(foreign.contains(u'*') || chinese.contains(u'*'));
    }

    // Stored as UTF-8, as every file the program ships or writes.
    CSqliteDb db;
    // The rows are read again as blobs because the check needs the stored bytes; text already
    // decoded into a QString no longer shows whether they were valid UTF-8.
    ASSERT_TRUE(db.Open(P(kLessonScript), CSqliteDb::OpenMode::ReadOnly));
    CSqliteStatement st(db, u"select fgntxt, chntxt from tablename"_s);
    while (st.Step() == SQLITE_ROW) {
        EXPECT_TRUE(IsValidUtf8(st.ColumnBlob(0)));
        EXPECT_TRUE(IsValidUtf8(st.ColumnBlob(1)));
    }
}

// The lesson's sound as 16-bit mono samples at `rate`, decoded by ffmpeg.
QList<qint16> DecodeAudio(const QString& path, int rate)
{
    QProcess p;
    // The final "-" sends the raw samples to standard output, without any header, and "-ac 1"
    // mixes the channels down to one. Failure gives an empty list, which the caller asserts
    // against.
    p.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-i"_s, path, u"-f"_s, u"s16le"_s, u"-ac"_s,
                          u"1"_s, u"-ar"_s, QString::number(rate), u"-"_s});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QByteArray pcm = p.readAllStandardOutput();
    QList<qint16> samples(pcm.size() / 2);
    // Joins two bytes, low byte first: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1. The
    // uchar casts matter, since a signed low byte of 0x80 or more would spread its sign over the
    // high byte.
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = qint16(uchar(pcm[2 * i]) | uchar(pcm[2 * i + 1]) << 8);
    return samples;
}

TEST(SampleLesson, TimesMatchTheSpeech)
{
    constexpr int kRate = 22050;
    const QList<qint16> audio = DecodeAudio(P(kLessonMedia), kRate);
    ASSERT_FALSE(audio.isEmpty()) << "ffmpeg cannot decode the lesson media";
    // Returns the loudest absolute sample in a window whose end is exclusive; 100 ms are 2205
    // samples at this rate. A window that is empty or lies past the audio gives 0. The widening to
    // qsizetype comes before the multiplication, because an int would overflow from about 97
    // seconds on.
    auto peak = [&audio](int fromMs, int toMs) {
        int peak = 0;
        for (qsizetype i = qsizetype(fromMs) * kRate / 1000;
             i < qsizetype(toMs) * kRate / 1000 && i < audio.size(); ++i)
            peak = std::max(peak, std::abs(int(audio[i])));
        return peak;
    };
    // Silence between the sentences; speech from the first to the last 100 ms of each.
    int previousEnd = 0;
    for (const Sentence& s : LessonSentences()) {
        SCOPED_TRACE(s.foreign.toStdString());
        // The margin of 40 ms on both sides allows for small timing differences at the edges. A
        // gap of 80 ms or less leaves an empty window, which counts as silent.
        EXPECT_LT(peak(previousEnd + 40, s.start - 40), 200);
        EXPECT_GT(peak(s.start, s.start + 100), 2000);
        // The bar is lower at the end than at the start, so a sentence may fade out but must still
        // be audible in its last 100 ms.
        EXPECT_GT(peak(s.end - 100, s.end), 300);
        previousEnd = s.end;
    }
    // The stretch after the last sentence must be silent too, up to the end of the audio, so
    // speech without a sentence is noticed there as well.
    EXPECT_LT(peak(previousEnd + 40, int(audio.size() * 1000 / kRate)), 200);
}

TEST(SampleLesson, OccurrenceTokensPointAtTheirSentences)
{
    const QList<Sentence> sentences = LessonSentences();
    ASSERT_FALSE(sentences.isEmpty());
    // Each table is paired with the name its first column must have, which cells.value(0) reads
    // from the header row.
    for (const auto& [table, column] : {std::pair{u"wordlist"_s, u"stroriginalword"_s},
                                        std::pair{u"phaselist"_s, u"stroriginalphase"_s}}) {
        const QueryResult r = Query(P(kLessonScript), u"select * from "_s + table + u" ;"_s);
        ASSERT_GE(r.rows, 3) << table.toStdString();
        EXPECT_EQ(r.cells.value(0), column);
        for (int i = 0; i < r.rows; ++i) {
            const QString word = Cell(r, i, 0);
            SCOPED_TRACE(word.toStdString());
            // The lesson word list keeps words longer than 2 bytes without digits.
            EXPECT_GT(Cp936Length(word), 2);
            EXPECT_FALSE(word.contains(QRegularExpression(u"[0-9]"_s)));
            const QList<Token> tokens = ParseTokens(Cell(r, i, 1));
            ASSERT_FALSE(tokens.isEmpty());
            for (const Token& t : tokens) {
                // The line number is asserted before it is used as an index, since a bad one would
                // read outside the sentence list.
                ASSERT_GE(t.line, 0);
                ASSERT_LT(t.line, sentences.size());
                const QString line = WithoutBlanks(sentences[t.line].foreign);
                // Takes a token back to its text: with the stripped line "Aあい" and offset 3 the
                // index is 2, so the form must be "い". An offset inside a character gives -1 and
                // stops the test.
                const int at = CharIndexAtCp936Offset(line, t.offset);
                ASSERT_GE(at, 0) << t.offset;
                EXPECT_EQ(line.mid(at, t.form.size()), t.form) << line.toStdString();
            }
        }
    }
}

TEST(SampleLesson, SubRipCopyHoldsTheSameLesson)
{
    EXPECT_TRUE(ReadAll(P(kSrtMedia)) == ReadAll(P(kLessonMedia)));
    const QByteArray bytes = ReadAll(P(kSrtFile));
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(IsValidUtf8(bytes));
    ASSERT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');

    static const QRegularExpression timeLine(
        u"^(\\d{2}):(\\d{2}):(\\d{2}),(\\d{3}) --> (\\d{2}):(\\d{2}):(\\d{2}),(\\d{3})$"_s);
    // Turns four neighbouring captures into milliseconds, from group 1 for the start and group 5
    // for the end. "00:01:02,345" gives 60000 + 2000 + 345 = 62345.
    auto ms = [](const QRegularExpressionMatch& m, int first) {
        return m.captured(first).toInt() * 3600000 + m.captured(first + 1).toInt() * 60000
               + m.captured(first + 2).toInt() * 1000 + m.captured(first + 3).toInt();
    };
    // Cues: number, time line, Chinese line, Japanese line, blank line.
    const QList<Sentence> sentences = LessonSentences();
    qsizetype at = 0;
    int cue = 0;
    // Each cue takes exactly five lines. The line break closing the file leaves one more empty
    // entry after the split: two cues give 11 entries, the loop stops at index 10, and the final
    // check expects 10 + 1.
    while (at + 4 < lines.size()) {
        SCOPED_TRACE(cue);
        EXPECT_EQ(lines[at], QString::number(cue + 1));
        const auto m = timeLine.match(lines[at + 1]);
        ASSERT_TRUE(m.hasMatch()) << lines[at + 1].toStdString();
        ASSERT_LT(cue, sentences.size());
        EXPECT_EQ(ms(m, 1), sentences[cue].start);
        EXPECT_EQ(ms(m, 5), sentences[cue].end);
        EXPECT_EQ(lines[at + 2], sentences[cue].chinese.trimmed());
        EXPECT_EQ(lines[at + 3], sentences[cue].foreign.trimmed());
        EXPECT_TRUE(lines[at + 4].isEmpty());
        at += 5;
        ++cue;
    }
    EXPECT_EQ(cue, sentences.size());
    // Nothing after the last cue but the end of the file.
    EXPECT_EQ(at + 1, lines.size());
}

TEST(Dictionary, HoldsEveryWordOfTheLessonAndTheExamLists)
{
    QStringList keys;
    // The name `table` holds the path of the database here; the table itself is named in the SQL.
    // Both the listed word and the form used in the sentence become keys, so a learner can look up
    // either.
    for (const auto& [table, sql] :
         {std::pair{kLessonScript, u"select * from wordlist ;"_s},
          std::pair{kLessonScript, u"select * from phaselist ;"_s}}) {
        const QueryResult r = Query(P(table), sql);
        for (int i = 0; i < r.rows; ++i) {
            keys << Cell(r, i, 0);
            for (const Token& t : ParseTokens(Cell(r, i, 1)))
                keys << t.form; // the form as the sentence has it
        }
    }
    for (const QString& sql :
         {u"select stroriginalword from outlineword order by stroriginalword;"_s,
          u"select stroriginalword from realexamword order by stroriginalword ;"_s,
          u"select stroriginalphase from realexamphase order by stroriginalphase ;"_s}) {
        const QueryResult r = Query(P(kExamLists), sql);
        EXPECT_GE(r.rows, 10) << sql.toStdString();
        for (int i = 0; i < r.rows; ++i) {
            // Only the length check ignores surrounding blanks. The key is looked up as it is
            // stored.
            EXPECT_GE(Cp936Length(Cell(r, i, 0).trimmed()), 2);
            keys << Cell(r, i, 0);
        }
    }
    // Many forms equal their listed word or recur in several lists; each distinct key is looked up
    // once.
    keys.removeDuplicates();

    CSqliteDb db;
    ASSERT_TRUE(db.Open(P(kDictionary), CSqliteDb::OpenMode::ReadOnly));
    CSqliteStatement st(db, u"select detailtxt from oxford7 where keyword = ?"_s);
    ASSERT_TRUE(st.IsValid());
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        // One prepared statement serves all keys. SQLite refuses to bind to a statement that has
        // been stepped and not reset, so Reset() has to come before Bind().
        st.Reset();
        st.Bind(1, key);
        ASSERT_EQ(st.Step(), SQLITE_ROW);
        const QString entry = st.ColumnText(0);
        // Line breaks are stored as backslash and n, apostrophes as "*".
        EXPECT_TRUE(entry.contains(u"\\n"_s));
        EXPECT_FALSE(entry.contains(u'\n') || entry.contains(u'\''));
        EXPECT_TRUE(entry.contains(key));
        EXPECT_TRUE(IsValidUtf8(st.ColumnBlob(0)));
    }
}

TEST(TalkCatalogue, ListsTheSampleLessonInTheCatalogueSchema)
{
    const QueryResult all = Query(P(kCatalogue), u"select * from tablename ;"_s);
    ASSERT_GE(all.rows, 1);
    ASSERT_EQ(all.columns, 12);
    EXPECT_EQ(all.cells.value(0), u"id"_s);
    // The sort keys and the category filter of the talk list are columns of the table.
    for (const QString& key : {u"id"_s, u"speaker"_s, u"title"_s, u"vedioname"_s, u"duration"_s,
                               u"wordfrq"_s}) {
        // A sort key that is no column makes the query itself fail, which Query() records; the row
        // count then confirms that sorting loses nothing.
        const QueryResult r = Query(P(kCatalogue), u"select * from tablename order by  "_s + key
                                                       + u" desc;"_s);
        EXPECT_EQ(r.rows, all.rows) << key.toStdString();
    }
    const QueryResult other = Query(
        P(kCatalogue), u"select * from tablename where  categoryid = 99  order by  id desc;"_s);
    ASSERT_GE(other.rows, 1);

    // The catalogue may list talks whose media is not in the folder, so a missing file is no
    // failure. At least one row must have both its media and its lesson database.
    bool sampleListed = false;
    for (int i = 0; i < all.rows; ++i) {
        const QString media = Cell(all, i, 8);
        SCOPED_TRACE(media.toStdString());
        EXPECT_TRUE(media.endsWith(u".mp4"_s));
        EXPECT_FALSE(media.contains(u'/'));
        EXPECT_GT(Cell(all, i, 2).toInt(), 0); // word count
        for (int c : {4, 5, 6, 7})
            EXPECT_FALSE(Cell(all, i, c).isEmpty()) << c;
        // Media and lesson database lie directly in the library folder.
        const QString mediaPath = P(u"Playlist/"_s + media);
        // The lesson database is found by name alone: Lesson01_Weekend.mp4 leads to
        // Lesson01_Weekend.script in the same folder.
        QString lessonPath = mediaPath;
        lessonPath.replace(u".mp4"_s, u".script"_s);
        if (QFile::exists(mediaPath) && QFile::exists(lessonPath))
            sampleListed = true;
    }
    EXPECT_TRUE(sampleListed);

    const QueryResult famous = Query(P(kCatalogue), u"select strfamousid from famousid ;"_s);
    ASSERT_GE(famous.rows, 1);
    // Compares with the first row of the unsorted "select *", so the order of rows in the shipped
    // table matters here.
    EXPECT_EQ(Cell(famous, 0, 0).trimmed(), Cell(all, 0, 0));

    // The word-frequency rebuild rewrites `wordfrq` by id.
    QTemporaryDir tmp;
    // The update runs on a copy, because the layout test demands that the program folder stays
    // byte for byte equal to the source.
    const QString copy = tmp.filePath(u"ZellINFO.script"_s);
    ASSERT_TRUE(QFile::copy(P(kCatalogue), copy));
    CSqliteDb db;
    ASSERT_TRUE(db.Open(copy, CSqliteDb::OpenMode::ReadWrite));
    // The id is put into the statement without quotes, so it must be a number.
    ASSERT_TRUE(db.Exec(u"update tablename set wordfrq = 7 where id = "_s + Cell(all, 0, 0) + u";"_s));
    QueryResult after;
    ASSERT_TRUE(db.QueryAll(u"select wordfrq from tablename where id = "_s + Cell(all, 0, 0), after));
    EXPECT_EQ(Cell(after, 0, 0), u"7"_s);
}

TEST(BlankScript, HasTheLessonTablesAndNoRows)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(P(kBlankScript), CSqliteDb::OpenMode::ReadOnly));
    for (const QString& table : {u"tablename"_s, u"wordlist"_s, u"phaselist"_s})
        EXPECT_TRUE(db.TableExists(table)) << table.toStdString();
    // Runs the lesson reader's own statement, so a blank script lacking one of its columns fails
    // here even though it has no rows.
    for (const QString& sql : {kLessonQuery, u"select * from wordlist ;"_s,
                               u"select * from phaselist ;"_s}) {
        QueryResult r;
        ASSERT_TRUE(db.QueryAll(sql, r)) << sql.toStdString();
        EXPECT_EQ(r.rows, 0);
    }
    QueryResult r;
    ASSERT_TRUE(db.QueryAll(kLessonQuery, r));
    // The column count must be reported for an empty result too.
    EXPECT_EQ(r.columns, 9);
}

TEST(CommonData, BlankAssIsAnEmptySubtitle)
{
    const QByteArray bytes = ReadAll(P(u"AppData/CommonData/Blank.ass"_s));
    ASSERT_TRUE(IsValidUtf8(bytes));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes);
    // A missing section gives -1, which cannot be greater than the position before it, so the
    // order checks also prove that each section exists.
    const qsizetype info = text.indexOf(u"[Script Info]\n"_s);
    const qsizetype styles = text.indexOf(u"[V4+ Styles]\n"_s);
    const qsizetype events = text.indexOf(u"[Events]\n"_s);
    EXPECT_EQ(info, 0);
    EXPECT_GT(styles, info);
    EXPECT_GT(events, styles);
    EXPECT_TRUE(text.contains(u"ScriptType:v4.00+\n"_s));
    EXPECT_TRUE(text.contains(u"\nStyle: Default,"_s));
    // The search starts at the events section because the styles section may have a Format line of
    // its own.
    EXPECT_TRUE(text.mid(events).contains(u"\nFormat: Layer, Start, End, Style,"_s));
    EXPECT_FALSE(text.contains(u"Dialogue:"_s));
}

TEST(CommonData, CompleteWavIsAShortPcmSound)
{
    const QByteArray wav = ReadAll(P(u"AppData/CommonData/complete.wav"_s));
    // The readers below index the header without bounds checks, so the 44 bytes must be there
    // first.
    ASSERT_GE(wav.size(), 44);
    // WAV numbers are stored low byte first, and u32 is built from two u16 reads: the bytes 44 AC
    // 00 00 give 0xAC44, which is 44100.
    auto u16 = [&wav](int at) { return quint16(uchar(wav[at]) | uchar(wav[at + 1]) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    EXPECT_EQ(wav.mid(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes, the tag and the size itself. The data size
    // further down leaves out the whole 44-byte header, so no other chunk may precede or follow
    // the samples.
    EXPECT_EQ(u32(4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1); // PCM
    const int channels = u16(22);
    const quint32 rate = u32(24);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    const quint32 data = u32(40);
    EXPECT_EQ(data, quint32(wav.size() - 44));
    // Each sample takes 2 bytes per channel, so 44100 bytes of mono sound at 44100 Hz last 0.5
    // seconds.
    const double seconds = double(data) / (rate * channels * 2);
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 2.0);
}

TEST(CommonData, SiteSettingsLeaveEveryOutsideHostEmpty)
{
    CVelmoraApp app;
    app.BuildAppPaths(ProgramDir());
    app.ApplyStartupDefaults();
    app.LoadSiteSettings();
    const QString* hosts[] = {&app.g_strUpdateServerHost, &app.g_strSubtitleHost,
                              &app.g_strJcDictSite,       &app.g_strSearchDictSite,
                              &app.g_strTranslatorSite,   &app.g_strTranslatorSite2,
                              &app.g_strCloudStartPage,   &app.g_strPanVideoPageD,
                              &app.g_strPanHostLabel,     &app.g_strTalkDownloadFolder,
                              &app.g_strPublisherSite,    &app.g_strTalkDownloadHost,
                              &app.g_strTalkStreamHost};
    for (const QString* h : hosts)
        EXPECT_TRUE(h->isEmpty()) << h->toStdString();
    EXPECT_EQ(app.g_strProductName, u"Velmora"_s);
    EXPECT_EQ(app.g_strEditionId, u"*********"_s);

    // The file names every setting, so whoever fills in a site finds its key.
    QSettings ini(P(u"AppData/CommonData/Settings.ini"_s), QSettings::IniFormat);
    ini.beginGroup(u"Sites"_s);
    // The count ties the file to the array above: a new site setting needs an entry in both. Keys
    // with an empty value count as well.
    EXPECT_EQ(ini.childKeys().size(), std::size(hosts));
    // Groups nest in QSettings, so without this call the next one would look in "Sites/Edition".
    ini.endGroup();
    ini.beginGroup(u"Edition"_s);
    EXPECT_TRUE(ini.childKeys().contains(u"EditionId"_s));
}

TEST(CommonData, HelpPageCoversTheProgram)
{
    const QByteArray bytes = ReadAll(P(u"AppData/Help/Help.html"_s));
    ASSERT_TRUE(IsValidUtf8(bytes));
    const QString html = QString::fromUtf8(bytes);
    EXPECT_TRUE(html.contains(u"<meta charset=\"utf-8\">"_s));
    for (const QString& topic : {u"打开课程"_s, u"对白"_s, u"查词"_s, u"生词库"_s, u"口语练习"_s,
                                 u"单词练习"_s})
        EXPECT_TRUE(html.contains(QRegularExpression(u"<h2[^>]*>[^<]*"_s + topic)))
            << topic.toStdString();
    // Every in-page link has its target.
    static const QRegularExpression link(u"href=\"#([^\"]+)\""_s);
    int links = 0;
    // Counts the links while checking them; the minimum after the loop keeps a page without any
    // links from passing.
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(html.contains(u"id=\""_s + id + u'"')) << id.toStdString();
    }
    EXPECT_GE(links, 6);
}

// Plays the SubRip copy through libvlc with the players' arguments and returns the number of
// subtitle tracks it found on its own, or -1 when it did not play.
int PlayAndCountSubtitleTracks(const QString& config, qint64* length)
{
    // Kept in a variable because args only borrows its characters, and they must live until
    // libvlc_new() has read them.
    const QByteArray configArg = "--config=" + config.toUtf8();
    // libvlc ignores configuration files unless told otherwise, so the first argument is what
    // makes the given one count. The dummy outputs let the media play without a sound device or a
    // window.
    const char* args[] = {"--no-ignore-config", configArg.constData(), "--aout=dummy",
                          "--vout=dummy", "--quiet"};
    libvlc_instance_t* vlc = libvlc_new(int(std::size(args)), args);
    if (vlc == nullptr)
        return -1;
    libvlc_media_t* media = libvlc_media_new_path(vlc, P(kSrtMedia).toUtf8().constData());
    libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
    libvlc_media_player_play(player);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Subtitle tracks become known only during playback, so the count waits until 1.2 seconds have
    // played. The deadline of 10 seconds ends the wait if playback never starts or hangs.
    while (libvlc_media_player_get_time(player) < 1200
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool played = libvlc_media_player_get_time(player) >= 1200;
    // Track count and length are read before the player is stopped, while the media is still open.
    // If no instance could be made, `length` keeps the caller's value.
    const int tracks = libvlc_video_get_spu_count(player);
    *length = libvlc_media_player_get_length(player);
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    libvlc_release(vlc);
    return played ? tracks : -1;
}

TEST(CommonData, PlayerSettingsKeepSubtitleFilesBesideTheMediaOut)
{
    ASSERT_TRUE(QFile::exists(P(kSrtMedia)));
    qint64 length = 0;
    // Zero means that the media played and no subtitle was added; a failed playback gives -1 and
    // cannot be mistaken for it.
    EXPECT_EQ(PlayAndCountSubtitleTracks(P(u"AppData/CommonData/Player.cfg"_s), &length), 0);
    // The length is compared with the lesson media's because the SubRip copy has the same bytes.
    // The 100 ms allow for rounding between libvlc and ffprobe.
    EXPECT_NEAR(double(length), double(ProbeLengthMs(P(kLessonMedia))), 100.0);

    // Without the setting libvlc adds the .srt beside the media: the file is really read.
    QTemporaryDir tmp;
    QFile plain(tmp.filePath(u"Player.cfg"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("[core]\n");
    // Closing writes the buffered text to disk before libvlc opens the file by name.
    plain.close();
    EXPECT_GT(PlayAndCountSubtitleTracks(plain.fileName(), &length), 0);
}

} // namespace
