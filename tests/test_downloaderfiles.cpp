// Which files the downloader writes: only those it made itself, for a talk list and for the
// play-while-download task, against a loopback server that honours ranges and one that ignores
// them. The downloader runs in the test's own process on a temporary program folder.
#include "downloader/downloaderservice.h"
#include "downloader/downloadtask.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr size_t kSize = 100 * 1000;
constexpr size_t kHalf = 40 * 1000;

// Serves /range/<name> with ranges and /ignorerange/<name> always whole, from `data`; a body
// waits at `holdAt` until it is moved on, and each answer is dropped after `dropEvery` bytes,
// or after the next of `drops` in turn.
struct Server
{
    Server()
    {
        loopback.server.Get(R"(/(range|ignorerange)/(.+))", [this](const httplib::Request& req,
                                                                    httplib::Response& res) {
            if (req.matches[1] == "ignorerange")
                const_cast<httplib::Request&>(req).ranges.clear();
            const std::shared_ptr<const std::string> body = Data();
            auto sent = std::make_shared<size_t>(0); // by this answer
            const size_t dropAt = NextDrop();
            res.set_content_provider(
                body->size(), "video/mp4",
                [this, body, sent, dropAt](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (loopback.stopping || *sent >= dropAt)
                        return false;
                    if (offset >= holdAt) {
                        WaitWhileHeld(offset);
                        return sink.is_writable();
                    }
                    const size_t n =
                        std::min({length, size_t(16 * 1024), holdAt - offset, dropAt - *sent});
                    *sent += n;
                    return sink.write(body->data() + offset, n);
                });
        });
    }
    std::shared_ptr<const std::string> Data()
    {
        std::lock_guard lock(mutex);
        return data;
    }
    void SetData(std::shared_ptr<const std::string> d)
    {
        std::lock_guard lock(mutex);
        data = std::move(d);
    }
    void SetDrops(std::vector<size_t> d)
    {
        std::lock_guard lock(mutex);
        drops = std::move(d);
        answers = 0;
    }
    size_t NextDrop()
    {
        std::lock_guard lock(mutex);
        return drops.empty() ? dropEvery.load() : drops[answers++ % drops.size()];
    }

    ~Server() { MoveOn(); }
    void HoldAt(size_t at) { holdAt = at; }
    // Lets every held body go on.
    void MoveOn()
    {
        {
            const std::lock_guard lock(mutex);
            holdAt = std::string::npos;
        }
        movedOn.notify_all();
    }
    void WaitWhileHeld(size_t offset)
    {
        std::unique_lock lock(mutex);
        movedOn.wait(lock, [&] { return offset < holdAt || loopback.stopping; });
    }

    std::mutex mutex;
    std::condition_variable movedOn;
    std::shared_ptr<const std::string> data = CLoopbackServer::Pattern(kSize, 1);
    std::atomic<size_t> holdAt{std::string::npos};
    std::atomic<size_t> dropEvery{std::string::npos};
    std::vector<size_t> drops;
    size_t answers = 0;
    CLoopbackServer loopback;
};

QByteArray Bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Every file and link below `root`, links not followed: a hash of the bytes, or the target.
std::map<QString, QString> Snapshot(const QString& root)
{
    std::map<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString key = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink())
            out[key] = u"link to "_s + info.symLinkTarget();
        else if (info.isDir())
            out[key] = u"folder"_s;
        else
            out[key] = QString::fromLatin1(
                QCryptographicHash::hash(ReadFile(info.filePath()), QCryptographicHash::Sha256)
                    .toHex());
    }
    return out;
}

enum class Road { List, Play };

