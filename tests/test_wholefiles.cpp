// Every file the program writes whole, on a disk that refuses the write part-way: the old file
// keeps its bytes, no temporary file is left and the writer says it failed; on a sound disk the
// new file takes the old one's place whole.
#include "core/scriptpackagestore.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/wholefile.h"
#include "core/workfiles.h"
#include "downloader/statusfilewriter.h"
#include "library/playlistpane.h"
#include "library/updatedlg.h"
#include "mainframe/mainfrm.h"
#include "mainframe/uisettingsfile.h"
#include "platform/windowtimers.h"
#include "vocabulary/wordmanagementview.h"
#include "vocabulary/wordtablepage.h"

#include "support/fulldisk.h"
#include "support/testutil.h"
#include "support/zipmaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the learner had in each file before the write.
const QByteArray kOld = QByteArray("the learner's own file, which must survive a failed write: ")
                            .leftJustified(122, '.') +
                        '\n';

void MakeLesson(const QString& path, int sentences)
{
    QFile::remove(path);
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                        u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt); begin;"_s));
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"_s);
    for (int i = 0; i < sentences; ++i) {
        insert.Bind(1, qint64(i));
        insert.Bind(2, QString::number(1000 * i));
        insert.Bind(3, QString::number(1000 * i + 800));
        insert.Bind(4, u"Sentence number %1 of the lesson."_s.arg(i));
        insert.Bind(5, u"第%1句。"_s.arg(i));
        ASSERT_TRUE(insert.Run());
        insert.Reset();
    }
    ASSERT_TRUE(db.Exec(u"commit;"_s));
}

void MakeBook(const QString& path, int words)
{
    QFile::remove(path);
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(
        db.Exec(u"create table tablename(stroriginalword varchar(255) primary key); begin;"_s));
    for (int i = 0; i < words; ++i) {
        CSqliteStatement st(db, u"insert into tablename values(?1)"_s);
        ASSERT_TRUE(st.Bind(1, u"word%1"_s.arg(i, 5, 10, QChar(u'0'))) && st.Run());
    }
    ASSERT_TRUE(db.Exec(u"commit;"_s));
}

class WholeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + u'/';
        program = root + u"程序/"_s;
        ASSERT_TRUE(QDir().mkpath(program + u"AppData/UserData"_s));
        ASSERT_TRUE(QDir().mkpath(program + u"AppData/Temp"_s));
        ASSERT_TRUE(QDir().mkpath(root + u"Media"_s));
        theApp.SetProgramFolder(program);
        theApp.BuildAppPaths(program);
        qputenv("XDG_CONFIG_HOME", (root + u"config"_s).toLocal8Bit());
        qputenv("XDG_DESKTOP_DIR", (root + u"Desktop"_s).toLocal8Bit());
        theApp.g_strTimedMessageText.clear();
    }
    void TearDown() override { theApp.g_strProgramFolder.clear(); }

    QString Message() { return std::exchange(theApp.g_strTimedMessageText, QString()); }

    QTemporaryDir tmp;
    QString root;
    QString program;
};

struct Writer
{
    const char* what;
    QString target;              // the file the write replaces
    std::function<bool()> write; // runs the writer: whether it says it wrote the file
    QString failure;             // what it shows when it could not; empty where it shows nothing
    QByteArray tail;             // how a whole new file ends
    std::function<void()> before = {}; // run before each write, when set
    QString written = {};              // where the new file lands, when not at `target`
};

