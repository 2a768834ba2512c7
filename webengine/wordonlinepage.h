#pragma once

#include <QWebEnginePage>

// A page that can be silenced: while silent, script errors and JavaScript dialogs never reach the
// user (an alert is dropped, a confirm or prompt answers "cancel"). UI thread only.
class CSilentWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

    void SetSilent(bool silent) { m_bSilent = silent; }
    bool IsSilent() const { return m_bSilent; }

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    bool m_bSilent = false;
};

// The page behind every word browser. New windows that a page asks for (a link with a target,
// window.open) open in the same page.
class CWordOnlinePage : public CSilentWebPage
{
    Q_OBJECT
public:
    explicit CWordOnlinePage(QObject* parent = nullptr);
    ~CWordOnlinePage() override;

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
};
