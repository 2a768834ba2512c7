// Talks of the catalogue fetched from the talk site: a download list for the downloader
// program, or the talk's stream address played at once.
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMessageMs = 5000;

} // namespace

QString CPlayListPane::ApplyTalkQuality(QString address, TalkQuality quality)
{
    // Without regard to case, as the catalogue finds the talk's file ("A.MP4").
    constexpr Qt::CaseSensitivity any = Qt::CaseInsensitive;
    address.remove(u"-light"_s, any);
    address.remove(u"-480p"_s, any);
    if (quality == TalkQuality::Normal)
        return address.replace(u".mp3"_s, u".mp4"_s, any);
    const QString tail = quality == TalkQuality::High ? u"-480p.mp4"_s : u"-light.mp4"_s;
    address.replace(u".mp4"_s, tail, any);
    address.replace(u".mp3"_s, tail, any);
    return address;
}

QString CPlayListPane::BuildTalkStreamUrl(const QString& talkFileName)
{
    const qsizetype dot = talkFileName.indexOf(u'.');
    const QString stem = dot < 0 ? talkFileName : talkFileName.left(dot);
    const qsizetype underscore = stem.lastIndexOf(u'_');
    const QString tail = underscore < 0 ? stem : stem.mid(underscore + 1);
    return theApp.g_strTalkStreamHost + u"/talk/podcast/"_s + tail + u"/None/"_s + talkFileName;
}

QString CPlayListPane::TalkDownloadList(TalkQuality quality) const
{
    QString list;
    for (QTreeWidgetItem* item : SelectedItemsInView()) {
        const QString name = TalkFileNameOfItem(item->text(0));
        if (name.isEmpty())
            continue;
        list += u"PelkSoftDL:"_s +
                ApplyTalkQuality(theApp.g_strTalkDownloadHost + u"/talks/"_s + name, quality) +
                u"  "_s;
    }
    return list;
}

void CPlayListPane::OnDownloadTalks(TalkQuality quality)
{
    if (theApp.g_strTalkDownloadHost.isEmpty()) {
        theApp.ShowTimedMessage(u"没有设置演讲网站的地址，不能下载！"_s, u"error"_s, kMessageMs);
        return;
    }
    const QString list = TalkDownloadList(quality);
    if (list.isEmpty())
        return;
    // The list goes to the downloader through the command mailbox, never the clipboard,
    // which holds what the learner copied.
    theApp.PostFrameStringCommand(list, list);
}

void CPlayListPane::OnPlayTalkOnline(TalkQuality quality)
{
    QTreeWidgetItem* item = m_pTree->currentItem();
    if (!item)
        return;
    if (theApp.g_strTalkStreamHost.isEmpty()) {
        theApp.ShowTimedMessage(u"没有设置演讲网站的地址，不能在线播放！"_s, u"error"_s, kMessageMs);
        return;
    }
    const QString name = TalkFileNameOfItem(item->text(0));
    if (name.isEmpty())
        return;
    theApp.g_strCurMediaPath = ApplyTalkQuality(BuildTalkStreamUrl(name), quality).remove(u'\\');
    QString path;
    for (const QTreeWidgetItem* i = item; i && !i->text(0).isEmpty(); i = i->parent())
        path = u"\\"_s + i->text(0) + path;
    theApp.PostFrameStringCommand(u"playlist+"_s + path, item->text(0));
}
