/*
 * Keeps menu numbers by name in one process-wide table; a menu registered as 0 looks the same as
 * none.
 */
#include "platform/contextmenumanager.h"

CContextMenuManager& CContextMenuManager::Instance()
{
    static CContextMenuManager manager;
    return manager;
}

bool CContextMenuManager::AddMenu(const QString& name, int menuId)
{
    if (name.isEmpty())
        return false;
    m_menus.insert(name, menuId);
    return true;
}

int CContextMenuManager::GetMenuId(const QString& name) const
{
    return m_menus.value(name, 0);
}