// A temporary program folder with the new-word book and a folder outside it, the downloader on
// it and its task list shown.
struct ProgramFolder
{
    ProgramFolder()
    {
        EXPECT_TRUE(dir.isValid());
        program = dir.path() + u"/program"_s;
        outside = dir.path() + u"/outside"_s;
        book = program + u"/AppData/UserData/UnKownWord.script"_s;
        WriteFile(book, Bytes(*CLoopbackServer::Pattern(8192, 7)));
        WriteFile(outside + u"/notes.mp4"_s, Bytes(*CLoopbackServer::Pattern(5000, 8)));
        WriteFile(outside + u"/lib/kept.txt"_s, "kept");
        EXPECT_TRUE(QDir().mkpath(program + u"/Playlist"_s));
        EXPECT_TRUE(QDir().mkpath(program + u"/CacheFolder"_s));
    }
    void Start(const CDownloaderService::Options& options = {})
    {
        service = std::make_unique<CDownloaderService>(program, options);
        ASSERT_TRUE(service->Start());
        service->Execute(u"ShowPelkSoftDownloader: "_s);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"DownloaderWindow"_s && w->isVisible()) {
                table = w->findChild<QTableWidget*>(u"TaskTable"_s);
                window = w;
            }
        ASSERT_NE(table, nullptr);
    }
    QString Folder(Road road) const
    {
        return program + (road == Road::List ? u"/Playlist"_s : u"/CacheFolder"_s);
    }
    // Sends the road's command for `url`, saved as `name` (the list takes the address's name).
    void Download(Road road, const QByteArray& url)
    {
        if (road == Road::List)
            service->Execute(u"PelkSoftDL:"_s + QString::fromUtf8(url) + u"  "_s);
        else
            service->Execute(u"PelkSoftDlAndPlay:    "_s + QString::fromUtf8(url) + u"    "_s +
                             Folder(Road::Play) + u"    pelksoft.mp4"_s);
    }
    QString State(int row) const
    {
        const QTableWidgetItem* item = table->item(row, 5);
        return item ? item->text() : QString();
    }
    QString LastState() const { return State(table->rowCount() - 1); }
    bool LastEnded() const
    {
        const QString s = LastState();
        return !s.isEmpty() && !s.startsWith(u"等待"_s) && !s.startsWith(u"正在下载"_s);
    }
    QString Note() const
    {
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        QString text;
        for (const QLabel* label : labels)
            text += label->text();
        return text;
    }
    QString Log() const { return QString::fromUtf8(ReadFile(service->LogPath())); }
    // The path the play-while-download reports name, newest last.
    QStringList ReportedPaths() const
    {
        QStringList paths;
        const QDir status(program + u"/AppData/DataExchange/DownloaderData"_s);
        for (const QString& name : status.entryList({u"*.data"_s}, QDir::Files, QDir::Name)) {
            const QString text = QString::fromUtf8(ReadFile(status.filePath(name)));
            paths.append(text.section(u'\n', 0, 0));
        }
        return paths;
    }

    QTemporaryDir dir;
    QString program;
    QString outside;
    QString book;
    std::unique_ptr<CDownloaderService> service;
    QWidget* window = nullptr;
    QTableWidget* table = nullptr;
};

