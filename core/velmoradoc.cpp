/*
 * New and open each set the path, then pass a title to SetTitle, which signals changes; save
 * alters neither.
 */
#include "core/velmoradoc.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

CVelmoraDoc::CVelmoraDoc(QObject* parent) : QObject(parent) {}

bool CVelmoraDoc::OnNewDocument()
{
    m_path.clear();
    SetTitle(u"未载入文件"_s);
    return true;
}

bool CVelmoraDoc::OnOpenDocument(const QString& path)
{
    m_path = path;
    SetTitle(QFileInfo(path).fileName());
    return true;
}

bool CVelmoraDoc::OnSaveDocument(const QString& path)
{
    Q_UNUSED(path);
    return true;
}

void CVelmoraDoc::SetTitle(const QString& title)
{
    // Opening a/x and then b/x emits once: the path changes, but the title stays "x".
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}
