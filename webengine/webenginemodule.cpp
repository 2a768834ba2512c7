// The web-engine module: the only code that calls the engine. The program loads it with its
// first web view (webengineloader.cpp).
#include "webengine/remotewebpage.h"
#include "webengine/webengineview.h"
#include "webengine/wordonlinepage.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// An action outside the first four cases falls through to Copy at the end, so a new enumerator
// without its own case here would copy instead of failing.
QWebEnginePage::WebAction ToWebAction(CWebEngineView::Action action)
{
    switch (action) {
    case CWebEngineView::Action::Back:
        return QWebEnginePage::Back;
    case CWebEngineView::Action::Forward:
        return QWebEnginePage::Forward;
    case CWebEngineView::Action::Stop:
        return QWebEnginePage::Stop;
    case CWebEngineView::Action::Reload:
        return QWebEnginePage::Reload;
    case CWebEngineView::Action::Copy:
        break;
    }
    return QWebEnginePage::Copy;
}

// The part both kinds of view share. It stays abstract because SetSilent needs the concrete page
// type, which each derived class keeps in its own pointer.
class CModuleView : public CWebEngineView
{
public:
    QWidget* Widget() override { return m_pView; }
    QWebEnginePage* Page() override { return m_pView->page(); }
    void Load(const QUrl& address) override { m_pView->page()->setUrl(address); }
    void SetHtml(const QString& html) override { m_pView->setHtml(html); }
    QUrl Url() const override { return m_pView->url(); }
    QUrl RequestedUrl() const override { return m_pView->page()->requestedUrl(); }
    void Trigger(Action action) override { m_pView->page()->triggerAction(ToWebAction(action)); }
    void OnLoadFinished(std::function<void(bool)> handler) override
    {
        // The connection is made to the page set at the time of the call, so a later setPage would
        // leave the handler behind. The widget is the context object: the handler is dropped when
        // the widget dies, not when this wrapper does. A second call adds a handler and keeps the
        // first.
        QObject::connect(m_pView->page(), &QWebEnginePage::loadFinished, m_pView,
                         std::move(handler));
    }
    void OnTitleChanged(std::function<void(const QString&)> handler) override
    {
        QObject::connect(m_pView->page(), &QWebEnginePage::titleChanged, m_pView,
                         std::move(handler));
    }

protected:
    explicit CModuleView(QWidget* parent) : m_pView(new QWebEngineView(parent)) {}

    QWebEngineView* m_pView;
};

class CWordView final : public CModuleView
{
public:
    explicit CWordView(QWidget* parent) : CModuleView(parent)
    {
        // Parented to the widget, so deleting the widget deletes the page too.
        m_pPage = new CWordOnlinePage(m_pView);
        m_pView->setPage(m_pPage);
    }
    // The widget, and the page with it, belong to the parent.
    ~CWordView() override = default;

    void Load(const QUrl& address) override { m_pView->load(address); }
    void SetSilent(bool silent) override { m_pPage->SetSilent(silent); }

private:
    CWordOnlinePage* m_pPage;
};

class CRemoteView final : public CModuleView
{
public:
    CRemoteView(QWidget* parent, const QString& profileName, const QString& storageRoot,
                RemoteNavigationFilter filter)
        : CModuleView(parent)
    {
        // The filter is copied here and moved only at its last use below; moving it earlier would
        // leave the page with an empty one. Profile and page get no QObject parent, which leaves
        // their deletion, and its order, to the destructor.
        m_pProfile = CRemoteWebPage::CreateProfile(profileName, storageRoot, nullptr, filter);
        m_pPage = new CRemoteWebPage(m_pProfile, nullptr);
        m_pPage->SetFilter(std::move(filter));
        m_pView->setPage(m_pPage);
    }
    // Must run while the parent widget still exists, because the parent would otherwise have
    // deleted the view widget already. Deleting the widget here also takes it off the parent's
    // child list.
    ~CRemoteView() override
    {
        // The page goes before its profile.
        delete m_pView;
        delete m_pPage;
        delete m_pProfile;
    }

    void SetSilent(bool silent) override { m_pPage->SetSilent(silent); }

private:
    QWebEngineProfile* m_pProfile;
    CRemoteWebPage* m_pPage;
};

CWebEngineView* CreateWordView(QWidget* parent)
{
    return new CWordView(parent);
}

// The result is not a QObject, so the parent never deletes it; whoever receives it has to.
CWebEngineView* CreateRemoteView(QWidget* parent, const QString& profileName,
                                 const QString& storageRoot, RemoteNavigationFilter filter)
{
    return new CRemoteView(parent, profileName, storageRoot, std::move(filter));
}

// Filled by position, so the order must match the fields of CWebEngineModuleApi.
const CWebEngineModuleApi kApi = {kWebEngineModuleVersion, &CreateWordView, &CreateRemoteView};

} // namespace

// C linkage keeps the exported name unmangled, so it equals kWebEngineModuleSymbol; rename both
// together. The returned table is static and lasts as long as the module stays loaded.
extern "C" Q_DECL_EXPORT const CWebEngineModuleApi* VelmoraWebEngineModule()
{
    return &kApi;
}
