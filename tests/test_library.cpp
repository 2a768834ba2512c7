// The play-folder tree, the playlist pane and the pane's subtitle file services.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/stringcommandsink.h"
#include "support/blockingpipe.h"
#include "vocabulary/navigatetoolbar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

namespace {

// The parent folder must already exist, since opening a file creates no folders. WriteOnly empties
// a file that is already there. A failed assertion leaves just this helper, so the calling test
// runs on.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Reads column 0 of the direct children in tree order. Grandchildren are left out, so a nested
// folder needs a call of its own.
QStringList ChildTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Walks the children in the same order as ChildTexts, so position i in both lists describes the
// same item.
QList<int> ChildImages(const QTreeWidgetItem* item)
{
    QList<int> images;
    for (int i = 0; i < item->childCount(); ++i)
        images << CLocalViewTree::ItemImage(item->child(i));
    return images;
}

// Takes the place of the application's command receiver. It keeps the command texts in posting
// order and drops the second argument, so a test can check both what was posted and how often.
class CRecordingSink : public CStringCommandSink
{
public:
    void PostStringCommand(const QString& command, const QString&) override { commands << command; }
    QStringList commands;
};

TEST(LocalViewTree, FindsInPreOrderFromTheItemOnAndDeletesChildren)
{
    CLocalViewTree tree;
    // The tree is A(X) and B(X(Y)). The two items named X tell apart a search that goes down first
    // from one that goes across first, and Y lies one level deeper than both.
    auto* a = new QTreeWidgetItem(&tree, QStringList{u"A"_s});
    auto* a1 = new QTreeWidgetItem(a, QStringList{u"X"_s});
    auto* b = new QTreeWidgetItem(&tree, QStringList{u"B"_s});
    auto* b1 = new QTreeWidgetItem(b, QStringList{u"X"_s});
    new QTreeWidgetItem(b1, QStringList{u"Y"_s});

    EXPECT_EQ(tree.FindItemByText(a, u"X"_s), a1);       // descendants before siblings
    EXPECT_EQ(tree.FindItemByText(b, u"X"_s), b1);       // nothing before the item
    EXPECT_EQ(tree.FindItemByText(a1, u"Y"_s), nullptr); // a1's siblings, not the parent's
    // The walk from A passes A, its X, then B, B's X and at last Y, so it crosses to the next
    // sibling and goes down two levels there.
    EXPECT_EQ(tree.FindItemByText(a, u"Y"_s)->parent(), b1);
    EXPECT_EQ(tree.FindItemByText(nullptr, u"A"_s), nullptr);

    tree.DeleteChildItems(b);
    // The item itself stays in the tree and loses just its children. A null item is accepted and
    // changes nothing.
    EXPECT_EQ(b->childCount(), 0);
    tree.DeleteChildItems(nullptr);
}

TEST(LocalViewTree, AddsTheFolderMediaInNameOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char16_t* name : {u"b.MP4", u"A.mp3", u"c.srt", u"d.txt"})
        Touch(dir.filePath(QString::fromUtf16(name)));
    // A folder whose name ends in .mp4 must not be taken for a media file, and the file inside it
    // must not be picked up by descending.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub.mp4"_s));
    Touch(dir.filePath(u"sub.mp4/inner.mp4"_s));

    CLocalViewTree tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{u"root"_s});
    // An entry already in the queue shows that the folder's files are appended and do not replace
    // what is there.
    theApp.g_arrPlayQueue = {u"/earlier.mp4"_s};
    tree.AddFolderFilesToQueue(root, dir.path());
    EXPECT_EQ(theApp.g_arrPlayQueue,
              (QStringList{u"/earlier.mp4"_s, dir.filePath(u"A.mp3"_s), dir.filePath(u"b.MP4"_s)}));
    // The extension matches in any case (b.MP4 counts), while c.srt and d.txt are passed over. The
    // children carry bare names, the queue full paths.
    EXPECT_EQ(ChildTexts(root), (QStringList{u"A.mp3"_s, u"b.MP4"_s}));
    // Image 4 goes with the .mp3 file and image 3 with the .mp4 file.
    EXPECT_EQ(ChildImages(root), (QList<int>{4, 3}));
    // An empty folder text names nothing, not the working folder.
    tree.AddFolderFilesToQueue(root, QString());
    EXPECT_EQ(root->childCount(), 2);
    // theApp outlives the test, so the queue is emptied for the tests that run after it.
    theApp.g_arrPlayQueue.clear();
}

