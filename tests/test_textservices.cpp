/*
 * Runs tables of raw bytes, file bounds and times through the text services and compares each
 * result with a written-out expectation. The same bytes may meet different readers: IsUtf8Text
 * only judges them, DecodeLegacyText also tries marks and a detector, and DecodeDatabaseText knows
 * just UTF-8 and code page 936. Encoded, Utf16 and EncodeCp936 turn readable text into the input
 * bytes of the longer rows. The later tests cover bounded file reading, play times, dates, random
 * numbers and replacement pairs, and share no state with the decoding tests beyond two constants.
 */
#include "core/codepage.h"
#include "core/velmora.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <climits>
#include <memory>
#include <set>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

struct BytesCase
{
    const char* name;
    QByteArray bytes;
    bool isUtf8Text; // the old program's test: well-formed and not pure ASCII
    QString decoded; // what a reader of an old text file gets; null: not checked
};

// These two characters are E6 B5 8B E8 AF 95 in UTF-8 and B2 E2 CA D4 in code page 936, so one
// expected text serves rows of both encodings.
const QString kCeShi = u"测试"_s;
// One replacement character stands for one undecodable piece: B2 E2 CA gives the character of B2
// E2 and then a single mark for the lone CA.
const QString kBad = QString(QChar::ReplacementCharacter);

TEST(TextServices, Utf8TestAndLegacyDecodingOfRawBytes)
{
    // A literal is split where a hex digit follows an escape: "\xBF" written together with "abc"
    // would be read as one long escape.
    const BytesCase cases[] = {
        {"pure ASCII", "abc", false, u"abc"_s},
        {"empty", "", false, u""_s},
        {"UTF-8", "\xE6\xB5\x8B\xE8\xAF\x95", true, kCeShi},
        {"UTF-8 with BOM", "\xEF\xBB\xBF\xE6\xB5\x8B\xE8\xAF\x95", true, kCeShi},
        {"ASCII with BOM",
         "\xEF\xBB\xBF"
         "abc",
         true, u"abc"_s},
        {"UTF-8 kana among ASCII", "a\xE3\x81\x82z", true, u"aあz"_s},
        {"code page 936", "\xB2\xE2\xCA\xD4", false, kCeShi},
        {"code page 936 kana", "\xA4\xA2\xA4\xA4", false, u"あい"_s},
        // Valid UTF-8 is taken before any code-page guess (these bytes are also 936 text).
        {"UTF-8 before any guess", "\xE4\xB8\xAD\xE4\xB8\xAD", true, u"中中"_s},
        // Bytes that are not UTF-8 are code page 936, even when they start like UTF-8.
        {"UTF-8 cut inside a sequence", "\xE6\xB5", false, u"娴"_s},
        {"code page 936 cut inside a character", "\xB2\xE2\xCA", false, u"测"_s + kBad},
        {"stray continuation byte", "a\x80", false, u"a"_s + kBad},
        {"byte FE", "\xFE", false, kBad},
        {"lead byte then ASCII",
         "\xE6"
         "ab",
         false, u"鎍b"_s},
        // The old lead-byte table takes five-byte forms.
        {"five-byte form", "\xF8\x88\x80\x80\x80", true, QString()},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CVelmoraApp::IsUtf8Text(c.bytes.constData(), c.bytes.size()), c.isUtf8Text);
        // Null and empty differ here: u""_s is empty but not null, so the empty row is still
        // decoded, while the five-byte row with its QString() is only judged.
        if (!c.decoded.isNull()) {
            EXPECT_EQ(DecodeLegacyText(c.bytes), c.decoded);
        }
    }
    // A null pointer must be refused even with a length of 3, before any byte is looked at.
    EXPECT_FALSE(CVelmoraApp::IsUtf8Text(nullptr, 3));
}

QByteArray Encoded(const char* encoding, const QString& text)
{
    // Qt gets encodings such as Shift_JIS and Big5 from ICU. In a build without it the encoder is
    // invalid, and the next line names the encoding that is lacking.
    QStringEncoder encoder(encoding);
    EXPECT_TRUE(encoder.isValid()) << encoding;
    // encode() returns a lazy object that refers to the encoder; turning it into the returned
    // QByteArray does the work while the encoder still exists.
    return encoder.encode(text);
}

