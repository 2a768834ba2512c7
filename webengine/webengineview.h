#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWebEnginePage;
class QWidget;

// One web view. The web engine lives in a module of its own that the program loads with the
// first web view it makes, so the program starts without it (and without an OpenGL context);
// callers make a view only when it is first shown or asked for a page, so no web-engine helper
// process runs before a page is needed. Nothing outside the module calls the engine itself.
// UI thread only.
class CWebEngineView
{
public:
    enum class Action { Back, Forward, Stop, Reload, Copy };

    virtual ~CWebEngineView() = default;
    // The view's widget, a child of the parent it was made with.
    virtual QWidget* Widget() = 0;
    // The engine's page, for code that links the engine itself (tests); the program only
    // passes it on.
    virtual QWebEnginePage* Page() = 0;
    virtual void Load(const QUrl& address) = 0;
    virtual void SetHtml(const QString& html) = 0;
    virtual QUrl Url() const = 0;
    // Silent: script errors and JavaScript dialogs are never shown to the user.
    virtual void SetSilent(bool silent) = 0;
    virtual void Trigger(Action action) = 0;
    virtual void OnLoadFinished(std::function<void(bool ok)> handler) = 0;
    virtual void OnTitleChanged(std::function<void(const QString& title)> handler) = 0;
    // The address the shown page was asked for, before any redirect; empty for none.
    virtual QUrl RequestedUrl() const = 0;
};

// Makes a view for the word browsers: new windows that a page asks for open in the same view.
// Null, with the reason in `error`, when the engine cannot be loaded.
CWebEngineView* CreateWebEngineView(QWidget* parent, QString* error);

// Returns false to refuse a navigation of a remote page (of the main frame or of a child frame,
// a new window's address, a download's address).
using RemoteNavigationFilter = std::function<bool(const QUrl& url)>;

// Makes a view for remote content with a profile of its own named `profileName`, storing below
// `storageRoot` (nothing stored when empty). Local files are not readable from it, scripts open
// no window without a click, a new window's address loads in this same page, and downloads are
// never saved: each passes `filter` and is then cancelled. The view deletes its page before the
// profile. Null, with the reason in `error`, when the engine cannot be loaded.
CWebEngineView* CreateRemoteWebEngineView(QWidget* parent, const QString& profileName,
                                          const QString& storageRoot, RemoteNavigationFilter filter,
                                          QString* error);

// What the module hands the program; its one exported symbol returns it.
struct CWebEngineModuleApi
{
    int version;
    CWebEngineView* (*createWordView)(QWidget* parent);
    CWebEngineView* (*createRemoteView)(QWidget* parent, const QString& profileName,
                                        const QString& storageRoot, RemoteNavigationFilter filter);
};
inline constexpr int kWebEngineModuleVersion = 2;
inline constexpr char kWebEngineModuleSymbol[] = "VelmoraWebEngineModule";
using WebEngineModuleFn = const CWebEngineModuleApi* (*)();