// A program folder with a user database and a play folder "Lessons" on a nested media library.
class MediaLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid() && media.isValid());
        // path() comes without a final separator, so one is added here. This runs before the first
        // SaveKeyValue, so that the stored values land under the temporary folder.
        theApp.BuildAppPaths(program.path() + u'/');
        ASSERT_TRUE(QDir().mkpath(program.filePath(u"AppData/UserData"_s)));
        // The names are chosen for the tests below: "1x.mp4" contains "x.mp4", y.mp3 has no
        // .script file beside it, and notes.srt and z.txt must not show up in a listing. The
        // folders s and s/deep give two nested levels.
        for (const char* name : {"y.mp3", "x.mp4", "1x.mp4", "x.script", "notes.srt", "z.txt",
                                 "s/inner.mp4", "s/inner.script", "s/deep/last.mp3"}) {
            const QString path = media.filePath(QString::fromUtf8(name));
            QDir().mkpath(QFileInfo(path).absolutePath());
            Touch(path);
        }
        // The key equals the text of the root item inserted below. That match is what leads from a
        // top-level item to its folder on disk.
        ASSERT_TRUE(theApp.SaveKeyValue(theApp.g_strPlaylistTable, u"Lessons"_s, media.path(), {},
                                        {}, {}, {}));
        // The first two roots are the fixed ones for the current playlist and the history, and no
        // folder is stored for either of them.
        current = tree.InsertItem(u"当前播放列表"_s, CLocalViewTree::ImageFolder);
        history = tree.InsertItem(u"播放历史"_s, CLocalViewTree::ImageFolder);
        root = tree.InsertItem(u"Lessons"_s, CLocalViewTree::ImageFolder);
        // theApp keeps a plain pointer to a fixture member, so TearDown has to reset it before the
        // fixture is destroyed.
        theApp.m_pCommandSink = &sink;
        theApp.g_arrPlayQueue.clear();
        // The index outlives each test and TearDown leaves it alone, so it is set here. The
        // history test relies on starting from -1.
        theApp.g_nPlayQueueIndex = -1;
    }
    void TearDown() override
    {
        theApp.m_pCommandSink = nullptr;
        theApp.g_arrPlayQueue.clear();
    }
    // OnTimer is told which timer fired but not which item was clicked, so the current item must
    // be set first. Calling the handler directly spares the test the wait for a real timer.
    void Click(QTreeWidgetItem* item)
    {
        tree.setCurrentItem(item);
        tree.OnTimer(CLocalViewTree::kClickTimer);
    }
    // Works like Click but stands in for the other timer, so the single-click handling does not
    // run before it.
    void DoubleClick(QTreeWidgetItem* item)
    {
        tree.setCurrentItem(item);
        tree.OnTimer(CLocalViewTree::kDoubleClickTimer);
    }

    QTemporaryDir program;
    QTemporaryDir media;
    CLocalViewTree tree;
    CRecordingSink sink;
    // The tree owns the three root items. After tree.clear() these pointers dangle, and a test
    // that clears the tree must insert and assign anew the ones it goes on using.
    QTreeWidgetItem* current = nullptr;
    QTreeWidgetItem* history = nullptr;
    QTreeWidgetItem* root = nullptr;
};

TEST_F(MediaLibrary, ClickListsAFolderInNameOrderAndASecondClickClosesIt)
{
    Click(root);
    // Folders and files share one name order, so s stands between the two .mp4 files. The .script,
    // .srt and .txt files are not listed.
    EXPECT_EQ(ChildTexts(root), (QStringList{u"1x.mp4"_s, u"s"_s, u"x.mp4"_s, u"y.mp3"_s}));
    EXPECT_EQ(ChildImages(root), (QList<int>{3, 0, 3, 4}));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(CLocalViewTree::ItemImage(root), CLocalViewTree::ImageFolderOpen);

    // Child 1 is the folder s. Its own folder, deep, is listed as an unopened item until it is
    // clicked in turn.
    QTreeWidgetItem* sub = root->child(1);
    Click(sub);
    EXPECT_EQ(ChildTexts(sub), (QStringList{u"deep"_s, u"inner.mp4"_s}));
    Click(sub->child(0));
    EXPECT_EQ(ChildTexts(sub->child(0)), QStringList{u"last.mp3"_s});

    // Closing does not read the disk again: a file added since is not listed.
    Touch(media.filePath(u"w.mp4"_s));
    Click(root);
    EXPECT_FALSE(root->isExpanded());
    EXPECT_EQ(CLocalViewTree::ItemImage(root), CLocalViewTree::ImageFolder);
    EXPECT_EQ(root->childCount(), 4);
    Click(root); // open again: read anew
    // The five are 1x.mp4, s, w.mp4, x.mp4 and y.mp3. The added file appears because opening reads
    // the disk again.
    EXPECT_EQ(root->childCount(), 5);

    // Files and the fixed roots list nothing.
    Click(current);
    Click(root->child(0));
    EXPECT_EQ(current->childCount(), 0);
    // None of the single clicks above may start playback.
    EXPECT_TRUE(sink.commands.isEmpty());
}

