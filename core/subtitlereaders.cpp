#include "core/subtitlereaders.h"

#include "core/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kInt32Min = std::numeric_limits<int32_t>::min();
constexpr qint64 kInt32Max = std::numeric_limits<int32_t>::max();

int32_t ClampToInt32(qint64 value)
{
    return int32_t(std::clamp(value, kInt32Min, kInt32Max));
}

// ASCII white space and the no-break space, which editors put where a blank line was meant.
bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r') || u == u'\u00A0';
}

bool IsDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Where one of `Cs` first stands from `from` on, or `n`: eight characters at a time where the
// processor allows, without the library's per-call cost, which fields of a few characters would
// feel. Every line of a file passes through here.
template<char16_t... Cs>
qsizetype FindAny(const char16_t* d, qsizetype from, qsizetype n)
{
#if defined(__SSE2__)
    for (; from + 8 <= n; from += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
        const __m128i hits = (_mm_cmpeq_epi16(v, _mm_set1_epi16(short(Cs))) | ...);
        if (const int mask = _mm_movemask_epi8(hits); mask != 0)
            return from + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; from < n; ++from)
        if (((d[from] == Cs) || ...))
            return from;
    return n;
}

template<char16_t C>
qsizetype IndexOf(QStringView text, qsizetype from = 0)
{
    const qsizetype i = FindAny<C>(text.utf16(), from, text.size());
    return i < text.size() ? i : -1;
}

// The lines of a text, one at a time. Lines end in "\n", "\r\n" or a lone "\r" (old Mac
// editors); a final line end does not start another line.
class CLines
{
public:
    explicit CLines(QStringView text) : m_text(text) {}

    bool Next(QStringView& line)
    {
        bool arrow = false;
        return Take(line, arrow, false);
    }

    // Also tells whether "-->" stands in the line after its first character, as SubRip time
    // lines have it, in the same walk.
    bool NextWithArrow(QStringView& line, bool& arrow) { return Take(line, arrow, true); }

