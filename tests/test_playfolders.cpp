// The playlist pane's play-folder commands on a temporary library and user database: the tree
// and "LocalMediaPlaylistTable" kept in step, history rows deleted without touching files, the
// subtitle queue, the file manager, and the export of a play folder's lessons.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/stringcommandsink.h"
#include "support/dialoganswer.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the playlist pane's play-folder commands on temporary directories and a real SQLite
// database, then compares the tree, the table rows, the timed message and the posted commands. The
// fixture swaps the pane's folder dialog, confirmation and file manager for lambdas over its own
// fields, so a test sets chosen or answer, selects an item and calls the command. Paths, sink and
// message live in theApp, which outlasts each test, so SetUp sets them afresh.
struct RecordingSink : CStringCommandSink
{
    void PostStringCommand(const QString& command, const QString&) override
    {
        commands.append(command);
    }
    QStringList commands;
};

class PlayFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directories.
        ASSERT_TRUE(dir.isValid() && media.isValid());
        theApp.ApplyStartupDefaults();
        theApp.BuildAppPaths(dir.path() + u"/"_s);
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/UserData"_s)));
        theApp.m_pCommandSink = &sink;
        theApp.g_strTimedMessageText.clear();
        // A folder with blanks, quotes and Chinese characters in its path.
        top = media.filePath(u"我的 \"课程\" 's/Lessons"_s);
        // The set covers each case the tests tell apart: a.mp4 has a lesson beside it, b.mp4 and
        // d.mp4 have none, c.mp3 is audio, and notes.txt, a.script and e.wav must stay out of the
        // tree.
        for (const QString& file : {u"a.mp4"_s, u"a.script"_s, u"b.mp4"_s, u"c.mp3"_s,
                                    u"notes.txt"_s, u"unit 1.5/d.mp4"_s, u"unit 1.5/e.wav"_s})
            WriteFile(top + u"/"_s + file, "x");
        // The lambda reads chosen when the pane asks, so a test may change it between commands; an
        // empty string plays the cancelled dialog.
        pane.m_chooseFolder = [this](const QString&) { return chosen; };
        pane.m_confirm = [this](const QString& question) {
            questions.append(question);
            return answer;
        };
        pane.m_showInFileManager = [this](const QString& path) { shown.append(path); };
    }
    // The sink is a member of the fixture and dies with it, while theApp lives on and would keep a
    // dangling pointer.
    void TearDown() override { theApp.m_pCommandSink = nullptr; }

    // Reads the table through a connection of its own, so it sees what reached the database file
    // and not what the pane holds in memory. A failed open or query also gives an empty list.
    QStringList Stored() const
    {
        CSqliteDb db;
        QueryResult r;
        if (!db.Open(theApp.g_strUserDataDbPath, CSqliteDb::OpenMode::ReadOnly) ||
            !db.QueryAll(u"select strKeyWord, strContentInfo1 from LocalMediaPlaylistTable "
                         u"order by rowid"_s,
                         r))
            return {};
        QStringList rows;
        // Cells lie flat, two to a row, and the data starts at row 1: its name is cell 2 and its
        // path cell 3. That is why the loop runs up to and including r.rows.
        for (int i = 1; i <= r.rows; ++i)
            rows.append(r.cells[i * 2] + u"="_s + r.cells[i * 2 + 1]);
        return rows;
    }
    // Writes the item and, by recursion, its children as one line each, indented two blanks per
    // level and ending in the image number: a.mp4 at depth 1 with image 3 gives "  a.mp4#3".
    QString Outline(QTreeWidgetItem* item, int depth = 0) const
    {
        QString text = QString(depth * 2, u' ') + item->text(0) + u"#"_s +
                       QString::number(CLocalViewTree::ItemImage(item)) + u"\n"_s;
        for (int i = 0; i < item->childCount(); ++i)
            text += Outline(item->child(i), depth + 1);
        return text;
    }
    // Looks at top-level items only and returns null when none has exactly this text, which
    // callers must check before they use the result.
    QTreeWidgetItem* Root(const QString& text) const
    {
        for (int i = 0; i < pane.Tree()->topLevelItemCount(); ++i)
            if (pane.Tree()->topLevelItem(i)->text(0) == text)
                return pane.Tree()->topLevelItem(i);
        return nullptr;
    }
    // Makes the item both the current one and the only selected one, so a command finds the same
    // item whichever of the two it goes by. The item must not be null.
    void Select(QTreeWidgetItem* item)
    {
        pane.Tree()->clearSelection();
        pane.Tree()->setCurrentItem(item);
        item->setSelected(true);
    }

    QTemporaryDir dir;
    QTemporaryDir media;
    QString top;
    RecordingSink sink;
    // As a member, the pane is constructed before SetUp runs, so before theApp has its temporary
    // paths.
    CPlayListPane pane;
    QString chosen;
    bool answer = true;
    QStringList questions;
    QStringList shown;
};