TEST(DownloaderFiles, ANameTakenByALinkAFolderOrALearnersFileIsNeverWritten)
{
    struct Case
    {
        const char* what;
        // Lays out what holds the download's name (`target`), or its folder.
        std::function<void(ProgramFolder&, const QString& target, Road)> layOut;
        const char16_t* seen; // what the learner is told it is
        bool folderRefused;   // the download's folder itself is refused: nothing is downloaded
    } const cases[] = {
        {"a link to the new-word book",
         [](ProgramFolder& s, const QString& t, Road) { QFile::link(s.book, t); }, u"是符号链接", false},
        {"a link to a file outside the program folder",
         [](ProgramFolder& s, const QString& t, Road) { QFile::link(s.outside + u"/notes.mp4"_s, t); },
         u"是符号链接", false},
        {"a link to a missing file outside",
         [](ProgramFolder& s, const QString& t, Road) { QFile::link(s.outside + u"/new.mp4"_s, t); },
         u"是符号链接", false},
        {"a link to a folder",
         [](ProgramFolder& s, const QString& t, Road) { QFile::link(s.outside + u"/lib"_s, t); },
         u"是符号链接", false},
        {"a folder",
         [](ProgramFolder&, const QString& t, Road) { QDir().mkpath(t + u"/inside"_s); }, u"是文件夹",
         false},
        {"a learner's file shorter than the resource",
         [](ProgramFolder&, const QString& t, Road) { WriteFile(t, QByteArray(30000, 'L')); },
         u"已有同名的文件", false},
        {"a learner's file longer than the resource",
         [](ProgramFolder&, const QString& t, Road) { WriteFile(t, QByteArray(300000, 'L')); },
         u"已有同名的文件", false},
        {"the download's folder a link outside",
         [](ProgramFolder& s, const QString&, Road road) {
             QDir(s.Folder(road)).removeRecursively();
             QFile::link(s.outside + u"/lib"_s, s.Folder(road));
         },
         u"是符号链接", true},
    };
    Server server;
    for (const Case& c : cases)
        for (const Road road : {Road::List, Road::Play})
            for (const char* kind : {"range", "ignorerange"}) {
                SCOPED_TRACE(std::string(c.what) + (road == Road::List ? ", list" : ", play") +
                             ", " + kind);
                ProgramFolder s;
                const QString name = road == Road::List ? u"Lesson01_Weekend.mp4"_s
                                                        : u"pelksoft.mp4"_s;
                c.layOut(s, s.Folder(road) + u'/' + name, road);
                const std::map<QString, QString> before = Snapshot(s.dir.path());
                s.Start();
                s.Download(road, server.loopback.Url("/") + kind + "/Lesson01_Weekend.mp4");
                ASSERT_TRUE(WaitUntil([&] { return s.LastEnded(); }, 60000));
                const QString beside = s.Folder(road) + u"/pelksoft-1.mp4"_s;
                const bool takenBeside = road == Road::Play && !c.folderRefused;
                if (takenBeside) {
                    // The player plays the file the reports name: the one beside.
                    EXPECT_EQ(s.LastState(), u"已完成"_s);
                    EXPECT_TRUE(ReadFile(beside) == Bytes(*server.Data()));
                    if (QFileInfo::exists(beside)) {
                        EXPECT_TRUE(WaitUntil(
                            [&] { return s.ReportedPaths().contains(beside); }, 60000));
                    }
                    EXPECT_TRUE(s.Note().contains(u"保存为“pelksoft-1.mp4”"_s))
                        << s.Note().toStdString();
                } else {
                    EXPECT_TRUE(s.LastState().startsWith(u"失败"_s)) << s.LastState().toStdString();
                    EXPECT_TRUE(s.LastState().contains(QString::fromUtf16(c.seen)))
                        << s.LastState().toStdString();
                }
                EXPECT_TRUE(s.Note().contains(QString::fromUtf16(c.seen))) << s.Note().toStdString();
                EXPECT_TRUE(s.Log().contains(QString::fromUtf16(c.seen)));
                s.service.reset();
                // Nothing that was there changed, and nothing new came but into the program's
                // own folders: a download beside the taken name, the downloader's records.
                const std::map<QString, QString> after = Snapshot(s.dir.path());
                for (const auto& [path, hash] : before) {
                    const auto it = after.find(path);
                    ASSERT_NE(it, after.end()) << path.toStdString();
                    EXPECT_EQ(it->second.toStdString(), hash.toStdString()) << path.toStdString();
                }
                for (const auto& [path, hash] : after) {
                    if (before.count(path))
                        continue;
                    const bool own = path.startsWith(u"program/Downloader"_s) ||
                                     path.startsWith(u"program/AppData/DataExchange"_s) ||
                                     path.startsWith(u"program/AppData/CommandExchange"_s) ||
                                     (takenBeside && path == u"program/CacheFolder/pelksoft-1.mp4"_s);
                    EXPECT_TRUE(own) << "new: " << path.toStdString();
                }
            }
    // A refused list never reached the server; each taken-beside download did, once.
    EXPECT_EQ(server.loopback.Hits().size(), std::size(cases) * 2 - 2);
}

