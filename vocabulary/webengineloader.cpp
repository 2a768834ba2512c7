// The program side: finds and loads the web-engine module.
#include "vocabulary/webenginemodule.h"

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

} // namespace

CWebEngineView* CreateWebEngineView(QWidget* parent, QString* error)
{
    static CreateWebEngineViewFn create = nullptr;
    static QString failure;
    if (!create && failure.isEmpty()) {
        // Beside the program, else where the build put it.
        QString path = QCoreApplication::applicationDirPath() + u"/libvelmora_webengine.so"_s;
        if (!QFileInfo::exists(path))
            path = QStringLiteral(VELMORA_WEBENGINE_MODULE);
        ShareOpenGLContexts();
        QLibrary module(path);
        module.setLoadHints(QLibrary::PreventUnloadHint);
        create = reinterpret_cast<CreateWebEngineViewFn>(module.resolve(kCreateWebEngineViewSymbol));
        if (!create)
            failure = module.errorString();
    }
    if (!create) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return create(parent);
}
