/*
 * Shows play folders, the queue and the history as a tree of plain texts and turns clicks into
 * listings and playback. A click or double click only starts a single-shot timer; the reaction
 * works on the item that is current when it fires. No path is stored in an item: it is joined from
 * the texts below the root and the folder looked up by the root's text. Playback passes through
 * shared state in theApp, where the queue and its index are set before a command is posted to the
 * frame.
 */
#include "library/localviewtree.h"

#include "core/velmora.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCurrentPlaylistRoot = u"当前播放列表"_s;
const QString kPlayHistoryRoot = u"播放历史"_s;
const QString kPlayLocalFileCommand = u"PelkSoftPlayerPlayLocalFile:"_s;
// The index is stored beside the icon because the reactions read it back as the item's state,
// which an icon cannot tell them.
constexpr int kImageRole = Qt::UserRole + 1;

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
    // Both lookups return null for an index past the end, and that null ends the caller's walk.
    if (QTreeWidgetItem* parent = item->parent())
        return parent->child(parent->indexOfChild(item) + 1);
    QTreeWidget* tree = item->treeWidget();
    return tree ? tree->topLevelItem(tree->indexOfTopLevelItem(item) + 1) : nullptr;
}

const QTreeWidgetItem* RootOf(const QTreeWidgetItem* item)
{
    while (item->parent())
        item = item->parent();
    return item;
}

// The entries directly in `folder`, sorted by name without regard to case; none for an empty
// text, which would otherwise name the working folder.
QFileInfoList FolderEntries(const QString& folder, QDir::Filters filters)
{
    if (folder.isEmpty())
        return {};
    // No flag puts folders first, so sub-folders and files come mixed in one name order.
    return QDir(folder).entryInfoList(filters | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                      QDir::Name | QDir::IgnoreCase);
}

bool IsPlayableKind(int kind)
{
    return kind == 1 || kind == 2;
}

} // namespace

