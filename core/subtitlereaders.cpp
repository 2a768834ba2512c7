#include "core/subtitlereaders.h"

#include "core/codepage.h"

#include <QHash>

#include <bitset>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kInt32Min = std::numeric_limits<int32_t>::min();
constexpr qint64 kInt32Max = std::numeric_limits<int32_t>::max();

int32_t ClampToInt32(qint64 value)
{
    return int32_t(std::clamp(value, kInt32Min, kInt32Max));
}

bool IsAsciiBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool IsDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A plain scan: these fields are a few characters long, where a library search costs more
// than it saves.
qsizetype IndexOf(QStringView text, char16_t c, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i].unicode() == c)
            return i;
    return -1;
}

// Lines end in "\n" or "\r\n"; a final line feed does not start another line.
std::vector<QStringView> SplitLines(QStringView text)
{
    std::vector<QStringView> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype lf = text.indexOf(u'\n', pos);
        const qsizetype end = lf < 0 ? text.size() : lf;
        QStringView line = text.sliced(pos, end - pos);
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines.push_back(line);
        if (lf < 0)
            break;
        pos = lf + 1;
    }
    return lines;
}

// Style names and markers are matched in lower case; only ASCII letters change, so code page
// 936 text and kana stay as they are.
QString ToLowerAscii(QStringView text)
{
    QString lower(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lower.data());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    }
    return lower;
}

// The text occurs somewhere after the first character.
bool HoldsAfterStart(QStringView line, QStringView what)
{
    return line.size() > 1 && line.indexOf(what, 1) >= 0;
}

// Credit markers of subtitle groups: group names, production notes and season numbers. "&h"
// is the colour prefix of style lines and coloured override codes (in a lower-cased line).
constexpr QStringView kCreditMarkers[] = {
    u"字幕组", u"字幕",     u"商业用途", u"时间轴：", u"校对监制：", u"第一季",
    u"第1季",  u"第二季",   u"第2季",    u"第三季",   u"第3季",      u"第四季",
    u"第4季",  u"第五季",   u"第5季",    u"第六季",   u"第6季",      u"第七季",
    u"第7季",  u"第八季",   u"第8季",    u"第九季",   u"第9季",      u"第十季",
    u"第10季", u"第十一季", u"第11季",   u"第十二季", u"第12季",     u"第十三季",
    u"第13季", u"第十四季", u"第14季",   u"第十五季", u"第15季",     u"&h",
};

// ---- SubRip -------------------------------------------------------------------------------

// "00:01:02,345 --> 00:01:04,567" read as eight numbers: h, m, s, ms of start and end.
void ParseSrtTimeLine(QStringView line, int32_t& start, int32_t& end)
{
    QString t = line.toString();
    t.replace(u"-->"_s, u":"_s);
    t.replace(u',', u':');
    t.replace(u'.', u':');
    t.remove(u' ');
    qint64 n[8] = {};
    int k = 0;
    for (QStringView part : QStringView(t).tokenize(u':')) {
        if (k == 8)
            break;
        n[k++] = CSubtitleReaders::LeadingInt(part);
    }
    start = ClampToInt32(n[0] * 3600000 + n[1] * 60000 + n[2] * 1000 + n[3]);
    end = ClampToInt32(n[4] * 3600000 + n[5] * 60000 + n[6] * 1000 + n[7]);
}

// ---- ASS ----------------------------------------------------------------------------------

// Where "jp", "日文" or "日语" first occurs; -1 when none does.
qsizetype FindJapaneseStyle(QStringView line)
{
    for (qsizetype p = 0; p + 1 < line.size(); ++p) {
        const char16_t a = line[p].unicode();
        const char16_t b = line[p + 1].unicode();
        if ((a == u'j' && b == u'p') || (a == u'日' && (b == u'文' || b == u'语')))
            return p;
    }
    return -1;
}

