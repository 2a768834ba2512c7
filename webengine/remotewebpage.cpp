/*
 * Provides a page and a profile for remote content, both given the same restrictive settings.
 * Navigations are put to an optional filter before the base class sees them. A request for a new
 * window is answered with a short-lived page that hands its first real address back to the opener.
 * Downloads are cancelled at the profile, and their address is given to the filter passed to
 * CreateProfile.
 */
#include "webengine/remotewebpage.h"

#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

using namespace Qt::Literals::StringLiterals;

namespace {

// The page a new window gets: it never shows anything; the first address it is asked to load
// goes to its opener, and it goes away.
class CNewWindowCatcher : public QWebEnginePage
{
public:
    // The opener is also the parent, so a catcher that never receives an address is deleted with
    // it, and m_opener stays valid for the catcher's life.
    CNewWindowCatcher(QWebEngineProfile* profile, QWebEnginePage* opener)
        : QWebEnginePage(profile, opener), m_opener(opener)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // Blank addresses are passed over because a script may open an empty window and set its
        // address later. m_done is needed as deletion waits for the event loop, and another
        // navigation could arrive before then.
        if (isMainFrame && !m_done && !url.isEmpty() && url != QUrl(u"about:blank"_s)) {
            m_done = true;
            m_opener->setUrl(url);
            deleteLater();
        }
        return false;
    }

private:
    QWebEnginePage* m_opener;
    bool m_done = false;
};

void ApplySafeSettings(QWebEngineSettings* s)
{
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
}

} // namespace

CRemoteWebPage::CRemoteWebPage(QWebEngineProfile* profile, QObject* parent)
    : CSilentWebPage(profile, parent)
{
    // Page settings take precedence over the profile's, so these values hold even for a profile
    // that CreateProfile did not make.
    ApplySafeSettings(settings());
}

CRemoteWebPage::~CRemoteWebPage() = default;

QWebEngineProfile* CRemoteWebPage::CreateProfile(const QString& name, const QString& storageRoot,
                                                 QObject* owner, Filter filter)
{
    auto* profile = new QWebEngineProfile(name, owner);
    if (!storageRoot.isEmpty()) {
        // Root "/data" and name "cloud" give "/data/cloud", with the cache in "/data/cloud/Cache".
        const QString root = QDir(storageRoot).filePath(name);
        profile->setPersistentStoragePath(root);
        profile->setCachePath(root + u"/Cache"_s);
    }
    ApplySafeSettings(profile->settings());
    // The lambda keeps its own copy of the filter, separate from the one set by SetFilter on a
    // page; its result is ignored, as the download is cancelled either way.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [filter](QWebEngineDownloadRequest* download) {
                         // Nothing a page starts is saved; a download link still gets its test.
                         const QUrl url = download->url();
                         download->cancel();
                         if (filter)
                             filter(url);
                     });
    return profile;
}

bool CRemoteWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // With no filter set, the decision is left to the base class.
    if (m_filter && !m_filter(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* CRemoteWebPage::createWindow(WebWindowType)
{
    return new CNewWindowCatcher(profile(), this);
}