    // Whether a line so far was longer than kMaxLineChars, and so read as a blank one.
    bool SawLongLine() const { return m_longLine; }

private:
    bool Take(QStringView& line, bool& arrow, bool lookForArrow)
    {
        const qsizetype n = m_text.size();
        if (m_pos >= n)
            return false;
        const char16_t* d = m_text.utf16();
        arrow = false;
        qsizetype i = m_pos;
        if (!lookForArrow) {
            i = FindAny<u'\n', u'\r'>(d, i, n);
        } else {
            while ((i = FindAny<u'\n', u'\r', u'>'>(d, i, n)) < n && d[i] == u'>') {
                arrow = arrow || (i - 2 > m_pos && d[i - 1] == u'-' && d[i - 2] == u'-');
                ++i;
            }
        }
        // A line longer than any subtitle's is read as a blank one: its text would be copied
        // into sentences and lists only to be shown as no subtitle is.
        if (i - m_pos > CSubtitleReaders::kMaxLineChars) {
            line = m_text.sliced(m_pos, 0);
            arrow = false;
            m_longLine = true;
        } else {
            line = m_text.sliced(m_pos, i - m_pos);
        }
        m_pos = i + 1 < n && d[i] == u'\r' && d[i + 1] == u'\n' ? i + 2 : i + 1;
        return true;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    bool m_longLine = false;
};

// An ASCII prefix in any case; no other character folds to an ASCII letter or a colon.
bool StartsWithNoCase(QStringView text, std::u16string_view prefix)
{
    if (text.size() < qsizetype(prefix.size()))
        return false;
    for (size_t k = 0; k < prefix.size(); ++k) {
        const char16_t c = text[qsizetype(k)].unicode();
        const char16_t p = prefix[k];
        if (c != p && !(p >= u'a' && p <= u'z' && c == p - (u'a' - u'A')))
            return false;
    }
    return true;
}

// Where "-->" first occurs from `from` on, -1 when it does not.
qsizetype FindArrow(QStringView line, qsizetype from)
{
    for (qsizetype q = IndexOf<u'>'>(line, from + 2); q >= 0; q = IndexOf<u'>'>(line, q + 1))
        if (line[q - 1] == u'-' && line[q - 2] == u'-')
            return q - 2;
    return -1;
}

// Every character is at least one code page 936 byte, so only short texts need counting.
bool Cp936LengthBelow(QStringView text, int limit)
{
    return text.size() < limit && Cp936Length(text) < limit;
}

// Room for what a text of this size can hold at most, at `charsEach` characters an item, and no
// more than `most`: the lists grow once rather than step by step.
size_t ReserveFor(QStringView text, qsizetype charsEach, int most)
{
    return size_t(std::clamp<qsizetype>(text.size() / charsEach + 1, 0, std::max(most, 0)));
}

// A copy with room for the line feed that the transcript gives every sentence.
QString SentenceText(QStringView text)
{
    QString s(text.size() + 1, Qt::Uninitialized);
    std::copy(text.begin(), text.end(), s.begin());
    s.truncate(text.size());
    return s;
}

// Credit markers of subtitle groups: group names, production notes and season numbers. "&h"
// is the colour prefix of style lines and coloured override codes.
constexpr QStringView kCreditMarkers[] = {
    u"字幕组", u"字幕",     u"商业用途", u"时间轴：", u"校对监制：", u"第一季",
    u"第1季",  u"第二季",   u"第2季",    u"第三季",   u"第3季",      u"第四季",
    u"第4季",  u"第五季",   u"第5季",    u"第六季",   u"第6季",      u"第七季",
    u"第7季",  u"第八季",   u"第8季",    u"第九季",   u"第9季",      u"第十季",
    u"第10季", u"第十一季", u"第11季",   u"第十二季", u"第12季",     u"第十三季",
    u"第13季", u"第十四季", u"第14季",   u"第十五季", u"第15季",     u"&h",
};

// Only where a marker's first character stands can a marker begin.
const std::bitset<65536>& CreditMarkerStarts()
{
    static const std::bitset<65536> starts = [] {
        std::bitset<65536> b;
        for (QStringView marker : kCreditMarkers)
            b.set(marker[0].unicode());
        return b;
    }();
    return starts;
}

// What one pass over a trimmed text finds, so that the rules need not each walk it again.
struct TextSurvey
{
    qsizetype bytes = 0;      // its length in code page 936 bytes (Cp936Length)
    qsizetype single = 0;     // its single-byte characters
    bool cleans = false;      // CleanSubtitleText changes more than the blanks at its ends
    bool srtMarkup = false;   // it holds a '{' or a '<'
    bool markerStart = false; // a credit marker's first character stands after its first
    bool separator = false;   // it holds U+2028 or U+2029, which no cleaning removes
};

enum : uint8_t { kCleans = 1, kComma = 2, kZero = 4, kSrtMarkup = 8, kMarkerStart = 16 };

// Line breaks, "*" and where markup tokens begin ("0000," needs both its characters), and the
// first characters of credit markers.
constexpr std::array<uint8_t, 128> kAsciiFlags = [] {
    std::array<uint8_t, 128> f{};
    f[u'\n'] = f[u'\r'] = f[u'*'] = f[u'\\'] = kCleans;
    f[u'<'] = f[u'{'] = kCleans | kSrtMarkup;
    f[u','] = kComma;
    f[u'0'] = kZero;
    for (QStringView marker : kCreditMarkers)
        if (marker[0].unicode() < 0x80)
            f[marker[0].unicode()] |= kMarkerStart;
    return f;
}();

// The first characters of credit markers beyond ASCII, each once.
struct WideMarkerStarts
{
    std::array<char16_t, std::size(kCreditMarkers)> chars{};
    size_t count = 0;
};
constexpr WideMarkerStarts kWideMarkerStarts = [] {
    WideMarkerStarts w;
    for (QStringView marker : kCreditMarkers) {
        const char16_t c = marker[0].unicode();
        const auto end = w.chars.begin() + ptrdiff_t(w.count);
        if (c >= 0x80 && std::find(w.chars.begin(), end, c) == end)
            w.chars[w.count++] = c;
    }
    return w;
}();

// Whether the eight characters from `d` are all two code page 936 bytes and none is what
// Survey looks for: no ASCII, no surrogate, no full-width dash, no credit marker's first
// character. Most of a lesson's text is such.
bool PlainWideBlock([[maybe_unused]] const char16_t* d)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i zero = _mm_setzero_si128();
    __m128i special = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), zero);
    special = _mm_or_si128(special, _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))),
                                                    _mm_set1_epi16(short(0xD800))));
    special = _mm_or_si128(special, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(0x2014))));
    special = _mm_or_si128(special, _mm_cmpeq_epi16(_mm_or_si128(v, _mm_set1_epi16(1)),
                                                    _mm_set1_epi16(short(0x2029))));
    for (size_t k = 0; k < kWideMarkerStarts.count; ++k) {
        const __m128i start = _mm_set1_epi16(short(kWideMarkerStarts.chars[k]));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(v, start));
    }
    return _mm_movemask_epi8(special) == 0;
#else
    return false;
#endif
}

TextSurvey Survey(QStringView text)
{
    TextSurvey s;
    const std::bitset<65536>& starts = CreditMarkerStarts();
    uint8_t ascii = 0;
    const char16_t* d = text.utf16();
    const qsizetype n = text.size();
    uint8_t asciiAfterFirst = 0;
    qsizetype blockEnd = 0; // the characters before it were taken one by one
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= blockEnd && i + 8 <= n) {
            if (PlainWideBlock(d + i)) {
                s.bytes += 16;
                i += 7;
                continue;
            }
            blockEnd = i + 8;
        }
        const char16_t c = d[i];
        if (c < 0x80) {
            ++s.single;
            ascii |= kAsciiFlags[c];
            asciiAfterFirst |= i > 0 ? kAsciiFlags[c] : 0;
            continue;
        }
        if (starts[c] && i > 0)
            s.markerStart = true;
        if (c == u'\u2014')
            ascii |= kCleans;
        else if ((c | 1) == u'\u2029')
            s.separator = true;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(d[i + 1]))
            ++i; // one character outside the BMP
        s.bytes += 2;
    }
    s.bytes += s.single;
    s.cleans = (ascii & kCleans) || ((ascii & kComma) && (ascii & kZero));
    s.srtMarkup = ascii & kSrtMarkup;
    s.markerStart = s.markerStart || (asciiAfterFirst & kMarkerStart);
    return s;
}