CLocalViewTree::CLocalViewTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Expanding and collapsing follow the click reactions only, which also set the images.
    setExpandsOnDoubleClick(false);
    // This stops only expansion by the user; ToggleExpanded still opens items through setExpanded.
    setItemsExpandable(false);
    setRootIsDecorated(false);
    for (QTimer* timer : {&m_clickTimer, &m_doubleClickTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(kReactionDelayMs);
    }
    connect(&m_clickTimer, &QTimer::timeout, this, [this] { OnTimer(kClickTimer); });
    connect(&m_doubleClickTimer, &QTimer::timeout, this, [this] { OnTimer(kDoubleClickTimer); });
    connect(this, &QTreeWidget::itemClicked, this, [this] {
        // A Ctrl or Shift click only changes the selection. Starting a running timer restarts it,
        // so several quick clicks end in one reaction.
        if (!(QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            m_clickTimer.start();
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { m_doubleClickTimer.start(); });
}

void CLocalViewTree::SetImageList(const QList<QIcon>& icons)
{
    m_icons = icons;
    // Items hold a copy of their icon, so each one is fetched again by its stored index; an index
    // outside the new list gives an empty icon.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        SetItemImage(*it, ItemImage(*it));
}

QTreeWidgetItem* CLocalViewTree::InsertItem(const QString& text, int image, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    SetItemImage(item, image);
    return item;
}

void CLocalViewTree::AppendRootItems(const QStringList& texts, int image)
{
    // The items are filled while they belong to no tree, so the view is told of one insertion
    // however many texts there are.
    QList<QTreeWidgetItem*> items;
    items.reserve(texts.size());
    const QIcon icon = image >= 0 && image < m_icons.size() ? m_icons[image] : QIcon();
    for (const QString& text : texts) {
        auto* item = new QTreeWidgetItem(QStringList{text});
        item->setData(0, kImageRole, image);
        item->setIcon(0, icon);
        items.append(item);
    }
    addTopLevelItems(items);
}

int CLocalViewTree::ItemImage(const QTreeWidgetItem* item)
{
    // A missing index reads as 0, which is ImageFolder, so such an item reacts to a click like an
    // unlisted folder.
    return item ? item->data(0, kImageRole).toInt() : 0;
}

void CLocalViewTree::SetItemImage(QTreeWidgetItem* item, int image)
{
    if (!item)
        return;
    item->setData(0, kImageRole, image);
    item->setIcon(0, image >= 0 && image < m_icons.size() ? m_icons[image] : QIcon());
}

QTreeWidgetItem* CLocalViewTree::FindItemByText(QTreeWidgetItem* item, const QString& text) const
{
    // The walk never climbs to a parent: in a tree with roots A and C, where B is a child of A, a
    // search from B does not reach C.
    for (QTreeWidgetItem* current = item; current; current = NextSibling(current))
        if (QTreeWidgetItem* found = FindInSubtree(current, text))
            return found;
    return nullptr;
}

void CLocalViewTree::DeleteChildItems(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The children are deleted at once, so a pointer to one of them must not be used after this
    // call.
    qDeleteAll(item->takeChildren());
}

void CLocalViewTree::AddFolderFilesToQueue(QTreeWidgetItem* item, const QString& folder)
{
    for (const QFileInfo& file : FolderEntries(folder, QDir::Files)) {
        const int kind = theApp.GetMediaKind(file.fileName());
        if (!IsPlayableKind(kind))
            continue;
        // The queue is filled even when item is null; only the listing under the item is left out.
        // A file of kind 1 is listed with image 3.
        theApp.g_arrPlayQueue.append(file.absoluteFilePath());
        if (item)
            InsertItem(file.fileName(), kind + 2, item);
    }
}

void CLocalViewTree::InsertFolderTree(int depth, const QString& folder, QTreeWidgetItem* item)
{
    Q_UNUSED(depth); // only the first level is ever listed; deeper levels open on their click
    for (const QFileInfo& entry : FolderEntries(folder, QDir::Dirs | QDir::Files)) {
        if (entry.isDir()) {
            // A sub-folder starts without children and with ImageFolder, the state in which
            // OnClickReaction lists it from disk.
            InsertItem(entry.fileName(), ImageFolder, item);
            continue;
        }
        const int kind = theApp.GetMediaKind(entry.fileName());
        if (IsPlayableKind(kind))
            InsertItem(entry.fileName(), kind + 2, item);
    }
}

bool CLocalViewTree::IsDirectory(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString CLocalViewTree::PlayFolderOfRoot(const QString& rootText)
{
    const QString folder = theApp.GetKeyValueInfo1(rootText.trimmed());
    if (folder.isEmpty() || QDir::isAbsolutePath(folder))
        return folder;
    // A stored "Media/../Talks" with the program folder "D:/App" gives "D:/App/Talks".
    return QDir::cleanPath(QDir(theApp.g_strProgramFolder).filePath(folder));
}

QTreeWidgetItem* CLocalViewTree::CurrentPlaylistRoot() const
{
    QTreeWidgetItem* first = topLevelItem(0);
    return first && first->text(0) == kCurrentPlaylistRoot ? first : nullptr;
}

QString CLocalViewTree::ItemDiskPath(const QTreeWidgetItem* item)
{
    if (!item)
        return {};
    QStringList below;
    // The loop stops before the root, whose text is a lookup key and not a folder name. For
    // "a.mp4" under "2020" in a root stored as "D:/Media", the result is "D:/Media/2020/a.mp4".
    for (const QTreeWidgetItem* node = item; node->parent(); node = node->parent())
        below.prepend(node->text(0));
    const QString folder = PlayFolderOfRoot(RootOf(item)->text(0));
    if (folder.isEmpty())
        return {};
    return below.isEmpty() ? folder : QString(folder + u'/' + below.join(u'/'));
}

void CLocalViewTree::OnTimer(int id)
{
    if (id == kClickTimer) {
        // A timer that has fired is already stopped; this matters when OnTimer is called directly,
        // where a pending timeout would run the reaction a second time.
        m_clickTimer.stop();
        OnClickReaction();
    } else if (id == kDoubleClickTimer) {
        m_doubleClickTimer.stop();
        OnDoubleClickReaction();
    }
}

void CLocalViewTree::ToggleExpanded(QTreeWidgetItem* item)
{
    // A folder that proved empty keeps ImageFolder, so the next click reads it from disk again.
    if (item->childCount() == 0)
        return;
    const bool open = !item->isExpanded();
    item->setExpanded(open);
    SetItemImage(item, open ? ImageFolderOpen : ImageFolder);
}

void CLocalViewTree::OnClickReaction()
{
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    // ImageFolder means collapsed or never listed, so a folder is read afresh each time it is
    // opened, while a click on an open one only closes it. A root with no stored folder has an
    // empty path; its children are kept and merely shown or hidden.
    if (ItemImage(item) == ImageFolder) {
        const QString path = ItemDiskPath(item);
        if (IsDirectory(path)) {
            DeleteChildItems(item);
            InsertFolderTree(0, path, item);
        }
    }
    ToggleExpanded(item);
}

// The exact pass runs over the whole queue before the other begins: with "A.mp4" at 0 and "a.mp4"
// at 1, the name "a.mp4" gives 1. Among equal names the first entry wins.
int CLocalViewTree::QueueIndexOf(const QString& name, int fallback)
{
    const QStringList& queue = theApp.g_arrPlayQueue;
    // Equal file names first: a containment test alone takes "ba.mp4" for "a.mp4".
    for (int i = 0; i < queue.size(); ++i)
        if (QFileInfo(queue[i]).fileName() == name)
            return i;
    // Then names that differ only in case; the text of a whole path never decides.
    for (int i = 0; i < queue.size(); ++i)
        if (QFileInfo(queue[i]).fileName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return fallback;
}

void CLocalViewTree::OnDoubleClickReaction()
{
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    if (item->childCount() > 0) {
        ToggleExpanded(item);
        return;
    }
    if (!item->parent())
        return;
    // A folder, listed or empty, is never played.
    const int image = ItemImage(item);
    // The image settles it for listed folders without touching the disk; the disk test catches a
    // folder that carries some other image.
    if (image == ImageFolder || image == ImageFolderOpen || IsDirectory(ItemDiskPath(item)))
        return;
    const QString name = item->text(0);
    const QString rootText = RootOf(item)->text(0).trimmed();
    if (rootText == kCurrentPlaylistRoot) {
        // The queue stays as it is and only the index moves; a name that is not found leaves the
        // index where it was.
        theApp.g_nPlayQueueIndex = QueueIndexOf(name, theApp.g_nPlayQueueIndex);
    } else if (rootText == kPlayHistoryRoot) {
        theApp.LoadKeyValueTable(theApp.g_strPlayHistoryTable, name);
        const QStringList& row = theApp.g_arrPlayHistoryRows;
        // The queue is replaced by exactly one entry: field 1 of a row with at least six fields,
        // otherwise an empty string.
        theApp.g_arrPlayQueue = {row.size() > 5 ? row[1] : QString()};
        theApp.g_nPlayQueueIndex = -1;
    } else {
        // AddFolderFilesToQueue only appends, so the old queue has to go first.
        theApp.g_arrPlayQueue.clear();
        const QString path = ItemDiskPath(item);
        // Cutting at the last slash turns "D:/Media/2020/a.mp4" into "D:/Media/2020", so the
        // file's playable neighbours are queued with it.
        const QString folder = path.left(path.lastIndexOf(u'/'));
        // The folder's files are listed under the current playlist only when that root is
        // shown; with the catalogue listed (a play folder added beside it) the first root is a
        // talk, which must not take them.
        QTreeWidgetItem* current = CurrentPlaylistRoot();
        DeleteChildItems(current);
        AddFolderFilesToQueue(current, folder);
        if (current) {
            current->setExpanded(true);
            SetItemImage(current, ImageFolderOpen);
        }
        // The index can be found only after the queue is filled, as sorting and the media filter
        // decide the positions: with "a.mp3" and "c.mp4" queued, "c.mp4" gives 1.
        theApp.g_nPlayQueueIndex = QueueIndexOf(name, theApp.g_nPlayQueueIndex);
    }
    // Posted last, so that the queue and index are settled before the frame acts on them.
    theApp.PostFrameStringCommand(kPlayLocalFileCommand, kPlayLocalFileCommand);
}

void CLocalViewTree::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool shiftStep =
        (event->modifiers() & Qt::ShiftModifier) && (key == Qt::Key_Up || key == Qt::Key_Down);
    // Control keys (Enter, Tab, Escape, Backspace and the modifiers themselves) keep the
    // selection; every other key starts from a single selection.
    static const QList<int> kControlKeys = {Qt::Key_Return,  Qt::Key_Enter,   Qt::Key_Tab,
                                            Qt::Key_Backtab, Qt::Key_Escape,  Qt::Key_Backspace,
                                            Qt::Key_Shift,   Qt::Key_Control, Qt::Key_Alt,
                                            Qt::Key_Meta,    Qt::Key_AltGr};
    // Clearing the selection leaves the current item in place, so an arrow key still moves on from
    // there. Shift with Up or Down is exempt because it extends the selection.
    if (!shiftStep && !kControlKeys.contains(key))
        clearSelection();
    QTreeWidget::keyPressEvent(event);
}

bool CLocalViewTree::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    QTreeWidgetItem* item = itemAt(help->pos());
    if (!item) {
        QToolTip::hideText();
        return true;
    }
    const QRect rect = visualItemRect(item);
    const QString text = item->text(0);
    // The text's right edge is estimated from the item's left edge, the icon, two margins and the
    // text width. With 20 + 16 + 2 * 2 + 150 = 190 in a viewport 180 wide, the tooltip appears.
    const int textRight = rect.left() + iconSize().width() +
                          2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                          fontMetrics().horizontalAdvance(text);
    if (textRight > viewport()->width())
        QToolTip::showText(help->globalPos(), text, viewport(), rect);
    else
        QToolTip::hideText();
    // The event is reported as handled in either case, so the base class shows no tooltip of its
    // own.
    return true;
}
