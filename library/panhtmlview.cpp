#include "library/panhtmlview.h"

#include "core/velmora.h"

using namespace Qt::Literals::StringLiterals;

CPanHtmlView::CPanHtmlView(QWidget* parent) : CRemoteWebView(u"CloudPane"_s, parent)
{
    setProperty("controlId", kViewId);
    connect(this, &CRemoteWebView::loadFinished, this, [this] { m_nPageLoaded = 1; });
}

CPanHtmlView::~CPanHtmlView() = default;

bool CPanHtmlView::OnBeforeNavigate(const QUrl& url)
{
    // The encoded form: a blank or a line break in a link can never split a command field.
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!m_bSettingsLoaded)
        SetLinkSettings(CPanLinkSettings::Load(theApp.g_strSiteSettingsPath));
    if (MatchPanDownloadLink(address, m_settings) == 0)
        return false;
    if (RequestDownloadAndPlay(RewritePanServer(address, m_settings))) {
        m_strCommand = theApp.g_strLastDlAndPlayCommand;
        emit downloadRequested(m_strCommand);
    }
    return true;
}
