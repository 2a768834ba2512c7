// The update check: by hand (frame timer 1800) and prepared at start-up for the download
// worker's automatic check. Name resolution and requests run on the worker's threads.
#include "mainframe/mainfrm.h"

#include "core/velmora.h"
#include "core/wholefile.h"
#include "library/updatedlg.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

QString NewVersionNotice(const QString& host, const QString& port)
{
    return u"检测到软件有新版本，请到 http://%1%2/ 下载安装新版本。"_s.arg(host, port);
}

} // namespace

QString CMainFrame::ResolveServerAddress()
{
    return CUpdateDlg::ResolveIPv4(CUpdateDlg::HostName(theApp.g_strUpdateServerHost));
}

QString CMainFrame::LocalUpdateSizeText()
{
    const QFileInfo local(theApp.g_strUpdateDataPath);
    return local.isFile() ? QString::number(local.size()) : QString();
}

void CMainFrame::OnManualUpdateTimer()
{
    m_timers.KillTimer(kTimerManualUpdate);
    const QString host = CUpdateDlg::HostName(theApp.g_strUpdateServerHost);
    const QString port = CUpdateDlg::PortSuffix(theApp.g_strUpdateServerHost);
    // An empty address is a setting left empty, not a server that cannot be reached.
    if (host.trimmed().isEmpty()) {
        theApp.ShowTimedMessage(u"没有设置更新服务器的地址，不能更新！"_s, u"error"_s, 5000);
        return;
    }
    const QString editionId = theApp.g_strEditionId;
    const QString editionIdFile = theApp.g_strEditionIdFilePath;
    const QString localSize = LocalUpdateSizeText();
    m_dlgUpdate->RunInBackground([=, bounds = m_dlgUpdate->Bounds()](
                                     const std::atomic_bool& cancel) -> std::function<void()> {
        auto error = [](const QString& text) -> std::function<void()> {
            return [text] { theApp.ShowTimedMessage(text, u"error"_s, 5000); };
        };
        auto notice = [](const QString& text) { theApp.ShowTimedMessageCode(3, text, 5); };
        const QString address = CUpdateDlg::ResolveIPv4(host, cancel);
        if (!address.contains(u'.'))
            return error(u"获取服务器IP失败，请稍后再更新！"_s);
        if (editionId.isEmpty())
            return error(u"获取产品ID失败，不能更新！"_s);
        WriteWholeFile(editionIdFile, editionId.toUtf8() + '\n');
        switch (CUpdateDlg::QueryUpdateSize(CUpdateDlg::UpdateUrl(address, port, editionId),
                                            localSize, bounds, &cancel)) {
        case CUpdateDlg::UpdateAnswer::NoAnswer:
            // The user asked, so a check that reached no server says so.
            return error(u"网络有异常，未能与服务器正常连接，不能更新！"_s);
        case CUpdateDlg::UpdateAnswer::ServerRefused:
            return error(u"无法建立与服务器连接，不能更新！"_s);
        case CUpdateDlg::UpdateAnswer::SameSize:
            return [notice] { notice(u"您的软件不需要更新。"_s); };
        case CUpdateDlg::UpdateAnswer::NewVersion:
            // The downloader neither fetches nor runs program updates, so nothing is started:
            // the user is told that a new version exists and where it is.
            return [notice, host, port] { notice(NewVersionNotice(host, port)); };
        }
        return {};
    });
}

void CMainFrame::PrepareAutomaticUpdateCheck()
{
    theApp.g_strLocalUpdateSize = LocalUpdateSizeText();
    const QString host = CUpdateDlg::HostName(theApp.g_strUpdateServerHost);
    QPointer<CMainFrame> self(this);
    m_dlgUpdate->RunInBackground(
        [host, self](const std::atomic_bool& cancel) -> std::function<void()> {
            const QString address = CUpdateDlg::ResolveIPv4(host, cancel);
            return [address, self] {
                if (!self)
                    return;
                // "Not available" holds no ".", so the check then asks nothing.
                theApp.g_strUpdateServerAddress = address.contains(u'.') ? address : QString();
                self->m_dlgUpdate->StartUpdateCheck(QString(), QString());
            };
        });
}
