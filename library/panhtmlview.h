#pragma once

#include "library/panlinks.h"
#include "library/remotewebview.h"

// The cloud-disk pane's browser view. Every navigation of its page and of the frames inside
// it, new windows and downloads included, passes the download-link tests: a recognised link is
// not opened but handed to the downloader as one download-and-play command (theApp's stored
// command and the pane mailbox g_strPanCommand). UI thread only.
class CPanHtmlView : public CRemoteWebView
{
    Q_OBJECT
public:
    static constexpr int kViewId = 33244;

    explicit CPanHtmlView(QWidget* parent = nullptr);
    ~CPanHtmlView() override;

    // The installation's cloud-service addresses; read from the site settings at the first
    // navigation unless set before.
    void SetLinkSettings(const CPanLinkSettings& settings)
    {
        m_settings = settings;
        m_bSettingsLoaded = true;
    }

    // The page-loaded flag: set by every completed load, cleared only by the pane.
    int m_nPageLoaded = 0;

    // The link tests and the interception for one address; true when it was taken over (the
    // navigation is then refused).
    bool OnBeforeNavigate(const QUrl& url);
    // The last command an intercepted link gave.
    QString CommandText() const { return m_strCommand; }

signals:
    // One intercepted link has left `command` in the mailbox.
    void downloadRequested(const QString& command);

protected:
    bool AcceptNavigation(const QUrl& url) override { return !OnBeforeNavigate(url); }

private:
    CPanLinkSettings m_settings;
    bool m_bSettingsLoaded = false;
    QString m_strCommand;
};
