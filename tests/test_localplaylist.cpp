// The frame's rebuild of the play-folder tree from the key-value store.
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "platform/stringcommandsink.h"

#include "support/frametest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Starts a frame on a temporary program folder with a hand-driven clock, so that a test can save
// rows in the key-value store, make or leave out the files they name, rebuild the tree and compare
// its root texts. Media files sit in a second temporary folder, apart from the program's own.
class LocalPlaylist : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && media.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/UserData"_s)));
        // Runs once the user-data folder exists but before the frame does, so a derived fixture
        // can lay down files that the start-up has to find.
        BeforeStart();
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        document = theApp.m_pDocument;
        tree = frame->PlayListPane()->Tree();
    }
    virtual void BeforeStart() {}
    void TearDown() override
    {
        // A sink set by a test is a local of the test body and is already destroyed here, so the
        // pointer is cleared before the shutdown runs.
        theApp.m_pCommandSink = nullptr;
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }
    // The file stays empty, because these tests depend on its presence and suffix alone. The
    // parent folder is made first, so the name may hold a subfolder.
    QString MakeFile(const QString& name)
    {
        const QString path = media.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    void Save(const QString& table, const QString& key, const QString& path)
    {
        ASSERT_TRUE(theApp.SaveKeyValue(table, key, path, {}, {}, {}, {}));
    }
    // Keeps the tree's order, so comparing the result checks the position of each root as well as
    // its text.
    QStringList Roots() const
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
        return texts;
    }
    QStringList StoredFolders()
    {
        theApp.LoadKeyValueTable(theApp.g_strPlaylistTable, QString());
        QStringList keys;
        // The rows lie flat in one list, six strings to a row with the key first, so the keys
        // stand at 0, 6, 12 and so on.
        for (qsizetype i = 0; i < theApp.g_arrPlaylistRows.size(); i += 6)
            keys << theApp.g_arrPlaylistRows[i];
        return keys;
    }

    QTemporaryDir dir;
    QTemporaryDir media;
    // The frame is given this clock's address, so it lives in the fixture, which outlasts
    // TearDown.
    CManualClock clock;
    CVelmoraDoc* document = nullptr;
    CMainFrame* frame = nullptr;
    CLocalViewTree* tree = nullptr;
};

TEST_F(LocalPlaylist, EmptyStoreGivesTheFixedRootsOneSecondAfterStart)
{
    // The tree is filled from a timer, so it stays empty until the clock is advanced.
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    clock.Advance(1000);
    // The start-up made the download folder; it follows the fixed roots and is stored.
    ASSERT_TRUE(QFileInfo(theApp.g_strCacheFolder).isDir());
    EXPECT_EQ(Roots(), (QStringList{u"当前播放列表"_s, u"播放历史"_s, u"CacheFolder"_s}));
    EXPECT_EQ(theApp.GetKeyValueInfo1(u"CacheFolder"_s), theApp.g_strCacheFolder);
    // Without it only the fixed roots stand (its stored row is no other play folder).
    ASSERT_TRUE(QDir(theApp.g_strCacheFolder).removeRecursively());
    frame->RefreshLocalPlaylistTree();
    EXPECT_EQ(Roots(), (QStringList{u"当前播放列表"_s, u"播放历史"_s}));
}

