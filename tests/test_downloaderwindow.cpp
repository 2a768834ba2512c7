// The downloader's task list, shown by its command, in the program's own process.
#include "downloader/downloaderservice.h"
#include "downloader/downloadtask.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStorageInfo>
#include <QTableWidget>
#include <QTemporaryDir>

#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace {

QWidget* FindWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"DownloaderWindow"_s)
            return w;
    return nullptr;
}

// A new, empty file for a task to download into.
int NewFile(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

QString Cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

TEST(DownloaderWindow, ListsTasksAndDropsEndedOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CLoopbackServer server;
    const auto data = CLoopbackServer::Pattern(50 * 1000);
    server.server.Get("/a.mp4", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, data, 64 * 1024, 0);
    });
    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start());
    const QString cache = dir.path() + u"/CacheFolder"_s;
    auto dl = [&](const QString& name) -> QString {
        return u"PelkSoftDlAndPlay:    "_s + QString::fromUtf8(server.Url("/a.mp4")) + u"    "_s +
               cache + u"    "_s + name;
    };

    service.Execute(dl(u"first.mp4"_s));
    service.Execute(dl(u"pelksoft.mp4"_s));
    EXPECT_EQ(FindWindow(), nullptr); // hidden until asked for
    service.Execute(u"ShowPelkSoftDownloader: "_s);
    QWidget* window = FindWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* table = window->findChild<QTableWidget*>(u"TaskTable"_s);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Cell(table, 0, 0), u"first.mp4"_s);
    ASSERT_TRUE(WaitUntil(
        [&] { return Cell(table, 0, 5) == u"已完成"_s && Cell(table, 1, 5) == u"已完成"_s; },
        60000));
    EXPECT_EQ(Cell(table, 1, 3), u"100%"_s);

    // Ended tasks leave the list, the one the player follows stays.
    service.Execute(u"Delete0N1DownloaderTask: "_s);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(Cell(table, 0, 0), u"pelksoft.mp4"_s);
    EXPECT_TRUE(QFile::exists(cache + u"/first.mp4"_s)); // no file is deleted

    window->close(); // only hides: the downloader keeps running
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(FindWindow(), window);
}

TEST(DownloaderWindow, ADownloadLargerThanTheFreeSpaceIsRefusedWithAMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CLoopbackServer server;
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    const auto block = std::make_shared<std::string>(1 << 16, 'v');
    server.server.Get("/huge.mp4", [&](const httplib::Request&, httplib::Response& res) {
        // 1 PiB announced: more than any test machine has free.
        res.set_content_provider(size_t(1) << 50, "video/mp4",
                                 [&server, sent, block](size_t, size_t, httplib::DataSink& sink) {
                                     if (server.stopping ||
                                         !sink.write(block->data(), block->size()))
                                         return false;
                                     *sent += qint64(block->size());
                                     return true;
                                 });
    });
    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start());
    const QString cache = dir.path() + u"/CacheFolder"_s;
    service.Execute(u"PelkSoftDlAndPlay:    "_s + QString::fromUtf8(server.Url("/huge.mp4")) +
                    u"    "_s + cache + u"    huge.mp4"_s);
    service.Execute(u"ShowPelkSoftDownloader: "_s);
    QWidget* window = FindWindow();
    ASSERT_NE(window, nullptr);
    auto* table = window->findChild<QTableWidget*>(u"TaskTable"_s);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Cell(table, 0, 5).startsWith(u"失败"_s); }, 60000))
        << Cell(table, 0, 5).toStdString();
    EXPECT_TRUE(Cell(table, 0, 5).contains(u"缓存文件夹空间不足"_s))
        << Cell(table, 0, 5).toStdString();
    EXPECT_LT(QFileInfo(cache + u"/huge.mp4"_s).size(), 1 << 20);
    // Refused once, not tried again and again.
    EXPECT_EQ(server.Hits().size(), 1u);
    EXPECT_LT(sent->load(), 64 << 20);
}