TEST_F(PlayFolders, AddAndDeleteKeepTheTreeAndTheTableInStep)
{
    pane.Tree()->InsertItem(u"当前播放列表"_s, 0);
    pane.Tree()->InsertItem(u"播放历史"_s, 0);
    pane.Tree()->InsertItem(u"CacheFolder"_s, 0);

    // The steps run in order on one tree and one table, so stored and roots give the state built
    // up so far, not the effect of a single step. The three roots inserted above are the starting
    // count.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        QString message;
        QStringList stored;
        int roots;
    };
    // The add step chooses the folder with a slash at its end, yet the row expected here has none.
    const QString row = u"Lessons="_s + top;
    const Step steps[] = {
        {"cancelled dialog", [&] { chosen.clear(); pane.OnNewPlayFolder(); }, QString(), {}, 3},
        {"disk root", [&] { chosen = u"/"_s; pane.OnNewPlayFolder(); },
         u"由于文件数过大，不能将磁盘作为播放目录！"_s, {}, 3},
        {"add", [&] { chosen = top + u"/"_s; pane.OnNewPlayFolder(); }, QString(), {row}, 4},
        {"same name elsewhere", [&] {
             // The second folder is really created, so the refusal can only come from its name.
             chosen = media.filePath(u"other/Lessons"_s);
             QDir().mkpath(chosen);
             pane.OnNewPlayFolder();
         }, u"有同名文件夹存在，不能重复添加文件夹！"_s, {row}, 4},
        {"delete a sub-folder", [&] { Select(Root(u"Lessons"_s)->child(0)); pane.OnDeletePlayFolder(); },
         u"由于不是根目录，不能删除！"_s, {row}, 4},
        {"delete the cache folder", [&] { Select(Root(u"CacheFolder"_s)); pane.OnDeletePlayFolder(); },
         u"系统文件夹不能被删除。"_s, {row}, 4},
        {"delete refused", [&] {
             // The answer stays false until the next step sets it back.
             answer = false;
             Select(Root(u"Lessons"_s));
             pane.OnDeletePlayFolder();
         }, QString(), {row}, 4},
        {"delete", [&] {
             answer = true;
             Select(Root(u"Lessons"_s));
             pane.OnDeletePlayFolder();
         }, u"成功删除目录"_s, {}, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared before each step, because several steps expect no message and an older one would
        // look like theirs.
        theApp.g_strTimedMessageText.clear();
        s.act();
        EXPECT_EQ(theApp.g_strTimedMessageText, s.message);
        EXPECT_EQ(Stored(), s.stored);
        EXPECT_EQ(pane.Tree()->topLevelItemCount(), s.roots);
        if (QString(QLatin1StringView(s.what)) == u"add"_s) {
            QTreeWidgetItem* root = Root(u"Lessons"_s);
            ASSERT_NE(root, nullptr);
            EXPECT_TRUE(root->isExpanded());
            // Media files only; the folder with a point keeps its whole name.
            EXPECT_EQ(Outline(root), u"Lessons#1\n  a.mp4#3\n  b.mp4#3\n  c.mp3#4\n"
                                     u"  unit 1.5#0\n    d.mp4#3\n"_s);
        }
    }
    // Four steps ask to delete, but only two questions appear: the sub-folder and the cache folder
    // are turned down before the user is asked.
    EXPECT_EQ(questions, (QStringList{u"您确定要删除目录吗？"_s, u"您确定要删除目录吗？"_s}));
    // Deleting a play folder leaves its files alone.
    EXPECT_TRUE(QFileInfo::exists(top + u"/a.mp4"_s));

    // The sink is not cleared first, so this also proves that none of the adds and deletes above
    // posted a command.
    pane.OnReloadPlayFolders();
    EXPECT_EQ(sink.commands, QStringList{u"LocalMediaPlaylistRefresh:"_s});
}

