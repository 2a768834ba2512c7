// The online subtitle store: the probe for a media file's package, its download through the
// download worker and the store of what arrived (frame timer 2600).
#include "mainframe/mainfrm.h"

#include "core/scriptpackagestore.h"
#include "core/velmora.h"
#include "library/updatedlg.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nothing online for `mediaPath`: it plays without a transcript, unless another media is
// being opened by now. `tell` says so to the learner.
void UseBlankSubtitle(const QString& mediaPath, bool tell)
{
    if (theApp.g_strNetMediaPath != mediaPath)
        return;
    if (tell)
        theApp.ShowTimedMessageCode(1, u"没有匹配到字幕文件！"_s, 3);
    theApp.g_strCurSubtitlePath = theApp.g_strBlankScriptPath;
    theApp.g_strCurMediaPath = theApp.g_strNetMediaPath;
    theApp.g_nSubtitleMode = 1;
    theApp.g_bSubtitleLoaded = 0;
}

} // namespace

void CMainFrame::ProbeCloudSubtitle()
{
    // The request belongs to the media being matched now, whatever is opened later.
    const QByteArray url = theApp.g_strPackageUrl.toUtf8();
    const QString media = theApp.g_strNetMediaPath;
    const QString fingerprint = theApp.g_strMediaFingerprint;
    // Said once: not again each time the media's end starts the same media again.
    const bool tell = !m_bOpenIsAutomatic || media != m_strToldWithoutTranscript;
    m_strToldWithoutTranscript.clear();
    auto useBlank = [this, media, tell] {
        m_strToldWithoutTranscript = media;
        UseBlankSubtitle(media, tell);
    };
    if (url.isEmpty() || fingerprint.isEmpty()) {
        useBlank();
        return;
    }
    m_dlgUpdate->ProbeUrl(url, this, [this, url, media, fingerprint, useBlank](bool found) {
        if (!found) {
            useBlank();
            return;
        }
        theApp.g_strDownloadDone.clear();
        m_dlgUpdate->DownloadSubtitlePackage(url, media, fingerprint);
        m_timers.SetTimer(kTimerCloudSubtitle, 1000);
    });
}

void CMainFrame::ProbeUrlExists(const QString& address, std::function<void(bool found)> answer)
{
    m_dlgUpdate->ProbeUrl(address.toUtf8(), this, std::move(answer));
}

void CMainFrame::StoreUnpackedPackages()
{
    const CScriptPackageStore store;
    for (const CUpdateDlg::SubtitleJob& job : m_dlgUpdate->TakeUnpackedJobs()) {
        store.StoreScriptPackage(job.fingerprint, job.workFile);
        QFile::remove(job.workFile);
    }
}

void CMainFrame::OnCloudSubtitleTimer()
{
    // Every unpacked package is stored, also when another waiter took the flag first.
    StoreUnpackedPackages();
    if (FlagOn(theApp.g_strDownloadDone))
        theApp.g_strDownloadDone.clear();
    if (m_dlgUpdate->PendingSubtitleJobs() == 0)
        m_timers.KillTimer(kTimerCloudSubtitle);
}