// The part of Survey that needs no byte counts (`cleans`, `srtMarkup` and `markerStart`),
// eight characters at a time, for texts whose length no rule asks.
TextSurvey SurveyFlags(QStringView text)
{
    TextSurvey s;
    const char16_t* d = text.utf16();
    const qsizetype n = text.size();
#if defined(__SSE2__)
    if (n >= 8) {
        const auto eq = [](__m128i v, char16_t c) {
            return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c)));
        };
        static_assert(std::count_if(std::begin(kCreditMarkers), std::end(kCreditMarkers),
                                    [](QStringView m) { return m[0].unicode() < 0x80; }) == 1 &&
                      kCreditMarkers[std::size(kCreditMarkers) - 1][0] == u'&');
        __m128i cleans = _mm_setzero_si128();
        __m128i commas = cleans;
        __m128i zeros = cleans;
        __m128i markers = cleans;
        __m128i markup = cleans;
        __m128i separators = cleans;
        // The last block ends at the end and may overlap the one before: only whether a
        // character occurs matters. A marker that starts the text is no marker.
        for (qsizetype at = 0;; at = std::min(at + 8, n - 8)) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
            markup = markup | eq(v, u'<') | eq(v, u'{');
            cleans = cleans | eq(v, u'\n') | eq(v, u'\r') | eq(v, u'*') | eq(v, u'\\') |
                     eq(v, u'\u2014');
            commas = commas | eq(v, u',');
            separators = separators | eq(_mm_or_si128(v, _mm_set1_epi16(1)), u'\u2029');
            zeros = zeros | eq(v, u'0');
            __m128i marker = eq(v, u'&'); // the one ASCII marker start
            for (size_t k = 0; k < kWideMarkerStarts.count; ++k)
                marker = marker | eq(v, kWideMarkerStarts.chars[k]);
            if (at == 0)
                marker = _mm_and_si128(marker, _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
            markers = markers | marker;
            if (at == n - 8)
                break;
        }
        s.srtMarkup = _mm_movemask_epi8(markup) != 0;
        s.cleans = s.srtMarkup || _mm_movemask_epi8(cleans) != 0 ||
                   (_mm_movemask_epi8(commas) != 0 && _mm_movemask_epi8(zeros) != 0);
        s.markerStart = _mm_movemask_epi8(markers) != 0;
        s.separator = _mm_movemask_epi8(separators) != 0;
        return s;
    }
#endif
    const std::bitset<65536>& starts = CreditMarkerStarts();
    uint8_t ascii = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c < 0x80)
            ascii |= kAsciiFlags[c];
        else if (c == u'\u2014')
            ascii |= kCleans;
        else if ((c | 1) == u'\u2029')
            s.separator = true;
        s.markerStart = s.markerStart || (i > 0 && starts[c]);
    }
    s.cleans = (ascii & kCleans) || ((ascii & kComma) && (ascii & kZero));
    s.srtMarkup = ascii & kSrtMarkup;
    return s;
}

// IsCreditLine of a text whose survey is known.
bool IsCredit(QStringView text, const TextSurvey& survey)
{
    if (text.isEmpty() || (text.size() == 1 && text[0].unicode() < 0x80))
        return true;
    return survey.markerStart && CSubtitleReaders::IsCreditLine(text);
}

// CleanSubtitleText of a trimmed text whose survey is known.
QString CleanSurveyed(QStringView trimmed, const TextSurvey& survey)
{
    return survey.cleans ? CSubtitleReaders::CleanSubtitleText(trimmed) : SentenceText(trimmed);
}

// ---- SubRip -------------------------------------------------------------------------------

// "hh:mm:ss,fff" as nearly every file writes it, then the end or a blank; -1 for any other form.
qint64 ParseCommonSrtClock(QStringView side)
{
    if (side.size() < 12 || (side.size() > 12 && !IsBlank(side[12])))
        return -1;
    const char16_t* d = side.utf16();
    constexpr int kDigits[] = {0, 1, 3, 4, 6, 7, 9, 10, 11};
    for (int i : kDigits)
        if (d[i] < u'0' || d[i] > u'9')
            return -1;
    if (d[2] != u':' || d[5] != u':' || (d[8] != u',' && d[8] != u'.'))
        return -1;
    const auto two = [d](int i) { return qint64(d[i] - u'0') * 10 + (d[i + 1] - u'0'); };
    const qint64 fraction = qint64(d[9] - u'0') * 100 + (d[10] - u'0') * 10 + (d[11] - u'0');
    return ((two(0) * 60 + two(3)) * 60 + two(6)) * 1000 + fraction;
}

