/*
 * Builds the playlist pane, a toolbar above a tree, and turns clicks into calls of its handlers.
 * Toolbar buttons and the entries of the three context menus carry only a command id, and
 * OnCommand is the one place where an id becomes an action. Which menu opens depends on the tree's
 * current item, judged by its text, its parent and its picture. Font and colours come from theApp,
 * and the pane refuses to close while m_bRebuildRunning is set.
 */
#include "library/playlistpane.h"

#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "platform/deferredicon.h"
#include "vocabulary/navigatetoolbar.h"

#include <QCloseEvent>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

CPlayListPane::CPlayListPane(QWidget* parent) : QDockWidget(parent)
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pToolBar = new CNavigateToolBar(content);
    m_pToolBar->setObjectName(u"ID"_s + QString::number(kToolBarId));
    m_pTree = new CLocalViewTree(content);
    m_pTree->setObjectName(u"ID"_s + QString::number(kTreeId));
    layout->addWidget(m_pToolBar);
    layout->addWidget(m_pTree, 1);
    setWidget(content);
    // The toolbar, image list and font steps work on m_pToolBar and m_pTree, so both must exist by
    // now.
    CreateToolBar();
    CreateMenus();
    CreateTreeImageList();
    CreateTreeFont();
}

// Toolbar, tree and menus have Qt parents inside the pane and are deleted with it.
CPlayListPane::~CPlayListPane() = default;

void CPlayListPane::CreateToolBar()
{
    m_pToolBar->setIconSize(QSize(24, 23));
    const struct
    {
        int id;
        QStyle::StandardPixmap icon;
        QString text;
    } buttons[] = {
        {ID_PLAYLIST_NEWFOLDER, QStyle::SP_FileDialogNewFolder, u"创建新的播放目录\n新建"_s},
        {ID_PLAYLIST_DELETEFOLDER, QStyle::SP_TrashIcon, u"删除选定的播放目录\n删除"_s},
        {ID_PLAYLIST_RELOAD, QStyle::SP_BrowserReload, u"重新载入播放目录\n刷新"_s},
        {ID_PLAYLIST_OPENFOLDER, QStyle::SP_DirOpenIcon, u"打开光标所在节点的文件夹\n打开文件夹"_s},
    };
    for (const auto& button : buttons) {
        QAction* action =
            m_pToolBar->AddCommand(button.id, DeferredStandardIcon(this, button.icon), button.text);
        // The table is local and gone by the time a button is pressed, so the lambda holds a copy
        // of the id, not a reference to the row.
        const int id = button.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
}

void CPlayListPane::CreateMenus()
{
    // Entries of submenus go through the same helper, so they reach OnCommand just as top-level
    // ones do.
    auto add = [this](QMenu* menu, int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    m_pFolderMenu = new QMenu(u"dramarightmenu"_s, this);
    add(m_pFolderMenu, ID_EXPORT_DIALOGUE, u"导出对白文本"_s);
    add(m_pFolderMenu, ID_EXPORT_LRC, u"导出LRC文件"_s);
    add(m_pFolderMenu, ID_GET_VIDEO_SUBTITLES, u"获取视频字幕"_s);
    m_pHistoryMenu = new QMenu(u"Delete Playlist History"_s, this);
    add(m_pHistoryMenu, ID_DELETE_HISTORY_ITEMS, u"删除选中项"_s);
    m_pTalkMenu = new QMenu(u"playlistpan"_s, this);
    QMenu* downloads = m_pTalkMenu->addMenu(u"下载视频"_s);
    add(downloads, ID_DOWNLOAD_TALKS_LOW, u"低清晰度"_s);
    add(downloads, ID_DOWNLOAD_TALKS, u"普通清晰度"_s);
    add(downloads, ID_DOWNLOAD_TALKS_HIGH, u"高清480P"_s);
    QMenu* online = m_pTalkMenu->addMenu(u"在线播放"_s);
    add(online, ID_PLAY_TALK_ONLINE_LOW, u"低清晰度"_s);
    add(online, ID_PLAY_TALK_ONLINE, u"普通清晰度"_s);
    add(online, ID_PLAY_TALK_ONLINE_HIGH, u"高清480P"_s);
    QMenu* texts = m_pTalkMenu->addMenu(u"导出文本资料"_s);
    add(texts, ID_EXPORT_TALK_DIALOGUE, u"导出对白文本"_s);
    add(texts, ID_EXPORT_TALK_LRC, u"导出LRC文件"_s);
}

// ScanFolderIntoTree passes media kind + 2 as the index: kind 1 gives 3, the video picture, and
// kind 2 gives 4, the audio picture. A picture inserted before these would shift what such items
// show, so a new one belongs at the end.
void CPlayListPane::CreateTreeImageList()
{
    // Index order is fixed: items store the index, not the picture. The desktop's icon theme
    // gives the pictures; the style's own stand in where the theme has none.
    const struct
    {
        const char* theme;
        QStyle::StandardPixmap fallback;
    } icons[] = {
        {"folder", QStyle::SP_DirClosedIcon},
        {"folder-open", QStyle::SP_DirOpenIcon},
        {"x-office-presentation", QStyle::SP_FileDialogInfoView},
        {"video-x-generic", QStyle::SP_DriveDVDIcon},
        {"audio-x-generic", QStyle::SP_MediaVolume},
        {"text-x-generic", QStyle::SP_FileIcon},
        {"media-playback-start", QStyle::SP_MediaPlay},
    };
    // The pane is closed at start: the pictures are looked up when first drawn.
    QList<QIcon> list;
    for (const auto& icon : icons)
        list.append(DeferredStandardIcon(this, icon.fallback, QString::fromLatin1(icon.theme)));
    m_pTree->SetImageList(list);
    m_pTree->setIconSize(QSize(16, 16));
}

void CPlayListPane::CreateTreeFont()
{
    // The scale is read once, during construction, so theApp must have it by then. Zero or a
    // negative value counts as 1.0.
    const double scale = theApp.g_dScaleX > 0.0 ? theApp.g_dScaleX : 1.0;
    QFont font = m_pTree->font();
    // A scale of 1.5 gives 30 pixels. A scale of 0.04 would truncate to 0, which QFont does not
    // accept, so 1 is the floor.
    font.setPixelSize(qMax(1, int(20 * scale)));
    m_pTree->setFont(font);
}

// Changes a copy of the tree's palette, so the other roles keep their colours. The values are read
// at the call, so a later change in theApp needs another call.
void CPlayListPane::ApplyTreeColors()
{
    QPalette palette = m_pTree->palette();
    const QColor text = ColorRefToColor(theApp.g_nTextColor);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, ColorRefToColor(theApp.g_nTextBackColor));
    m_pTree->setPalette(palette);
}

// The order of the tests matters: the two virtual roots and the queue's entries are ruled out
// first, and whatever no test claims gets the folder menu, files included.
CPlayListPane::ContextMenu CPlayListPane::MenuForItem(const QTreeWidgetItem* item)
{
    if (!item)
        return ContextMenu::None;
    const QString text = item->text(0);
    if (text == u"当前播放列表"_s || text == u"播放历史"_s)
        return ContextMenu::None;
    // A root item gets an empty parent text, which equals neither name below.
    const QString parentText = item->parent() ? item->parent()->text(0) : QString();
    if (parentText == u"当前播放列表"_s)
        return ContextMenu::None;
    if (parentText == u"播放历史"_s)
        return ContextMenu::History;
    // A talk of the catalogue: a root item with a talk's picture.
    const int image = CLocalViewTree::ItemImage(item);
    // The parent test is needed because files carry the video picture too: "a.mp4" inside a play
    // folder has a parent and gets the folder menu.
    if (!item->parent() &&
        (image == CLocalViewTree::ImageTalk || image == CLocalViewTree::ImageVideo))
        return ContextMenu::Talk;
    return ContextMenu::Folder;
}

// Goes by the current item, not by what lies under the point. popup() returns at once; the choice
// arrives later through the action's triggered signal.
void CPlayListPane::ShowContextMenu(const QPoint& globalPos)
{
    switch (MenuForItem(m_pTree->currentItem())) {
    case ContextMenu::Folder:
        m_pFolderMenu->popup(globalPos);
        break;
    case ContextMenu::History:
        m_pHistoryMenu->popup(globalPos);
        break;
    case ContextMenu::Talk:
        m_pTalkMenu->popup(globalPos);
        break;
    case ContextMenu::None:
        break;
    }
}

void CPlayListPane::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the pane open, so it cannot be closed while the flag is set.
    if (m_bRebuildRunning) {
        event->ignore();
        return;
    }
    QDockWidget::closeEvent(event);
}

