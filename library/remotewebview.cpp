/*
 * Shows and navigation both lead to EnsureWebView, which makes one attempt to build the engine
 * view, puts it or an error label into the layout, and connects the engine's callbacks to this
 * widget's signals. Navigate records the wanted address as pending before loading it, and the
 * load-finished callback settles that record, repeating the load at most once. The history, stop
 * and reload commands do nothing while no view exists.
 */
#include "library/remotewebview.h"

#include "core/velmora.h"
#include "webengine/webengineview.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

CRemoteWebView::CRemoteWebView(const QString& profileName, QWidget* parent)
    : QWidget(parent), m_strProfileName(profileName)
{
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
}

// The web view deletes its page before the page's profile.
CRemoteWebView::~CRemoteWebView() = default;

void CRemoteWebView::SetSilent(bool silent)
{
    // Kept even without a view, because EnsureWebView applies the stored flag once the view is
    // made.
    m_bSilent = silent;
    if (m_pView)
        m_pView->SetSilent(silent);
}

bool CRemoteWebView::AcceptNavigation(const QUrl&)
{
    return true;
}

QWidget* CRemoteWebView::WebView() const
{
    return m_pView ? m_pView->Widget() : nullptr;
}

QWidget* CRemoteWebView::EnsureWebView()
{
    // One attempt per object: after a failure later calls return null at once, so repeated shows
    // and navigations don't stack up error labels.
    if (m_pView || m_bTried)
        return WebView();
    m_bTried = true;
    const QString storage = theApp.g_strProgramFolder.isEmpty()
                                ? QString()
                                : QDir(theApp.g_strProgramFolder).filePath(u"AppData/WebData"_s);
    QString error;
    m_pView.reset(CreateRemoteWebEngineView(
        this, m_strProfileName, storage, [this](const QUrl& url) { return AcceptNavigation(url); },
        &error));
    if (!m_pView) {
        qWarning("web view not available: %s", qPrintable(error));
        auto* label = new QLabel(u"无法显示网页：网页组件没有载入。"_s, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_pLayout->addWidget(label, 1);
        return nullptr;
    }
    m_pView->SetSilent(m_bSilent);
    m_pLayout->addWidget(m_pView->Widget(), 1);
    m_pView->OnTitleChanged([this](const QString& title) {
        m_strPageTitle = title;
        emit titleChanged(title);
    });
    m_pView->OnLoadFinished([this](bool ok) {
        // The page's own first, blank load can end after an address was asked for while the
        // engine was still starting, and take its place: the address is asked for again.
        if (m_pendingUrl.isValid()) {
            // Example: X is asked for during start-up and the first finish shows about:blank, so X
            // is loaded again; the next finish shows X, which clears the record and emits
            // loadFinished.
            const QUrl shown = m_pView->RequestedUrl();
            if (shown == m_pendingUrl) {
                m_pendingUrl.clear();
            } else if (ok && !m_bPendingRetried &&
                       (shown.isEmpty() || shown == QUrl(u"about:blank"_s))) {
                // Once, and not after a load that failed or was refused: asking again would
                // pass the address through the navigation filter again.
                m_bPendingRetried = true;
                m_pView->Load(m_pendingUrl);
                // Listeners don't hear of the blank load; they get loadFinished when the repeated
                // load ends.
                return;
            } else {
                m_pendingUrl.clear();
            }
        }
        emit loadFinished(ok);
    });
    return m_pView->Widget();
}

void CRemoteWebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    EnsureWebView();
}

void CRemoteWebView::Navigate(const QString& address)
{
    m_strAddress = address;
    if (!EnsureWebView())
        return;
    // The path test comes first since a drive letter, as in "C:/a.html", would otherwise parse as
    // a URL scheme.
    const QUrl url = QDir::isAbsolutePath(address) ? QUrl::fromLocalFile(address)
                                                   : QUrl(address, QUrl::TolerantMode);
    // A requested blank page is never pending, so its blank result isn't mistaken for a displaced
    // address.
    m_pendingUrl = url == QUrl(u"about:blank"_s) ? QUrl() : url;
    m_bPendingRetried = false;
    m_pView->Load(url);
}

void CRemoteWebView::GoBack()
{
    if (m_pView)
        m_pView->Trigger(CWebEngineView::Action::Back);
}

void CRemoteWebView::GoForward()
{
    if (m_pView)
        m_pView->Trigger(CWebEngineView::Action::Forward);
}

void CRemoteWebView::Stop()
{
    if (m_pView)
        m_pView->Trigger(CWebEngineView::Action::Stop);
}

void CRemoteWebView::Refresh()
{
    if (m_pView)
        m_pView->Trigger(CWebEngineView::Action::Reload);
}
