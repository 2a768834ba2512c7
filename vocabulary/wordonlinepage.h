#pragma once

#include <QWebEnginePage>

// The page behind every word browser. New windows that a page asks for (a link with a target,
// window.open) open in the same page; while silent, script errors and JavaScript dialogs never
// reach the user (an alert is dropped, a confirm or prompt answers "cancel"). UI thread only.
class CWordOnlinePage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit CWordOnlinePage(QObject* parent = nullptr);
    ~CWordOnlinePage() override;

    void SetSilent(bool silent) { m_bSilent = silent; }
    bool IsSilent() const { return m_bSilent; }

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    bool m_bSilent = false;
};
