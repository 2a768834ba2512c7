#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text at the edges of the program. In memory every text is a QString; files and database
// values that are not valid UTF-8 come from the old program and are code page 936.

// True when the bytes are well-formed UTF-8 (pure ASCII included). A leading BOM is allowed.
bool IsValidUtf8(QByteArrayView bytes);

// Decodes bytes read from a file or database: valid UTF-8 (with or without BOM) as UTF-8,
// anything else as code page 936 (GB18030 decoder). Undecodable bytes become U+FFFD; nothing is
// dropped.
QString DecodeLegacyText(QByteArrayView bytes);

// Encodes a text in code page 936 (for byte counts and old-format exports).
QByteArray EncodeCp936(QStringView text);

// The length the text would have in code page 936 bytes: 1 for ASCII, 2 for other characters.
// Every byte threshold of the old program is measured with this.
int Cp936Length(QStringView text);