// Each writer, first on a sound disk, then on one that takes only half of what the sound write
// wrote: the old file stays as it was, nothing else changes, and the failure is reported.
TEST_F(WholeFiles, AWriteTheDiskRefusesPartWayLeavesTheOldFileAndSaysSo)
{
    CManualClock clock;
    CWordManagementView book(nullptr, &clock);
    CPlayListPane pane;
    CMainFrame frame{nullptr};

    MakeBook(theApp.g_strNewWordBookPath, 900);
    const QString lesson = root + u"Media/第一课.script"_s;
    MakeLesson(lesson, 300);
    WriteFile(program + u"AppData/word/header.html"_s, "<html><head></head>\n");
    QByteArray list;
    for (int i = 0; i < 100; ++i)
        list += "word" + QByteArray::number(i) + '\n';
    WriteFile(program + u"AppData/word/wordlist.data"_s, list);

    const QString media = root + u"Media/第二课.mp4"_s;
    WriteFile(media, "media");
    QByteArray lessonBytes;
    {
        const QString made = root + u"made.script"_s;
        MakeLesson(made, 400);
        lessonBytes = ReadFile(made);
        QFile::remove(made);
    }
    const QString package = root + u"package.zip"_s;
    WriteFile(package, Archive({{"lesson.script", lessonBytes}}));
    const QString update = root + u"update.zip"_s;
    const QByteArray notes = QByteArray("notes of the update\n").repeated(500);
    WriteFile(update, Archive({{"Media/notes.txt", notes}}));

    const QString statusFolder = root + u"Status"_s;
    const QString srtRecord = program + u"AppData/UserData/WrittenSrt.data"_s;
    const QString srt = root + u"Media/第一课.srt"_s;
    const QString journalFolder = root + u"Journal"_s;
    std::optional<CWorkJournal> journal;

    const Writer writers[] = {
        {"the word book's export", root + u"生词库.txt"_s,
         [&] { return book.ExportBook(root + u"生词库.txt"_s); }, u"无法写入文件“生词库.txt”。"_s,
         "word00899\n"},
        {"the transcript's text export", root + u"第一课.txt"_s,
         [&] { return pane.ExportDialogueText(lesson, root + u"第一课.txt"_s); }, QString(),
         "第299句。\n"},
        {"the transcript's LRC export", root + u"第一课.lrc"_s,
         [&] { return pane.ExportLrc(lesson, root + u"第一课.lrc"_s); }, QString(),
         "Sentence number 299 of the lesson.\n"},
        {"the display settings", theApp.g_strUiDataPath,
         [&] { return CUiSettingsFile::Save(theApp.g_strUiDataPath, theApp); }, QString(),
         "999\n999\n"},
        // The converter shows nothing; only a file it wrote goes into its record.
        {"the SubRip conversion", srt,
         [&] {
             pane.ConvertScriptToSrt(lesson);
             return ReadFile(srtRecord).contains(srt.toUtf8());
         },
         QString(), "第299句。\n", [&] { QFile::remove(srtRecord); }},
        {"the word table page", program + u"AppData/word/word.html"_s,
         [] { return WriteWordTablePage(); }, QString(), "</html>\n"},
        {"the desktop launcher", root + u"Desktop/"_s + CMainFrame::DesktopEntryName(),
         [&] {
             frame.CreateDesktopShortcut();
             return theApp.g_strTimedMessageText.isEmpty();
         },
         u"无法在桌面创建快捷方式：%1"_s.arg(root + u"Desktop/"_s + CMainFrame::DesktopEntryName()),
         "\n"},
        // A status file goes beside those the player has not read yet; none of them changes.
        {"a downloader's status file", statusFolder + u"/1.data"_s,
         [&] {
             CStatusFileWriter::Report report;
             report.path = root + QString(2000, u'x');
             return CStatusFileWriter(statusFolder, root + u"StatusWork"_s).Write(report);
         },
         QString(), "9223372036854775807\n", [&] { QFile::remove(statusFolder + u"/2.data"_s); },
         statusFolder + u"/2.data"_s},
        {"a lesson package unpacked beside its media", root + u"Media/第二课.script"_s,
         [&] {
             return CScriptPackageStore::UnpackPackageFile(package, media).status ==
                    CScriptPackageStore::UnpackStatus::Unpacked;
         },
         QString(), lessonBytes.right(64)},
        {"an update unpacked into its folder", root + u"Media/notes.txt"_s,
         [&] { return CUpdateDlg::ExtractArchiveInto(update, root); }, QString(), notes.right(64)},
        {"a work file renamed into place", root + u"download.data"_s,
         [&] {
             QFile work(root + u"download.data.download"_s);
             return work.open(QIODevice::WriteOnly) && work.write(notes) == notes.size() &&
                    RenameWhole(work, root + u"download.data"_s);
         },
         QString(), notes.right(64)},
        // A note of work lies only while its writer lives; here its bytes are taken over.
        {"a work journal's note", journalFolder + u"/other.journal"_s,
         [&] {
             journal.emplace(journalFolder, root + u"Media/.unpacking-abcdef"_s);
             const QStringList notes = QDir(journalFolder).entryList({u"work-*.journal"_s});
             const bool written =
                 journal->Written() && notes.size() == 1 &&
                 QFile::copy(journalFolder + u'/' + notes.value(0), root + u"note"_s);
             journal.reset();
             return written;
         },
         QString(), "/Media/.unpacking-abcdef\n", [&] { QFile::remove(root + u"note"_s); },
         root + u"note"_s},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        WriteFile(w.target, kOld);
        if (w.before)
            w.before();
        Message();
        ASSERT_TRUE(w.write());
        EXPECT_EQ(Message().toStdString(), "");
        const QByteArray whole = ReadFile(w.written.isEmpty() ? w.target : w.written);
        EXPECT_NE(whole, kOld);
        EXPECT_TRUE(whole.endsWith(w.tail)) << whole.right(200).toStdString();

        WriteFile(w.target, kOld);
        if (w.before)
            w.before();
        const auto before = TreeBytes(root);
        bool wrote = true;
        {
            const CFileSizeLimit full(whole.size() / 2);
            wrote = w.write();
        }
        EXPECT_FALSE(wrote) << "a write cut short was reported as done";
        EXPECT_EQ(Message().toStdString(), w.failure.toStdString());
        const auto after = TreeBytes(root);
        EXPECT_TRUE(after == before) << TreeChanges(before, after);
    }
}