// One side of a time line: "hh:mm:ss,fff" (or "." before the fraction, or a colon as old
// editors wrote it). A fraction of fewer than three digits is a decimal fraction of a second:
// ",5" is 500 ms. Whatever follows the time (position codes) is not read.
qint64 ParseSrtClock(QStringView side)
{
    side = CSubtitleReaders::TrimBlanks(side);
    if (const qint64 ms = ParseCommonSrtClock(side); ms >= 0)
        return ms;
    for (qsizetype i = 0; i < side.size(); ++i) {
        if (IsBlank(side[i])) {
            side.truncate(i);
            break;
        }
    }
    QStringView parts[4];
    int n = 0;
    for (qsizetype start = 0;;) {
        const qsizetype colon = IndexOf<u':'>(side, start);
        parts[n++] = colon < 0 ? side.sliced(start) : side.sliced(start, colon - start);
        if (colon < 0 || n == 4)
            break;
        start = colon + 1;
    }
    QStringView fraction;
    if (n == 4) {
        fraction = parts[3];
        n = 3;
    } else {
        QStringView& seconds = parts[n - 1];
        qsizetype sep = IndexOf<u','>(seconds);
        if (sep < 0)
            sep = IndexOf<u'.'>(seconds);
        if (sep >= 0) {
            fraction = seconds.sliced(sep + 1);
            seconds.truncate(sep);
        }
    }
    qint64 ms = 0;
    for (int i = 0; i < n; ++i)
        ms = ms * 60 + CSubtitleReaders::LeadingInt(parts[i]);
    ms *= 1000;
    int digits = 0;
    qint64 f = 0;
    while (digits < fraction.size() && digits < 3 && IsDigit(fraction[digits]))
        f = f * 10 + (fraction[digits++].unicode() - u'0');
    for (int i = digits; i < 3 && digits > 0; ++i)
        f *= 10;
    return ms + f;
}

// "00:01:02,345 --> 00:01:04,567" read as start and end in ms.
void ParseSrtTimeLine(QStringView line, int32_t& start, int32_t& end)
{
    const qsizetype arrow = FindArrow(line, 0);
    start = ClampToInt32(ParseSrtClock(line.first(arrow)));
    end = ClampToInt32(ParseSrtClock(line.sliced(arrow + 3)));
}

// The markup of SubRip texts: override blocks "{\an8}", "{\pos(640,598)}" and the tags
// <font ...>, <b>, <i>, <u>, <s> and their ends, in any case. Other braces and angle brackets
// are text. The line itself when it has none (most lines), else the text left in `out`.
QStringView RemoveSrtMarkup(QStringView line, QString& out)
{
    static constexpr QStringView kTags[] = {u"font", u"b", u"i", u"u", u"s"};
    if (std::none_of(line.begin(), line.end(), [](QChar c) { return c == u'{' || c == u'<'; }))
        return line;
    out.clear();
    out.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == u'{' && i + 1 < line.size() && line[i + 1] == u'\\') {
            const qsizetype close = IndexOf<u'}'>(line, i + 2);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        } else if (c == u'<') {
            qsizetype p = i + 1;
            if (p < line.size() && line[p] == u'/')
                ++p;
            qsizetype nameEnd = p;
            while (nameEnd < line.size() && line[nameEnd].isLetter() &&
                   line[nameEnd].unicode() < 0x80)
                ++nameEnd;
            const QStringView name = line.sliced(p, nameEnd - p);
            const bool known = std::any_of(std::begin(kTags), std::end(kTags), [&](QStringView t) {
                return name.compare(t, Qt::CaseInsensitive) == 0;
            });
            const qsizetype close = IndexOf<u'>'>(line, nameEnd);
            if (known && close >= 0 && (line[nameEnd] == u'>' || IsBlank(line[nameEnd]))) {
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// ---- ASS ----------------------------------------------------------------------------------

// "&h" in any case after the first character: colour codes, which mark signs and credits.
bool HoldsColourCode(QStringView line)
{
    for (qsizetype p = IndexOf<u'&'>(line, 1); p >= 0 && p + 1 < line.size();
         p = IndexOf<u'&'>(line, p + 1))
        if (line[p + 1] == u'h' || line[p + 1] == u'H')
            return true;
    return false;
}

// "h:mm:ss.cc" in ms (hundredths, as the format has them).
bool ParseAssTime(QStringView field, int32_t& ms)
{
    field = CSubtitleReaders::TrimBlanks(field);
    // "h:mm:ss.cc" as nearly every file writes it.
    if (const char16_t* d = field.utf16(); field.size() == 10 && d[1] == u':' && d[4] == u':' &&
                                           d[7] == u'.') {
        constexpr int kDigits[] = {0, 2, 3, 5, 6, 8, 9};
        if (std::all_of(std::begin(kDigits), std::end(kDigits),
                        [d](int i) { return d[i] >= u'0' && d[i] <= u'9'; })) {
            const auto digit = [d](int i) { return int32_t(d[i] - u'0'); };
            ms = digit(0) * 3600000 + (digit(2) * 10 + digit(3)) * 60000 +
                 (digit(5) * 10 + digit(6)) * 1000 + (digit(8) * 10 + digit(9)) * 10;
            return true;
        }
    }
    const qsizetype c1 = IndexOf<u':'>(field);
    const qsizetype c2 = c1 < 0 ? -1 : IndexOf<u':'>(field, c1 + 1);
    const qsizetype dot = c2 < 0 ? -1 : IndexOf<u'.'>(field, c2 + 1);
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
    bool japanese = false; // the style or name says so
    // The text field without override blocks, trimmed. Where that is one piece of the line it
    // refers to the file's text, which outlives the reading, else to `owned`; only cleaned
    // copies leave it. A moved QString keeps its characters where they were.
    QStringView text;
    QString owned;
    bool plain = false;     // the text needs no cleaning
    bool separator = false; // it holds U+2028 or U+2029
};

// A "Dialogue:" line (any case, blanks before it allowed) of ASS or SubStation Alpha v4:
// layer (or "Marked="), start, end, style, name, three margins, effect, text. The text may
// hold commas. Override blocks "{...}" are positioning and colour codes, not text.
bool ParseAssDialogue(QStringView line, AssDialogue& out)
{
    constexpr std::u16string_view kPrefix = u"dialogue:";
    line = CSubtitleReaders::TrimBlanks(line);
    if (!StartsWithNoCase(line, kPrefix))
        return false;
    const QStringView head = line.sliced(qsizetype(kPrefix.size()));
    // One walk finds the nine commas and whether a field holds "jp" (in any case), "日文" or
    // "日语": the language is told by the fields, never by what the text says.
    qsizetype commas[9];
    int found = 0;
    bool japanese = false;
    const char16_t* d = head.utf16();
    const qsizetype n = head.size();
    for (qsizetype p = 0; found < 9 && p < n; p += 8) {
        // Bit 2k stands for character p + k: a comma, or a 'j', 'J' or '日' that may begin a mark.
        uint32_t commaBits = 0;
        uint32_t markBits = 0;
#if defined(__SSE2__)
        if (p + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
            const __m128i lower = _mm_or_si128(v, _mm_set1_epi16(0x20));
            commaBits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(u','))));
            markBits = uint32_t(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi16(lower, _mm_set1_epi16(u'j')),
                             _mm_cmpeq_epi16(v, _mm_set1_epi16(short(u'日'))))));
        } else
