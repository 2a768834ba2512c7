// The display settings file: what is written comes back, and damaged files give start values.
#include "core/codepage.h"
#include "core/velmora.h"
#include "mainframe/uisettingsfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Saves and loads the settings file in a temporary folder and checks the returned flag, the bytes
// on disk and the members of the app object. Most tests start from one list of fourteen good
// values, change a single entry, add five filler lines to reach the nineteen that Save writes, and
// pass the result through Write to Load. Two outcomes are kept apart: a readable file with an
// unsuitable value still loads and has that value corrected, while a damaged file makes Load
// return false and leaves start values. ApplyStartupDefaults usually runs before Load, because the
// checks after a refused file compare with what it sets.
constexpr int kText = CUiSettingsFile::kDefaultTextColor;
constexpr int kBack = CUiSettingsFile::kDefaultBackColor;

// A failed ASSERT here leaves only this helper, not the calling test. Truncate matters because the
// loops write to the same path again and a shorter case must not keep the tail of a longer one.
// The file is closed on return, so a Load that follows sees all bytes.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every value gets a line end, the last one too, so an empty string still takes up a line and
// later values keep their position.
QByteArray Lines(const QStringList& values, const char* eol = "\n")
{
    QByteArray out;
    for (const QString& v : values)
        out += v.toUtf8() + eol;
    return out;
}

// Fourteen good values; tests change single lines.
QStringList GoodValues()
{
    return {u"华文楷体"_s, u"18"_s,     u"255"_s,  u"65280"_s,   u"OnWordWeb"_s,
            QString(),     u"true"_s,   u"para"_s, u"40"_s,      u"true"_s,
            u"chneng"_s,   u"Yellow"_s, u"14"_s,   u"Continue"_s};
}

class UiSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable path.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(u"UI.data"_s);
        app.ApplyStartupDefaults();
    }
    QTemporaryDir dir;
    QString path;
    CVelmoraApp app;
};

TEST_F(UiSettings, SavedValuesComeBack)
{
    const QStringList v = GoodValues();
    app.g_strSubtitleFontFace = v[0];
    app.g_nSubtitleFontSize = 18;
    app.g_nTextColor = 255;
    app.g_nTextBackColor = 65280;
    app.g_strDictMode = v[4];
    app.g_strSkipSilence.clear();
    app.g_strShowChinese = v[6];
    app.g_strTranscriptLayout = v[7];
    app.g_nVolume = 40;
    app.g_strAutoPlayExamples = v[9];
    app.g_strSubtitleOrder = v[10];
    app.g_strSubtitleColor = v[11];
    app.g_strSubtitleSize = v[12];
    app.g_strClickMode = v[13];
    ASSERT_TRUE(CUiSettingsFile::Save(path, app));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the exact bytes: UTF-8, bare LF, the fourteen values and then five lines of 999.
    EXPECT_EQ(file.readAll(), Lines(v + QStringList(5, u"999"_s)));

    // A second object is loaded, so the values can only have come from the file and not from the
    // members set above.
    CVelmoraApp back;
    back.ApplyStartupDefaults();
    ASSERT_TRUE(CUiSettingsFile::Load(path, back));
    EXPECT_EQ(back.g_strSubtitleFontFace, v[0]);
    EXPECT_EQ(back.g_nSubtitleFontSize, 18);
    EXPECT_EQ(back.g_nTextColor, 255);
    EXPECT_EQ(back.g_nTextBackColor, 65280);
    EXPECT_EQ(back.g_strDictMode, v[4]);
    EXPECT_TRUE(back.g_strSkipSilence.isEmpty());
    EXPECT_EQ(back.g_strShowChinese, v[6]);
    EXPECT_EQ(back.g_strTranscriptLayout, v[7]);
    EXPECT_EQ(back.g_nVolume, 40);
    EXPECT_EQ(back.g_strAutoPlayExamples, v[9]);
    EXPECT_EQ(back.g_strSubtitleOrder, v[10]);
    EXPECT_EQ(back.g_strSubtitleColor, v[11]);
    EXPECT_EQ(back.g_strSubtitleSize, v[12]);
    EXPECT_EQ(back.g_strClickMode, v[13]);
}

TEST_F(UiSettings, SavingTooSmallAFontWritesAndKeepsTheDefaults)
{
    app.g_strSubtitleFontFace = u"X"_s;
    // A size of 10 is refused, and face and both colours are reset along with it. Save corrects
    // the object it is given as well as the file, which is why both are checked.
    app.g_nSubtitleFontSize = 10;
    app.g_nTextColor = 1;
    app.g_nTextBackColor = 2;
    ASSERT_TRUE(CUiSettingsFile::Save(path, app));
    EXPECT_EQ(app.g_nTextColor, kText);
    EXPECT_EQ(app.g_nTextBackColor, kBack);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 20); // 19 lines and the end of the last
    EXPECT_EQ(lines[0], "Arial");
    EXPECT_EQ(lines[1], "16");
    EXPECT_EQ(lines[2], QByteArray::number(kText));
    EXPECT_EQ(lines[3], QByteArray::number(kBack));
}