TEST_F(MediaLibrary, DoubleClickQueuesTheFolderMediaAndPostsThePlayCommand)
{
    Click(root);
    DoubleClick(root->child(2)); // x.mp4, which "1x.mp4" also contains
    const QStringList queue{media.filePath(u"1x.mp4"_s), media.filePath(u"x.mp4"_s),
                            media.filePath(u"y.mp3"_s)};
    EXPECT_EQ(theApp.g_arrPlayQueue, queue);
    // The item is child 2 of the folder but entry 1 of the queue, because the folder s is not
    // queued. A search for contained text would stop at "1x.mp4" and give 0.
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 1);
    // The current playlist root is refilled with the names of the queued files, in queue order,
    // and opened.
    EXPECT_EQ(ChildTexts(current), (QStringList{u"1x.mp4"_s, u"x.mp4"_s, u"y.mp3"_s}));
    EXPECT_TRUE(current->isExpanded());
    EXPECT_EQ(CLocalViewTree::ItemImage(current), CLocalViewTree::ImageFolderOpen);
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPlayLocalFile:"_s});

    // From the current playlist only the index moves.
    DoubleClick(current->child(2));
    EXPECT_EQ(theApp.g_arrPlayQueue, queue);
    // y.mp3 is child 2 of the current playlist and entry 2 of the queue. The command is posted
    // again, which the count of 3 further down includes.
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 2);

    // A nested file queues its own folder.
    QTreeWidgetItem* sub = root->child(1);
    Click(sub);
    DoubleClick(sub->child(1));
    // The new queue replaces the old one and holds s/inner.mp4 alone. The file in s/deep is not
    // queued, as the folder is not searched downwards.
    EXPECT_EQ(theApp.g_arrPlayQueue, QStringList{media.filePath(u"s/inner.mp4"_s)});
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 0);
    EXPECT_EQ(sink.commands.size(), 3);

    // A listed folder and a root play nothing.
    DoubleClick(root);
    DoubleClick(current);
    EXPECT_EQ(sink.commands.size(), 3);

    // Nor does a folder without anything in it, listed or not.
    ASSERT_TRUE(QDir(media.path()).mkdir(u"empty"_s));
    // The root is still open, so the first click closes it and the second reads the folder again,
    // which brings in the new subfolder. Its item does not exist before that.
    Click(root);
    Click(root);
    QTreeWidgetItem* empty = root->child(1);
    ASSERT_EQ(empty->text(0), u"empty"_s);
    DoubleClick(empty);
    Click(empty);
    DoubleClick(empty);
    EXPECT_EQ(sink.commands.size(), 3);
    // The failed attempts leave the earlier queue in place and do not empty it.
    EXPECT_EQ(theApp.g_arrPlayQueue, QStringList{media.filePath(u"s/inner.mp4"_s)});
}