#endif
        {
            for (qsizetype k = 0; k < 8 && p + k < n; ++k) {
                const char16_t c = d[p + k];
                commaBits |= uint32_t(c == u',') << (2 * k);
                markBits |= uint32_t((c | 0x20) == u'j' || c == u'日') << (2 * k);
            }
        }
        for (uint32_t events = (commaBits | markBits) & 0x5555; events != 0 && found < 9;
             events &= events - 1) {
            const int bit = std::countr_zero(events);
            const qsizetype q = p + bit / 2;
            if ((commaBits >> bit) & 1) {
                commas[found++] = q;
            } else if (q + 1 < n) {
                const char16_t a = d[q];
                const char16_t b = d[q + 1];
                japanese = japanese || ((a | 0x20) == u'j' && (b | 0x20) == u'p') ||
                           (a == u'日' && (b == u'文' || b == u'语'));
            }
        }
    }
    if (found < 9)
        return false;
    const auto field = [&](int k) {
        return head.sliced(commas[k - 1] + 1, commas[k] - commas[k - 1] - 1);
    };
    if (!ParseAssTime(field(1), out.start) || !ParseAssTime(field(2), out.end))
        return false;
    out.japanese = japanese;
    const QStringView rest = head.sliced(commas[8] + 1);
    // Blocks before the text ("{\an8}") leave it in one piece.
    qsizetype pos = 0;
    qsizetype open = IndexOf<u'{'>(rest);
    qsizetype close = open < 0 ? -1 : IndexOf<u'}'>(rest, open + 1);
    while (open == pos && close >= 0) {
        pos = close + 1;
        open = IndexOf<u'{'>(rest, pos);
        close = open < 0 ? -1 : IndexOf<u'}'>(rest, open + 1);
    }
    if (close < 0) {
        out.text = CSubtitleReaders::TrimBlanks(rest.sliced(pos));
        return true;
    }
    QString text;
    text.reserve(rest.size() - pos);
    while (pos < rest.size()) {
        if (close < 0) {
            text += rest.sliced(pos);
            break;
        }
        text += rest.sliced(pos, open - pos);
        pos = close + 1;
        open = IndexOf<u'{'>(rest, pos);
        close = open < 0 ? -1 : IndexOf<u'}'>(rest, open + 1);
    }
    out.owned = std::move(text);
    out.text = CSubtitleReaders::TrimBlanks(out.owned);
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