TEST_F(UiSettings, ChecksCorrectWhatTheyCover)
{
    struct Case
    {
        int line; // 1-based
        const char16_t* value;
        std::function<void(const CVelmoraApp&)> expect;
    };
    const Case cases[] = {
        {1, u"A", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strSubtitleFontFace, u"Arial"_s); }},
        {2, u"8",
         [](const CVelmoraApp& a) {
             EXPECT_EQ(a.g_nSubtitleFontSize, 16);
             EXPECT_EQ(a.g_nTextColor, kText);
             EXPECT_EQ(a.g_nTextBackColor, kBack);
             EXPECT_EQ(a.g_strDictMode, u"OnWordWeb"_s); // line 5 is still line 5
         }},
        {2, u"60",
         [](const CVelmoraApp& a) {
             EXPECT_EQ(a.g_nSubtitleFontSize, 16);
             EXPECT_EQ(a.g_nTextColor, kText);
         }},
        {2, u"  +20pt", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_nSubtitleFontSize, 20); }},
        {5, u"", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strDictMode, u"OnWordHome"_s); }},
        {8, u"list", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strTranscriptLayout, u"script"_s); }},
        {9, u"150", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_nVolume, 75); }},
        {9, u"-1", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_nVolume, 75); }},
        {9, u"loud", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_nVolume, 0); }},
        {11, u"eng", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strSubtitleOrder, u"engchn"_s); }},
        {13, u"11", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strSubtitleSize, u"16"_s); }},
        {13, u"21", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strSubtitleSize, u"16"_s); }},
        {13, u"14abc", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strSubtitleSize, u"14abc"_s); }},
        {14, u"Stop", [](const CVelmoraApp& a) { EXPECT_EQ(a.g_strClickMode, u"Pause"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "line " << c.line << " = " << QString::fromUtf16(c.value).toStdString());
        QStringList v = GoodValues();
        v[c.line - 1] = QString::fromUtf16(c.value);
        Write(path, Lines(v + QStringList(5, u"999"_s)));
        // A new object for each case keeps a corrected value from carrying over into the next.
        CVelmoraApp a;
        a.ApplyStartupDefaults();
        ASSERT_TRUE(CUiSettingsFile::Load(path, a));
        c.expect(a);
    }
}

TEST_F(UiSettings, ShortMissingOrOldFiles)
{
    // 16 lines are enough; 15 are not, and neither are a truncated, an oversized or a missing
    // file.
    Write(path, Lines(GoodValues() + QStringList(2, u"999"_s)));
    CVelmoraApp a;
    a.ApplyStartupDefaults();
    EXPECT_TRUE(CUiSettingsFile::Load(path, a));
    EXPECT_EQ(a.g_nVolume, 40);
    // A good file padded to the size bound still reads; one byte more is damaged, and is read
    // no further than the bound.
    const auto padded = [](qint64 size) {
        QByteArray bytes = Lines(GoodValues() + QStringList(5, u"999"_s));
        // The filler is size - bytes.size() - 1 nines plus one line end, so the total is exactly
        // size. It forms a twentieth line after the values, so its length does not count as an
        // overlong value.
        return QByteArray(bytes + QByteArray(size - bytes.size() - 1, '9') + '\n');
    };
    Write(path, padded(CUiSettingsFile::kMaxFileBytes));
    CVelmoraApp atBound;
    atBound.ApplyStartupDefaults();
    EXPECT_TRUE(CUiSettingsFile::Load(path, atBound));
    EXPECT_EQ(atBound.g_nVolume, 40);

    for (const QByteArray& bytes :
         {Lines(GoodValues() + QStringList(1, u"999"_s)), QByteArray("Arial\n1"),
          QByteArray("\xff\xfe\x00garbage", 10), padded(CUiSettingsFile::kMaxFileBytes + 1)}) {
        Write(path, bytes);
        CVelmoraApp b;
        b.ApplyStartupDefaults();
        EXPECT_FALSE(CUiSettingsFile::Load(path, b));
        EXPECT_EQ(b.g_nVolume, 75);
        EXPECT_EQ(b.g_strDictMode, u"OnWordHome"_s);
        // The transcript font still gets a usable value.
        EXPECT_EQ(b.g_strSubtitleFontFace, u"Arial"_s);
        EXPECT_EQ(b.g_nSubtitleFontSize, 16);
        EXPECT_EQ(b.g_nTextColor, kText);
    }
    CVelmoraApp c;
    // ApplyStartupDefaults was not called on this object, so the usable font size does not depend
    // on that call.
    EXPECT_FALSE(CUiSettingsFile::Load(dir.filePath(u"none.data"_s), c));
    EXPECT_EQ(c.g_nSubtitleFontSize, 16);

    // A file of the old program: code page 936 with CR LF line ends.
    QByteArray old = EncodeCp936(u"华文楷体"_s) + "\r\n";
    // The face name is already encoded above, so it is dropped here. The remaining values are
    // plain ASCII, whose bytes are the same in UTF-8 and code page 936, so Lines can write them.
    const QStringList rest = GoodValues().mid(1) + QStringList(5, u"999"_s);
    old += Lines(rest, "\r\n");
    Write(path, old);
    CVelmoraApp d;
    ASSERT_TRUE(CUiSettingsFile::Load(path, d));
    EXPECT_EQ(d.g_strSubtitleFontFace, u"华文楷体"_s);
    // An exact match on the last value also shows that the CR is removed from the line end.
    EXPECT_EQ(d.g_strClickMode, u"Continue"_s);
}

