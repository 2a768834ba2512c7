/*
 * Checks how WriteAssFiles turns the sentence table and its two text lists into three subtitle
 * files: both languages, the foreign one and the Chinese one. The fixture gives each test a
 * temporary folder and a lesson of three sentences; a test then changes settings, templates or the
 * table, writes, and reads the files back. The paths have to be fetched again after each write,
 * since every call moves them on to a new number. Time formatting is also tested alone, without
 * files.
 */
#include "core/velmora.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// GoogleTest finds this by argument-dependent lookup, which searches the namespace of QString, the
// global one. Inside the unnamed namespace below it would not be found, and failures would not
// show readable text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A file that cannot be opened reads as empty, so two missing files compare equal. Callers need a
// separate check that the content is not empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AssFiles : public ::testing::Test
{
protected:
    // Runs before each test on a new object, so file numbers start afresh every time.
    // BuildAppPaths needs the closing slash. The defaults supply order engchn, colour White and
    // size 16, which tests rely on unless they set their own.
    void SetUp() override
    {
        app->BuildAppPaths(dir.path() + u'/');
        app->ApplyStartupDefaults();
        // The texts carry what the writer has to deal with: closing newlines, italic tags, an
        // asterisk standing for an apostrophe, and a literal \N line break. The times cover
        // seconds, minutes and more than an hour.
        const struct
        {
            int start, end;
            QString foreign, chinese;
        } lesson[] = {
            {1500, 3250, u"こんにちは、<i>田中</i>です。\n"_s, u"你好，我是田中。\n"_s},
            {61005, 65000, u"It*s ok.\n"_s, u"没关系。\n"_s},
            {3723456, 3725000, u"行きましょう\\Nまた明日\n"_s, u"走吧\n"_s},
        };
        int i = 0;
        for (const auto& s : lesson) {
            // Record, foreign line and Chinese line of a sentence share one index, so the three
            // are filled in step and the count is set to match afterwards.
            app->SentenceRecords[size_t(i)] = {i, s.start, s.end, 0, 0, 0, 0};
            app->ForeignLines << s.foreign;
            app->ChineseLines << s.chinese;
            ++i;
        }
        app->g_nSentenceCount = i;
    }

    // The dialogue lines of a written file.
    QStringList Dialogues(const QString& path)
    {
        // Header lines and the empty piece after the last newline are dropped. A missing file
        // gives an empty list, so check the size or use value() where the file may not exist.
        QStringList lines = QString::fromUtf8(ReadAll(path)).split(u'\n');
        lines.removeIf([](const QString& l) { return !l.startsWith(u"Dialogue: "); });
        return lines;
    }

    // Declared before app, so the folder is removed only after the object is gone.
    QTemporaryDir dir;
    std::unique_ptr<CVelmoraApp> app = std::make_unique<CVelmoraApp>();
};

TEST_F(AssFiles, ThreeFilesOfALessonMatchTheGoldenFiles)
{
    app->WriteAssFiles(u"unused.script"_s);
    const QString script = dir.path() + u"/AppData/Temp/Script/"_s;
    EXPECT_EQ(app->g_nAssFileNumber, 1);
    EXPECT_EQ(app->g_strAssBothPath, script + u"Both1.ass");
    EXPECT_EQ(app->g_strAssEngPath, script + u"Eng1.ass");
    EXPECT_EQ(app->g_strAssChnPath, script + u"Chn1.ass");
    // The environment variable must name the source tree; without it the golden files are not
    // found and the assertion on empty content stops the test.
    const QString golden = qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/tests/data/ass/"_s;
    for (const QString& name : {u"Both1.ass"_s, u"Eng1.ass"_s, u"Chn1.ass"_s}) {
        const QByteArray expected = ReadAll(golden + name);
        ASSERT_FALSE(expected.isEmpty()) << name.toStdString();
        EXPECT_EQ(ReadAll(script + name), expected) << name.toStdString();
    }
    // Nothing is left under a temporary name.
    EXPECT_EQ(QDir(script).entryList(QDir::Files).size(), 3);
}

