#include "vocabulary/wordonlineview.h"

#include "vocabulary/wordonlinepage.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

CWordOnlineView::CWordOnlineView(QWidget* parent) : QWebEngineView(parent)
{
    m_pPage = new CWordOnlinePage(this);
    setPage(m_pPage);
    setObjectName(u"WordOnlineView"_s);
}

CWordOnlineView::~CWordOnlineView() = default;

void CWordOnlineView::SetSilent(bool silent)
{
    m_pPage->SetSilent(silent);
}

bool CWordOnlineView::IsSilent() const
{
    return m_pPage->IsSilent();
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
    if (!address.isValid() || (!address.isLocalFile() && address.host().isEmpty())) {
        setHtml(
            u"<html><head><meta charset=\"utf-8\"></head>"
            "<body style=\"font-size:14px\">无法显示该网页：没有设置网站地址。</body></html>"_s);
        return;
    }
    // A page not written yet (the entry page before the first hit) shows as an empty page
    // rather than the engine's error page.
    if (address.isLocalFile() && !QFileInfo::exists(address.toLocalFile())) {
        setHtml(QString());
        return;
    }
    load(address);
}
