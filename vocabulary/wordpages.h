#pragma once

#include "core/sqlitedb.h"

#include <QString>
#include <QStringView>
#include <QUrl>

// Texts of the word look-up: dictionary keys, the entry page and the online page addresses.
// Pure functions, safe on any thread; the address helpers that take no site read theApp's site
// settings and so belong to the UI thread.

// The most words the new-word book holds: what one whole read of it takes (QueryAll's row
// bound). Every save, import and read of the book keeps to this one rule.
inline constexpr int kMaxBookWords = kMaxReadRows;
constexpr bool IsWithinBookBound(qint64 words)
{
    return words <= kMaxBookWords;
}

// Opens the new-word book at theApp's path (so on the UI thread), bounded as a file from outside.
// Other programs on the same folder write the book in turns: every writer of it opens it here,
// so each waits for it as long as the exercise store waits for its file.
bool OpenBook(CSqliteDb& db, CSqliteDb::OpenMode mode);

// What the learner is told when the new-word book holds more words than a read of it takes:
// nothing is done with part of it.
QString BookTooLargeText();
// What the learner is told when the new-word book is no database or is damaged.
QString BookDamagedText();

// The text without ASCII white space at either end (full-width blanks are kept, as the old
// program's trim kept them).
QString AsciiTrimmed(QStringView text);
// The text with A to Z turned into a to z and nothing else changed.
QString AsciiLower(QStringView text);
// The form in which the dictionary and the new-word book store a word: every "'" as "*".
QString StoredWordForm(QStringView word);
// The dictionary key of a word: trimmed, then every "'" as "*".
QString DictionaryKey(QStringView word);

// The body text of an entry page from a stored entry: "*" back to "'", the stored line breaks
// (backslash and n) as <br>, one leading <br> dropped. The entry's own simple formatting tags
// (b, i, u, em, strong, br, p, sub, sup, without attributes) are kept; every other "<", ">" and
// "&" is escaped, so a headword such as "<script>" or "AT&T" shows as written.
QString EntryBodyHtml(QStringView entry);
// The whole entry page, one line in UTF-8; `popup` selects the smaller font of a caller that
// shows the page in its own window.
QString EntryPageHtml(QStringView entry, bool popup);

// An address on `site` (a scheme and host, such as "https://example.org"): `fixedPart` as given,
// then `text` percent-encoded as UTF-8, so the text can never leave the site's path, query or
// fragment. Invalid (empty) when the site is empty or has no host.
QUrl SiteAddress(const QString& site, const QString& fixedPart, QStringView text);

// The online pages of a word or text on the sites of theApp's settings.
QUrl OnlineDictionaryAddress(QStringView word); // site, "/jp/jc/", word
QUrl TranslatorAddressA(QStringView text);      // site, "/#auto2auto|", text
QUrl TranslatorAddressB(QStringView text);      // site, "/#auto/zh-CN/", text
QUrl SearchDictionaryAddress(QStringView word); // site, "/s?wd=", word