TEST_F(AssFiles, OrderColourAndSize)
{
    app->g_strSubtitleOrder = u"chneng"_s;
    app->g_strSubtitleColor = u"HighGreen"_s;
    app->g_strSubtitleSize = u"12"_s;
    app->WriteAssFiles(QString());
    const QString both = QString::fromUtf8(ReadAll(app->g_strAssBothPath));
    EXPECT_TRUE(both.contains(u"Style: Default,微软雅黑,16,&H00458B00,&H00458B00,&H00000000,"
                              u"&H00FFFF,0,0,0,0,100,100,0,0.00,1,1,0,2,5,5,5,134\n\n[Events]"_s));
    // Index 1 is the second sentence. Its start of 61005 ms is written as 0:01:01.00, the Chinese
    // text comes first under chneng, and "It*s" has become "It's".
    EXPECT_EQ(
        Dialogues(app->g_strAssBothPath).value(1),
        u"Dialogue: 0,0:01:01.00,0:01:05.00,*Default,NTP,0000,0000,0000,,没关系。\\N It's ok."_s);

    // White is the only row whose two fields differ. Names are case-sensitive: "white" and the
    // unlisted "Purple" both get the same fields as GoldYellow.
    const std::pair<QString, QString> colours[] = {
        {u"White"_s, u"&H00FFFFFF,&HF0000000"_s},     {u"WeakYellow"_s, u"&H004EEE94,&H004EEE94"_s},
        {u"WeakZhiSe"_s, u"&H00FF6A6A,&H00FF6A6A"_s}, {u"WeakGray"_s, u"&H00C6E2FF,&H00C6E2FF"_s},
        {u"Green"_s, u"&H007FFF00,&H007FFF00"_s},     {u"QingSe"_s, u"&H00EEE685,&H00EEE685"_s},
        {u"Yellow"_s, u"&H0063B8FF,&H0063B8FF"_s},    {u"GoldYellow"_s, u"&H0000BFFF,&H0000BFFF"_s},
        {u"Pink"_s, u"&H00CD69C9,&H00CD69C9"_s},      {u"white"_s, u"&H0000BFFF,&H0000BFFF"_s},
        {u"Purple"_s, u"&H0000BFFF,&H0000BFFF"_s},
    };
    for (const auto& [name, fields] : colours) {
        app->g_strSubtitleColor = name;
        app->g_strSubtitleSize = u"16"_s;
        app->WriteAssFiles(QString());
        EXPECT_TRUE(QString::fromUtf8(ReadAll(app->g_strAssEngPath))
                        .contains(u"Style: Default,微软雅黑,20,"_s + fields + u",&H00000000,"))
            << name.toStdString();
    }
}

TEST_F(AssFiles, ADamagedFontSizeDoesNotOverflow)
{
    // The written size is the setting plus 4, so 2147483647 must become 2147483651 and not wrap
    // round. A number beyond the int range is first limited to the largest int, and text that is
    // no number counts as 0, giving 4.
    const std::pair<QString, QString> sizes[] = {
        {u"2147483647"_s, u"2147483651"_s},
        {u"99999999999"_s, u"2147483651"_s},
        {u"-2147483648"_s, u"-2147483644"_s},
        {u"abc"_s, u"4"_s},
    };
    for (const auto& [setting, written] : sizes) {
        app->g_strSubtitleSize = setting;
        app->WriteAssFiles(QString());
        EXPECT_TRUE(QString::fromUtf8(ReadAll(app->g_strAssEngPath))
                        .contains(u"Style: Default,微软雅黑,"_s + written + u','))
            << setting.toStdString();
    }
}