TEST_F(LocalPlaylist, HistoryNewestFirstAndFoldersThatExist)
{
    const QString a = MakeFile(u"a.mp4"_s);
    const QString b = MakeFile(u"b.mp3"_s);
    const QString c = MakeFile(u"c.txt"_s);
    const QString table = theApp.g_strPlayHistoryTable;
    Save(table, u"a.mp4"_s, a);
    Save(table, u"b.mp3"_s, b);
    // No file is made for this row, so the history must leave it out.
    Save(table, u"gone.mp4"_s, media.filePath(u"gone.mp4"_s));
    Save(table, u"c.txt"_s, c);
    Save(table, u"a.mp4"_s, a); // played again: newest

    ASSERT_TRUE(QDir().mkpath(media.filePath(u"Lessons"_s)));
    ASSERT_TRUE(QDir().mkpath(theApp.g_strCacheFolder));
    Save(theApp.g_strPlaylistTable, u"Lessons"_s, media.filePath(u"Lessons"_s));
    // This folder is not created until the end of the test; until then it stands for one on a
    // detached drive.
    Save(theApp.g_strPlaylistTable, u"Unplugged"_s, media.filePath(u"Unplugged"_s));
    // A play folder named like a history file whose file is gone keeps its row.
    ASSERT_TRUE(QDir().mkpath(media.filePath(u"gone.mp4"_s + u"-folder"_s)));
    Save(theApp.g_strPlaylistTable, u"gone.mp4"_s, media.filePath(u"gone.mp4-folder"_s));

    // The rebuild is called directly, as the clock never moves in this test. CacheFolder is shown
    // right after the fixed roots, although its row ends up last in the table, behind the three
    // saved above.
    frame->RefreshLocalPlaylistTree();
    EXPECT_EQ(Roots(), (QStringList{u"当前播放列表"_s, u"播放历史"_s, u"CacheFolder"_s,
                                    u"Lessons"_s, u"gone.mp4"_s}));
    QTreeWidgetItem* history = tree->topLevelItem(1);
    QStringList names;
    QList<int> images;
    for (int i = 0; i < history->childCount(); ++i) {
        names << history->child(i)->text(0);
        images << CLocalViewTree::ItemImage(history->child(i));
    }
    // The saves ran a, b, gone, c, a. The second save of a replaces the first, so newest first
    // gives a, c, gone, b, and gone drops out for want of a file.
    EXPECT_EQ(names, (QStringList{u"a.mp4"_s, u"c.txt"_s, u"b.mp3"_s}));
    EXPECT_EQ(images, (QList<int>{3, 5, 4}));
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        EXPECT_EQ(CLocalViewTree::ItemImage(tree->topLevelItem(i)), 0);

    // The missing folder and the missing history file are only hidden: their rows stay for
    // when their disk returns.
    EXPECT_EQ(StoredFolders(),
              (QStringList{u"Lessons"_s, u"Unplugged"_s, u"gone.mp4"_s, u"CacheFolder"_s}));
    EXPECT_TRUE(theApp.KeyValueExists(theApp.g_strUserDataDbPath, table, u"gone.mp4"_s));

    // A second rebuild starts from an empty tree.
    frame->RefreshLocalPlaylistTree();
    // A rebuild that appended to the old tree would give ten roots here.
    EXPECT_EQ(tree->topLevelItemCount(), 5);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 3);

    // The drive is back: its play folder shows again.
    ASSERT_TRUE(QDir().mkpath(media.filePath(u"Unplugged"_s)));
    // The returning folder takes the place of its stored row, between the other two, and is not
    // added at the end.
    frame->RefreshLocalPlaylistTree();
    EXPECT_EQ(Roots(), (QStringList{u"当前播放列表"_s, u"播放历史"_s, u"CacheFolder"_s,
                                    u"Lessons"_s, u"Unplugged"_s, u"gone.mp4"_s}));
}

class CRecordingSink : public CStringCommandSink
{
public:
    void PostStringCommand(const QString& command, const QString&) override { commands << command; }
    QStringList commands;
};

// A new program folder as the build lays it out: the first-start user database and the sample
// lesson in the library folder.
class FirstStart : public LocalPlaylist
{
protected:
    // A failed assertion leaves just this method: SetUp still goes on to create the frame, but the
    // test body is then skipped.
    void BeforeStart() override
    {
        const QString res = QString::fromLocal8Bit(qgetenv("VELMORA_SOURCE_DIR")) + u"/res/"_s;
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"Playlist"_s)));
        for (const char* rel :
             {"Playlist/Lesson01_Weekend.mp4", "Playlist/Lesson01_Weekend.script"})
            ASSERT_TRUE(
                QFile::copy(res + QString::fromUtf8(rel), dir.filePath(QString::fromUtf8(rel))));
        // QFile::copy neither creates folders nor overwrites, so this relies on SetUp having made
        // the target folder and on no database being there yet.
        ASSERT_TRUE(QFile::copy(res + u"FirstStart/UserData.script"_s,
                                dir.filePath(u"AppData/UserData/UserData.script"_s)));
    }
};

TEST_F(FirstStart, SampleLessonStandsInTheTreeAndADoubleClickQueuesIt)
{
    clock.Advance(1000);
    EXPECT_EQ(Roots(),
              (QStringList{u"当前播放列表"_s, u"播放历史"_s, u"CacheFolder"_s, u"Playlist"_s}));
    QTreeWidgetItem* library = tree->topLevelItem(3);
    tree->setCurrentItem(library);
    // Calling the timer handler directly replaces the wait after a click. It acts on the current
    // item, which must therefore be set first.
    tree->OnTimer(CLocalViewTree::kClickTimer);
    // The folder holds two files, but the .script beside the video gets no item.
    ASSERT_EQ(library->childCount(), 1);
    QTreeWidgetItem* lesson = library->child(0);
    EXPECT_EQ(lesson->text(0), u"Lesson01_Weekend.mp4"_s);

    CRecordingSink sink;
    theApp.m_pCommandSink = &sink;
    tree->setCurrentItem(lesson);
    tree->OnTimer(CLocalViewTree::kDoubleClickTimer);
    EXPECT_EQ(theApp.g_arrPlayQueue,
              QStringList{QDir::cleanPath(dir.filePath(u"Playlist/Lesson01_Weekend.mp4"_s))});
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 0);
    // The command text ends at its colon; the file to play is the queue entry at index 0.
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPlayLocalFile:"_s});
}

} // namespace