QByteArray Utf16(QStringConverter::Encoding encoding, const QString& text)
{
    // The mark has to be asked for, since an encoder writes none by default, and it is by the mark
    // that these rows are to be recognised.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

TEST(TextServices, UsersTextFilesAreDecodedByMarkThenUtf8ThenDetectorThenCodePage936)
{
    const QString lesson = u"1\n00:00:01,500 --> 00:00:03,250\n你好，欢迎来到这里\n"
                           u"こんにちは、ようこそ\n\n2\n00:00:04,000 --> 00:00:05,000\n我们走吧\n"
                           u"さあ、行きましょう\n"_s;
    const QString coffee = u"コーヒーを飲みましょう。我们去喝咖啡吧。"_s;
    const QString japanese = u"こんにちは、ようこそ。今日はいい天気ですね。"_s;
    const QString chinese = u"這是一個比較長的繁體中文句子，用來測試編碼檢測。"_s;
    const QString french = u"Ça va très bien, merci beaucoup à vous, café crème"_s;
    // The row cut inside a unit holds FF FE 4B 6D and then the byte of 'x': the fifth byte is half
    // a unit and must come out as one replacement character.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString decoded;
    } cases[] = {
        {"UTF-16 LE with CRLF", Utf16(QStringConverter::Utf16LE, u"测试\r\nテスト\r\n"_s),
         u"测试\r\nテスト\r\n"_s},
        {"UTF-16 BE with CRLF", Utf16(QStringConverter::Utf16BE, u"测试\r\nテスト\r\n"_s),
         u"测试\r\nテスト\r\n"_s},
        {"UTF-16 LE cut inside a unit", Utf16(QStringConverter::Utf16LE, u"测"_s) + 'x',
         u"测"_s + kBad},
        {"UTF-8 mark decides over bad bytes",
         "\xEF\xBB\xBF"
         "a\xB2",
         u"a"_s + kBad},
        {"Shift-JIS", Encoded("Shift_JIS", japanese), japanese},
        {"Big5", Encoded("Big5", chinese), chinese},
        {"Windows-1252", Encoded("windows-1252", french), french},
        {"short Windows-1252", Encoded("windows-1252", u"Müller schön"_s), u"Müller schön"_s},
        // Kanji and kana of EUC-JP are all shaped like GB2312.
        {"EUC-JP", Encoded("EUC-JP", u"日本語字幕テスト"_s), u"日本語字幕テスト"_s},
        {"EUC-JP sentence", Encoded("EUC-JP", japanese), japanese},
        {"code page 936 sentence", EncodeCp936(u"我们今天去学校上课，你来吗？"_s),
         u"我们今天去学校上课，你来吗？"_s},
        // Kana sit where EUC-JP has them; the detector's guess must not win over 936.
        {"code page 936 lesson with kana", EncodeCp936(lesson), lesson},
        {"code page 936 with a GBK-only character", EncodeCp936(coffee), coffee},
        // The detector takes this one for another encoding that also reads it soundly.
        {"short code page 936 line with a GBK-only character",
         EncodeCp936(u"ボールペンを貸してください。"_s), u"ボールペンを貸してください。"_s},
        // Too short to tell: 936 as ever.
        {"short Shift-JIS", Encoded("Shift_JIS", u"日本語"_s), u"擔杮岅"_s},
        // An overlong form is no UTF-8: "/" written in two bytes.
        {"overlong UTF-8", "\xC0\xAF", u"蜡"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeLegacyText(c.bytes), c.decoded) << c.name;
}

// Stored text gets no detector and no UTF-16 mark: FF FE, which would open a UTF-16 text file, is
// here two bad bytes and gives two replacement characters.
TEST(TextServices, DatabaseTextIsUtf8ElseCodePage936WithoutGuessing)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString decoded;
    } cases[] = {
        {"UTF-8", "\xE6\xB5\x8B\xE8\xAF\x95", kCeShi},
        {"code page 936", "\xB2\xE2\xCA\xD4", kCeShi},
        {"Shift-JIS reads as 936", Encoded("Shift_JIS", u"日本語字幕テスト"_s),
         u"擔杮岅帤枊僥僗僩"_s},
        {"overlong UTF-8", "\xC0\xAF", u"蜡"_s},
        {"UTF-16 mark is no mark here", "\xFF\xFE", kBad + kBad},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDatabaseText(c.bytes), c.decoded) << c.name;
}

// A file's told size only decides the buffer: /proc files tell 0 and are still read whole, or
// refused once they pass the bound.
TEST(TextServices, TextFilesAreReadUpToTheirBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ten = dir.filePath(u"ten.txt"_s);
    QFile file(ten);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("0123456789") == 10);
    // Closing flushes the buffered ten bytes; until then the function under test could find the
    // file shorter.
    file.close();
    const QString status = u"/proc/self/status"_s;
    // The rows for this path mean something only while the system tells size 0 for a file that has
    // content, so the test stops here otherwise.
    ASSERT_EQ(QFileInfo(status).size(), 0);
    const struct
    {
        QString path;
        // The bound is inclusive: ten bytes pass a bound of 10 and are TooLarge for 9.
        qint64 bound;
        TextFileRead result;
        QByteArray head; // what the bytes read start with
    } cases[] = {
        {ten, 10, TextFileRead::Read, "0123456789"},
        {ten, 9, TextFileRead::TooLarge, ""},
        {status, 1 << 20, TextFileRead::Read, "Name:"},
        {status, 100, TextFileRead::TooLarge, ""},
        // Its first read fills the buffer its told size made: the bound shows only by reading on.
        {status, 1, TextFileRead::TooLarge, ""},
        {dir.path(), 1 << 20, TextFileRead::Unopenable, ""},
        {dir.filePath(u"none.txt"_s), 1 << 20, TextFileRead::Unopenable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.bound));
        // Filled beforehand, so that a refused or failed read shows whether it empties the
        // caller's buffer.
        QByteArray bytes = "left over";
        EXPECT_EQ(ReadTextFileBytes(c.path, c.bound, bytes), c.result);
        EXPECT_TRUE(bytes.startsWith(c.head));
        // Every array starts with an empty head, so the line above proves nothing for the failing
        // rows; this one demands that they leave no bytes.
        EXPECT_EQ(bytes.isEmpty(), c.head.isEmpty());
    }
    QByteArray bytes;
    ASSERT_EQ(ReadTextFileBytes(status, 1 << 20, bytes), TextFileRead::Read);
    // A later line and the closing line break show that reading went on to the end, which the
    // "Name:" head alone would not.
    EXPECT_TRUE(bytes.endsWith('\n') && bytes.contains("\nPid:"));
}