TEST_F(PlayFolders, TheDeleteQuestionHasATitleOfItsOwn)
{
    chosen = top;
    pane.OnNewPlayFolder();
    pane.setWindowTitle(u"共有1项"_s); // the caption a catalogue load leaves
    // Without the replacement the pane shows its own message box, which is what this test is
    // about.
    pane.m_confirm = nullptr;
    // Must exist before the command opens its box. It answers Cancel, hence the row still stored
    // at the end, and records title and text joined by a bar.
    CMessageBoxAnswer replies(QMessageBox::Cancel);
    Select(Root(u"Lessons"_s));
    pane.OnDeletePlayFolder();
    EXPECT_EQ(replies.seen, QStringList{u"删除播放目录|您确定要删除目录吗？"_s});
    EXPECT_EQ(Stored(), QStringList{u"Lessons="_s + top});
}

TEST_F(PlayFolders, ANameTakenByAMissingFolderSaysWhichFolder)
{
    // This folder is never created, and its row goes straight into the table, so the name is taken
    // by a path that is not on disk.
    const QString unplugged = media.filePath(u"usb/Lessons"_s);
    ASSERT_TRUE(
        theApp.SaveKeyValue(theApp.g_strPlaylistTable, u"Lessons"_s, unplugged, {}, {}, {}, {}));
    chosen = top;
    pane.OnNewPlayFolder();
    EXPECT_EQ(theApp.g_strTimedMessageText,
              u"同名的播放目录“"_s + unplugged + u"”现在找不到，不能重复添加文件夹！"_s);
    EXPECT_EQ(Stored(), QStringList{u"Lessons="_s + unplugged});
}

TEST_F(PlayFolders, FoldersNotYetListedAreReadFromDiskForTheSubtitleQueue)
{
    ASSERT_TRUE(theApp.SaveKeyValue(theApp.g_strPlaylistTable, u"Lessons"_s, top, {}, {}, {}, {}));
    // After a restart a play folder's root stands alone; a click lists one level only.
    const struct
    {
        const char* what;
        std::function<QTreeWidgetItem*(QTreeWidgetItem* root)> select;
    } cases[] = {
        {"the root", [](QTreeWidgetItem* root) { return root; }},
        {"a sub-folder never opened", [this](QTreeWidgetItem* root) {
             // The click timer's handler is called directly instead of waiting for the timer. It
             // lists the root's own level, so the sub-folder has an item but its files do not.
             pane.Tree()->setCurrentItem(root);
             pane.Tree()->OnTimer(CLocalViewTree::kClickTimer);
             return pane.Tree()->FindItemByText(root, u"unit 1.5"_s);
         }},
    };
    // Matched to cases by index, so both arrays must keep the same order. In the first, a.mp4 is
    // missing because a.script lies beside it.
    const QStringList expected[] = {{top + u"/b.mp4"_s, top + u"/unit 1.5/d.mp4"_s},
                                    {top + u"/unit 1.5/d.mp4"_s}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Clearing deletes the items of the previous case, so the root is inserted again. It gets
        // only a name and an image here; the path has to come from the saved row.
        pane.Tree()->clear();
        QTreeWidgetItem* root = pane.Tree()->InsertItem(u"Lessons"_s, CLocalViewTree::ImageFolder);
        QTreeWidgetItem* item = cases[i].select(root);
        ASSERT_NE(item, nullptr);
        Select(item);
        pane.OnGetVideoSubtitles();
        EXPECT_EQ(theApp.g_arrNetSubtitleQueue, expected[i]);
    }
}