void CPlayListPane::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint pos = event->globalPos();
    // From the keyboard the menu opens at the item it applies to.
    if (event->reason() == QContextMenuEvent::Keyboard && m_pTree->currentItem())
        pos = m_pTree->viewport()->mapToGlobal(
            m_pTree->visualItemRect(m_pTree->currentItem()).bottomLeft());
    ShowContextMenu(pos);
    // Accepted even when no menu was shown, so the event does not travel on to the pane's parent.
    event->accept();
}

// Only the id comes in. Handlers such as OnDeletePlayFolder and OnGetVideoSubtitles take their
// items from the tree when they run, so the selection at that moment decides. Unknown ids do
// nothing.
void CPlayListPane::OnCommand(int id)
{
    switch (id) {
    case ID_PLAYLIST_NEWFOLDER:
        OnNewPlayFolder();
        break;
    case ID_PLAYLIST_DELETEFOLDER:
        OnDeletePlayFolder();
        break;
    case ID_PLAYLIST_RELOAD:
        OnReloadPlayFolders();
        break;
    case ID_PLAYLIST_OPENFOLDER:
        OnOpenItemFolder();
        break;
    case ID_GET_VIDEO_SUBTITLES:
        OnGetVideoSubtitles();
        break;
    case ID_DELETE_HISTORY_ITEMS:
        OnDeleteHistoryItems();
        break;
    case ID_DOWNLOAD_TALKS:
        OnDownloadTalks(TalkQuality::Normal);
        break;
    case ID_DOWNLOAD_TALKS_HIGH:
        OnDownloadTalks(TalkQuality::High);
        break;
    case ID_DOWNLOAD_TALKS_LOW:
        OnDownloadTalks(TalkQuality::Low);
        break;
    case ID_PLAY_TALK_ONLINE:
        OnPlayTalkOnline(TalkQuality::Normal);
        break;
    case ID_PLAY_TALK_ONLINE_HIGH:
        OnPlayTalkOnline(TalkQuality::High);
        break;
    case ID_PLAY_TALK_ONLINE_LOW:
        OnPlayTalkOnline(TalkQuality::Low);
        break;
    // In both export handlers false stands for the dialogue text and true for LRC.
    case ID_EXPORT_DIALOGUE:
        OnExportFolder(false);
        break;
    case ID_EXPORT_LRC:
        OnExportFolder(true);
        break;
    case ID_EXPORT_TALK_DIALOGUE:
        OnExportTalks(false);
        break;
    case ID_EXPORT_TALK_LRC:
        OnExportTalks(true);
        break;
    default:
        break;
    }
}