TEST_F(MediaLibrary, AFileOfAPlayFolderBesideTheCatalogueStaysUnderItsOwnFolder)
{
    // The catalogue is listed, and a play folder was added beside it: no current playlist.
    tree.clear();
    // This item takes the first top-level place, where the current playlist stands in the other
    // tests, and its text contains x.mp4. Neither may make it the target when x.mp4 is played from
    // the folder.
    QTreeWidgetItem* talk = tree.InsertItem(u"[1][T][S][x.mp4][1]"_s, CLocalViewTree::ImageTalk);
    root = tree.InsertItem(u"Lessons"_s, CLocalViewTree::ImageFolder);
    Click(root);
    DoubleClick(root->child(2)); // x.mp4
    EXPECT_EQ(theApp.g_arrPlayQueue,
              (QStringList{media.filePath(u"1x.mp4"_s), media.filePath(u"x.mp4"_s),
                           media.filePath(u"y.mp3"_s)}));
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 1);
    // The talk receives no children and keeps its image, and the count below shows that no
    // playlist root is added for the queue.
    EXPECT_EQ(talk->childCount(), 0);
    EXPECT_EQ(CLocalViewTree::ItemImage(talk), CLocalViewTree::ImageTalk);
    EXPECT_EQ(ChildTexts(root), (QStringList{u"1x.mp4"_s, u"s"_s, u"x.mp4"_s, u"y.mp3"_s}));
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPlayLocalFile:"_s});
}

TEST_F(MediaLibrary, TheHelpPageSaysWhatADoubleClickOnACatalogueTalkDoes)
{
    // A talk of the catalogue plays nothing on a double click...
    tree.clear();
    QTreeWidgetItem* talk = tree.InsertItem(u"[1][T][S][Lesson01_Weekend.mp4][1]"_s,
                                            CLocalViewTree::ImageTalk);
    DoubleClick(talk);
    EXPECT_TRUE(sink.commands.isEmpty());
    // ...and the help page says so, and tells where the sample lesson is played from.
    QFile help(QString::fromLocal8Bit(qgetenv("VELMORA_SOURCE_DIR")) +
               u"/res/AppData/Help/Help.html"_s);
    // The path starts with the VELMORA_SOURCE_DIR environment variable. If that is unset, the path
    // begins at /res and the test stops here.
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(help.readAll());
    // The page must say that double-clicking a talk in the catalogue does not play it, and that a
    // click on "Playlist" lists the lessons in it. The sentence that the sample lesson can be
    // double-clicked must be absent.
    EXPECT_TRUE(page.contains(u"双击目录中的演讲不会播放"_s));
    EXPECT_TRUE(page.contains(u"单击“Playlist”列出其中的课程"_s));
    EXPECT_FALSE(page.contains(u"可以双击示例课程"_s));
}

TEST_F(MediaLibrary, TheQueueEntryOfAFileIsFoundByItsFileName)
{
    // The first entries are near misses for "a.mp4": one has it in a folder name, one ends in it,
    // one differs in case. The exact file comes last, so stopping at the first loose match gives a
    // wrong index.
    theApp.g_arrPlayQueue = {u"/media/a.mp4.parts/b.mp4"_s, u"/media/ba.mp4"_s, u"/media/A.MP4"_s,
                             u"/media/a.mp4"_s};
    for (const QString& name : {u"a.mp4"_s, u"A.mp4"_s, u"b"_s})
        tree.InsertItem(name, CLocalViewTree::ImageVideo, current);
    // Child and queue index: the equal name, the name in another case, no name (kept).
    const std::pair<int, int> cases[] = {{0, 3}, {1, 2}, {2, 1}};
    for (const auto& [child, index] : cases) {
        // Reset on each pass, so that a kept index can be told from one left over by the case
        // before.
        theApp.g_nPlayQueueIndex = 1;
        DoubleClick(current->child(child));
        EXPECT_EQ(theApp.g_nPlayQueueIndex, index) << child;
    }
}

TEST_F(MediaLibrary, DoubleClickOnHistoryPlaysItsStoredPathOrAnEmptyOne)
{
    const QString played = media.filePath(u"y.mp3"_s);
    // The path is stored under the text of the history item, which is how the double click finds
    // it.
    ASSERT_TRUE(
        theApp.SaveKeyValue(theApp.g_strPlayHistoryTable, u"y.mp3"_s, played, {}, {}, {}, {}));
    QTreeWidgetItem* item = tree.InsertItem(u"y.mp3"_s, 4, history);
    DoubleClick(item);
    EXPECT_EQ(theApp.g_arrPlayQueue, QStringList{played});
    // Playing from the history fills the queue with one path but does not point the index at it.
    EXPECT_EQ(theApp.g_nPlayQueueIndex, -1);

    ASSERT_TRUE(theApp.DeleteKeyValue(theApp.g_strPlayHistoryTable, u"y.mp3"_s));
    DoubleClick(item);
    // Without a stored path the queue still gets one entry, an empty text, and the play command is
    // still posted, which makes two.
    EXPECT_EQ(theApp.g_arrPlayQueue, QStringList{QString()});
    EXPECT_EQ(sink.commands.size(), 2);
}

