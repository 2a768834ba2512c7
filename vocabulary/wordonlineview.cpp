#include "vocabulary/wordonlineview.h"

#include "vocabulary/wordonlinepage.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::Literals::StringLiterals;

CWordOnlineView::CWordOnlineView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"WordOnlineView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

CWordOnlineView::~CWordOnlineView() = default;

void CWordOnlineView::SetSilent(bool silent)
{
    m_bSilent = silent;
    if (m_pPage)
        m_pPage->SetSilent(silent);
}

bool CWordOnlineView::IsSilent() const
{
    return m_bSilent;
}

CWordOnlinePage* CWordOnlineView::WordPage()
{
    CreateWebView();
    return m_pPage;
}

QWebEnginePage* CWordOnlineView::page()
{
    return WordPage();
}

QUrl CWordOnlineView::url() const
{
    return m_pView ? m_pView->url() : QUrl();
}

void CWordOnlineView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CreateWebView();
}

void CWordOnlineView::CreateWebView()
{
    if (m_pView)
        return;
    m_pView = new QWebEngineView(this);
    m_pPage = new CWordOnlinePage(m_pView);
    m_pPage->SetSilent(m_bSilent);
    m_pView->setPage(m_pPage);
    layout()->addWidget(m_pView);
    setFocusProxy(m_pView);
    if (m_bLoadPending) {
        m_bLoadPending = false;
        Load(m_requested);
    }
}

void CWordOnlineView::Navigate(const QString& address)
{
    if (QDir::isAbsolutePath(address))
        Navigate(QUrl::fromLocalFile(address));
    else
        Navigate(QUrl(address, QUrl::TolerantMode));
}

void CWordOnlineView::Navigate(const QUrl& address)
{
    m_requested = address;
    // A view nobody has seen yet keeps the address for its first showing.
    if (!m_pView && !isVisible()) {
        m_bLoadPending = true;
        return;
    }
    CreateWebView();
    Load(address);
}

void CWordOnlineView::Load(const QUrl& address)
{
    if (!address.isValid() || (!address.isLocalFile() && address.host().isEmpty())) {
        m_pView->setHtml(
            u"<html><head><meta charset=\"utf-8\"></head>"
            "<body style=\"font-size:14px\">无法显示该网页：没有设置网站地址。</body></html>"_s);
        return;
    }
    // A page not written yet (the entry page before the first hit) shows as an empty page
    // rather than the engine's error page.
    if (address.isLocalFile() && !QFileInfo::exists(address.toLocalFile())) {
        m_pView->setHtml(QString());
        return;
    }
    m_pView->load(address);
}
