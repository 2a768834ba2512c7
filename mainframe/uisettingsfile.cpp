/*
 * Copies the display settings between a text file and the application object, one value a line,
 * with the position alone telling which setting a line holds. Load first judges the file as a
 * whole, then copies its lines over, then replaces numbers out of range and words not on their
 * list. Font size and the two colours form one group: a size that is turned down takes both
 * colours with it.
 */
#include "mainframe/uisettingsfile.h"

#include "core/codepage.h"
#include "core/subtitlereaders.h"
#include "core/velmora.h"
#include "core/wholefile.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDefaultFace = u"Arial"_s;
constexpr int kDefaultSize = 16;
// The lines that hold values; the reserved ones after them are not read.
constexpr qsizetype kValueLines = 14;

void DefaultFont(CVelmoraApp& app)
{
    app.g_strSubtitleFontFace = kDefaultFace;
    app.g_nSubtitleFontSize = kDefaultSize;
    app.g_nTextColor = CUiSettingsFile::kDefaultTextColor;
    app.g_nTextBackColor = CUiSettingsFile::kDefaultBackColor;
}

// Matches exactly, case included, and falls back to the first word, so each list starts with its
// default: for Pause and Continue, "pause" gives "Pause". The list must not be empty.
QString OneOf(const QString& value, std::initializer_list<const char16_t*> accepted)
{
    for (const char16_t* a : accepted)
        if (value == QStringView(a))
            return value;
    return QString::fromUtf16(*accepted.begin());
}

} // namespace

int CUiSettingsFile::ToInt(const QString& text)
{
    return CSubtitleReaders::LeadingInt(text);
}

bool CUiSettingsFile::Load(const QString& path, CVelmoraApp& app)
{
    QStringList lines;
    // Nineteen short lines: a file above the bound is damaged and read no further, and only a
    // regular file is opened at all (a FIFO would block the start).
    QByteArray bytes;
    if (ReadTextFileBytes(path, kMaxFileBytes, bytes) == TextFileRead::Read) {
        lines = DecodeLegacyText(bytes).split(u'\n');
        // The newline that ends the last line leaves an empty element after the split. If it were
        // kept, a file of 15 lines would count as 16 and pass the length test below.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString& line : lines)
            if (line.endsWith(u'\r'))
                line.chop(1);
    }
    // The program writes short values of plain text; other bytes under the bound are no settings
    // and would be written back at close.
    bool damaged = false;
    for (qsizetype i = 0; i < std::min(lines.size(), kValueLines); ++i)
        damaged = damaged || lines[i].size() > kMaxValueChars || IsUnsoundText(lines[i]);
    // Passing this test also guarantees that the indexes 0 to 13 used below exist.
    if (lines.size() < kLeastLines || damaged) {
        // Without the file nothing else gives the transcript font a value.
        DefaultFont(app);
        return false;
    }

    app.g_strSubtitleFontFace = lines[0].size() < 2 ? kDefaultFace : lines[0];
    const int size = ToInt(lines[1]);
    // Text without digits reads as 0 and lands here too: "abc" gives 16 and the default colours,
    // whatever the two colour lines hold.
    if (size < 12) {
        app.g_nSubtitleFontSize = kDefaultSize;
        app.g_nTextColor = kDefaultTextColor;
        app.g_nTextBackColor = kDefaultBackColor;
    } else {
        app.g_nSubtitleFontSize = size;
        app.g_nTextColor = ToInt(lines[2]);
        app.g_nTextBackColor = ToInt(lines[3]);
    }
    app.g_strDictMode = lines[4];
    app.g_strSkipSilence = lines[5];
    app.g_strShowChinese = lines[6];
    app.g_strTranscriptLayout = lines[7];
    app.g_nVolume = ToInt(lines[8]);
    app.g_strAutoPlayExamples = lines[9];
    app.g_strSubtitleOrder = lines[10];
    app.g_strSubtitleColor = lines[11];
    app.g_strSubtitleSize = lines[12];
    app.g_strClickMode = lines[13];

    if (app.g_strSubtitleFontFace.isEmpty())
        app.g_strSubtitleFontFace = kDefaultFace;
    // A size of 60 passed the first test and brought its own colours; here all three go back to
    // the defaults.
    if (app.g_nSubtitleFontSize < 12 || app.g_nSubtitleFontSize > 50) {
        app.g_nSubtitleFontSize = kDefaultSize;
        app.g_nTextColor = kDefaultTextColor;
        app.g_nTextBackColor = kDefaultBackColor;
    }
    app.g_strDictMode = OneOf(app.g_strDictMode, {u"OnWordHome", u"OnWordWeb"});
    app.g_strTranscriptLayout = OneOf(app.g_strTranscriptLayout, {u"script", u"para", u"engchn"});
    // 130 becomes 75, but text without digits reads as 0, which is in range and stays.
    if (app.g_nVolume < 0 || app.g_nVolume > 100)
        app.g_nVolume = 75;
    app.g_strSubtitleOrder = OneOf(app.g_strSubtitleOrder, {u"engchn", u"chneng"});
    // Only the leading number is tested and the text itself is kept: "18px" stays as it is, "24"
    // becomes "16".
    if (const int s = ToInt(app.g_strSubtitleSize); s < 12 || s > 20)
        app.g_strSubtitleSize = u"16"_s;
    app.g_strClickMode = OneOf(app.g_strClickMode, {u"Pause", u"Continue"});
    return true;
}

bool CUiSettingsFile::Save(const QString& path, CVelmoraApp& app)
{
    // This changes the application's own colours, while the fallbacks for face and size below go
    // only into the file: with a size of 0 the file gets 16 and the member keeps 0.
    if (app.g_nSubtitleFontSize < 12) {
        app.g_nTextColor = kDefaultTextColor;
        app.g_nTextBackColor = kDefaultBackColor;
    }
    // Entry n here is lines[n] in Load, so a value inserted in the middle would shift the later
    // ones for files already written.
    const QStringList lines = {
        app.g_strSubtitleFontFace.size() < 2 ? kDefaultFace : app.g_strSubtitleFontFace,
        QString::number(app.g_nSubtitleFontSize < 12 ? kDefaultSize : app.g_nSubtitleFontSize),
        QString::number(app.g_nTextColor),
        QString::number(app.g_nTextBackColor),
        app.g_strDictMode,
        app.g_strSkipSilence,
        app.g_strShowChinese,
        app.g_strTranscriptLayout,
        QString::number(app.g_nVolume),
        app.g_strAutoPlayExamples,
        app.g_strSubtitleOrder,
        app.g_strSubtitleColor,
        app.g_strSubtitleSize,
        app.g_strClickMode,
        u"999"_s,
        u"999"_s,
        u"999"_s,
        u"999"_s,
        u"999"_s,
    };
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    if (!WriteWholeFile(path, bytes)) {
        qWarning("display settings not saved: %s", qPrintable(path));
        return false;
    }
    return true;
}