TEST_F(MediaLibrary, PathsOfItemsFollowTheStoredFolder)
{
    Click(root);
    QTreeWidgetItem* sub = root->child(1);
    Click(sub);
    QTreeWidgetItem* inner = sub->child(1);
    EXPECT_EQ(CLocalViewTree::ItemDiskPath(inner), media.filePath(u"s/inner.mp4"_s));
    // This path is made of the item texts, the root's included, joined by backslashes.
    // ItemDiskPath instead puts the stored folder in place of the root and uses forward slashes.
    EXPECT_EQ(CPlayListPane::GetItemPath(inner), u"Lessons\\s\\inner.mp4"_s);
    EXPECT_EQ(CPlayListPane::GetItemPath(root), u"Lessons"_s);
    // The lesson database is the file beside the media file with the extension changed to .script.
    EXPECT_EQ(CPlayListPane::LessonDatabaseOfItem(inner), media.filePath(u"s/inner.script"_s));
    // A root without a stored folder gives no disk path at all (not one below "/").
    QTreeWidgetItem* loose = tree.InsertItem(u"a.mp4"_s, 3, current);
    EXPECT_TRUE(CLocalViewTree::ItemDiskPath(loose).isEmpty());

    CPlayListPane pane;
    // The pane walks the item it is given, here one from the fixture's tree and not from its own.
    // Only s has been opened below the root, so deep counts as a leaf.
    pane.CollectScriptFiles(root);
    // Leaves at every level, in tree order; leaves without a lesson database add nothing.
    const QStringList scripts{media.filePath(u"s/inner.script"_s), media.filePath(u"x.script"_s)};
    EXPECT_EQ(pane.CollectedScripts(), scripts);
    EXPECT_TRUE(pane.IsCollectedScript(scripts[1]));
    EXPECT_FALSE(pane.IsCollectedScript(media.filePath(u"y.script"_s)));

    // A relative stored folder lies below the program folder.
    ASSERT_TRUE(QDir().mkpath(program.filePath(u"Playlist"_s)));
    ASSERT_TRUE(theApp.SaveKeyValue(theApp.g_strPlaylistTable, u"Playlist"_s, u"Playlist"_s, {}, {},
                                    {}, {}));
    EXPECT_EQ(CLocalViewTree::PlayFolderOfRoot(u"Playlist"_s), program.filePath(u"Playlist"_s));
}

TEST_F(MediaLibrary, LetterKeyClearsAMultipleSelection)
{
    Click(root);
    tree.show();
    for (int i = 0; i < 3; ++i)
        root->child(i)->setSelected(true);
    // NoUpdate moves the current item without touching the selection. A plain setCurrentItem would
    // reduce the three selected items to one before the key is pressed.
    tree.setCurrentItem(root->child(0), 0, QItemSelectionModel::NoUpdate);
    // Y is the first letter of y.mp3, which is outside the selection, so the first item has no
    // reason to stay selected.
    QTest::keyClick(&tree, Qt::Key_Y);
    EXPECT_LE(tree.selectedItems().size(), 1);
    EXPECT_FALSE(root->child(0)->isSelected());
}

