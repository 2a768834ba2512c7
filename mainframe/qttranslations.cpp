#include "mainframe/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

bool InstallQtTranslations()
{
    // The program's texts are Chinese whatever the desktop's language is.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool any = false;
    // "qt" gathers the modules' catalogues; the web engine's menus have their own.
    for (const QString& name : {u"qt"_s, u"qtwebengine"_s}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, name, u"_"_s, folder) &&
            QCoreApplication::installTranslator(translator)) {
            any = true;
        } else {
            delete translator;
        }
    }
    return any;
}