TEST(AssTime, Formatting)
{
    // Hundredths are cut, not rounded: 3723456 ms is 1 h 2 min 3.456 s and gives .45, and 5 ms
    // gives .00. Hours are not padded. Negative and unreadable input gives zero.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"0", u"0:00:00.00"},         {u"61005", u"0:01:01.00"}, {u"3723456", u"1:02:03.45"},
        {u"59999", u"0:00:59.99"},     {u"5", u"0:00:00.00"},     {u"45", u"0:00:00.04"},
        {u"36000000", u"10:00:00.00"}, {u"-1500", u"0:00:00.00"}, {u"abc", u"0:00:00.00"},
        {u"610000", u"0:10:10.00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(CVelmoraApp::FormatAssTime(QString::fromUtf16(ms)), QString::fromUtf16(text));
}

TEST_F(AssFiles, ANegativeOffsetNeverWritesANegativeTime)
{
    // The first sentence would start at 1500 - 2000 = -500 ms and is held at zero, while its end
    // becomes 1250 ms.
    app->SubtitleTimeOffset = -2000;
    app->WriteAssFiles(QString());
    const QRegularExpression time(uR"(^Dialogue: 0,\d+:\d\d:\d\d\.\d\d,\d+:\d\d:\d\d\.\d\d,)"_s);
    for (const QString& path :
         {app->g_strAssBothPath, app->g_strAssEngPath, app->g_strAssChnPath}) {
        const QStringList lines = Dialogues(path);
        ASSERT_EQ(lines.size(), 3);
        for (const QString& line : lines)
            EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
        EXPECT_TRUE(lines[0].startsWith(u"Dialogue: 0,0:00:00.00,0:00:01.25,"));
        EXPECT_TRUE(lines[1].startsWith(u"Dialogue: 0,0:00:59.00,0:01:03.00,"));
    }
    // The offset is applied while writing and the records keep their own times: 1500 + 1000 gives
    // 2.50 s, with no trace of the earlier -2000.
    app->SubtitleTimeOffset = 1000;
    app->WriteAssFiles(QString());
    EXPECT_TRUE(
        Dialogues(app->g_strAssChnPath)[0].startsWith(u"Dialogue: 0,0:00:02.50,0:00:04.25,"));
}

TEST_F(AssFiles, EveryRewriteGetsNewNamesAndOldOnesAreRemoved)
{
    const QString script = dir.path() + u"/AppData/Temp/Script/"_s;
    QDir().mkpath(script);
    QFile(script + u"Both.ass"_s).open(QIODevice::WriteOnly); // not a numbered file
    app->WriteAssFiles(QString());
    app->WriteAssFiles(QString());
    EXPECT_EQ(app->g_strAssBothPath, script + u"Both2.ass");
    app->WriteAssFiles(QString());
    // The newest and the one before it stay.
    EXPECT_EQ(QDir(script).entryList(QDir::Files, QDir::Name),
              (QStringList{u"Both.ass"_s, u"Both2.ass"_s, u"Both3.ass"_s, u"Chn2.ass"_s,
                           u"Chn3.ass"_s, u"Eng2.ass"_s, u"Eng3.ass"_s}));
    // A new media restarts the numbers.
    app->g_nAssFileNumber = 0;
    // With the counter back at 0 this write takes number 1 and also removes the files numbered 2
    // and 3, so clearing is not limited to lower numbers.
    app->WriteAssFiles(QString());
    EXPECT_EQ(app->g_strAssEngPath, script + u"Eng1.ass");
    EXPECT_EQ(QDir(script).entryList({u"Eng*"_s}, QDir::Files), QStringList{u"Eng1.ass"_s});
}

TEST_F(AssFiles, EmptyTableAndUnwritableFolder)
{
    app->ResetSentenceTable();
    app->WriteAssFiles(QString());
    const QByteArray eng = ReadAll(app->g_strAssEngPath);
    // This also proves that the file exists, without which the two comparisons below could match
    // empty reads.
    EXPECT_TRUE(eng.endsWith("Format: Layer, Start, End, Style, Actor, MarginL, MarginR, "
                             "MarginV, Effect, Text\n"));
    EXPECT_EQ(eng, ReadAll(app->g_strAssChnPath));
    EXPECT_EQ(eng, ReadAll(app->g_strAssBothPath));

    // The template folder is a file: nothing can be written, yet the paths move on.
    const QString blocked = dir.path() + u"/blocked"_s;
    // A plain file where a folder is needed blocks the write even for root, which folder
    // permissions would not.
    QFile(blocked).open(QIODevice::WriteOnly);
    app->g_strAssBothTemplate = blocked + u"/Script/Both.ass";
    app->g_strAssEngTemplate = blocked + u"/Script/Eng.ass";
    app->g_strAssChnTemplate = blocked + u"/Script/Chn.ass";
    app->WriteAssFiles(QString());
    EXPECT_EQ(app->g_strAssBothPath, blocked + u"/Script/Both2.ass");
    EXPECT_FALSE(QFile::exists(app->g_strAssBothPath));

    // A folder whose name holds ".ass" keeps its name.
    const QString folder = dir.path() + u"/my.assets/Script/"_s;
    // The number goes before the final ".ass", not the first one in the path. The other two
    // templates still point into the blocked place, so this file is written although its
    // companions cannot be.
    app->g_strAssBothTemplate = folder + u"Both.ass";
    app->WriteAssFiles(QString());
    EXPECT_EQ(app->g_strAssBothPath, folder + u"Both3.ass");
    EXPECT_TRUE(QFile::exists(folder + u"Both3.ass"));
}

} // namespace