TEST_F(MediaLibrary, TooltipShowsOnlyTextsCutOffAtTheEdge)
{
    QTreeWidgetItem* longItem =
        tree.InsertItem(u"a very long lesson name that the narrow pane cuts off.mp4"_s, 3, current);
    // A child of a closed item has no visible rectangle, so the parent must be open before a
    // position can be taken from it.
    current->setExpanded(true);
    tree.resize(160, 200);
    tree.show();
    // Sends the tooltip event straight to the viewport, at the centre of the item's row. The event
    // needs that point in viewport and in screen coordinates. QToolTip is shared by the whole
    // application, so an earlier tip is hidden first.
    auto tipAt = [&](QTreeWidgetItem* item) {
        QToolTip::hideText();
        const QPoint pos = tree.visualItemRect(item).center();
        QHelpEvent help(QEvent::ToolTip, pos, tree.viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(tree.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // A hidden tip fades out later, so the short text is asked first.
    EXPECT_EQ(tipAt(root), QString());
    EXPECT_EQ(tipAt(longItem), longItem->text(0));
}

TEST(PlayListPane, ContextMenuFollowsTheCurrentItem)
{
    CPlayListPane pane;
    CLocalViewTree* tree = pane.Tree();
    QTreeWidgetItem* current = tree->InsertItem(u"当前播放列表"_s, 0);
    QTreeWidgetItem* history = tree->InsertItem(u"播放历史"_s, 0);
    QTreeWidgetItem* folder = tree->InsertItem(u"Lessons"_s, 0);
    // The items are inserted while the table is built, so the whole tree stands before the first
    // check. A child's menu depends on its root: b.mp4 and c.mp4 are alike except for their
    // parents.
    const struct
    {
        QTreeWidgetItem* item;
        CPlayListPane::ContextMenu menu;
    } cases[] = {
        {nullptr, CPlayListPane::ContextMenu::None},
        {current, CPlayListPane::ContextMenu::None},
        {history, CPlayListPane::ContextMenu::None},
        {tree->InsertItem(u"a.mp4"_s, 3, current), CPlayListPane::ContextMenu::None},
        {tree->InsertItem(u"b.mp4"_s, 3, history), CPlayListPane::ContextMenu::History},
        {folder, CPlayListPane::ContextMenu::Folder},
        {tree->InsertItem(u"c.mp4"_s, 3, folder), CPlayListPane::ContextMenu::Folder},
        // A catalogue talk gets the talk menu (its exports), not the play-folder menu.
        {tree->InsertItem(u"[1] talk [x.mp4]"_s, 2), CPlayListPane::ContextMenu::Talk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPlayListPane::MenuForItem(c.item), c.menu)
            << (c.item ? c.item->text(0).toStdString() : "none");
    EXPECT_EQ(pane.HistoryMenu()->actions().size(), 1);
    EXPECT_EQ(pane.FolderMenu()->actions().size(), 3);
    QStringList buttons;
    for (QAction* action : pane.ToolBar()->actions())
        buttons << action->objectName();
    // The buttons are compared in display order, which is not numeric: ID33276 stands before
    // ID33275.
    EXPECT_EQ(buttons, (QStringList{u"ID33273"_s, u"ID33274"_s, u"ID33276"_s, u"ID33275"_s}));
}

TEST(PlayListPane, TreeColorsFollowTheTranscriptColors)
{
    CPlayListPane pane;
    // A colour reference keeps red in its lowest byte, so 0x0000FF must come out as QColor(255, 0,
    // 0). Read as RGB it would be blue. Green sits in the middle byte either way, so this value is
    // the one that catches swapped bytes.
    theApp.g_nTextColor = 0x0000FF;     // red as a colour reference
    theApp.g_nTextBackColor = 0x00FF00; // green
    pane.ApplyTreeColors();
    EXPECT_EQ(pane.Tree()->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(pane.Tree()->palette().color(QPalette::Base), QColor(0, 255, 0));
}

TEST(SubtitleFiles, TimeTexts)
{
    // SRT splits off hours, while LRC lets the minutes run on: 3723004 is 1 h, 2 min, 3 s and 4
    // ms, so LRC shows 62 minutes. Fields widen past two digits when needed, as at 100 hours.
    // Leading blanks and trailing letters are ignored, and an empty or negative text counts as 0.
    const struct
    {
        const char* ms;
        const char* srt;
        const char* lrc;
    } cases[] = {
        {"0", "00:00:00,000", "[00:00.000]"},
        {"", "00:00:00,000", "[00:00.000]"},
        {" 5", "00:00:00,005", "[00:00.005]"},
        {"59999", "00:00:59,999", "[00:59.999]"},
        {"61234", "00:01:01,234", "[01:01.234]"},
        {"3599999", "00:59:59,999", "[59:59.999]"},
        {"3600000", "01:00:00,000", "[60:00.000]"},
        {"3723004", "01:02:03,004", "[62:03.004]"},
        {"37230004abc", "10:20:30,004", "[620:30.004]"},
        {"360000000", "100:00:00,000", "[6000:00.000]"},
        {"-1500", "00:00:00,000", "[00:00.000]"},
    };
    for (const auto& c : cases) {
        const QString ms = QString::fromUtf8(c.ms);
        EXPECT_EQ(CPlayListPane::FormatSrtTime(ms), QString::fromUtf8(c.srt)) << c.ms;
        EXPECT_EQ(CPlayListPane::FormatLrcTime(ms), QString::fromUtf8(c.lrc)) << c.ms;
    }
}

// A lesson database with two sentences, for the SRT converters.
void WriteLessonDb(const QString& path)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(u"create table tablename(linecnt,starttime,endtime,fgntxt,chntxt)"_s));
    // The star in It*s stands for an apostrophe, which the converters put back. The times are
    // texts in milliseconds, and each sentence ends in its own line break.
    ASSERT_TRUE(db.Exec(u"insert into tablename values(1,'0','1500','It*s\n','是的\n'),"
                        "(2,'61234','3723004','Two\n','二\n')"_s));
}

TEST(SubtitleFiles, StartupCleanUpRemovesOnlyTheConvertersSrtFiles)
{
    QTemporaryDir program;
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(program.isValid() && dir.isValid() && elsewhere.isValid());
    theApp.BuildAppPaths(program.path() + u'/');
    // The user's own subtitle files, beside their media.
    for (const char* name : {"my.srt", "my.mp4", "notes.srt.bak", "SubRip/keep.srt"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        Touch(path);
    }
    // A folder with a matching name must be neither listed nor removed.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"x.srt"_s));
    const QString target = elsewhere.filePath(u"target.srt"_s);
    Touch(target);
    // A link to a file outside the folder: the clean-up must remove neither the link nor the file
    // it points to.
    ASSERT_TRUE(QFile::link(target, dir.filePath(u"link.srt"_s)));
    // Two converted files: one in the library folder, one elsewhere.
    WriteLessonDb(dir.filePath(u"talk.script"_s));
    WriteLessonDb(elsewhere.filePath(u"other.script"_s));
    CPlayListPane pane;
    pane.ConvertScriptToSrt(dir.filePath(u"talk.script"_s));
    pane.ConvertScriptToSrt(elsewhere.filePath(u"other.script"_s));
    ASSERT_TRUE(QFile::exists(dir.filePath(u"talk.srt"_s)));

    pane.ListSrtFiles(dir.path() + u'/'); // a final separator lists the same
    // A name counts when .srt occurs in it, so notes.srt.bak is listed too. The folder x.srt and
    // the file in SubRip are not. Being listed is therefore not enough to be deleted.
    EXPECT_EQ(pane.FileList().size(), 4); // link, my, notes.srt.bak, talk
    for (int run = 0; run < 2; ++run) {   // every start
        pane.DeleteSrtFiles(dir.path());
        // Everything but talk.srt remains. The System flag also lists a link whose target is gone,
        // so losing the target would not look like losing the link. The order ignores case, which
        // puts SubRip after notes.srt.bak.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{u"link.srt"_s, u"my.mp4"_s, u"my.srt"_s, u"notes.srt.bak"_s, u"SubRip"_s,
                         u"talk.script"_s, u"x.srt"_s}))
            << run;
    }
    EXPECT_TRUE(QFile::exists(target));
    // This file was also written by the converter, but it lies outside the folder passed to
    // DeleteSrtFiles.
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(u"other.srt"_s)));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"SubRip/keep.srt"_s)));

    // A user's file that later takes a removed file's name is theirs: the record forgot it.
    Touch(dir.filePath(u"talk.srt"_s));
    pane.DeleteSrtFiles(dir.path());
    EXPECT_TRUE(QFile::exists(dir.filePath(u"talk.srt"_s)));
    // theApp outlives the test, so its paths are taken off the temporary folder before that folder
    // is removed.
    theApp.BuildAppPaths(QString());
}

