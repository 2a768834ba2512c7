// The program side: finds and loads the web-engine module with the first web view.
#include "webengine/webengineview.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>

// QtGui's global share context, which the web engine expects to exist before it is set up.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

using namespace Qt::Literals::StringLiterals;

namespace {

// The web engine looks for the application's shared OpenGL context. Its pages are drawn in
// software here (the software scene graph), so the context is never created: that would load
// the GL driver, hundreds of ms and tens of MB, for nothing.
void ShareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    qt_gl_set_global_share_context(context);
}

const CWebEngineModuleApi* Module(QString* error)
{
    static const CWebEngineModuleApi* api = nullptr;
    static QString failure;
    if (!api && failure.isEmpty()) {
        // Beside the program, else where the build put it.
        QString path = QCoreApplication::applicationDirPath() + u"/libvelmora_webengine.so"_s;
        if (!QFileInfo::exists(path))
            path = QStringLiteral(VELMORA_WEBENGINE_MODULE);
        ShareOpenGLContexts();
        QLibrary module(path);
        module.setLoadHints(QLibrary::PreventUnloadHint);
        auto entry = reinterpret_cast<WebEngineModuleFn>(module.resolve(kWebEngineModuleSymbol));
        const CWebEngineModuleApi* found = entry ? entry() : nullptr;
        if (found && found->version == kWebEngineModuleVersion)
            api = found;
        else
            failure = entry ? u"版本不符：%1"_s.arg(path) : module.errorString();
    }
    if (!api && error)
        *error = failure;
    return api;
}

} // namespace

CWebEngineView* CreateWebEngineView(QWidget* parent, QString* error)
{
    const CWebEngineModuleApi* api = Module(error);
    return api ? api->createWordView(parent) : nullptr;
}

CWebEngineView* CreateRemoteWebEngineView(QWidget* parent, const QString& profileName,
                                          const QString& storageRoot, RemoteNavigationFilter filter,
                                          QString* error)
{
    const CWebEngineModuleApi* api = Module(error);
    return api ? api->createRemoteView(parent, profileName, storageRoot, std::move(filter))
               : nullptr;
}
