#include "library/localviewtree.h"

#include "core/velmora.h"

#include <QDir>

CLocalViewTree::CLocalViewTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
}

namespace {

QTreeWidgetItem* FindInSubtree(QTreeWidgetItem* item, const QString& text)
{
    if (item->text(0) == text)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FindInSubtree(item->child(i), text))
            return found;
    return nullptr;
}

// The item after `item` among its siblings (top-level items included), null at the end.
QTreeWidgetItem* NextSibling(QTreeWidgetItem* item)
{
    if (QTreeWidgetItem* parent = item->parent())
        return parent->child(parent->indexOfChild(item) + 1);
    QTreeWidget* tree = item->treeWidget();
    return tree ? tree->topLevelItem(tree->indexOfTopLevelItem(item) + 1) : nullptr;
}

} // namespace

QTreeWidgetItem* CLocalViewTree::FindItemByText(QTreeWidgetItem* item, const QString& text) const
{
    for (QTreeWidgetItem* current = item; current; current = NextSibling(current))
        if (QTreeWidgetItem* found = FindInSubtree(current, text))
            return found;
    return nullptr;
}

void CLocalViewTree::DeleteChildItems(QTreeWidgetItem* item)
{
    if (!item)
        return;
    qDeleteAll(item->takeChildren());
}

void CLocalViewTree::AddFolderFilesToQueue(QTreeWidgetItem* item, const QString& folder)
{
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        const int kind = theApp.GetMediaKind(file.fileName());
        if (kind != 1 && kind != 2)
            continue;
        theApp.g_arrPlayQueue.append(file.absoluteFilePath());
        if (item)
            item->addChild(new QTreeWidgetItem(QStringList{file.fileName()}));
    }
}
