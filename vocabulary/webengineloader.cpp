// The program side: finds and loads the web-engine module.
#include "vocabulary/webenginemodule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::Literals::StringLiterals;

CWebEngineView* CreateWebEngineView(QWidget* parent, QString* error)
{
    static CreateWebEngineViewFn create = nullptr;
    static QString failure;
    if (!create && failure.isEmpty()) {
        // Beside the program, else where the build put it.
        QString path = QCoreApplication::applicationDirPath() + u"/libvelmora_webengine.so"_s;
        if (!QFileInfo::exists(path))
            path = QStringLiteral(VELMORA_WEBENGINE_MODULE);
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
