// Display subtitle files: the sentence table written as three ASS files (bilingual, foreign
// only, Chinese only) for the player, under new numbered names at every rewrite.
#include "core/mediapaths.h"
#include "core/subtitlereaders.h"
#include "core/velmora.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kScriptHeader =
    u"[Script Info]\nTitle:PelkSoft\nOriginal Script:PelkSoft\nSynch Point:1\n"
    u"ScriptType:v4.00+\nCollisions:Normal\nTimer:100.0000\n\n[V4+ Styles]\n"
    u"Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    u"BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    u"BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"_s;
const QString kEventsHeader =
    u"[Events]\nFormat: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, "
    u"Text\n"_s;

struct SubtitleColour
{
    QStringView name;
    QStringView value; // ASS colour, &HAABBGGRR
};
// The stored colour names; the values are kept as the display settings file knows them.
constexpr SubtitleColour kColours[] = {
    {u"WeakYellow", u"&H004EEE94"}, {u"WeakZhiSe", u"&H00FF6A6A"},  {u"WeakGray", u"&H00C6E2FF"},
    {u"Green", u"&H007FFF00"},      {u"QingSe", u"&H00EEE685"},     {u"Yellow", u"&H0063B8FF"},
    {u"HighGreen", u"&H00458B00"},  {u"GoldYellow", u"&H0000BFFF"}, {u"Pink", u"&H00CD69C9"},
};
constexpr QStringView kOtherColour = u"&H0000BFFF";

QString StyleLine(const QString& colourName, qint64 fontSize)
{
    QStringView primary = u"&H00FFFFFF";
    QStringView secondary = u"&HF0000000";
    if (colourName != u"White") {
        primary = kOtherColour;
        for (const SubtitleColour& c : kColours) {
            if (colourName == c.name) {
                primary = c.value;
                break;
            }
        }
        secondary = primary;
    }
    return u"Style: Default,微软雅黑,"_s + QString::number(fontSize) + u',' + primary + u',' +
           secondary + u",&H00000000,&H00FFFF,0,0,0,0,100,100,0,0.00,1,1,0,2,5,5,5,134\n\n"_s;
}

// A dialogue text must stay on its line and carry no markup of the old formats.
QString AssText(QString text)
{
    text.remove(u'\n');
    text.remove(u'\r');
    text.replace(u'*', u'\'');
    CSubtitleReaders::RemoveMarkup(text);
    return text;
}

QString AssTime(qint64 ms)
{
    // The player knows no time before the start of the media.
    return CVelmoraApp::FormatAssTime(QString::number(std::max<qint64>(0, ms)));
}

// "…/Both.ass" with n = 7 is "…/Both7.ass"; only the file name's suffix changes.
QString NumberedPath(const QString& templatePath, int n)
{
    return ReplaceFinalSuffix(templatePath, QString::number(n) + u".ass");
}

// Files of earlier rewrites pile up otherwise. The one before the newest stays: the player
// may still be reading it.
void RemoveOldNumberedFiles(const QString& templatePath, int n)
{
    const QFileInfo info(templatePath);
    QString stem = info.fileName();
    if (stem.endsWith(u".ass"))
        stem.chop(4);
    QDir dir = info.dir();
    const QStringList names = dir.entryList({stem + u"*.ass"}, QDir::Files);
    for (const QString& name : names) {
        const QStringView number = QStringView(name).sliced(stem.size()).chopped(4);
        if (number.isEmpty() ||
            !std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        bool ok = false;
        const int k = number.toInt(&ok);
        if (ok && k != n && k != n - 1)
            dir.remove(name);
    }
}

// A file that cannot be created is skipped; nothing is written through it. Each write goes to
// a numbered name the player is not reading (the numbers count up while one medium plays and
// start again only with the next), and the files are made again from the lesson, so neither a
// temporary copy nor a sync to disk is needed; a file not written whole is removed.
void WriteWhole(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray bytes = text.toUtf8();
    bool written = file.write(bytes) == bytes.size() && AllWritten(file);
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        file.remove();
}

} // namespace

void CVelmoraApp::WriteAssFiles(const QString& unusedTranscriptPath)
{
    Q_UNUSED(unusedTranscriptPath);
    const int n = ++g_nAssFileNumber;
    g_strAssBothPath = NumberedPath(g_strAssBothTemplate, n);
    g_strAssEngPath = NumberedPath(g_strAssEngTemplate, n);
    g_strAssChnPath = NumberedPath(g_strAssChnTemplate, n);

    // Widened: a damaged setting may hold the largest number there is.
    const qint64 fontSize = qint64(CSubtitleReaders::LeadingInt(g_strSubtitleSize)) + 4;
    const QString head = kScriptHeader + StyleLine(g_strSubtitleColor, fontSize) + kEventsHeader;
    QString both = head;
    QString eng = head;
    QString chn = head;
    const bool foreignFirst = g_strSubtitleOrder == u"engchn";
    const qsizetype count = std::min<qsizetype>(std::min(ForeignLines.size(), ChineseLines.size()),
                                                qsizetype(kMaxSentences));
    for (qsizetype i = 0; i < count; ++i) {
        const SentenceRecord& r = SentenceRecords[size_t(i)];
        const QString lead = u"Dialogue: 0,"_s + AssTime(qint64(r.starttime) + SubtitleTimeOffset) +
                             u',' + AssTime(qint64(r.endtime) + SubtitleTimeOffset) +
                             u",*Default,NTP,0000,0000,0000,,"_s;
        const QString foreign = AssText(ForeignLines[i]);
        const QString chinese = AssText(ChineseLines[i]);
        // Appended piece by piece, so the texts grow geometrically.
        both.append(lead).append(foreignFirst ? foreign : chinese).append(u"\\N ");
        both.append(foreignFirst ? chinese : foreign).append(u'\n');
        eng.append(lead).append(foreign).append(u'\n');
        chn.append(lead).append(chinese).append(u'\n');
    }
    WriteWhole(g_strAssBothPath, both);
    WriteWhole(g_strAssEngPath, eng);
    WriteWhole(g_strAssChnPath, chn);
    RemoveOldNumberedFiles(g_strAssBothTemplate, n);
    RemoveOldNumberedFiles(g_strAssEngTemplate, n);
    RemoveOldNumberedFiles(g_strAssChnTemplate, n);
}

QString CVelmoraApp::FormatAssTime(const QString& ms)
{
    const qint64 t = std::max<qint64>(0, CSubtitleReaders::LeadingInt(ms));
    const qint64 hours = t / 3600000;
    const qint64 rest = t / 1000 - hours * 3600;
    const qint64 minutes = rest / 60;
    const qint64 seconds = rest % 60;
    auto two = [](qint64 v) -> QString {
        return (v < 10 ? u"0"_s : QString()) + QString::number(v);
    };
    const qint64 millis = t % 1000;
    const QString centis = (millis < 10    ? u"00"_s
                            : millis < 100 ? u"0"_s
                                           : QString()) +
                           QString::number(millis);
    return QString::number(hours) + u':' + two(minutes) + u':' + two(seconds) + u'.' +
           centis.first(2);
}