// A time tag "[mm:ss]", "[mm:ss.xx]" (hundredths), "[mm:ss.xxx]" (ms) or "[h:mm:ss.xx]" at `pos`,
// or the same in angle brackets (a word's time) when `open` is '<'; returns its length (0 when
// there is none) and its time.
qsizetype ParseLrcTag(QStringView line, qsizetype pos, qint64& ms, char16_t open = u'[')
{
    const char16_t close = open == u'[' ? u']' : u'>';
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
    if (pos >= line.size() || line[pos] != open)
        return 0;
    qsizetype p = pos + 1;
    const int minuteDigits = digits(p, 4);
    if (minuteDigits == 0 || p + minuteDigits >= line.size() || line[p + minuteDigits] != u':')
        return 0;
    qint64 minutes = value(p, minuteDigits);
    p += minuteDigits + 1;
    if (digits(p, 2) != 2)
        return 0;
    qint64 seconds = value(p, 2);
    p += 2;
    // "[h:mm:ss.xx]": the first field was the hours.
    if (p < line.size() && line[p] == u':' && digits(p + 1, 2) == 2) {
        minutes = minutes * 60 + seconds;
        seconds = value(p + 1, 2);
        p += 3;
    }
    qint64 fraction = 0;
    if (p < line.size() && line[p] == u'.') {
        const int n = digits(p + 1, 3);
        if (n < 2)
            return 0;
        fraction = n == 2 ? value(p + 1, 2) * 10 : value(p + 1, 3);
        p += 1 + n;
    }
    if (p >= line.size() || line[p] != close)
        return 0;
    ms = (minutes * 60 + seconds) * 1000 + fraction;
    return p + 1 - pos;
}

// "[ti:...]", "[ar:...]", "[offset:+500]": a tag of letters and a colon that fills the line.
bool IsLrcMetadata(QStringView line, QStringView& key, QStringView& value)
{
    if (!line.startsWith(u'[') || !line.endsWith(u']'))
        return false;
    qsizetype p = 1;
    while (p < line.size() && line[p].unicode() < 0x80 && line[p].isLetter())
        ++p;
    if (p == 1 || p >= line.size() || line[p] != u':')
        return false;
    key = line.sliced(1, p - 1);
    value = line.sliced(p + 1).chopped(1);
    return true;
}

// A word timing "<offset,duration>" (milliseconds, maybe a third number) at `pos`; returns its
// length, 0 when there is none.
qsizetype ParseWordTimingTag(QStringView text, qsizetype pos)
{
    if (pos >= text.size() || text[pos] != u'<')
        return 0;
    qsizetype p = pos + 1;
    int numbers = 0;
    while (true) {
        const qsizetype start = p;
        while (p < text.size() && IsDigit(text[p]))
            ++p;
        if (p == start)
            return 0;
        ++numbers;
        if (p < text.size() && text[p] == u',' && numbers < 3) {
            ++p;
            continue;
        }
        break;
    }
    if (numbers < 2 || p >= text.size() || text[p] != u'>')
        return 0;
    return p + 1 - pos;
}

// Word times of enhanced LRC ("<00:12.30>", "<1200,350>") are no text, and neither are time
// tags after the text ("[00:12.30]"), where word-timing LRC writes them inline.
QString RemoveWordTimes(QStringView text)
{
    if (IndexOf<u'<'>(text) < 0 && IndexOf<u'['>(text) < 0)
        return SentenceText(CSubtitleReaders::TrimBlanks(text));
    QString out;
    out.reserve(text.size());
    qint64 ignored = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype tag = ParseLrcTag(text, i, ignored, u'<');
        if (tag == 0)
            tag = ParseWordTimingTag(text, i);
        if (tag == 0)
            tag = ParseLrcTag(text, i, ignored);
        if (tag > 0) {
            i += tag;
            continue;
        }
        out += text[i++];
    }
    return SentenceText(CSubtitleReaders::TrimBlanks(out));
}

struct LrcLine
{
    size_t firstTime = 0; // its time tags, in the reader's list of all tags
    size_t timeCount = 0; // 0 for an untimed line
    QStringView text;        // after the time tags
    QStringView translation; // a following line with the same time tags
    bool translated = false;
};

} // namespace

int32_t CSubtitleReaders::LeadingInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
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
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

qsizetype CSubtitleReaders::FindLineBreak(QStringView text)
{
    return FindAny<u'\n', u'\r', u'\u2028', u'\u2029'>(text.utf16(), 0, text.size());
}

bool CSubtitleReaders::IsMostlySingleByte(QStringView text)
{
    const TextSurvey n = Survey(TrimBlanks(text));
    return n.single > n.bytes / 2;
}