TEST(SubtitleFiles, ARecordThatIsNoRegularFileIsNotRead)
{
    QTemporaryDir program;
    QTemporaryDir dir;
    ASSERT_TRUE(program.isValid() && dir.isValid());
    theApp.BuildAppPaths(program.path() + u'/');
    // This is where the pane looks up which .srt files it wrote. The folder has to exist before
    // something can be put at that path.
    const QString record = program.filePath(u"AppData/UserData/WrittenSrt.data"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    Touch(dir.filePath(u"talk.srt"_s));
    {
        CBlockingPipe pipe(record);
        ASSERT_TRUE(pipe.IsMade());
        CPlayListPane pane;
        pane.DeleteSrtFiles(dir.path());
        // The pipe must not have had a reader at any point: opening it like a file could leave the
        // program waiting for data that never comes.
        EXPECT_FALSE(pipe.HeldAReader());
    }
    // With no record to go by, talk.srt cannot be known as a converted file, so it is kept.
    EXPECT_TRUE(QFile::exists(dir.filePath(u"talk.srt"_s)));
    theApp.BuildAppPaths(QString());
}

TEST(SubtitleFiles, ListsFoldersAndMakesFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"b.script", "a.script.bak", "c.SCRIPT", "d.mp4"})
        Touch(dir.filePath(QString::fromUtf8(name)));
    CPlayListPane pane;
    pane.ListScriptFiles(dir.path());
    // The name must contain .script in lower case: a.script.bak is listed and c.SCRIPT is not. The
    // result is in name order with full paths.
    EXPECT_EQ(pane.FileList(),
              (QStringList{dir.filePath(u"a.script.bak"_s), dir.filePath(u"b.script"_s)}));
    pane.ListScriptFiles(dir.filePath(u"missing"_s));
    // A missing folder clears the list, so the two entries from the call before do not linger.
    EXPECT_TRUE(pane.FileList().isEmpty());

    EXPECT_TRUE(CPlayListPane::CreateFolder(dir.filePath(u"new"_s)));
    EXPECT_TRUE(CPlayListPane::IsDirectory(dir.filePath(u"new"_s)));
    // True means that the folder was made by this call, so one that already exists gives false.
    // The next line shows that missing parent folders are not created.
    EXPECT_FALSE(CPlayListPane::CreateFolder(dir.filePath(u"new"_s)));
    EXPECT_FALSE(CPlayListPane::CreateFolder(dir.filePath(u"none/new"_s)));
    EXPECT_FALSE(CPlayListPane::IsDirectory(dir.filePath(u"d.mp4"_s)));
}

