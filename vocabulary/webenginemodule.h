#pragma once

#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWidget;

// One web view of the word browsers. Callers make it only when the view is first shown or asked
// for a page, so no web-engine helper process runs before a page is needed. UI thread only.
class CWebEngineView
{
public:
    virtual ~CWebEngineView() = default;
    // The view's widget, a child of the parent it was made with.
    virtual QWidget* Widget() = 0;
    virtual QWebEnginePage* Page() = 0;
    virtual void Load(const QUrl& address) = 0;
    virtual void SetHtml(const QString& html) = 0;
    virtual QUrl Url() const = 0;
    // Silent: script errors and JavaScript dialogs are never shown to the user.
    virtual void SetSilent(bool silent) = 0;
};

// Makes a web view whose page is a CWordOnlinePage; null, with the reason in `error`, when it
// cannot be made.
CWebEngineView* CreateWebEngineView(QWidget* parent, QString* error);
