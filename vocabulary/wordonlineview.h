#pragma once

#include <QUrl>
#include <QWebEngineView>

class CWordOnlinePage;

// A word browser (the word-detail pane's view, id 32833, and the small word browser's page):
// a real web view whose page keeps new windows in the same view. UI thread only.
class CWordOnlineView : public QWebEngineView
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
    // The address of the last Navigate call, before the page has loaded.
    QUrl RequestedUrl() const { return m_requested; }

    CWordOnlinePage* WordPage() const { return m_pPage; }

private:
    CWordOnlinePage* m_pPage = nullptr;
    QUrl m_requested;
};