// "h:mm:ss.cc" in ms (hundredths, as the format has them).
bool ParseAssTime(QStringView field, int32_t& ms)
{
    field = CSubtitleReaders::TrimBlanks(field);
    const qsizetype c1 = IndexOf(field, u':');
    const qsizetype c2 = c1 < 0 ? -1 : IndexOf(field, u':', c1 + 1);
    const qsizetype dot = c2 < 0 ? -1 : IndexOf(field, u'.', c2 + 1);
    if (c1 <= 0 || dot < 0)
        return false;
    const qint64 h = CSubtitleReaders::LeadingInt(field.first(c1));
    const qint64 m = CSubtitleReaders::LeadingInt(field.sliced(c1 + 1, c2 - c1 - 1));
    const qint64 s = CSubtitleReaders::LeadingInt(field.sliced(c2 + 1, dot - c2 - 1));
    const qint64 cc = CSubtitleReaders::LeadingInt(
        field.sliced(dot + 1).first(std::min<qsizetype>(2, field.size() - dot - 1)));
    ms = ClampToInt32(h * 3600000 + m * 60000 + s * 1000 + cc * 10);
    return true;
}

struct AssDialogue
{
    int32_t start = 0;
    int32_t end = 0;
    QString text; // the text field without override blocks, trimmed
};

// A lower-cased "dialogue:" line: layer, start, end, style, name, three margins, effect, text.
// The text may hold commas. Override blocks "{...}" are positioning and colour codes, not text.
bool ParseAssDialogue(QStringView line, AssDialogue& out)
{
    constexpr QStringView kPrefix = u"dialogue:";
    if (!line.startsWith(kPrefix))
        return false;
    QStringView rest = line.sliced(kPrefix.size());
    QStringView fields[9];
    for (QStringView& f : fields) {
        const qsizetype comma = IndexOf(rest, u',');
        if (comma < 0)
            return false;
        f = rest.first(comma);
        rest = rest.sliced(comma + 1);
    }
    if (!ParseAssTime(fields[1], out.start) || !ParseAssTime(fields[2], out.end))
        return false;
    QString text;
    text.reserve(rest.size());
    qsizetype pos = 0;
    while (pos < rest.size()) {
        const qsizetype open = IndexOf(rest, u'{', pos);
        const qsizetype close = open < 0 ? -1 : IndexOf(rest, u'}', open + 1);
        if (close < 0) {
            text += rest.sliced(pos);
            break;
        }
        text += rest.sliced(pos, open - pos);
        pos = close + 1;
    }
    out.text = CSubtitleReaders::TrimBlanks(text).toString();
    return true;
}

QString RemoveAssBreaks(QString text)
{
    if (!text.contains(u'\\'))
        return text;
    text.remove(u"\\n"_s);
    text.remove(u"\\N"_s);
    return text;
}

// ---- LRC ----------------------------------------------------------------------------------

// A time tag "[mm:ss]", "[mm:ss.xx]" (hundredths) or "[mm:ss.xxx]" (ms) at `pos`; returns its
// length (0 when there is none) and its time.
qsizetype ParseLrcTag(QStringView line, qsizetype pos, int32_t& ms)
{
    auto digits = [&](qsizetype at, int most) {
        int n = 0;
        while (at + n < line.size() && n < most && IsDigit(line[at + n]))
            ++n;
        return n;
    };
    auto value = [&](qsizetype at, int count) {
        qint64 v = 0;
        for (int i = 0; i < count; ++i)
            v = v * 10 + (line[at + i].unicode() - u'0');
        return v;
    };
    if (pos >= line.size() || line[pos] != u'[')
        return 0;
    qsizetype p = pos + 1;
    const int minuteDigits = digits(p, 4);
    if (minuteDigits == 0 || p + minuteDigits >= line.size() || line[p + minuteDigits] != u':')
        return 0;
    const qint64 minutes = value(p, minuteDigits);
    p += minuteDigits + 1;
    if (digits(p, 2) != 2)
        return 0;
    const qint64 seconds = value(p, 2);
    p += 2;
    qint64 fraction = 0;
    if (p < line.size() && line[p] == u'.') {
        const int n = digits(p + 1, 3);
        if (n < 2)
            return 0;
        fraction = n == 2 ? value(p + 1, 2) * 10 : value(p + 1, 3);
        p += 1 + n;
    }
    if (p >= line.size() || line[p] != u']')
        return 0;
    ms = ClampToInt32((minutes * 60 + seconds) * 1000 + fraction);
    return p + 1 - pos;
}

