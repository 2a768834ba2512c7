#pragma once

#include "webengine/webengineview.h"

#include <QUrl>
#include <QWidget>

#include <memory>

// A word browser (the word-detail pane's view, id 32833, and the small word browser's page):
// a real web view whose page keeps new windows in the same view. The web view itself, and with
// it the web engine's helper processes, is created only when this widget is first shown or its
// page is asked for; an address given before that is kept and loaded then. Should the web view
// not be made, the view says so in place of the page. UI thread only.
class CWordOnlineView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kViewId = 32833;

    explicit CWordOnlineView(QWidget* parent = nullptr);
    ~CWordOnlineView() override;

    // Silent: script errors and JavaScript dialogs are never shown to the user.
    void SetSilent(bool silent);
    bool IsSilent() const;

    // Loads an address, or a local file when `address` is an absolute path. A page that is
    // already shown is loaded again (the entry page is rewritten under the same name). An
    // address without a site (an outside site left empty in the settings) shows a short local
    // page saying so instead; a local file that does not exist shows an empty page.
    void Navigate(const QString& address);
    void Navigate(const QUrl& address);
    // A word the local dictionary has no entry for: its page of the online dictionary, or,
    // with no online dictionary set, a short local page saying both.
    void ShowMissingWord(const QString& word);
    // The address of the last Navigate call, before the page has loaded.
    QUrl RequestedUrl() const { return m_requested; }

    // The page, created with the web view on first use; null when it could not be made.
    QWebEnginePage* page();
    // Runs a page action (the copy of the selection among them); nothing without a web view.
    void Trigger(CWebEngineView::Action action);
    // Called with each finished load of the page, once the web view exists.
    void OnLoadFinished(std::function<void(bool ok)> handler);
    // The web view's own widget, created on first use like the page.
    QWidget* WebWidget();
    // The address the page shows; empty while the web view does not exist.
    QUrl url() const;
    // Whether the web view has been created.
    bool HasWebView() const { return m_pView != nullptr; }

signals:
    // A double click reached the page: the widget the engine draws it in, which the engine
    // makes inside the web view when it needs one and may replace.
    void pageDoubleClicked();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateWebView();
    // Watches `widget` and every widget below it, now and added later.
    void WatchWidget(QObject* widget);
    void Request(const QUrl& address, const QString& missingWord);
    void Load(const QUrl& address);

    std::unique_ptr<CWebEngineView> m_pView;
    bool m_bTried = false;
    QUrl m_requested;
    bool m_bSilent = false;
    bool m_bLoadPending = false;
    // The word of ShowMissingWord while its address is the one asked for.
    QString m_strMissingWord;
};
