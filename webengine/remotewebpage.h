#pragma once

#include "webengine/wordonlinepage.h"

#include <QUrl>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

// The page of a browser that shows remote content (the cloud pane, the general browser).
// Local files are not readable from it, scripts open no window without a click, and a new
// window that a page asks for loads in this same page, its address passing the navigation
// filter like any other. While silent, script errors and JavaScript dialogs never reach the
// user. UI thread only.
class CRemoteWebPage : public CSilentWebPage
{
    Q_OBJECT
public:
    // Returns false to refuse a navigation (of the main frame or of a child frame).
    using Filter = std::function<bool(const QUrl& url)>;

    CRemoteWebPage(QWebEngineProfile* profile, QObject* parent);
    ~CRemoteWebPage() override;

    void SetFilter(Filter filter) { m_filter = std::move(filter); }

    // A profile of our own for `name`, with its storage below `storageRoot` (none when empty),
    // whose downloads are never saved: each one passes `filter` (which may take it over) and is
    // then cancelled. Owned by `owner`, which must delete its pages before it.
    static QWebEngineProfile* CreateProfile(const QString& name, const QString& storageRoot,
                                            QObject* owner, Filter filter);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    Filter m_filter;
};