TEST(SubtitleFiles, TalkFileNameOfACatalogueItem)
{
    // The name is cut from the item text up to and including the media extension. In a text
    // without brackets the first character is dropped, so xTalk.mp4 gives Talk.mp4. A text without
    // a media extension gives an empty name.
    const struct
    {
        const char* text;
        const char* name;
    } cases[] = {
        {"[12] Title [Speaker_2009.mp4]", "Speaker_2009.mp4"},
        {"[3] Only audio [Talk.mp3]", "Talk.mp3"},
        {"xTalk.mp4", "Talk.mp4"},
        // The catalogue finds files in any case; the name comes back the same way.
        {"[5][T][S][A.MP4][03:00]", "A.MP4"},
        {"[6][T][S][B-light.Mp3][03:00]", "B-light.Mp3"},
        {"[1] no media", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPlayListPane::TalkFileNameOfItem(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.name))
            << c.text;
}

TEST(SubtitleFiles, WritesSrtFilesFromALessonDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteLessonDb(dir.filePath(u"talk.script"_s));
    CPlayListPane pane;
    // The SRT keeps the quality suffix; the database is the one without it.
    pane.ConvertScriptToSrt(dir.filePath(u"talk-480p.script"_s));
    QFile srt(dir.filePath(u"talk-480p.srt"_s));
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    // Each block has the number, the time line, the foreign text, the Chinese text and a blank
    // line. The sentences' own line breaks do not add further blank lines.
    EXPECT_EQ(QString::fromUtf8(srt.readAll()), u"1\n00:00:00,000 --> 00:00:01,500\nIt's\n是的\n\n"
                                                "2\n00:01:01,234 --> 01:02:03,004\nTwo\n二\n\n"_s);
    pane.ConvertScriptToChineseSrt(dir.filePath(u"talk.script"_s));
    QFile chinese(dir.filePath(u"talk.srt"_s));
    ASSERT_TRUE(chinese.open(QIODevice::ReadOnly));
    // The Chinese line follows the time line directly, which shows that the foreign text "Two" was
    // left out.
    EXPECT_TRUE(QString::fromUtf8(chinese.readAll()).endsWith(u"01:02:03,004\n二\n\n"_s));

    // No database: no empty SRT file either.
    pane.ConvertScriptToForeignSrt(dir.filePath(u"missing.script"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"missing.srt"_s)));
}

} // namespace