// A download of its own is resumed where the server honours the range, and taken from its first
// byte again where the server answers with the whole resource (here a newer one): never are the
// server's bytes put after what the file holds. An earlier play-while-download is replaced.
TEST(DownloaderFiles, OnlyItsOwnUnfinishedDownloadIsResumedAndNeverAppendedToByAWholeAnswer)
{
    Server server;
    for (const Road road : {Road::List, Road::Play})
        for (const bool honoured : {true, false}) {
            SCOPED_TRACE(std::string(road == Road::List ? "list" : "play") +
                         (honoured ? ", range honoured" : ", range ignored"));
            const auto first = CLoopbackServer::Pattern(kSize, 1);
            server.SetData(first);
            server.HoldAt(kHalf);
            ProgramFolder s;
            s.Start();
            const QByteArray url = server.loopback.Url(honoured ? "/range/Talk_2009.mp4"
                                                                : "/ignorerange/Talk_2009.mp4");
            const QString file =
                s.Folder(road) + (road == Road::List ? u"/Talk_2009.mp4"_s : u"/pelksoft.mp4"_s);
            s.Download(road, url);
            ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).size() == qint64(kHalf); }, 60000));
            s.service->Execute(u"StopAllDownloadTask: "_s);
            ASSERT_TRUE(WaitUntil([&] { return s.LastState() == u"已停止"_s; }, 60000));
            server.MoveOn();
            const size_t hits = server.loopback.Hits().size();
            // A server that ignores ranges may well send another resource by now.
            const auto second = honoured ? first : CLoopbackServer::Pattern(kSize, 2);
            server.SetData(second);
            if (road == Road::List)
                s.Download(road, url);
            else
                s.service->Execute(u"RestartPelkSoftDownloader: "_s);
            ASSERT_TRUE(WaitUntil([&] { return s.LastState() == u"已完成"_s; }, 60000))
                << s.LastState().toStdString();
            EXPECT_TRUE(ReadFile(file) == Bytes(*second));
            const std::vector<CLoopbackServer::Hit> all = server.loopback.Hits();
            ASSERT_EQ(all.size(), hits + 1);
            EXPECT_EQ(all.back().range, "bytes=" + std::to_string(kHalf) + "-");

            if (road == Road::Play) {
                // The next play-while-download takes the name of the earlier one, which is its
                // own; a player still reading the earlier one keeps its bytes.
                QFile reader(file);
                ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
                server.SetData(CLoopbackServer::Pattern(kSize, 3));
                s.Download(road, url);
                ASSERT_TRUE(WaitUntil([&] { return s.LastState() == u"已完成"_s; }, 60000));
                EXPECT_TRUE(ReadFile(file) == Bytes(*server.Data()));
                EXPECT_TRUE(reader.readAll() == Bytes(*second));
                EXPECT_FALSE(QFileInfo::exists(s.Folder(road) + u"/pelksoft-1.mp4"_s));
            } else {
                // A finished talk is the library's: the same list again leaves it as it is.
                const QByteArray whole = ReadFile(file);
                s.Download(road, url);
                EXPECT_TRUE(s.LastState().contains(u"已有同名的文件"_s))
                    << s.LastState().toStdString();
                EXPECT_TRUE(ReadFile(file) == whole);
            }
        }
}

// The record names the address each unfinished file is of: a talk of the same name from another
// address is not put after the bytes of the first, and the file keeps them as they were.
TEST(DownloaderFiles, AnUnfinishedTalkIsResumedOnlyForItsOwnAddress)
{
    Server server;
    server.HoldAt(kHalf);
    ProgramFolder s;
    s.Start();
    const QString file = s.Folder(Road::List) + u"/Talk_2009.mp4"_s;
    s.Download(Road::List, server.loopback.Url("/range/first/Talk_2009.mp4"));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).size() == qint64(kHalf); }, 60000));
    s.service->Execute(u"StopAllDownloadTask: "_s);
    ASSERT_TRUE(WaitUntil([&] { return s.LastState() == u"已停止"_s; }, 60000));
    server.MoveOn();
    const QByteArray partial = ReadFile(file);
    const size_t hits = server.loopback.Hits().size();
    server.SetData(CLoopbackServer::Pattern(kSize, 2));

    s.Download(Road::List, server.loopback.Url("/range/second/Talk_2009.mp4"));
    EXPECT_TRUE(s.LastState().contains(u"不是下载器为这个地址建立的"_s)) << s.LastState().toStdString();
    EXPECT_TRUE(s.Note().contains(u"没有改动它"_s)) << s.Note().toStdString();
    EXPECT_EQ(server.loopback.Hits().size(), hits);
    EXPECT_TRUE(ReadFile(file) == partial);

    // Its own address still resumes it.
    server.SetData(CLoopbackServer::Pattern(kSize, 1));
    s.Download(Road::List, server.loopback.Url("/range/first/Talk_2009.mp4"));
    ASSERT_TRUE(WaitUntil([&] { return s.LastEnded(); }, 60000));
    EXPECT_EQ(s.LastState(), u"已完成"_s);
    EXPECT_TRUE(ReadFile(file) == Bytes(*server.Data()));
    EXPECT_EQ(server.loopback.Hits().back().range, "bytes=" + std::to_string(kHalf) + "-");
}