bool IsTimedLrcLine(QStringView line, int32_t& start)
{
    return ParseLrcTag(line, 0, start) > 0;
}

} // namespace

int32_t CSubtitleReaders::LeadingInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && IsAsciiBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 v = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > kInt32Max + 1)
            break; // saturated; further digits change nothing
    }
    return ClampToInt32(negative ? -v : v);
}

QStringView CSubtitleReaders::TrimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && IsAsciiBlank(text[b]))
        ++b;
    while (e > b && IsAsciiBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

bool CSubtitleReaders::IsMostlySingleByte(QStringView text)
{
    const QStringView t = TrimBlanks(text);
    qsizetype single = 0;
    for (QChar c : t)
        if (c.unicode() < 0x80)
            ++single;
    return single > Cp936Length(t) / 2;
}

bool CSubtitleReaders::IsCreditLine(QStringView text)
{
    if (text.size() < 2 && Cp936Length(text) < 2)
        return true;
    // One pass over the text rather than one search per marker: only where a marker's first
    // character stands can a marker begin.
    static const std::bitset<65536> starts = [] {
        std::bitset<65536> b;
        for (QStringView marker : kCreditMarkers)
            b.set(marker[0].unicode());
        return b;
    }();
    for (qsizetype p = 1; p < text.size(); ++p) {
        if (!starts.test(text[p].unicode()))
            continue;
        const QStringView rest = text.sliced(p);
        for (QStringView marker : kCreditMarkers)
            if (marker[0] == rest[0] && rest.size() >= marker.size() && marker[1] == rest[1] &&
                rest.startsWith(marker))
                return true;
    }
    return false;
}

QString CSubtitleReaders::CleanSubtitleText(QStringView text)
{
    QString s = TrimBlanks(text).toString();
    // Most sentences hold none of what is cleaned away.
    const bool plain = std::none_of(s.cbegin(), s.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == u'*' || u == u'\u2014' || u == u'<' || u == u'0' ||
               u == u'\\' || u == u'{';
    });
    if (plain)
        return s;
    s.remove(u'\n');
    s.remove(u'\r');
    s.replace(u'*', u'\'');
    s.replace(u"\u2014"_s, u"--"_s);
    RemoveMarkup(s);
    return s;
}

void CSubtitleReaders::RemoveMarkup(QString& text)
{
    static const QString tokens[] = {u"<i>"_s,   u"</i>"_s, u"0000,,"_s,
                                     u"0000,"_s, u"\\N"_s,  u"{\\r}"_s};
    // A token is looked for only where its first character occurs.
    for (const QString& token : tokens)
        if (text.contains(token[0]))
            text.remove(token);
}

SubtitleSentences CSubtitleReaders::ReadSrt(QStringView text, int maxSentences)
{
    SubtitleSentences out;
    const std::vector<QStringView> lines = SplitLines(text);
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        if (!HoldsAfterStart(lines[i], u"-->"))
            continue; // cue numbers, texts of dropped cues, blank lines
        SubtitleSentence s;
        ParseSrtTimeLine(lines[i], s.starttime, s.endtime);
        const QStringView chinese = i + 1 < n ? lines[i + 1] : QStringView();
        const QStringView foreign = i + 2 < n ? lines[i + 2] : QStringView();
        i += 2;
        // A cue whose second text line is not double-byte text is not a lesson sentence.
        if (!IsMostlySingleByte(foreign))
            s.foreign = CleanSubtitleText(foreign);
        s.chinese = CleanSubtitleText(chinese);
        if (IsCreditLine(s.foreign))
            continue;
        if (int(out.sentences.size()) >= maxSentences) {
            out.truncated = true;
            break;
        }
        out.sentences.push_back(std::move(s));
    }
    return out;
}

