/*
 * Recognises download links among web addresses and turns an accepted one into a single text
 * command that names the address, the cache folder and a file name. The command is built only
 * after the address passes the refusal tests; it is then left in theApp for others to act on, as
 * nothing is downloaded here. A refused address leads to a timed message and leaves the stored
 * command alone.
 */
#include "library/panlinks.h"

#include "core/velmora.h"
#include "platform/httpclient.h"

#include <QSettings>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDlAndPlay = u"PelkSoftDlAndPlay:"_s;
// This run of four blanks is the field boundary of the command, so no field may contain it.
const QString kSeparator = u"    "_s;
const QString kDownloadName = u"pelksoft.mp4"_s;

// An empty setting is a test that never holds, never a text every address contains.
bool Has(const QString& a, const QString& part)
{
    return !part.isEmpty() && a.contains(part);
}

} // namespace

CPanLinkSettings CPanLinkSettings::Load(const QString& iniPath)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    auto read = [&ini](const char* key) {
        return ini.value(u"CloudDisk/"_s + QLatin1StringView(key)).toString().trimmed();
    };
    CPanLinkSettings s;
    s.hostWordA = read("PanHostWordA");
    s.indexPageB = read("PanIndexPageB");
    s.downloadPrefixB1 = read("PanDownloadPrefixB1");
    s.downloadPrefixB2 = read("PanDownloadPrefixB2");
    s.downloadNodeC = read("PanDownloadNodeC");
    s.serverAddress = read("PanServerAddress");
    s.serverReplacement = read("PanServerReplacement");
    return s;
}

// The first test that holds decides, so an address with "/file/", "expires" and "fid=" gives 1,
// not 2. Zero means no match, and the texts are compared with regard to case.
int MatchPanDownloadLink(const QString& a, const CPanLinkSettings& s)
{
    const bool http = a.startsWith(u"http://");
    if (http && a.contains(u"/file/") && a.contains(u"expires"))
        return 1;
    if (http && a.contains(u"fid="))
        return 2;
    if (http && a.contains(u"method=Download.downloadFile&qid"))
        return 3;
    if (http && a.contains(u"method=Share.download&fhash"))
        return 4;
    if (http && a.contains(u"share.php?method=Share.download&"))
        return 5;
    if (http && (a.contains(u"file=") || a.contains(u"/files/")) && Has(a, s.hostWordA))
        return 6;
    // An address containing the index page text skips tests 8 to 10 and 13, but 11 and 12 still
    // apply to it.
    const bool indexB = Has(a, s.indexPageB);
    if (!indexB) {
        if (Has(a, s.downloadPrefixB1) && a.contains(u"f=") && a.contains(u"h="))
            return 8;
        if (Has(a, s.downloadPrefixB2) && a.contains(u"f=") && a.contains(u"h="))
            return 9;
        if (a.contains(u"http://") && a.contains(u"/file/") && a.contains(u"key=") &&
            a.contains(u"mode=download"))
            return 10;
    }
    if (Has(a, s.downloadNodeC))
        return 11;
    if (http && a.contains(u"cts=") && a.contains(u"ctk="))
        return 12;
    if (theApp.IsPlayableUrl(a) && !indexB)
        return 13;
    return 0;
}

QString RewritePanServer(const QString& address, const CPanLinkSettings& s)
{
    QString a = address;
    // Replacing an empty text would insert the replacement between all the characters.
    if (!s.serverAddress.isEmpty())
        a.replace(s.serverAddress, s.serverReplacement);
    return a;
}

QString DownloaderRefusal(const QString& address)
{
    const QString a = address.trimmed();
    if (HttpClient::HasControlCharacter(a))
        return u"下载地址含有控制字符，无法下载！"_s;
    if (!HttpClient::IsDownloadableAddress(a))
        return u"下载程序只下载 http 和 https 地址！"_s;
    return {};
}

QString BuildDlAndPlayCommand(const QString& address, QString* refusal)
{
    QString why;
    if (address.isEmpty())
        why = u"下载地址为空！"_s;
    else if (address.contains(kSeparator) || address.contains(u'\n') || address.contains(u'\r') ||
             address.contains(QChar(0)))
        why = u"下载地址含有空格或换行，无法下载！"_s;
    else
        why = DownloaderRefusal(address);
    if (!why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return {};
    }
    // Three separators join four fields: the tag, the address as given, the cache folder and the
    // file name.
    return kDlAndPlay + kSeparator + address + kSeparator + theApp.g_strCacheFolder + kSeparator +
           kDownloadName;
}

bool RequestDownloadAndPlay(const QString& address)
{
    QString refusal;
    const QString command = BuildDlAndPlayCommand(address, &refusal);
    // An empty command is the sign of refusal, and refusal then holds the reason to show.
    if (command.isEmpty()) {
        theApp.ShowTimedMessageCode(1, refusal, 5);
        return false;
    }
    theApp.g_nSavedPlayTime = 0;
    // Stored before the mailbox: the frame sends the stored command, not the text it received.
    theApp.g_strLastDlAndPlayCommand = command;
    theApp.g_strPanCommand = command;
    return true;
}