// A download that fails at once is reported at once, in two reports: the player reads a report
// only once a newer one is there. Here no report falls due for an hour.
TEST(DownloaderFiles, ADownloadThatFailsAtOnceIsReportedAtOnceInTwoReports)
{
    Server server;
    ProgramFolder s;
    CDownloaderService::Options options;
    options.reportMs = 3600 * 1000;
    s.Start(options);
    s.Download(Road::Play, server.loopback.Url("/missing.mp4"));
    const QDir status(s.program + u"/AppData/DataExchange/DownloaderData"_s);
    QList<QByteArrayList> reports;
    ASSERT_TRUE(WaitUntil(
        [&] {
            reports.clear();
            for (const QString& name : status.entryList({u"*.data"_s}, QDir::Files, QDir::Name))
                reports.append(ReadFile(status.filePath(name)).split('\n'));
            return reports.size() >= 2;
        },
        60000))
        << s.Log().toStdString();
    for (const QByteArrayList& r : std::as_const(reports)) {
        EXPECT_EQ(r.value(6), "3");   // failed
        EXPECT_EQ(r.value(7), "404"); // as the server answered
        EXPECT_EQ(r.value(9), reports.first().value(9));
    }
    EXPECT_TRUE(s.Note().contains(u"HTTP 404"_s)) << s.Note().toStdString();
    EXPECT_EQ(server.loopback.Hits().size(), 1u);
}

// Commands are taken as their markers arrive, one after another, without waiting for the poll:
// here none falls due for an hour.
TEST(DownloaderFiles, CommandsAreTakenAsTheirMarkersArrive)
{
    Server server;
    ProgramFolder s;
    CDownloaderService::Options options;
    options.pollMs = 3600 * 1000;
    s.Start(options);
    const QString mailbox = s.program + u"/AppData/CommandExchange/Player2Downloader/"_s;
    const QString commands[] = {
        u"StopAllDownloadTask: "_s,
        u"PelkSoftDlAndPlay:    "_s + QString::fromUtf8(server.loopback.Url("/missing.mp4")) +
            u"    "_s + s.Folder(Road::Play) + u"    pelksoft.mp4"_s,
    };
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        WriteFile(mailbox + u"command.data"_s, command.toUtf8());
        WriteFile(mailbox + u"commandcopy.data"_s, QByteArray());
        EXPECT_TRUE(WaitUntil(
            [&] {
                return !QFileInfo::exists(mailbox + u"commandcopy.data"_s) &&
                       !QFileInfo::exists(mailbox + u"command.data"_s);
            },
            60000));
        EXPECT_TRUE(s.Log().contains(u"收到命令 \""_s + command.left(20))) << s.Log().toStdString();
    }
    EXPECT_TRUE(WaitUntil([&] { return s.LastState().startsWith(u"失败"_s); }, 60000))
        << s.LastState().toStdString();
}