SubtitleSentences CSubtitleReaders::ReadAss(QStringView text, int maxSentences)
{
    SubtitleSentences out;
    const QString lower = ToLowerAscii(text);
    // One pass: lines without a Japanese style are the Chinese lines, found by start time (the
    // first in file order wins); the others are the foreign lines, paired once all are known.
    QHash<int32_t, QString> chineseByStart;
    chineseByStart.reserve(maxSentences);
    std::vector<AssDialogue> foreign;
    for (QStringView line : SplitLines(lower)) {
        // Only a line that begins "dialogue:" can give a start time.
        const bool dialogue = line.startsWith(u"dialogue:");
        const qsizetype style = FindJapaneseStyle(line);
        if (style < 0) {
            AssDialogue d;
            if (dialogue && ParseAssDialogue(line, d) && !chineseByStart.contains(d.start))
                chineseByStart.insert(d.start, std::move(d.text));
            continue;
        }
        // Drops blank lines, and through "&h" style lines and coloured lines.
        if (!dialogue || out.truncated || IsCreditLine(line))
            continue;
        AssDialogue d;
        if (!ParseAssDialogue(line, d) || d.text.isEmpty())
            continue;
        d.text = RemoveAssBreaks(std::move(d.text));
        if (TrimBlanks(d.text).isEmpty())
            continue;
        if (int(foreign.size()) >= maxSentences)
            out.truncated = true; // the Chinese lines that follow may still pair
        else
            foreign.push_back(std::move(d));
    }
    out.sentences.reserve(foreign.size());
    for (const AssDialogue& d : foreign) {
        SubtitleSentence s;
        s.starttime = d.start;
        s.endtime = d.end;
        s.foreign = CleanSubtitleText(d.text);
        s.chinese = CleanSubtitleText(RemoveAssBreaks(chineseByStart.value(d.start)));
        out.sentences.push_back(std::move(s));
    }
    return out;
}

SubtitleSentences CSubtitleReaders::ReadLrc(QStringView text, int maxSentences)
{
    SubtitleSentences out;
    const QString lower = ToLowerAscii(text);
    std::vector<QStringView> lines;
    for (QStringView line : SplitLines(lower)) {
        line = TrimBlanks(line);
        if (Cp936Length(line) > 2)
            lines.push_back(line);
    }
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        SubtitleSentence s;
        if (!IsTimedLrcLine(lines[i], s.starttime))
            continue; // metadata tags and untimed lines
        s.endtime = 10000000;
        int32_t next = 0;
        if (i + 1 < n && IsTimedLrcLine(lines[i + 1], next)) {
            s.endtime = next;
        } else if (i + 2 < n && IsTimedLrcLine(lines[i + 2], next)) {
            // An untimed line between two timed lines translates the first.
            s.endtime = next;
            s.chinese = lines[i + 1].toString();
        }
        // A line sung at several times keeps its first; the other tags are not text.
        qsizetype textStart = 0;
        int32_t ignored = 0;
        while (const qsizetype tag = ParseLrcTag(lines[i], textStart, ignored))
            textStart += tag;
        const QStringView foreign = TrimBlanks(lines[i].sliced(textStart));
        if (Cp936Length(foreign) < 5)
            continue;
        if (int(out.sentences.size()) >= maxSentences) {
            out.truncated = true;
            break;
        }
        s.foreign = foreign.toString();
        out.sentences.push_back(std::move(s));
    }
    return out;
}
