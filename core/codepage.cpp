#include "core/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>

namespace {

constexpr QByteArrayView kUtf8Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView kUtf16LeBom = "\xFF\xFE";
constexpr QByteArrayView kUtf16BeBom = "\xFE\xFF";

// The detector settles within the first megabytes; reading further only costs time.
constexpr qsizetype kDetectorSampleBytes = 4 * 1024 * 1024;

QString DecodeWith(QStringDecoder& decoder, QByteArrayView bytes)
{
    // A decoder holds back a sequence cut off at the end; a final line feed (never part of a
    // multi-byte sequence) makes it give that out as U+FFFD instead of dropping it.
    QByteArray padded = bytes.toByteArray();
    padded.append('\n');
    QString text = decoder.decode(padded);
    text.chop(1);
    return text;
}

QString DecodeCp936(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030");
    if (!decoder.isValid())
        return QString::fromUtf8(bytes); // replacement characters rather than nothing
    return DecodeWith(decoder, bytes);
}

QString DecodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (bytes.size() % 2 != 0 && !text.endsWith(QChar::ReplacementCharacter))
        text += QChar::ReplacementCharacter; // an odd last byte is no character
    return text;
}

// How the bytes above ASCII pair up: all pairs, and those that are GB2312 characters (both
// bytes in the EUC range, lead up to row 87). Text the old program saved reads so almost
// throughout; Shift-JIS and Big5 text hardly ever does. A lone byte at the very end is a cut-off
// character and counts for nothing.
struct PairShape
{
    qsizetype pairs = 0;
    qsizetype gb2312 = 0;

    bool AllGb2312() const { return gb2312 == pairs; }
    // Three in four: a GBK-only character such as the long-vowel mark "ー" now and then.
    bool MostlyGb2312() const { return gb2312 * 4 >= pairs * 3; }
};

PairShape ShapeOfPairs(QByteArrayView bytes)
{
    PairShape shape;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 == n)
            break;
        ++shape.pairs;
        if (p[i] >= 0xA1 && p[i] <= 0xF7 && p[i + 1] >= 0xA1 && p[i + 1] <= 0xFE) {
            ++shape.gb2312;
            i += 2;
        } else {
            i += p[i] >= 0x81 && p[i] <= 0xFE ? 2 : 1;
        }
    }
    return shape;
}

// Characters that no text file means to hold: replacement characters, control characters
// other than line and page breaks, private-use characters. A decoding that yields them has
// misread the bytes.
bool IsUnsound(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            return u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v';
        return (u >= 0x7F && u <= 0x9F) || (u >= 0xE000 && u <= 0xF8FF) ||
               u == QChar::ReplacementCharacter;
    });
}

struct DetectorDeleter
{
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

// The detector's name for the encoding; empty when it is unsure.
QByteArray DetectEncoding(QByteArrayView bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, DetectorDeleter> detector(uchardet_new());
    if (!detector)
        return {};
    const QByteArrayView sample = bytes.first(std::min(bytes.size(), kDetectorSampleBytes));
    if (uchardet_handle_data(detector.get(), sample.data(), size_t(sample.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? QByteArray(name).toUpper() : QByteArray();
}

// Names code page 936 or one of its subsets, or text with nothing above ASCII.
bool IsCp936Family(const QByteArray& name)
{
    return name == "GB18030" || name == "GB2312" || name == "GBK" || name == "HZ-GB-2312" ||
           name == "ASCII" || name == "UTF-8";
}

// Encodings in which one character takes several bytes; the others are single-byte code pages.
bool IsMultiByte(const QByteArray& name)
{
    return name == "SHIFT_JIS" || name == "BIG5" || name.startsWith("EUC-") ||
           name.startsWith("UTF-") || name == "UHC" || name == "CP949" ||
           name.startsWith("ISO-2022-");
}

} // namespace

bool IsValidUtf8(QByteArrayView bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        bytes = bytes.sliced(3);
    // Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF,
    // no sequence cut off at the end.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += len;
    }
    return true;
}

QString DecodeDatabaseText(QByteArrayView bytes)
{
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.startsWith(kUtf8Bom) ? bytes.sliced(3) : bytes);
    return DecodeCp936(bytes);
}

QString DecodeLegacyText(QByteArrayView bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith(kUtf16LeBom))
        return DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16LE);
    if (bytes.startsWith(kUtf16BeBom))
        return DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16BE);
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // Such bytes read exactly as they always did, whatever the detector would guess (it takes
    // Chinese text with kana for EUC-JP).
    const PairShape shape = ShapeOfPairs(bytes);
    if (shape.AllGb2312())
        return DecodeCp936(bytes);

    const QByteArray name = DetectEncoding(bytes);
    if (name.isEmpty() || IsCp936Family(name))
        return DecodeCp936(bytes);
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return DecodeCp936(bytes);
    const QString detected = DecodeWith(decoder, bytes);
    if (IsUnsound(detected))
        return DecodeCp936(bytes);
    // Where code page 936 reads the bytes soundly too, it keeps them unless the detector names
    // a multi-byte encoding and the bytes are not shaped like 936 text. A single-byte code page
    // reads any bytes at all, and the detector guesses one for short Chinese texts.
    if (!IsMultiByte(name) || shape.MostlyGb2312()) {
        QString cp936 = DecodeCp936(bytes);
        if (!IsUnsound(cp936))
            return cp936;
    }
    return detected;
}

QByteArray EncodeCp936(QStringView text)
{
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

int Cp936Length(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the BMP
        n += c.unicode() < 0x80 ? 1 : 2;
    }
    return n;
}
