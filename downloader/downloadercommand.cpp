#include "downloadercommand.h"

#include "platform/httpclient.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool SameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

QString CDownloaderCommand::SanitiseFileName(const QString& name)
{
    QString base = name.trimmed();
    const qsizetype cut = qMax(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    base = base.mid(cut + 1);
    for (QChar& c : base)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|')
            c = u'_';
    base = base.trimmed();
    if (base.isEmpty() || base == "."_L1 || base == ".."_L1)
        return {};
    return base;
}

CDownloaderCommand CDownloaderCommand::ParseList(CDownloaderCommand c, const QString& head)
{
    // Entries "PelkSoftDL:" + address, separated by blanks; an address holds none.
    const QString prefix = u"PelkSoftDL:"_s;
    for (const QString& entry : head.split(prefix, Qt::SkipEmptyParts)) {
        const QString address = entry.trimmed();
        const QUrl url(address, QUrl::TolerantMode);
        if (address.isEmpty() || !HttpClient::IsDownloadableAddress(address)) {
            c.refusal = u"只下载 http 或 https 地址"_s;
            return c;
        }
        const QString name = SanitiseFileName(url.fileName());
        if (name.isEmpty()) {
            c.refusal = u"下载命令没有可用的文件名"_s;
            return c;
        }
        c.urls.append(QString::fromUtf8(url.toEncoded()));
        c.fileNames.append(name);
    }
    if (c.urls.isEmpty())
        c.refusal = u"下载列表是空的"_s;
    return c;
}

CDownloaderCommand::Kind CDownloaderCommand::KindOf(const QString& text, qsizetype* keywordEnd)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    struct Prefix
    {
        QLatin1StringView text;
        Kind kind;
    };
    static const Prefix prefixes[] = {
        {"PelkSoftDlAndPlay:"_L1, Kind::DlAndPlay},
        {"StopAllDownloadTask:"_L1, Kind::StopAll},
        {"Delete0N1DownloaderTask:"_L1, Kind::DeleteFinished},
        {"RestartPelkSoftDownloader:"_L1, Kind::Restart},
        {"ShowPelkSoftDownloader:"_L1, Kind::Show},
        {"PelkSoftUpdate:"_L1, Kind::Update},
        {"PelkSoftDL:"_L1, Kind::DlList},
    };
    for (const Prefix& p : prefixes)
        if (QStringView(text).sliced(start).startsWith(p.text)) {
            if (keywordEnd)
                *keywordEnd = start + p.text.size();
            return p.kind;
        }
    if (keywordEnd)
        *keywordEnd = 0;
    return Kind::Unknown;
}

CDownloaderCommand CDownloaderCommand::Parse(const QString& text, const QString& cacheFolder)
{
    CDownloaderCommand c;
    QString t = text;
    while (t.endsWith(u'\n') || t.endsWith(u'\r'))
        t.chop(1);
    qsizetype start = 0;
    while (start < t.size() && t.at(start).isSpace())
        ++start;
    const QString head = t.mid(start);
    c.kind = KindOf(head);
    if (c.kind == Kind::Unknown) {
        c.refusal = u"未知命令"_s;
        return c;
    }
    if (c.kind == Kind::Update) {
        c.refusal = u"本下载器不下载也不运行程序更新"_s;
        return c;
    }
    if (c.kind == Kind::DlList)
        return ParseList(c, head);
    if (c.kind != Kind::DlAndPlay)
        return c;

    // Command, address, folder and file name are separated by four blanks; the address may
    // itself hold blanks, so it is everything between the first field and the last two.
    const QString sep = u"    "_s;
    const QStringList fields = head.split(sep);
    if (fields.size() < 4) {
        c.refusal = u"下载命令的字段不全"_s;
        return c;
    }
    const QString folder = fields.at(fields.size() - 2).trimmed();
    const QString name = fields.last().trimmed();
    const QString address = fields.mid(1, fields.size() - 3).join(sep).trimmed();
    if (HttpClient::HasControlCharacter(address) || HttpClient::HasControlCharacter(folder)) {
        c.refusal = u"下载命令含有控制字符"_s;
        return c;
    }
    const QUrl url(address, QUrl::TolerantMode);
    if (!HttpClient::IsDownloadableAddress(address)) {
        c.refusal = u"只下载 http 或 https 地址"_s;
        return c;
    }
    if (!SameFolder(folder, cacheFolder)) {
        c.refusal = u"下载文件夹不是缓存文件夹"_s;
        return c;
    }
    c.folder = QDir::cleanPath(folder);
    c.fileName = SanitiseFileName(name);
    if (c.fileName.isEmpty())
        c.fileName = SanitiseFileName(url.fileName());
    if (c.fileName.isEmpty()) {
        c.refusal = u"下载命令没有可用的文件名"_s;
        return c;
    }
    c.url = QString::fromUtf8(url.toEncoded());
    return c;
}
