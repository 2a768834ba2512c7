#include "webengine/wordonlinepage.h"

#include <QWebEngineSettings>

CWordOnlinePage::CWordOnlinePage(QObject* parent) : CSilentWebPage(parent)
{
    // A page's own new windows are allowed, because they land in this page anyway.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
}

CWordOnlinePage::~CWordOnlinePage() = default;

QWebEnginePage* CWordOnlinePage::createWindow(WebWindowType)
{
    // Returning this page loads the requested address here instead of in a new window.
    return this;
}

void CSilentWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    if (!m_bSilent)
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool CSilentWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    return !m_bSilent && QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool CSilentWebPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                      const QString& defaultValue, QString* result)
{
    return !m_bSilent &&
           QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

void CSilentWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                              const QString& message, int lineNumber,
                                              const QString& sourceID)
{
    if (!m_bSilent)
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}
