// The playlist pane's commands on the learner's play folders: add, delete and reload them, show
// an item in the file manager, queue videos for the online subtitle store and delete play-history
// rows. The tree and the user database's "LocalMediaPlaylistTable" are kept in step; nothing on
// disk is ever deleted.
#include "core/mediapaths.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCurrentPlaylistRoot = u"当前播放列表"_s;
const QString kPlayHistoryRoot = u"播放历史"_s;
const QString kRefreshCommand = u"LocalMediaPlaylistRefresh:"_s;
constexpr int kDeepestLevel = 10;
constexpr int kDeepestDiskWalk = 64;

QString NameOfPath(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1).trimmed();
}

// The leaves below `item`, at any depth, expanded or not, in tree order.
void CollectLeaves(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& leaves)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (child->childCount() == 0)
            leaves.append(child);
        else
            CollectLeaves(child, leaves);
    }
}

} // namespace

QTreeWidgetItem* CPlayListPane::GetRootItem(QTreeWidgetItem* item)
{
    while (item && item->parent())
        item = item->parent();
    return item;
}

bool CPlayListPane::Confirm(const QString& question)
{
    if (m_confirm)
        return m_confirm(question);
    // The pane's own caption is a count of talks ("共有1项"), no title for a question.
    return QMessageBox::question(this, u"删除播放目录"_s, question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void CPlayListPane::OnNewPlayFolder()
{
    const QString title = u"请选择播放文件所在的文件夹"_s;
    QString path = m_chooseFolder ? m_chooseFolder(title)
                                  : QFileDialog::getExistingDirectory(this, title, QString(),
                                                                      QFileDialog::ShowDirsOnly);
    path = path.trimmed();
    if (path.isEmpty())
        return;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString name = NameOfPath(path);
    if (name.isEmpty()) {
        theApp.ShowTimedMessageCode(1, u"由于文件数过大，不能将磁盘作为播放目录！"_s, 5);
        return;
    }
    if (theApp.KeyValueExists(theApp.g_strUserDataDbPath, theApp.g_strPlaylistTable, name)) {
        // A play folder whose folder is missing keeps its row but shows no root; say which.
        const QString taken = CLocalViewTree::PlayFolderOfRoot(name);
        theApp.ShowTimedMessageCode(
            1,
            CLocalViewTree::IsDirectory(taken)
                ? u"有同名文件夹存在，不能重复添加文件夹！"_s
                : u"同名的播放目录“%1”现在找不到，不能重复添加文件夹！"_s.arg(
                      QDir::toNativeSeparators(taken)),
            5);
        return;
    }
    if (!theApp.SaveKeyValue(theApp.g_strPlaylistTable, name, path, {}, {}, {}, {})) {
        theApp.ShowTimedMessageCode(1, u"添加播放目录失败！"_s, 5);
        return;
    }
    QTreeWidgetItem* root = m_pTree->InsertItem(name, CLocalViewTree::ImageFolder);
    const QString stored = theApp.GetKeyValueInfo1(name);
    if (CLocalViewTree::IsDirectory(stored))
        ScanFolderIntoTree(0, stored, root);
    root->setExpanded(true);
    m_pTree->SetItemImage(root, CLocalViewTree::ImageFolderOpen);
}

void CPlayListPane::ScanFolderIntoTree(int level, const QString& folder, QTreeWidgetItem* parent)
{
    ++level;
    if (level == 1)
        m_levelNodes.fill(nullptr, kDeepestLevel + 1);
    // Sorted without regard to case, so the tree does not depend on the file system; links
    // are not followed (a link to a parent folder would never end).
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                   QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Folders deeper than the ninth level hang below the one remembered there.
            QTreeWidgetItem* under = level == 1 ? parent : m_levelNodes[qMin(level - 1, 9)];
            QTreeWidgetItem* node =
                m_pTree->InsertItem(entry.fileName(), CLocalViewTree::ImageFolder, under);
            m_levelNodes[qMin(level, kDeepestLevel)] = node;
            ScanFolderIntoTree(level, entry.absoluteFilePath(), parent);
            continue;
        }
        const int kind = theApp.GetMediaKind(entry.fileName());
        if (kind != 1 && kind != 2)
            continue;
        QTreeWidgetItem* under = level == 1 ? parent : m_levelNodes[qMin(level - 1, kDeepestLevel)];
        m_pTree->InsertItem(entry.fileName(), kind + 2, under);
    }
}

void CPlayListPane::OnDeletePlayFolder()
{
    QTreeWidgetItem* item = m_pTree->currentItem();
    if (!item || !item->isSelected()) {
        theApp.ShowTimedMessageCode(1, u"请选择要删除的目录！"_s, 5);
        return;
    }
    if (item->parent()) {
        theApp.ShowTimedMessageCode(1, u"由于不是根目录，不能删除！"_s, 5);
        return;
    }
    const QString text = item->text(0);
    if (text == kCurrentPlaylistRoot || text == kPlayHistoryRoot ||
        text == NameOfPath(QDir::cleanPath(theApp.g_strCacheFolder))) {
        theApp.ShowTimedMessageCode(1, u"系统文件夹不能被删除。"_s, 6);
        return;
    }
    if (!Confirm(u"您确定要删除目录吗？"_s))
        return;
    if (!theApp.DeleteKeyValue(theApp.g_strPlaylistTable, text))
        return;
    delete item;
    theApp.ShowTimedMessageCode(3, u"成功删除目录"_s, 3);
}

