// The play-folder tree's operations and the playlist pane's file work.
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(LocalViewTree, FindsInPreOrderFromTheItemOnAndDeletesChildren)
{
    CLocalViewTree tree;
    auto* a = new QTreeWidgetItem(&tree, QStringList{u"A"_s});
    auto* a1 = new QTreeWidgetItem(a, QStringList{u"X"_s});
    auto* b = new QTreeWidgetItem(&tree, QStringList{u"B"_s});
    auto* b1 = new QTreeWidgetItem(b, QStringList{u"X"_s});
    new QTreeWidgetItem(b1, QStringList{u"Y"_s});

    EXPECT_EQ(tree.FindItemByText(a, u"X"_s), a1);       // descendants before siblings
    EXPECT_EQ(tree.FindItemByText(b, u"X"_s), b1);       // nothing before the item
    EXPECT_EQ(tree.FindItemByText(a1, u"Y"_s), nullptr); // a1's siblings, not the parent's
    EXPECT_EQ(tree.FindItemByText(a, u"Y"_s)->parent(), b1);
    EXPECT_EQ(tree.FindItemByText(nullptr, u"A"_s), nullptr);

    tree.DeleteChildItems(b);
    EXPECT_EQ(b->childCount(), 0);
    tree.DeleteChildItems(nullptr);
}

TEST(LocalViewTree, AddsTheFolderMediaInNameOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char16_t* name : {u"b.MP4", u"A.mp3", u"c.srt", u"d.txt"})
        Touch(dir.filePath(QString::fromUtf16(name)));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub.mp4"_s));
    Touch(dir.filePath(u"sub.mp4/inner.mp4"_s));

    CLocalViewTree tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{u"root"_s});
    theApp.g_arrPlayQueue = {u"/earlier.mp4"_s};
    tree.AddFolderFilesToQueue(root, dir.path());
    EXPECT_EQ(theApp.g_arrPlayQueue,
              (QStringList{u"/earlier.mp4"_s, dir.filePath(u"A.mp3"_s), dir.filePath(u"b.MP4"_s)}));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), u"A.mp3"_s);
    EXPECT_EQ(root->child(1)->text(0), u"b.MP4"_s);
    theApp.g_arrPlayQueue.clear();
}

TEST(PlayListPane, DeletesSubtitleFilesOfTheFolderOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Touch(dir.filePath(u"a.srt"_s));
    Touch(dir.filePath(u"B.SRT"_s));
    Touch(dir.filePath(u"a.mp4"_s));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"SubRip"_s));
    Touch(dir.filePath(u"SubRip/keep.srt"_s));
    CPlayListPane pane;
    pane.DeleteSrtFiles(dir.path());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"a.mp4"_s});
    EXPECT_TRUE(QFile::exists(dir.filePath(u"SubRip/keep.srt"_s)));
}

} // namespace
