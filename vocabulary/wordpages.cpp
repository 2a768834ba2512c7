/*
 * Builds the strings and addresses a word look-up needs. A word becomes a key by trimming and
 * swapping the apostrophe for "*"; a stored entry goes the other way, back to apostrophes and then
 * into escaped HTML wrapped as a page. The online addresses are all joined by SiteAddress, which
 * yields an empty URL for an unusable site.
 */
#include "vocabulary/wordpages.h"

#include "core/sqlitedb.h"
#include "core/subtitlereaders.h"
#include "core/velmora.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

QString AsciiTrimmed(QStringView text)
{
    return CSubtitleReaders::TrimBlanks(text).toString();
}

// Letters outside A to Z stay as they are, unlike with QString::toLower: "ÄB" gives "Äb".
QString AsciiLower(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

bool OpenBook(CSqliteDb& db, CSqliteDb::OpenMode mode)
{
    if (!db.OpenBounded(theApp.g_strNewWordBookPath, mode))
        return false;
    db.SetBusyWait(kOwnFileBusyWaitMs);
    return true;
}

QString BookTooLargeText()
{
    return QStringLiteral("生词库的单词超过%1个，无法全部读取，没有进行此操作。")
        .arg(kMaxBookWords);
}

QString BookDamagedText()
{
    return QStringLiteral("生词库文件已损坏，无法读写生词库。");
}

QString StoredWordForm(QStringView word)
{
    QString out = word.toString();
    out.replace(u'\'', u'*');
    return out;
}

QString DictionaryKey(QStringView word)
{
    return StoredWordForm(AsciiTrimmed(word));
}

// The order matters: escaping comes first, then the listed tags are restored, then line breaks are
// added, or the added <br> would be escaped too. "\n<b>AT&T</b>" with a written backslash and n
// ends as "<b>AT&amp;T</b>".
QString EntryBodyHtml(QStringView entry)
{
    QString text = entry.toString();
    text.replace(u'*', u'\'');
    text = text.toHtmlEscaped();
    // The dictionary's own formatting survives the escaping: only bare tags of this list.
    static const QRegularExpression kFormatTag(
        u"&lt;(/?)(b|i|u|em|strong|br|p|sub|sup)\\s*/?&gt;"_s,
        QRegularExpression::CaseInsensitiveOption);
    text.replace(kFormatTag, u"<\\1\\2>"_s);
    text.replace(u"\\n"_s, u"<br>"_s);
    if (text.startsWith(u"<br>"_s))
        text.remove(0, 4);
    return text;
}

QString EntryPageHtml(QStringView entry, bool popup)
{
    return u"<html><head>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />"
           "</head><style type=\"text/css\">\tbody{padding: 2px;margin: 2px;}</style>"_s +
           (popup ? u"<body style=\"font-size:14px\">"_s : u"<body style=\"font-size:16px\">"_s) +
           EntryBodyHtml(entry) + u"</body></html>"_s;
}

QUrl SiteAddress(const QString& site, const QString& fixedPart, QStringView text)
{
    const QUrl base(site, QUrl::StrictMode);
    // A site without a scheme, such as "example.org", parses as a path with no host and is refused
    // here.
    if (site.isEmpty() || !base.isValid() || base.host().isEmpty())
        return QUrl();
    QString root = site;
    while (root.endsWith(u'/'))
        root.chop(1);
    const QByteArray encoded =
        root.toUtf8() + fixedPart.toUtf8() + QUrl::toPercentEncoding(text.toString());
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

QUrl OnlineDictionaryAddress(QStringView word)
{
    return SiteAddress(theApp.g_strJcDictSite, u"/jp/jc/"_s, word);
}

QUrl TranslatorAddressA(QStringView text)
{
    return SiteAddress(theApp.g_strTranslatorSite, u"/#auto2auto|"_s, text);
}

QUrl TranslatorAddressB(QStringView text)
{
    return SiteAddress(theApp.g_strTranslatorSite2, u"/#auto/zh-CN/"_s, text);
}

QUrl SearchDictionaryAddress(QStringView word)
{
    return SiteAddress(theApp.g_strSearchDictSite, u"/s?wd="_s, word);
}
