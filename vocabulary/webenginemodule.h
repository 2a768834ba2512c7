#pragma once

#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWidget;

// One web view of the web-engine module (libvelmora_webengine.so). The program does not link
// the web engine: linking it starts the engine's set-up, an OpenGL context among it, with the
// application, before any page is needed. The module is loaded when the first web view is made.
// UI thread only.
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

// The module's one entry, looked up by this name.
using CreateWebEngineViewFn = CWebEngineView* (*)(QWidget* parent);
inline constexpr char kCreateWebEngineViewSymbol[] = "VelmoraCreateWebEngineView";

// Makes a web view through the module, loading it on the first call; null, with the reason in
// `error`, when the module cannot be loaded.
CWebEngineView* CreateWebEngineView(QWidget* parent, QString* error);
