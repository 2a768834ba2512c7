#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

// Text at the edges of the program. In memory every text is a QString; files and database
// values that are not valid UTF-8 come from the old program and are code page 936, or, for
// users' own text files, whatever their editor saved.

// True when the bytes are well-formed UTF-8 (pure ASCII included). A leading BOM is allowed.
bool IsValidUtf8(QByteArrayView bytes);

// Decodes a user's text file (subtitles, word lists, UI.data): a byte-order mark (UTF-8,
// UTF-16 LE or BE) decides; else valid UTF-8 is UTF-8; else bytes shaped like GB2312 are code
// page 936, or EUC-JP when that reads them as plainly Japanese; else the encoding detector names the
// encoding (Shift-JIS, Big5, a Windows code page...), taken only when Qt can decode it and it
// reads the bytes more soundly than code page 936 does; code page 936 is the fallback.
// Undecodable bytes become U+FFFD; nothing is dropped. Any thread.
QString DecodeLegacyText(QByteArrayView bytes);

// Decodes a user's text file whose lines are taken one by one (word lists), handing each line's
// text, without its end ("\n", "\r\n" or a bare "\r"), to `take` in file order until it returns
// false. The encoding is chosen from the lines that read soundly in it: a byte-order mark
// decides; else the file is UTF-8 when its lines above ASCII that are UTF-8 outnumber the others
// that read soundly in the encoding chosen for those (as DecodeLegacyText chooses, but a Latin
// code page only when most letters above ASCII sit beside ASCII letters, as in words of Latin
// script). A line that is no text in the chosen encoding comes out unsound (IsUnsoundText), and
// only that line. The file's text is never held whole (but for UTF-16). Any thread.
void ForEachLegacyLine(QByteArrayView bytes, const std::function<bool(QStringView)>& take);

// True when the text holds characters that no text file means to hold: replacement characters,
// control characters other than tabs, line and page breaks, private-use characters, surrogates
// that are not one half of a pair. A decoding
// that yields them has misread the bytes. Any thread.
bool IsUnsoundText(QStringView text);

enum class TextFileRead {
    Read,
    Unopenable, // no regular file (a device or pipe would never end), or not opened
    TooLarge,   // above the bound; a file told to be so is not read at all
    Failed      // a read error
};

// Reads the bytes of a user's text file, at most `maxBytes` of them. The buffer is sized to the
// file, not to the bound; the size a file tells is not trusted, so one that grows meanwhile or
// tells 0 (as /proc files do) is read on in chunks, no further than one byte past the bound.
// `bytes` is empty unless the result is Read. Any thread.
TextFileRead ReadTextFileBytes(const QString& path, qint64 maxBytes, QByteArray& bytes);

// Decodes a text value read from a database: valid UTF-8 (with or without BOM) as UTF-8,
// anything else as code page 936, so the old program's lesson databases still read.
QString DecodeDatabaseText(QByteArrayView bytes);

// Encodes a text in code page 936 (for byte counts and old-format exports).
QByteArray EncodeCp936(QStringView text);

// The length the text would have in code page 936 bytes: 1 for ASCII, 2 for other characters.
// Every byte threshold of the old program is measured with this.
int Cp936Length(QStringView text);
