#pragma once

#include <QHash>
#include <QString>

// Named context menus: the application registers a menu resource number under a name at start
// (the transcript view's "编辑" menu), and a window that opens a context menu asks for the number
// by that name and builds the menu it stands for. UI thread only.
class CContextMenuManager
{
public:
    static CContextMenuManager& Instance();

    // Registers (or replaces) the menu number under the name; false for an empty name.
    bool AddMenu(const QString& name, int menuId);
    // The number registered under the name, 0 when none.
    int GetMenuId(const QString& name) const;
    void Clear() { m_menus.clear(); }

private:
    QHash<QString, int> m_menus;
};