// The whole-file helpers themselves: writes of every size are refused part-way, in one block
// past the buffer or in the last buffered block, and each leaves the old file.
TEST_F(WholeFiles, EachWayOfWritingLeavesTheOldFileWhenTheDiskRefusesPartOfIt)
{
    const QString target = root + u"file.txt"_s;
    const struct
    {
        const char* what;
        qint64 size;  // of the new content
        qint64 limit; // bytes the disk takes
    } cases[] = {
        {"a block larger than the buffer, cut in its middle", 40000, 12000},
        {"the last buffered block, cut in its middle", 9000, 8192},
        {"the last buffered block, none of it taken", 9000, 0},
        {"a small file, one byte short", 200, 199},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes =
            QByteArray("0123456789abcdef").repeated(c.size / 16 + 1).left(c.size);
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(way == 0 ? "through a saved file" : "through a work file renamed");
            WriteFile(target, kOld);
            const auto before = TreeBytes(root);
            bool wrote = true;
            {
                const CFileSizeLimit full(c.limit);
                if (way == 0) {
                    wrote = WriteWholeFile(target, bytes);
                } else {
                    QFile work(target + u".part"_s);
                    wrote = work.open(QIODevice::WriteOnly) && work.write(bytes) == bytes.size() &&
                            RenameWhole(work, target);
                    if (!wrote)
                        work.remove();
                }
            }
            EXPECT_FALSE(wrote);
            const auto after = TreeBytes(root);
            EXPECT_TRUE(after == before) << TreeChanges(before, after);
            EXPECT_TRUE(way == 0 ? WriteWholeFile(target, bytes) : [&] {
                QFile work(target + u".part"_s);
                return work.open(QIODevice::WriteOnly) && work.write(bytes) == bytes.size() &&
                       RenameWhole(work, target);
            }());
            EXPECT_EQ(ReadFile(target), bytes);
            EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList{u"file.txt"_s});
        }
    }
}

} // namespace