// Bytes under the size bound that hold what the program never writes are no settings: the file
// counts as damaged, so nothing of it is kept in memory and written back at close.
TEST_F(UiSettings, ValuesTheProgramNeverWritesMakeTheFileDamaged)
{
    QByteArray noise(60 * 1024, Qt::Uninitialized);
    QRandomGenerator random(42);
    // The count is in 32-bit words: 61,440 bytes make 15,360 words with no remainder, so no byte
    // stays uninitialized. The fixed seed gives the same noise on each run.
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const auto withLine = [](int line, const QString& value) {
        QStringList v = GoodValues();
        v[line - 1] = value;
        return Lines(v + QStringList(5, u"999"_s));
    };
    // The last case swaps its bytes in after encoding, because a QString turned into UTF-8 could
    // not produce such an invalid sequence.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", noise},
        {"a face name of 65,000 characters", withLine(1, QString(65000, u'F'))},
        {"a face name one above the bound",
         withLine(1, QString(CUiSettingsFile::kMaxValueChars + 1, u'F'))},
        {"a volume line of 1,000 digits", withLine(9, QString(1000, u'4'))},
        {"a control character in a value", withLine(8, u"para\x01"_s)},
        {"a private-use character in a value", withLine(12, u"Yellow\uE000"_s)},
        {"bytes that are no text", withLine(11, u"chneng"_s).replace("chneng", "\xFF\xFE\x81")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure a refusal below comes from the content and not from the size bound.
        ASSERT_LT(c.bytes.size(), CUiSettingsFile::kMaxFileBytes);
        Write(path, c.bytes);
        CVelmoraApp a;
        a.ApplyStartupDefaults();
        EXPECT_FALSE(CUiSettingsFile::Load(path, a));
        EXPECT_EQ(a.g_strSubtitleFontFace, u"Arial"_s);
        EXPECT_EQ(a.g_nSubtitleFontSize, 16);
        EXPECT_EQ(a.g_nVolume, 75);
        EXPECT_EQ(a.g_strTranscriptLayout, u"script"_s);
    }
    // The longest face name the file keeps, and a face name of another script, still read.
    for (const QString& face : {QString(CUiSettingsFile::kMaxValueChars, u'F'), u"微软雅黑"_s}) {
        Write(path, withLine(1, face));
        CVelmoraApp a;
        a.ApplyStartupDefaults();
        EXPECT_TRUE(CUiSettingsFile::Load(path, a));
        EXPECT_EQ(a.g_strSubtitleFontFace, face);
        EXPECT_EQ(a.g_nVolume, 40);
    }
}

// Each value line the check covers keeps a value of the longest length and one under it, and is
// damaged by one a character longer.
TEST_F(UiSettings, EachValueLineIsCheckedAtItsBound)
{
    const QStringList good = GoodValues();
    for (int line = 0; line < good.size(); ++line) {
        for (const int delta : {-1, 0, 1}) {
            SCOPED_TRACE(testing::Message() << "line " << line + 1 << ", " << delta);
            QStringList v = good;
            // This character is one QChar but three bytes in UTF-8, so the test fails if the bound
            // is counted in bytes. Number lines get it too: text without digits there is
            // corrected, not treated as damage.
            v[line] = QString(CUiSettingsFile::kMaxValueChars + delta, u'语');
            Write(path, Lines(v + QStringList(5, u"999"_s)));
            CVelmoraApp a;
            a.ApplyStartupDefaults();
            EXPECT_EQ(CUiSettingsFile::Load(path, a), delta <= 0);
        }
    }
}

TEST_F(UiSettings, SaveIntoAMissingFolderFails)
{
    // Neither filePath nor Save creates the folder, so the failure has to reach the caller as
    // false.
    EXPECT_FALSE(CUiSettingsFile::Save(dir.filePath(u"missing/UI.data"_s), app));
}

} // namespace