// A second downloader of the program folder leaves at once and leaves the running one's record
// as it is, even an entry whose file is gone just now, as between the unlinking of a download's
// earlier file and the entry of its new one.
TEST(DownloaderFiles, ASecondDownloaderLeavesTheRunningOnesRecordAsItIs)
{
    Server server;
    ProgramFolder s;
    s.Start();
    s.Download(Road::Play, server.loopback.Url("/range/Talk_2009.mp4"));
    ASSERT_TRUE(WaitUntil([&] { return s.LastState() == u"已完成"_s; }, 60000));
    const QString record = s.program + u"/Downloader/PelkSoftDownloaderFiles.ini"_s;
    ASSERT_TRUE(QFile::remove(s.Folder(Road::Play) + u"/pelksoft.mp4"_s));
    const QByteArray before = ReadFile(record);
    ASSERT_TRUE(before.contains("CacheFolder/pelksoft.mp4")) << before.toStdString();
    {
        CDownloaderService second(s.program, CDownloaderService::Options{});
        EXPECT_FALSE(second.Start());
    }
    EXPECT_TRUE(ReadFile(record) == before) << ReadFile(record).toStdString();
}

// A restart, or the same talk's list command, given at once after a stop-all while the task told
// still runs, finishes that stop and resumes the download where it stopped. A second stop-all
// then tells the task again but counts it once; a restarted task is not counted as stopped.
TEST(DownloaderFiles, ACommandRightAfterAStopAllResumesTheDownloadItStopped)
{
    Server server;
    for (const Road road : {Road::List, Road::Play}) {
        SCOPED_TRACE(road == Road::List ? "list" : "play");
        server.HoldAt(kHalf);
        ProgramFolder s;
        s.Start();
        const QByteArray url = server.loopback.Url("/range/Talk_2009.mp4");
        const QString file =
            s.Folder(road) + (road == Road::List ? u"/Talk_2009.mp4"_s : u"/pelksoft.mp4"_s);
        s.Download(road, url);
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).size() == qint64(kHalf); }, 60000));
        const size_t hits = server.loopback.Hits().size();
        s.service->Execute(u"StopAllDownloadTask: "_s);
        s.service->Execute(u"StopAllDownloadTask: "_s);
        if (road == Road::List)
            s.Download(road, url);
        else
            s.service->Execute(u"RestartPelkSoftDownloader: "_s);
        server.MoveOn();
        ASSERT_TRUE(WaitUntil([&] { return s.LastEnded(); }, 60000));
        EXPECT_EQ(s.LastState(), u"已完成"_s);
        EXPECT_TRUE(ReadFile(file) == Bytes(*server.Data()));
        const std::vector<CLoopbackServer::Hit> all = server.loopback.Hits();
        EXPECT_EQ(all.size(), hits + 1);
        EXPECT_EQ(all.back().range, "bytes=" + std::to_string(kHalf) + "-");
        const QString stopped = u"已停止 %1 个下载任务"_s.arg(road == Road::List ? 1 : 0);
        EXPECT_TRUE(WaitUntil([&] { return s.Log().contains(stopped); }, 60000));
        EXPECT_EQ(s.Log().count(u"正在停止 1 个下载任务"_s), 1);
        EXPECT_EQ(s.Log().count(u"个下载任务"_s), 2) << s.Log().toStdString();
    }
}

