#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Utf8DecodeDetail {

// Decodes well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut off at the end) into `out`, which has room for `n` units; the end
// of what was written, or nullptr at the first byte that is not well-formed. Validating while
// decoding spares the library's decode a second pass over its result.
inline char16_t* DecodeStrict(const unsigned char* s, qsizetype n, char16_t* out)
{
    qsizetype i = 0;
    while (i < n) {
        unsigned b = s[i];
        if (b < 0x80) {
#if defined(__SSE2__)
            // Markup, times and Latin text come sixteen bytes at a time.
            const __m128i zero = _mm_setzero_si128();
            while (i + 16 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                if (_mm_movemask_epi8(v) != 0)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
                i += 16;
                out += 16;
            }
#endif
            while (i < n && (b = s[i]) < 0x80) {
                *out++ = char16_t(b);
                ++i;
            }
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF) { // most of a Chinese or Japanese text
            if (n - i < 3)
                return nullptr;
            const unsigned c1 = s[i + 1];
            const unsigned c2 = s[i + 2];
            if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80)
                return nullptr;
            const unsigned cp = ((b & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return nullptr;
            *out++ = char16_t(cp);
            i += 3;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (n - i < 2 || (s[i + 1] & 0xC0) != 0x80)
                return nullptr;
            *out++ = char16_t(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (n - i < 4)
                return nullptr;
            const unsigned c1 = s[i + 1];
            const unsigned c2 = s[i + 2];
            const unsigned c3 = s[i + 3];
            if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80 || (c3 & 0xC0) != 0x80)
                return nullptr;
            const char32_t cp =
                ((b & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return nullptr;
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
            i += 4;
        } else {
            return nullptr; // a continuation byte, C0, C1 or F5 and above
        }
    }
    return out;
}

} // namespace Utf8DecodeDetail

// Decodes well-formed UTF-8 in one pass (a leading byte-order mark is dropped): true and the
// text, or false when the bytes are not well-formed UTF-8 (overlong forms, surrogates, values
// above U+10FFFF, a sequence cut off at the end), which the caller then decodes otherwise. Its
// callers' other decode checks well-formedness itself, so bytes refused here are not decoded a
// second time only to be refused again.
inline bool DecodeWellFormedUtf8(QByteArrayView bytes, QString& text)
{
    QByteArrayView body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    // Every byte gives at most one UTF-16 unit.
    QString decoded(body.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(decoded.data());
    const char16_t* end = Utf8DecodeDetail::DecodeStrict(
        reinterpret_cast<const unsigned char*>(body.data()), body.size(), out);
    if (!end)
        return false;
    decoded.truncate(end - out);
    text = std::move(decoded);
    return true;
}
