/*
 * Wraps a web view that is built late. An address goes through Request, which stores it and either
 * leaves it for the first showing or passes it to Load, and Load picks a local message, an empty
 * page or a real load. Calls that need the page, and the first show event, go through
 * CreateWebView, which tries only once. Settings made earlier are held in members and applied when
 * the view exists. Double clicks are caught by an event filter on the web view's widgets.
 */
#include "vocabulary/wordonlineview.h"

#include "vocabulary/wordpages.h"

#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

CWordOnlineView::CWordOnlineView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"WordOnlineView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The view's widget is a child and goes with this one.
CWordOnlineView::~CWordOnlineView() = default;

void CWordOnlineView::SetSilent(bool silent)
{
    m_bSilent = silent;
    if (m_pView)
        m_pView->SetSilent(silent);
}

bool CWordOnlineView::IsSilent() const
{
    return m_bSilent;
}

QWebEnginePage* CWordOnlineView::page()
{
    CreateWebView();
    return m_pView ? m_pView->Page() : nullptr;
}

void CWordOnlineView::Trigger(CWebEngineView::Action action)
{
    CreateWebView();
    if (m_pView)
        m_pView->Trigger(action);
}

// The handler is not stored here: if the web view could not be made, it is dropped and never
// called.
void CWordOnlineView::OnLoadFinished(std::function<void(bool ok)> handler)
{
    CreateWebView();
    if (m_pView)
        m_pView->OnLoadFinished(std::move(handler));
}

QWidget* CWordOnlineView::WebWidget()
{
    CreateWebView();
    return m_pView ? m_pView->Widget() : nullptr;
}

QUrl CWordOnlineView::url() const
{
    return m_pView ? m_pView->Url() : QUrl();
}

void CWordOnlineView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CreateWebView();
}

void CWordOnlineView::CreateWebView()
{
    // A failed attempt is not repeated, so the message label below is added at most once however
    // often the page is asked for.
    if (m_pView || m_bTried)
        return;
    m_bTried = true;
    QString error;
    m_pView.reset(CreateWebEngineView(this, &error));
    if (!m_pView) {
        qWarning("web view not available: %s", qPrintable(error));
        auto* label = new QLabel(u"无法显示网页：网页组件没有载入。"_s, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        layout()->addWidget(label);
        return;
    }
    // SetSilent may have been called before there was a view to pass the value to, so it is handed
    // over before anything loads.
    m_pView->SetSilent(m_bSilent);
    WatchWidget(m_pView->Widget());
    layout()->addWidget(m_pView->Widget());
    setFocusProxy(m_pView->Widget());
    // The kept address loads on the next turn of the event loop, unless an address asked for
    // in this turn (the pane shown for a look-up, then the look-up's page) takes its place.
    if (m_bLoadPending)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Navigate(B) in the same turn as the first showing of a view holding A clears the
                // flag and loads B itself; this queued call then finds nothing to do, and B is not
                // loaded twice.
                if (!m_bLoadPending)
                    return;
                m_bLoadPending = false;
                Load(m_requested);
            },
            Qt::QueuedConnection);
}

void CWordOnlineView::WatchWidget(QObject* widget)
{
    // Installing the same filter object on a widget again does not make it run twice, so a widget
    // met both here and through ChildAdded still reports one double click.
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool CWordOnlineView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            WatchWidget(child);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        emit pageDoubleClicked();
    }
    // Events are only observed: the base class returns false, so the double click still reaches
    // the page and can select a word there.
    return QWidget::eventFilter(watched, event);
}

void CWordOnlineView::Navigate(const QString& address)
{
    // A path such as "/a/b.html" parsed as a URL would have neither scheme nor host, and Load
    // would answer that no site is set.
    if (QDir::isAbsolutePath(address))
        Navigate(QUrl::fromLocalFile(address));
    else
        Navigate(QUrl(address, QUrl::TolerantMode));
}

void CWordOnlineView::ShowMissingWord(const QString& word)
{
    Request(OnlineDictionaryAddress(word), word);
}

void CWordOnlineView::Navigate(const QUrl& address)
{
    Request(address, QString());
}

void CWordOnlineView::Request(const QUrl& address, const QString& missingWord)
{
    m_requested = address;
    // Navigate passes an empty word, so the message for a missing address never names the word of
    // an earlier look-up.
    m_strMissingWord = missingWord;
    // A view nobody has seen yet keeps the address for its first showing.
    if (!m_pView && !isVisible()) {
        m_bLoadPending = true;
        return;
    }
    CreateWebView();
    m_bLoadPending = false;
    if (m_pView)
        Load(address);
}

void CWordOnlineView::Load(const QUrl& address)
{
    // File addresses have no host either, hence the separate test for them. An empty URL, which
    // SiteAddress returns for an unset site, ends here.
    if (!address.isValid() || (!address.isLocalFile() && address.host().isEmpty())) {
        const QString text =
            m_strMissingWord.isEmpty()
                ? u"无法显示该网页：没有设置网站地址。"_s
                : u"本地词典里没有“%1”这个词条，也没有设置在线词典的网站地址。"_s.arg(
                      m_strMissingWord.toHtmlEscaped());
        m_pView->SetHtml(u"<html><head><meta charset=\"utf-8\"></head>"
                         "<body style=\"font-size:14px\">"_s +
                         text + u"</body></html>"_s);
        return;
    }
    // A page not written yet (the entry page before the first hit) shows as an empty page
    // rather than the engine's error page.
    if (address.isLocalFile() && !QFileInfo::exists(address.toLocalFile())) {
        m_pView->SetHtml(QString());
        return;
    }
    m_pView->Load(address);
}
