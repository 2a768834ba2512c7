#include "library/remotewebview.h"

#include "library/remotewebpage.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

CRemoteWebView::CRemoteWebView(const QString& profileName, QWidget* parent)
    : QWidget(parent), m_strProfileName(profileName)
{
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
}

CRemoteWebView::~CRemoteWebView()
{
    // The page goes before its profile.
    delete m_pView;
    delete m_pPage;
    delete m_pProfile;
}

void CRemoteWebView::SetSilent(bool silent)
{
    m_bSilent = silent;
    if (m_pPage)
        m_pPage->SetSilent(silent);
}

bool CRemoteWebView::AcceptNavigation(const QUrl&)
{
    return true;
}

QWebEngineView* CRemoteWebView::EnsureWebView()
{
    if (m_pView)
        return m_pView;
    auto filter = [this](const QUrl& url) { return AcceptNavigation(url); };
    m_pProfile = CRemoteWebPage::CreateProfile(m_strProfileName, nullptr, filter);
    m_pPage = new CRemoteWebPage(m_pProfile, nullptr);
    m_pPage->SetSilent(m_bSilent);
    m_pPage->SetFilter(filter);
    m_pView = new QWebEngineView(this);
    m_pView->setPage(m_pPage);
    m_pLayout->addWidget(m_pView, 1);
    connect(m_pPage, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        m_strPageTitle = title;
        emit titleChanged(title);
    });
    connect(m_pPage, &QWebEnginePage::loadFinished, this, &CRemoteWebView::loadFinished);
    return m_pView;
}

void CRemoteWebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    EnsureWebView();
}

void CRemoteWebView::Navigate(const QString& address)
{
    m_strAddress = address;
    EnsureWebView();
    if (QDir::isAbsolutePath(address))
        m_pPage->setUrl(QUrl::fromLocalFile(address));
    else
        m_pPage->setUrl(QUrl(address, QUrl::TolerantMode));
}

void CRemoteWebView::GoBack()
{
    if (m_pPage)
        m_pPage->triggerAction(QWebEnginePage::Back);
}

void CRemoteWebView::GoForward()
{
    if (m_pPage)
        m_pPage->triggerAction(QWebEnginePage::Forward);
}

void CRemoteWebView::Stop()
{
    if (m_pPage)
        m_pPage->triggerAction(QWebEnginePage::Stop);
}

void CRemoteWebView::Refresh()
{
    if (m_pPage)
        m_pPage->triggerAction(QWebEnginePage::Reload);
}