// Every answer is dropped part-way. Where ranges are honoured each attempt takes the file further
// and the download completes; where they are ignored each one writes the same first bytes again,
// and the task ends after its fruitless attempts with the learner told why. The bound is counted
// in requests at the server.
TEST(DownloaderFiles, AnswersDroppedPartWayCompleteByRangesAndEndWithinTheirBoundWithout)
{
    constexpr size_t kPart = kSize / 5;
    constexpr size_t kBound = 1 + CDownloadTask::kMaxFruitlessAttempts; // the first one brings kPart
    Server server;
    server.dropEvery = kPart;
    for (const Road road : {Road::List, Road::Play})
        for (const bool honoured : {true, false}) {
            SCOPED_TRACE(std::string(road == Road::List ? "list" : "play") +
                         (honoured ? ", range honoured" : ", range ignored"));
            ProgramFolder s;
            s.Start();
            const size_t before = server.loopback.Hits().size();
            const auto requests = [&] { return server.loopback.Hits().size() - before; };
            s.Download(road, server.loopback.Url(honoured ? "/range/Talk_2009.mp4"
                                                          : "/ignorerange/Talk_2009.mp4"));
            // An endless retry shows as requests past the bound, so the wait does not run out.
            ASSERT_TRUE(WaitUntil([&] { return s.LastEnded() || requests() > kSize / kPart + 1; },
                                  120000));
            const QString file =
                s.Folder(road) + (road == Road::List ? u"/Talk_2009.mp4"_s : u"/pelksoft.mp4"_s);
            if (honoured) {
                EXPECT_EQ(s.LastState(), u"已完成"_s);
                EXPECT_EQ(requests(), kSize / kPart);
                EXPECT_TRUE(ReadFile(file) == Bytes(*server.Data()));
                continue;
            }
            EXPECT_EQ(requests(), kBound);
            EXPECT_TRUE(s.LastState().startsWith(u"失败"_s)) << s.LastState().toStdString();
            for (const QString& told : {s.LastState(), s.Note(), s.Log()})
                EXPECT_TRUE(told.contains(u"不支持断点续传"_s)) << told.toStdString();
            EXPECT_TRUE(s.Note().contains(u"下载失败"_s)) << s.Note().toStdString();
            EXPECT_EQ(QFileInfo(file).size(), qint64(kPart));
            if (road == Road::Play) {
                // The player is told as well: a report of the failure it can read.
                EXPECT_TRUE(WaitUntil(
                    [&] {
                        const QDir status(s.program + u"/AppData/DataExchange/DownloaderData"_s);
                        for (const QString& name : status.entryList({u"*.data"_s}, QDir::Files))
                            if (ReadFile(status.filePath(name)).split('\n').value(6) == "3")
                                return true;
                        return false;
                    },
                    60000));
            }
        }
}

// An attempt counts only by what it takes the file past the furthest byte it has ever held,
// from the bytes a resumed file held at the start: a server that ignores ranges and drops its
// answers at changing points, or short of what a resumed file held, ends within the bound.
TEST(DownloaderFiles, AnAttemptCountsOnlyPastTheFurthestByteTheFileHasHeld)
{
    const struct
    {
        const char* name;
        bool resumed;              // the talk holds kHalf bytes of an earlier download
        std::vector<size_t> drops; // where the server drops its answers, in turn
        size_t requests;           // until the task fails
        qint64 held;               // what the file holds then
    } cases[] = {
        {"dropped at 30,000, then 10,000, then 25,000",
         false,
         {30000, 10000, 25000},
         1 + CDownloadTask::kMaxFruitlessAttempts,
         30000},
        {"resumed, each answer dropped short of what it held",
         true,
         {20000},
         CDownloadTask::kMaxFruitlessAttempts,
         20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        ProgramFolder s;
        s.Start();
        const QByteArray url = server.loopback.Url("/ignorerange/Talk_2009.mp4");
        const QString file = s.Folder(Road::List) + u"/Talk_2009.mp4"_s;
        if (c.resumed) {
            server.HoldAt(kHalf);
            s.Download(Road::List, url);
            ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).size() == qint64(kHalf); }, 60000));
            s.service->Execute(u"StopAllDownloadTask: "_s);
            ASSERT_TRUE(WaitUntil([&] { return s.LastState() == u"已停止"_s; }, 60000));
            server.MoveOn();
        }
        server.SetDrops(c.drops);
        const size_t before = server.loopback.Hits().size();
        const auto requests = [&] { return server.loopback.Hits().size() - before; };
        s.Download(Road::List, url);
        // An endless retry shows as requests past the bound, so the wait does not run out.
        ASSERT_TRUE(
            WaitUntil([&] { return s.LastEnded() || requests() > c.requests + 1; }, 120000));
        EXPECT_EQ(requests(), c.requests);
        EXPECT_TRUE(s.LastState().startsWith(u"失败"_s)) << s.LastState().toStdString();
        EXPECT_TRUE(s.LastState().contains(u"不支持断点续传"_s)) << s.LastState().toStdString();
        EXPECT_EQ(QFileInfo(file).size(), c.held);
    }
}

} // namespace
