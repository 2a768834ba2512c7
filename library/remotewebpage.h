#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

// The page of a browser that shows remote content (the cloud pane, the general browser).
// Local files are not readable from it, scripts open no window without a click, and a new
// window that a page asks for loads in this same page, its address passing the navigation
// filter like any other. While silent, script errors and JavaScript dialogs never reach the
// user. UI thread only.
class CRemoteWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // Returns false to refuse a navigation (of the main frame or of a child frame).
    using Filter = std::function<bool(const QUrl& url)>;

    CRemoteWebPage(QWebEngineProfile* profile, QObject* parent);
    ~CRemoteWebPage() override;

    void SetFilter(Filter filter) { m_filter = std::move(filter); }
    void SetSilent(bool silent) { m_bSilent = silent; }
    bool IsSilent() const { return m_bSilent; }

    // A profile of our own for `name`, with its storage below the program folder, whose
    // downloads are never saved: each one passes `filter` (which may take it over) and is then
    // cancelled. Owned by `owner`, which must delete its pages before it.
    static QWebEngineProfile* CreateProfile(const QString& name, QObject* owner, Filter filter);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    Filter m_filter;
    bool m_bSilent = false;
};