// Taken or refused, an address's password reaches neither the log, the task file nor the list.
TEST(DownloaderWindow, NoPasswordIsWrittenOrShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CLoopbackServer server;
    const auto data = CLoopbackServer::Pattern(1000);
    server.server.Get("/a.mp4", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, data, 64 * 1024, 0);
    });
    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start());
    service.Execute(u"ShowPelkSoftDownloader: "_s);
    const QString cache = dir.path() + u"/CacheFolder"_s;
    const QString host = QString::fromUtf8(server.Url("/a.mp4")).mid(7); // after "http://"
    const QString secret = u"Zq7"_s;
    const QString passwords[] = {
        secret + u" word"_s,           secret + u"\tword"_s, secret + u"#word"_s,
        secret + u"@word"_s,           secret.repeated(120), // longer than a log line's cut
        u"x:"_s + secret + u"?a=1"_s,
        secret.repeated(120) + u"#"_s, // refused, and longer than the cut
    };
    // After a task has ended, the list shows how, and any text its end brought.
    auto allEnded = [](QTableWidget* table) {
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString state = Cell(table, row, 5);
            if (state.startsWith(u"等待"_s) || state.startsWith(u"正在下载"_s))
                return false;
        }
        return true;
    };
    QWidget* window = FindWindow();
    ASSERT_NE(window, nullptr);
    auto* table = window->findChild<QTableWidget*>(u"TaskTable"_s);
    ASSERT_NE(table, nullptr);
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.left(20).toStdString() + " (" + std::to_string(password.size()) +
                     " characters)");
        const QString url = u"http://user:"_s + password + u"@"_s + host;
        service.Execute(u"PelkSoftDlAndPlay:    "_s + url + u"    "_s + cache + u"    pelksoft.mp4"_s);
        service.Execute(u"PelkSoftDL:"_s + url + u"  "_s);
        ASSERT_TRUE(WaitUntil([&] { return allEnded(table); }, 60000));
        const QString log = QString::fromUtf8(ReadFile(service.LogPath()));
        const QString tasks =
            QString::fromUtf8(ReadFile(dir.path() + u"/Downloader/PelkSoftDownloader.ini"_s));
        // No part of it, on either side of an "@" it holds.
        for (const QString& part : {secret, u"word"_s}) {
            EXPECT_FALSE(log.contains(part)) << part.toStdString();
            EXPECT_FALSE(tasks.contains(part)) << part.toStdString();
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column)
                    EXPECT_FALSE(Cell(table, row, column).contains(part))
                        << part.toStdString() << " at " << row << "," << column;
            for (const QLabel* label : window->findChildren<QLabel*>())
                EXPECT_FALSE(label->text().contains(part)) << part.toStdString();
        }
    }
}

// A body of unknown length that never ends stops when the file system comes down to the
// reserve, and gives its room back.
TEST(DownloadTask, AnEndlessBodyStopsAtTheReserveAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CLoopbackServer server;
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    const auto block = std::make_shared<std::string>(1 << 16, 'v');
    constexpr qint64 kCap = qint64(256) << 20; // ends it all the same, should the check fail
    server.server.Get("/endless.mp4", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("video/mp4", [&server, sent, block](size_t,
                                                                             httplib::DataSink& sink) {
            if (server.stopping)
                return false;
            if (*sent >= kCap) {
                sink.done();
                return true;
            }
            if (!sink.write(block->data(), block->size()))
                return false;
            *sent += qint64(block->size());
            return true;
        });
    });
    const QString path = dir.filePath(u"endless.mp4"_s);
    const QStorageInfo storage(dir.path());
    ASSERT_GT(storage.bytesAvailable(), qint64(64) << 20);
    // Some 16 MiB above what is free now.
    CDownloadTask task(1, QString::fromUtf8(server.Url("/endless.mp4")), path, u"m"_s, 5,
                       storage.bytesAvailable() - (qint64(16) << 20));
    task.Start(NewFile(path));
    ASSERT_TRUE(WaitUntil([&] { return !task.IsRunning(); }, 60000));
    const CDownloadTask::Snapshot snap = task.Snap();
    EXPECT_EQ(snap.state, CDownloadTask::State::Failed);
    EXPECT_TRUE(snap.error.startsWith(u"缓存文件夹空间不足："_s)) << snap.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_LT(sent->load(), kCap);
}

