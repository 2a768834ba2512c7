// Text services of the application object: code-page conversions, the UTF-8 test of raw bytes
// and the small formatting helpers.
#include "core/velmora.h"

#include <QDate>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

// Texts in memory are Unicode whatever code page the old program named; the conversions are
// the identity for them. Bytes in code page 936 are decoded where they are read
// (DecodeLegacyText), never here.
QString CVelmoraApp::ConvertCodePage(const QString& text, int fromCodePage, int toCodePage) const
{
    Q_UNUSED(fromCodePage);
    Q_UNUSED(toCodePage);
    return text;
}

QString CVelmoraApp::Utf8ToAnsi(const QString& text) const
{
    return text;
}

QString CVelmoraApp::AnsiToUtf8(const QString& text) const
{
    return text;
}

QString CVelmoraApp::FileApiTextToUtf8(const QString& text) const
{
    return text;
}

bool CVelmoraApp::IsUtf8Text(const char* bytes, qsizetype count)
{
    if (bytes == nullptr)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    int pending = 0; // continuation bytes still expected
    bool allAscii = true;
    for (qsizetype i = 0; i < count; ++i) {
        const unsigned char c = p[i];
        if (pending > 0) {
            if (c < 0x80 || c > 0xBF)
                return false;
            --pending;
            continue;
        }
        if (c < 0x80)
            continue;
        allAscii = false;
        // The old lead-byte table, five- and six-byte forms included.
        if (c >= 0xFC && c <= 0xFD)
            pending = 5;
        else if (c >= 0xF8)
            pending = c <= 0xFB ? 4 : -1;
        else if (c >= 0xF0)
            pending = 3;
        else if (c >= 0xE0)
            pending = 2;
        else if (c >= 0xC0)
            pending = 1;
        else
            pending = -1; // a stray continuation byte
        if (pending < 0)
            return false;
    }
    return pending == 0 && !allAscii;
}

QString CVelmoraApp::FormatPlayTime(qint64 ms)
{
    // A player without media reports -1; that is no time at all.
    if (ms < 0)
        ms = 0;
    const qint64 minutes = ms / 60000;
    const qint64 seconds = ms / 1000 - minutes * 60;
    auto two = [](qint64 v) { return v < 10 ? u"0"_s + QString::number(v) : QString::number(v); };
    return two(minutes) + u':' + two(seconds);
}

QString CVelmoraApp::FormatDateDigits(const QDate& date)
{
    // Year, month and day unpadded, one after the other (7 September 2014 is "201497").
    return QString::number(date.year()) + QString::number(date.month()) +
           QString::number(date.day());
}

QString CVelmoraApp::GetDateString() const
{
    return FormatDateDigits(QDate::currentDate());
}

int CVelmoraApp::RandomBelow(int n) const
{
    if (n == 0)
        return 1;
    // Non-negative like the C library's rand(), so the remainder lies in 0..|n|-1.
    const int value = int(QRandomGenerator::global()->generate() & 0x7FFFFFFFu);
    return value % n;
}

QString CVelmoraApp::ApplyReplacePairs(const QString& text) const
{
    QString result = text;
    for (qsizetype i = 0; i + 1 < m_arrReplacePairs.size(); i += 2) {
        // An empty find text matches nothing (it would otherwise insert between every letter).
        if (!m_arrReplacePairs[i].isEmpty())
            result.replace(m_arrReplacePairs[i], m_arrReplacePairs[i + 1]);
    }
    return result;
}
