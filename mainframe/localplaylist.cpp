// The frame's side of the play-folder tree: the roots of the current playlist, the play history
// and the play folders, rebuilt from the key-value store.
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "res/resource.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

void CMainFrame::RefreshLocalPlaylistTree()
{
    if (LessonReadRunning())
        return;
    CLocalViewTree* tree = m_wndPlayList->Tree();
    tree->clear();
    tree->InsertItem(u"当前播放列表"_s, CLocalViewTree::ImageFolder);
    QTreeWidgetItem* history = tree->InsertItem(u"播放历史"_s, CLocalViewTree::ImageFolder);

    // Newest first: each play saves its row again, which moves it to the end of the table.
    // A row whose file is missing is only hidden; its disk may come back.
    theApp.LoadKeyValueTable(theApp.g_strPlayHistoryTable, QString());
    const QStringList historyRows = theApp.g_arrPlayHistoryRows;
    for (qsizetype row = historyRows.size() / 6 - 1; row >= 0; --row) {
        const QString name = historyRows[row * 6];
        const QString path = historyRows[row * 6 + 1].trimmed();
        if (QFileInfo(path).isFile())
            tree->InsertItem(name, theApp.GetMediaKind(path) + 2, history);
    }

    const QString cacheName = QFileInfo(theApp.g_strCacheFolder).fileName().trimmed();
    if (!cacheName.isEmpty() && CLocalViewTree::IsDirectory(theApp.g_strCacheFolder)) {
        tree->InsertItem(cacheName, CLocalViewTree::ImageFolder);
        theApp.SaveKeyValue(theApp.g_strPlaylistTable, cacheName, theApp.g_strCacheFolder, {}, {},
                            {}, {});
    }

    theApp.LoadKeyValueTable(theApp.g_strPlaylistTable, QString());
    const QStringList folderRows = theApp.g_arrPlaylistRows;
    for (qsizetype row = 0; row + 5 < folderRows.size(); row += 6) {
        const QString key = folderRows[row];
        if (key == cacheName)
            continue;
        // A folder that is missing (an unplugged drive) is only hidden, as history rows are;
        // its row stays for when it comes back.
        if (CLocalViewTree::IsDirectory(CLocalViewTree::PlayFolderOfRoot(key)))
            tree->InsertItem(key, CLocalViewTree::ImageFolder);
    }
}

void CMainFrame::OnPlaylistRefreshTimer()
{
    // One-shot: the tree is built once after start-up, later on request.
    m_timers.KillTimer(TIMER_TREE_REFRESH);
    RefreshLocalPlaylistTree();
}