void CPlayListPane::OnReloadPlayFolders()
{
    theApp.PostFrameStringCommand(kRefreshCommand, kRefreshCommand);
}

QString CPlayListPane::ItemFilePath(QTreeWidgetItem* item)
{
    QTreeWidgetItem* root = GetRootItem(item);
    const QString rootText = root->text(0).trimmed();
    if (rootText == kCurrentPlaylistRoot) {
        if (theApp.g_arrPlayQueue.isEmpty()) {
            theApp.ShowTimedMessageCode(1, u"当前播放列表中没有文件！"_s, 5);
            return {};
        }
        for (const QString& entry : std::as_const(theApp.g_arrPlayQueue))
            if (entry.indexOf(item->text(0)) > 0)
                return entry;
        theApp.ShowTimedMessageCode(1, u"目标文件不存在！"_s, 5);
        return {};
    }
    if (rootText == kPlayHistoryRoot) {
        theApp.LoadKeyValueTable(theApp.g_strPlayHistoryTable, item->text(0));
        const QStringList& row = theApp.g_arrPlayHistoryRows;
        const QString path = row.size() > 5 ? row[1] : QString();
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            theApp.ShowTimedMessageCode(1, u"目标文件不存在！"_s, 5);
            return {};
        }
        return path;
    }
    const QString path = CLocalViewTree::ItemDiskPath(item);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        theApp.ShowTimedMessageCode(1, u"目标文件不存在！"_s, 5);
        return {};
    }
    return path;
}

void CPlayListPane::OnOpenItemFolder()
{
    QTreeWidgetItem* item = m_pTree->currentItem();
    if (!item) {
        theApp.ShowTimedMessageCode(1, u"请选择播放列表节点"_s, 5);
        return;
    }
    const QString text = item->text(0);
    if (text == kCurrentPlaylistRoot || text == kPlayHistoryRoot) {
        theApp.ShowTimedMessageCode(1, u"[%1]是虚拟目录，不能被访问！"_s.arg(text), 5);
        return;
    }
    const QString path = ItemFilePath(item);
    if (path.isEmpty())
        return;
    if (m_showInFileManager) {
        m_showInFileManager(path);
        return;
    }
    // A file manager that offers the desktop's "show items" call opens the folder with the item
    // selected; otherwise the desktop opens the folder that holds it.
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(u"org.freedesktop.FileManager1"_s).value() &&
        bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage)
        return;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    theApp.OpenFolderOrSay(folder);
}

// Queues `media` when it is a video without a lesson beside it. A folder the tree has not
// listed yet (a root after a restart, a sub-folder never opened) is read from disk in the
// tree's order, not taken for a video.
static void QueueVideoWithoutLesson(const QString& media, int depth = 0)
{
    if (media.isEmpty())
        return;
    const QFileInfo info(media);
    if (info.isDir()) {
        // Links are not followed; the bound only stops a bind mount of a parent folder.
        if (depth >= kDeepestDiskWalk)
            return;
        const QFileInfoList entries = QDir(media).entryInfoList(
            QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
            QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries)
            QueueVideoWithoutLesson(entry.absoluteFilePath(), depth + 1);
        return;
    }
    if (theApp.GetMediaKind(media) != 1)
        return;
    if (!QFileInfo::exists(ReplaceFinalSuffix(media, u".script"_s)))
        theApp.g_arrNetSubtitleQueue.append(media);
}

void CPlayListPane::OnGetVideoSubtitles()
{
    theApp.g_arrNetSubtitleQueue.clear();
    auto consider = [](QTreeWidgetItem* leaf) {
        QueueVideoWithoutLesson(CLocalViewTree::ItemDiskPath(leaf));
    };
    for (QTreeWidgetItem* item : SelectedItemsInView()) {
        if (item->childCount() == 0) {
            consider(item);
            continue;
        }
        QList<QTreeWidgetItem*> leaves;
        CollectLeaves(item, leaves);
        for (QTreeWidgetItem* leaf : std::as_const(leaves))
            consider(leaf);
    }
    theApp.g_strNetSubtitleRequest = u"PelkEnglishGetNetSubtitles:"_s;
}

int CPlayListPane::OnDeleteHistoryItems()
{
    int deleted = 0;
    // Rows of the history table only: the files they name stay where they are.
    for (QTreeWidgetItem* item : SelectedItemsInView())
        deleted += theApp.DeleteKeyValue(theApp.g_strPlayHistoryTable, item->text(0).trimmed());
    theApp.ShowTimedMessageCode(3, u"成功删除了%1个选中项目!"_s.arg(deleted), 5);
    OnReloadPlayFolders();
    return deleted;
}