bool CSubtitleReaders::IsCreditLine(QStringView text)
{
    if (text.isEmpty() || (text.size() == 1 && text[0].unicode() < 0x80))
        return true; // shorter than two code page 936 bytes
    // One pass over the text rather than one search per marker.
    const std::bitset<65536>& starts = CreditMarkerStarts();
    for (qsizetype p = 1; p < text.size(); ++p) {
        if (!starts[text[p].unicode()])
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
    const QStringView trimmed = TrimBlanks(text);
    if (!Survey(trimmed).cleans)
        return SentenceText(trimmed); // most sentences
    QString s = SentenceText(trimmed);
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
    // A cue takes at least a time line and a text line.
    out.sentences.reserve(ReserveFor(text, 16, maxSentences));
    // A cue's text lines run to the next time line, so a cue of one line without a blank line
    // after it does not swallow the next cue. Its first text line is the Chinese text, the
    // second the foreign text; the others are passed over.
    QStringView cueTime, chineseLine, foreignLine;
    int textLines = -1; // no cue yet
    QString markup;
    // A text line without its markup, trimmed, and what it holds (its length only when
    // `counted`).
    auto surveyed = [&markup](QStringView line, TextSurvey& survey, bool counted) {
        QStringView t = TrimBlanks(line);
        survey = counted ? Survey(t) : SurveyFlags(t);
        if (survey.srtMarkup) {
            t = TrimBlanks(RemoveSrtMarkup(line, markup));
            survey = counted ? Survey(t) : SurveyFlags(t);
        }
        return t;
    };
    // False when the table is full.
    auto takeCue = [&] {
        SubtitleSentence s;
        TextSurvey survey;
        const QStringView foreign = surveyed(foreignLine, survey, true);
        // A cue whose second text line is not double-byte text is not a lesson sentence; its
        // foreign text would be empty, which the credit filter drops.
        if (survey.single > survey.bytes / 2)
            return true;
        if (survey.cleans) {
            s.foreign = CleanSubtitleText(foreign);
            if (IsCreditLine(s.foreign))
                return true;
        } else {
            if (IsCredit(foreign, survey))
                return true;
            s.foreign = SentenceText(foreign);
        }
        if (int(out.sentences.size()) >= maxSentences) {
            out.truncated = true;
            return false;
        }
        const bool foreignSeparator = survey.separator;
        const QStringView chinese = surveyed(chineseLine, survey, false);
        s.chinese = CleanSurveyed(chinese, survey);
        s.oneLine = !foreignSeparator && !survey.separator;
        ParseSrtTimeLine(cueTime, s.starttime, s.endtime);
        s.endtime = std::max(s.endtime, s.starttime);
        out.sentences.push_back(std::move(s));
        return true;
    };
    CLines lines(text);
    QStringView line;
    bool timeLine = false;
    while (lines.NextWithArrow(line, timeLine)) {
        if (timeLine) {
            if (textLines >= 0 && !takeCue()) {
                out.longLines = lines.SawLongLine();
                return out;
            }
            cueTime = line;
            chineseLine = foreignLine = QStringView();
            textLines = 0;
        } else if (textLines >= 0) {
            // Cue numbers, texts of dropped cues and blank lines all stand here.
            if (textLines == 0)
                chineseLine = line;
            else if (textLines == 1)
                foreignLine = line;
            textLines = std::min(textLines + 1, 2);
        }
    }
    if (textLines >= 0)
        takeCue();
    out.longLines = lines.SawLongLine();
    return out;
}

SubtitleSentences CSubtitleReaders::ReadAss(QStringView text, int maxSentences)
{
    SubtitleSentences out;
    // One pass: lines without a Japanese style are the Chinese lines, found by start time (the
    // first in file order wins); the others are the foreign lines, paired once all are known.
    // Only the line is kept: its text is taken out again for the few that pair.
    struct ChineseLine
    {
        int32_t start;
        QStringView line;
    };
    std::vector<ChineseLine> chinese;
    chinese.reserve(size_t(std::max(maxSentences, 0)));
    std::vector<AssDialogue> foreign;
    foreign.reserve(ReserveFor(text, 32, maxSentences)); // "Dialogue:", nine fields, a text
    CLines lines(text);
    QStringView line;
    while (lines.Next(line)) {
        AssDialogue d;
        if (!ParseAssDialogue(line, d))
            continue;
        if (!d.japanese) {
            if ((chinese.empty() || chinese.back().start != d.start) &&
                chinese.size() < size_t(kMaxChineseLines))
                chinese.push_back({d.start, line});
            continue;
        }
        if (out.truncated || d.text.isEmpty())
            continue;
        // Colour codes mark signs and credits; the credit markers are looked for in the text.
        const TextSurvey survey = SurveyFlags(d.text);
        if (HoldsColourCode(line) || IsCredit(d.text, survey))
            continue;
        // A text that needs no cleaning holds no "\\N" either.
        d.plain = !survey.cleans;
        d.separator = survey.separator;
        if (!d.plain) {
            d.owned = RemoveAssBreaks(d.text.toString());
            d.text = d.owned;
            if (TrimBlanks(d.text).isEmpty())
                continue;
        }
        if (int(foreign.size()) >= maxSentences)
            out.truncated = true; // the Chinese lines that follow may still pair
        else
            foreign.push_back(std::move(d));
    }
    out.longLines = lines.SawLongLine();
    // Sorted by start, the first line of each start (in file order) comes first among its equals.
    const auto byStart = [](const ChineseLine& a, const ChineseLine& b) { return a.start < b.start; };
    if (!std::is_sorted(chinese.begin(), chinese.end(), byStart))
        std::stable_sort(chinese.begin(), chinese.end(), byStart);
    // The foreign lines come in time order too, as a rule: each search goes on from the last
    // find, a few steps and then by halves.
    size_t next = 0;
    const auto chineseAt = [&](int32_t start) -> QStringView {
        const auto at = [&](size_t i) { return chinese[i].start; };
        size_t i = next > 0 && next <= chinese.size() && at(next - 1) < start ? next : 0;
        for (int step = 0; step < 4 && i < chinese.size() && at(i) < start; ++step)
            ++i;
        if (i < chinese.size() && at(i) < start)
            i = size_t(std::lower_bound(chinese.begin() + ptrdiff_t(i), chinese.end(), start,
                                        [](const ChineseLine& c, int32_t t) { return c.start < t; }) -
                       chinese.begin());
        next = i;
        return i < chinese.size() && at(i) == start ? chinese[i].line : QStringView();
    };
    out.sentences.reserve(foreign.size());
    for (const AssDialogue& d : foreign) {
        SubtitleSentence s;
        s.starttime = d.start;
        s.endtime = std::max(d.end, d.start);
        s.foreign = d.plain ? SentenceText(d.text) : CleanSubtitleText(d.text);
        const QStringView chineseLine = chineseAt(d.start);
        AssDialogue c;
        const QStringView chineseText =
            !chineseLine.isEmpty() && ParseAssDialogue(chineseLine, c) ? c.text : QStringView();
        const TextSurvey survey = SurveyFlags(chineseText);
        s.chinese = survey.cleans ? CleanSubtitleText(RemoveAssBreaks(chineseText.toString()))
                                  : SentenceText(chineseText);
        s.oneLine = !d.separator && !survey.separator;
        out.sentences.push_back(std::move(s));
    }
    return out;
}

SubtitleSentences CSubtitleReaders::ReadLrc(QStringView text, int maxSentences)
{
    SubtitleSentences out;
    // "[offset:+500]" shows every line 500 ms sooner.
    qint64 offset = 0;
    bool offsetSeen = false;
    std::vector<LrcLine> lines;
    std::vector<qint64> times; // the time tags of all lines, in file order
    // Lines of fewer than three code page 936 bytes are passed over; most carry one tag.
    lines.reserve(ReserveFor(text, 4, 4 * maxSentences));
    times.reserve(lines.capacity());
    CLines fileLines(text);
    QStringView line;
    while (fileLines.Next(line)) {
        line = TrimBlanks(line);
        if (Cp936LengthBelow(line, 3))
            continue;
        QStringView key, value;
        if (IsLrcMetadata(line, key, value)) {
            if (!offsetSeen && key.compare(u"offset", Qt::CaseInsensitive) == 0) {
                offset = LeadingInt(value);
                offsetSeen = true;
            }
            continue;
        }
        LrcLine l;
        l.firstTime = times.size();
        qsizetype textStart = 0;
        qint64 t = 0;
        while (const qsizetype tag = ParseLrcTag(line, textStart, t)) {
            times.push_back(t);
            textStart += tag;
        }
        l.timeCount = times.size() - l.firstTime;
        l.text = line.sliced(textStart);
        // Far more time tags than a lesson's sentences: the rest of the file is not read.
        if (times.size() > size_t(kMaxTimeTags)) {
            out.truncated = true;
            times.resize(l.firstTime);
            break;
        }
        // Bilingual files give the translation its own line under the same time tags.
        if (l.timeCount > 0 && !lines.empty() && !lines.back().translated) {
            LrcLine& previous = lines.back();
            const auto tags = times.begin() + ptrdiff_t(l.firstTime);
            const auto previousTags = times.begin() + ptrdiff_t(previous.firstTime);
            if (previous.timeCount == l.timeCount &&
                std::equal(tags, times.end(), previousTags)) {
                previous.translation = l.text;
                previous.translated = true;
                times.resize(l.firstTime);
                continue;
            }
        }
        if (lines.size() >= size_t(kMaxTimeTags)) {
            out.truncated = true;
            break;
        }
        lines.push_back(l);
    }
    out.longLines = fileLines.SawLongLine();

    // A line sung at several times is a sentence at each; all are ordered by time, and each
    // ends where the next timed line begins.
    struct Timed
    {
        qint64 start;
        size_t line;
    };
    std::vector<Timed> timed;
    timed.reserve(times.size());
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t k = 0; k < lines[i].timeCount; ++k)
            timed.push_back({std::max<qint64>(0, times[lines[i].firstTime + k] - offset), i});
    const auto earlier = [](const Timed& a, const Timed& b) { return a.start < b.start; };
    if (!std::is_sorted(timed.begin(), timed.end(), earlier))
        std::stable_sort(timed.begin(), timed.end(), earlier);

    out.sentences.reserve(std::min(timed.size(), size_t(std::max(maxSentences, 0))));
    for (size_t k = 0; k < timed.size(); ++k) {
        const size_t i = timed[k].line;
        QString foreign = RemoveWordTimes(lines[i].text);
        if (Cp936LengthBelow(foreign, 5))
            continue;
        if (int(out.sentences.size()) >= maxSentences) {
            out.truncated = true;
            break;
        }
        SubtitleSentence s;
        s.starttime = ClampToInt32(timed[k].start);
        s.endtime = k + 1 < timed.size() ? ClampToInt32(timed[k + 1].start)
                                         : std::max<int32_t>(10000000, s.starttime);
        // An untimed line between two timed lines translates the first.
        if (lines[i].translated)
            s.chinese = RemoveWordTimes(lines[i].translation);
        else if (i + 2 < lines.size() && lines[i + 1].timeCount == 0 &&
                 lines[i + 2].timeCount > 0)
            s.chinese = RemoveWordTimes(lines[i + 1].text);
        s.foreign = std::move(foreign);
        out.sentences.push_back(std::move(s));
    }
    return out;
}