// A resource of known length, refused on its announced length when the room short of the reserve
// cannot take it, and stopped when a file written beside it brings the room below the reserve.
TEST(DownloadTask, TheReserveIsKeptBeforeAndWhileTheBodyIsWritten)
{
    constexpr qint64 kLength = qint64(8) << 20;
    constexpr size_t kGate = size_t(2) << 20; // where the body waits for the file beside it
    CLoopbackServer server;
    std::atomic_bool gateOpen{false};
    const auto block = std::make_shared<std::string>(1 << 16, 'v');
    server.server.Get("/sized.mp4", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            size_t(kLength), "video/mp4",
            [&server, &gateOpen, block](size_t offset, size_t length, httplib::DataSink& sink) {
                while (offset >= kGate && !gateOpen && !server.stopping)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return !server.stopping &&
                       sink.write(block->data(), std::min(length, block->size()));
            });
    });
    struct Case
    {
        const char* name;
        bool fillMidWay;
        const char16_t* message; // what the error says after "缓存文件夹空间不足："
        qint64 heldBelow;
    } const cases[] = {
        // No free space ever comes up to the whole file system, whatever else is written.
        {"announced larger than the room", false, u"文件有 8388608 字节，只剩 0 字节", 1 << 20},
        {"a file written beside it mid-way", true, u"只剩 ", kLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QStorageInfo storage(dir.path());
        ASSERT_GT(storage.bytesAvailable(), qint64(1) << 30);
        gateOpen = !c.fillMidWay;
        // Mid-way: room for the whole file and some 24 MiB more, until the file beside it.
        const qint64 reserve =
            c.fillMidWay ? storage.bytesAvailable() - (qint64(32) << 20) : storage.bytesTotal();
        const QString path = dir.filePath(u"sized.mp4"_s);
        CDownloadTask task(1, QString::fromUtf8(server.Url("/sized.mp4")), path, u"m"_s, 60,
                           reserve);
        task.Start(NewFile(path));
        if (c.fillMidWay) {
            ASSERT_TRUE(WaitUntil(
                [&] { return task.Snap().held >= qint64(kGate) || !task.IsRunning(); }, 60000));
            // Written until the free space is well below the reserve, however much others free.
            QFile beside(dir.filePath(u"beside.bin"_s));
            ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
            const QByteArray mebibyte(1 << 20, 'b');
            while (storage.refresh(), storage.bytesAvailable() >= reserve - (qint64(8) << 20)) {
                ASSERT_LT(beside.size(), qint64(4) << 30);
                ASSERT_EQ(beside.write(mebibyte), mebibyte.size());
                ASSERT_TRUE(beside.flush());
            }
            gateOpen = true;
        }
        ASSERT_TRUE(WaitUntil([&] { return !task.IsRunning(); }, 60000));
        const CDownloadTask::Snapshot snap = task.Snap();
        EXPECT_EQ(snap.state, CDownloadTask::State::Failed);
        EXPECT_TRUE(
            snap.error.startsWith(u"缓存文件夹空间不足："_s + QString::fromUtf16(c.message)))
            << snap.error.toStdString();
        EXPECT_LT(snap.held, c.heldBelow);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(DownloadTask, A416AnswerFinishesOnlyAFileThatIsWhole)
{
    struct Case
    {
        qint64 held;
        CDownloadTask::State end;
    } const cases[] = {
        {1000, CDownloadTask::State::Finished}, // the range asked for lies past the end
        {400, CDownloadTask::State::Failed},    // the server announces more than is held
    };
    CLoopbackServer server;
    server.server.Get("/gone.mp4", [](const httplib::Request&, httplib::Response& res) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */1000");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"gone.mp4"_s);
        const QByteArray held(c.held, 'h');
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(held);
        }
        CDownloadTask task(1, QString::fromUtf8(server.Url("/gone.mp4")), path, u"m"_s, 5);
        task.Start(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(WaitUntil([&] { return !task.IsRunning(); }, 60000));
        const CDownloadTask::Snapshot snap = task.Snap();
        EXPECT_EQ(snap.state, c.end) << snap.error.toStdString();
        EXPECT_EQ(snap.error.isEmpty(), c.end == CDownloadTask::State::Finished);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == held);
    }
}

} // namespace