TEST_F(PlayFolders, DeepTreesHangBelowTheNinthLevel)
{
    QString path = top;
    // The path grows with each round, giving L1/L2 and so on down to L12, with one video in every
    // folder.
    for (int level = 1; level <= 12; ++level) {
        path += u"/L%1"_s.arg(level);
        WriteFile(path + u"/v%1.mp4"_s.arg(level), "x");
    }
    chosen = top;
    pane.OnNewPlayFolder();
    QTreeWidgetItem* node = Root(u"Lessons"_s);
    // Goes down one level per round and stops with node at L9; the assertion keeps a missing level
    // from being dereferenced in the next round.
    for (int level = 1; level <= 9; ++level) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == u"L%1"_s.arg(level))
                next = node->child(i);
        ASSERT_NE(next, nullptr) << level;
        node = next;
    }
    // Below L9: L10, L11 and L12 side by side with v9.mp4.
    QStringList below;
    for (int i = 0; i < node->childCount(); ++i)
        below.append(node->child(i)->text(0));
    EXPECT_EQ(below, (QStringList{u"L10"_s, u"L11"_s, u"L12"_s, u"v9.mp4"_s}));
}

TEST_F(PlayFolders, ShowQueueHistoryAndExportWorkOnTheSelectedItems)
{
    chosen = top;
    pane.OnNewPlayFolder();
    QTreeWidgetItem* root = Root(u"Lessons"_s);
    // The search reaches below the direct children: d.mp4 is found from the root although it lies
    // in "unit 1.5".
    auto child = [&](const QString& text) {
        return pane.Tree()->FindItemByText(root, text);
    };

    // The file manager shows the file itself, also inside a folder with a point in its name.
    Select(child(u"d.mp4"_s));
    pane.OnOpenItemFolder();
    EXPECT_EQ(shown, QStringList{top + u"/unit 1.5/d.mp4"_s});
    // Without a file manager that answers the desktop's call, the desktop opens the folder.
    pane.m_showInFileManager = nullptr;
    QList<QUrl> opened;
    // The lambda holds a reference to the local list, so it must be replaced before the test
    // returns, as theApp outlives it.
    theApp.m_openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    // Nothing answers at this address, so the call to the file manager fails and the pane falls
    // back to opening the folder. The variable stays set for the rest of the process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
    pane.OnOpenItemFolder();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(top + u"/unit 1.5"_s)});
    // Where the desktop has nothing to open a folder with, the learner is told.
    theApp.m_openUrl = [](const QUrl&) { return false; };
    pane.OnOpenItemFolder();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"没有可以打开文件夹的程序："_s + top + u"/unit 1.5"_s);
    theApp.m_openUrl = nullptr;
    pane.m_showInFileManager = [this](const QString& path) { shown.append(path); };
    // Renaming on disk leaves the tree item where it was, now naming a file that is gone. It is
    // renamed back below because the queue checks need b.mp4.
    QFile::rename(top + u"/b.mp4"_s, top + u"/gone.mp4"_s);
    Select(child(u"b.mp4"_s));
    pane.OnOpenItemFolder();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"目标文件不存在！"_s);
    QFile::rename(top + u"/gone.mp4"_s, top + u"/b.mp4"_s);

    // Videos without a lesson beside them are queued: a.mp4 has one, c.mp3 is audio.
    pane.Tree()->clearSelection();
    // Selected directly, since Select would clear the others each time.
    for (const QString& name : {u"a.mp4"_s, u"b.mp4"_s, u"c.mp3"_s})
        child(name)->setSelected(true);
    pane.OnGetVideoSubtitles();
    EXPECT_EQ(theApp.g_arrNetSubtitleQueue, QStringList{top + u"/b.mp4"_s});
    EXPECT_EQ(theApp.g_strNetSubtitleRequest, u"PelkEnglishGetNetSubtitles:"_s);
    // With the root selected the whole folder is searched. The queue is replaced and not extended,
    // so b.mp4 from the call before appears once.
    Select(root);
    pane.OnGetVideoSubtitles();
    EXPECT_EQ(theApp.g_arrNetSubtitleQueue,
              (QStringList{top + u"/b.mp4"_s, top + u"/unit 1.5/d.mp4"_s}));

    // History rows: three selected of four are deleted, and only the rows.
    QTreeWidgetItem* history = pane.Tree()->InsertItem(u"播放历史"_s, 0);
    for (const QString& name : {u"a.mp4"_s, u"b.mp4"_s, u"c.mp3"_s, u"keep.mp4"_s}) {
        ASSERT_TRUE(theApp.SaveKeyValue(theApp.g_strPlayHistoryTable, name, top + u"/"_s + name,
                                        {}, {}, {}, {}));
        pane.Tree()->InsertItem(name, 3, history);
    }
    history->setExpanded(true);
    pane.Tree()->clearSelection();
    // Takes the first three children, so keep.mp4, inserted last, is the one left over.
    for (int i = 0; i < 3; ++i)
        history->child(i)->setSelected(true);
    sink.commands.clear();
    EXPECT_EQ(pane.OnDeleteHistoryItems(), 3);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"成功删除了3个选中项目!"_s);
    EXPECT_EQ(sink.commands, QStringList{u"LocalMediaPlaylistRefresh:"_s});
    for (const QString& name : {u"a.mp4"_s, u"b.mp4"_s, u"c.mp3"_s})
        EXPECT_FALSE(theApp.KeyValueExists(theApp.g_strUserDataDbPath,
                                           theApp.g_strPlayHistoryTable, name));
    EXPECT_TRUE(theApp.KeyValueExists(theApp.g_strUserDataDbPath, theApp.g_strPlayHistoryTable,
                                      u"keep.mp4"_s));
    EXPECT_TRUE(QFileInfo::exists(top + u"/a.mp4"_s));

    // A play folder's lessons exported; nothing found says so.
    CSqliteDb lesson;
    // SetUp wrote a single "x" into this file, which is no SQLite database, so it has to go before
    // a real lesson can be created under the name.
    QFile::remove(top + u"/a.script"_s);
    ASSERT_TRUE(lesson.Open(top + u"/a.script"_s, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(lesson.Exec(u"create table tablename(starttime, fgntxt, chntxt);"
                            u"insert into tablename values('1000', 'Hi.', '嗨');"_s));
    // Closed before the export, so the pane reads a finished file with no other connection on it.
    lesson.Close();
    theApp.m_openUrl = [](const QUrl&) { return true; };
    Select(root);
    // One file is written because only a.mp4 has a lesson; its single row becomes the numbered
    // line "1.Hi." with the translation indented below.
    EXPECT_EQ(pane.OnExportFolder(false).written, 1);
    EXPECT_EQ(ReadFile(theApp.g_strTxtLrcFolder + u"/a.txt"_s), QByteArray("1.Hi.\n   嗨\n"));
    // The folder is handed to the desktop and named as well: a desktop can take it and show
    // nothing.
    EXPECT_EQ(theApp.g_strTimedMessageText,
              u"导出的文件在："_s + QDir::toNativeSeparators(theApp.g_strTxtLrcFolder));
    // No script lies beside b.mp4, so the export finds nothing, and the true argument gives the
    // message its Lrc wording.
    Select(child(u"b.mp4"_s));
    pane.OnExportFolder(true);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"没有发现任何Script字幕文件，不能导出Lrc文件！"_s);
    theApp.m_openUrl = nullptr;
}

} // namespace
