#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// Decodes well-formed UTF-8 in one pass (a leading byte-order mark is dropped): true and the
// text, or false when the bytes are not well-formed UTF-8 (overlong forms, surrogates, values
// above U+10FFFF, a sequence cut off at the end), which the caller then decodes otherwise.
inline bool DecodeWellFormedUtf8(QByteArrayView bytes, QString& text)
{
    // The plain decode, about twice as fast as a decoder that counts errors, puts U+FFFD in
    // place of every malformed sequence; only a text that holds U+FFFD needs the strict check.
    text = QString::fromUtf8(bytes);
    if (!QStringView(text).contains(QChar::ReplacementCharacter))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    return !utf8.hasError();
}
