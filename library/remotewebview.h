#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>

class CWebEngineView;
class QVBoxLayout;

// A browser view for remote content (see CreateRemoteWebEngineView). Its web view is created when
// the view is first shown or asked to navigate, so no browser process runs before; should it not
// be made, the view says so in place of the page. UI thread only.
class CRemoteWebView : public QWidget
{
    Q_OBJECT
public:
    // `profileName` names the view's own storage below the program folder.
    CRemoteWebView(const QString& profileName, QWidget* parent);
    ~CRemoteWebView() override;

    // Silent: script errors and JavaScript dialogs are never shown to the user.
    void SetSilent(bool silent);
    bool IsSilent() const { return m_bSilent; }

    // Loads an address (an absolute path loads the local file).
    void Navigate(const QString& address);
    // The address last asked for, before the page has loaded.
    QString CurrentAddress() const { return m_strAddress; }
    void GoBack();
    void GoForward();
    void Stop();
    void Refresh();
    // The last title the page reported.
    QString PageTitle() const { return m_strPageTitle; }

    // The web view's widget, created on first use; null until then.
    QWidget* WebView() const;
    QWidget* EnsureWebView();

signals:
    void titleChanged(const QString& title);
    void loadFinished(bool ok);

protected:
    // Every navigation of the page and its frames, new windows and downloads pass here; false
    // refuses it.
    virtual bool AcceptNavigation(const QUrl& url);
    void showEvent(QShowEvent* event) override;
    QVBoxLayout* Layout() const { return m_pLayout; }

private:
    QString m_strProfileName;
    QVBoxLayout* m_pLayout = nullptr;
    std::unique_ptr<CWebEngineView> m_pView;
    bool m_bTried = false;
    bool m_bSilent = false;
    QString m_strAddress;
    // The address last asked for until a load of it has finished, and whether it was asked
    // again after a blank first load of the page took its place.
    QUrl m_pendingUrl;
    bool m_bPendingRetried = false;
    QString m_strPageTitle;
};
