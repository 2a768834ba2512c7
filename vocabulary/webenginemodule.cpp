// A web view whose page is a CWordOnlinePage.
#include "vocabulary/webenginemodule.h"
#include "vocabulary/wordonlinepage.h"

#include <QWebEngineView>

namespace {

// Thin wrapper over a view and page made together. It deletes neither, so its calls are valid only
// while the parent keeps the widget alive.
class CModuleView final : public CWebEngineView
{
public:
    explicit CModuleView(QWidget* parent) : m_pView(new QWebEngineView(parent))
    {
        m_pPage = new CWordOnlinePage(m_pView);
        m_pView->setPage(m_pPage);
    }
    // The widget belongs to its parent.
    ~CModuleView() override = default;

    QWidget* Widget() override { return m_pView; }
    QWebEnginePage* Page() override { return m_pPage; }
    void Load(const QUrl& address) override { m_pView->load(address); }
    void SetHtml(const QString& html) override { m_pView->setHtml(html); }
    QUrl Url() const override { return m_pView->url(); }
    void SetSilent(bool silent) override { m_pPage->SetSilent(silent); }

private:
    QWebEngineView* m_pView;
    CWordOnlinePage* m_pPage;
};

} // namespace

// Leaves the error text alone: the loader fills it when this function cannot be resolved. The
// caller owns the wrapper but not its widget.
CWebEngineView* CreateWebEngineView(QWidget* parent, QString* /*error*/)
{
    return new CModuleView(parent);
}