TEST(TextServices, ConversionsKeepTextsAsTheyAre)
{
    CVelmoraApp app;
    const QString text = u"测试 テスト 'x'"_s;
    // The result is still a QString of the same two characters; the six UTF-8 bytes appear only
    // through toUtf8().
    EXPECT_EQ(app.AnsiToUtf8(kCeShi).toUtf8(), QByteArray("\xE6\xB5\x8B\xE8\xAF\x95"));
    EXPECT_EQ(app.Utf8ToAnsi(app.AnsiToUtf8(text)), text);
    EXPECT_EQ(app.FileApiTextToUtf8(text), text);
    EXPECT_EQ(app.ConvertCodePage(text, 65001, 0), text);
    EXPECT_EQ(EncodeCp936(kCeShi), QByteArray("\xB2\xE2\xCA\xD4"));
}

TEST(TextServices, FormatPlayTime)
{
    // Parts of a second are cut off, so 9999 gives 00:09, and minutes never turn into hours:
    // 6000000 ms are 6000 s, or 100:00. Negative times count as zero, down to LLONG_MIN, which has
    // no positive counterpart.
    const struct
    {
        qint64 ms;
        QString text;
    } cases[] = {
        {0, u"00:00"_s},        {999, u"00:00"_s},   {9999, u"00:09"_s},
        {59999, u"00:59"_s},    {61000, u"01:01"_s}, {600000, u"10:00"_s},
        {6000000, u"100:00"_s}, {-1, u"00:00"_s},    {LLONG_MIN, u"00:00"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVelmoraApp::FormatPlayTime(c.ms), c.text) << c.ms;
}

TEST(TextServices, DateDigitsAreUnpadded)
{
    EXPECT_EQ(CVelmoraApp::FormatDateDigits(QDate(2014, 9, 7)), u"201497"_s);
    // Without padding the digits are not unique: 11 January 2014 would give 2014111 as well.
    EXPECT_EQ(CVelmoraApp::FormatDateDigits(QDate(2014, 11, 1)), u"2014111"_s);
    EXPECT_EQ(CVelmoraApp::FormatDateDigits(QDate(2023, 12, 31)), u"20231231"_s);
    CVelmoraApp app;
    // GetDateString reads the clock itself, so the date is taken before and after it; a midnight
    // passing in between then cannot fail the test.
    const QString before = CVelmoraApp::FormatDateDigits(QDate::currentDate());
    const QString today = app.GetDateString();
    const QString after = CVelmoraApp::FormatDateDigits(QDate::currentDate());
    EXPECT_TRUE(today == before || today == after);
}

TEST(TextServices, RandomBelow)
{
    CVelmoraApp app;
    // Zero is the exception to the range: it gives 1, which is not below the bound.
    EXPECT_EQ(app.RandomBelow(0), 1);
    EXPECT_EQ(app.RandomBelow(1), 0);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = app.RandomBelow(5);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5);
        seen.insert(v);
        // A negative bound counts by its size, so -5 gives 0 to 4 like 5.
        const int w = app.RandomBelow(-5);
        ASSERT_GE(w, 0);
        ASSERT_LT(w, 5);
        // The size of INT_MIN does not fit an int, and every int is below it, so only a negative
        // result could be wrong.
        const int big = app.RandomBelow(INT_MIN);
        ASSERT_GE(big, 0);
    }
    // In 2000 draws each of the five values must have turned up, so a generator stuck on some of
    // them fails.
    EXPECT_EQ(seen.size(), 5u);
}

TEST(TextServices, ReplacePairs)
{
    CVelmoraApp app;
    EXPECT_EQ(app.ApplyReplacePairs(u"a.b.c"_s), u"a.b.c"_s); // the list starts empty
    // Find and replacement texts alternate in one flat list. "a.b.c" becomes "a-b-c" by the first
    // pair and "aB-c" by the second, which finds its "-b" only because the first has already run.
    app.m_arrReplacePairs = {u"."_s, u"-"_s, u"-b"_s, u"B"_s, u""_s, u"x"_s, u"c"_s};
    // Pairs in order, an empty find text matches nothing, an unpaired last entry is ignored.
    EXPECT_EQ(app.ApplyReplacePairs(u"a.b.c"_s), u"aB-c"_s);
}

} // namespace
