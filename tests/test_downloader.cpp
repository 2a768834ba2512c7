// The built downloader program, run as a child process on a temporary program folder and
// driven through its mailbox like the player does, against a loopback server.
#include "downloader/downloaderservice.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <iostream>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kFinalReports = 5;
constexpr int kFruitlessAttempts = 3; // attempts in a row that bring almost nothing
const QString kSentinel = u"9223372036854775807"_s;

QByteArray Bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Status line numbers as the player counts them.
enum Line { Path = 0, Total, Held3, Task, Percent, Speed, State, Http, Active, Marker, Bound, End };

class DownloaderProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        ASSERT_TRUE(QDir().mkpath(m_root + u"/Downloader"_s));
        const QString built =
            qEnvironmentVariable("VELMORA_PROGRAM_DIR") + u"/Downloader/PelkSoftDownloader"_s;
        ASSERT_TRUE(QFile::copy(built, Exe())) << built.toStdString();

        m_server.server.Get("/video.mp4", [this](const httplib::Request&, httplib::Response& res) {
            m_server.ServeSlowly(res, m_video, 16 * 1024, 40); // about 400 KB/s
        });
        m_server.server.Get("/other.mp4", [this](const httplib::Request&, httplib::Response& res) {
            m_server.ServeSlowly(res, m_other, 64 * 1024, 0);
        });
        m_server.server.Get(
            "/drop.mp4", [this](const httplib::Request& req, httplib::Response& res) {
                // The first connection breaks half way; later ones serve the rest.
                const bool first = !req.has_header("Range");
                m_server.ServeSlowly(res, m_video, 16 * 1024, 10,
                                     first ? m_video->size() / 2 : std::string::npos);
            });
        m_server.server.Get("/trickle.mp4", [this](const httplib::Request&, httplib::Response& res) {
            // Two bytes every half second, for as long as the server runs.
            res.set_content_provider(m_video->size(), "video/mp4",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (m_server.stopping)
                                             return false;
                                         sink.write(m_video->data() + offset, 2);
                                         std::this_thread::sleep_for(500ms);
                                         return true;
                                     });
        });
        m_server.server.Get("/stall.mp4", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(m_video->size(), "video/mp4",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (m_server.stopping)
                                             return false;
                                         if (m_stall && offset >= kStallAt) {
                                             std::this_thread::sleep_for(50ms);
                                             return true;
                                         }
                                         const size_t n = std::min<size_t>(
                                             length, m_stall ? kStallAt - offset : 64 * 1024);
                                         sink.write(m_video->data() + offset, n);
                                         return true;
                                     });
        });
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "Downloader log:\n" << LogText().toStdString();
        for (QProcess* p : {&m_program, &m_second})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(2000);
            }
    }

    QString Exe() const { return m_root + u"/Downloader/PelkSoftDownloader"_s; }
    QString Mailbox(const char* name) const
    {
        return m_root + u"/AppData/CommandExchange/Player2Downloader/"_s + QLatin1StringView(name);
    }
    QString Cache() const { return m_root + u"/CacheFolder"_s; }
    QString Target() const { return Cache() + u"/pelksoft.mp4"_s; }
    QString StatusFolder() const { return m_root + u"/AppData/DataExchange/DownloaderData"_s; }

    // A transfer slower than the low-speed floor for `lowSpeedSeconds` is given up and tried
    // again. Only the stall tests want that soon; for the rest a second of a loaded machine's
    // starved server thread must not count as a stall.
    void StartProgram(QProcess& process, const QStringList& more = {}, int lowSpeedSeconds = 60)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(Exe(), QStringList({u"--hidden"_s, u"--low-speed-time"_s,
                                          QString::number(lowSpeedSeconds)}) +
                                 more);
        ASSERT_TRUE(process.waitForStarted(60000));
    }
    void Start(const QStringList& more = {}, int lowSpeedSeconds = 60)
    {
        m_lastNumber = 0; // numbers rise within one run of the program
        StartProgram(m_program, more, lowSpeedSeconds);
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Log()); }, 60000));
    }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    bool Taken() const
    {
        return !QFile::exists(Mailbox("command.data")) &&
               !QFile::exists(Mailbox("commandcopy.data"));
    }
    // As the player: only into an empty mailbox, the command first, then its marker.
    void Post(const QString& text)
    {
        ASSERT_TRUE(WaitUntil([&] { return Taken(); }, 60000));
        WriteFile(Mailbox("command.data"), text.toUtf8());
        WriteFile(Mailbox("commandcopy.data"), {});
        ASSERT_TRUE(WaitUntil([&] { return Taken(); }, 60000)) << text.toStdString();
    }
    QString DlAndPlay(const QByteArray& url, const QString& name = u"pelksoft.mp4"_s) const
    {
        return u"PelkSoftDlAndPlay:    "_s + QString::fromUtf8(url) + u"    "_s + Cache() +
               u"    "_s + name;
    }

    // Reads and deletes every status file, checking each is whole and numbered upwards.
    void Drain()
    {
        QDir folder(StatusFolder());
        std::map<qint64, QString> files;
        for (const QString& name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(name.endsWith(u".data"_s)) << name.toStdString();
            files[name.chopped(5).toLongLong()] = folder.filePath(name);
        }
        for (const auto& [number, path] : files) {
            EXPECT_GT(number, m_lastNumber);
            m_lastNumber = number;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
            f.close();
            QFile::remove(path);
            ASSERT_EQ(lines.size(), 13) << path.toStdString(); // 12 lines, each ended
            const qint64 bound = lines.at(Bound).toLongLong();
            if (lines.at(Path) == Target() && lines.at(State) == u"1"_s) {
                EXPECT_GE(QFileInfo(Target()).size(), bound); // the bytes are there
            }
            m_reports.append(lines.mid(0, 12));
        }
    }
    bool WaitForReport(const std::function<bool(const QStringList&)>& match, int timeoutMs)
    {
        const qsizetype from = m_reports.size();
        return WaitUntil(
            [&] {
                Drain();
                for (qsizetype i = from; i < m_reports.size(); ++i)
                    if (match(m_reports.at(i)))
                        return true;
                return false;
            },
            timeoutMs);
    }
    // The program reads its mailbox every half second and writes its reports every second, on one
    // event loop that runs its timers in the order they fall due: five commands taken one after
    // another span more than the second within which the next report was due, so it is written.
    void AfterTheNextReportWasDue()
    {
        for (int i = 0; i < 5; ++i)
            Post(u"Delete0N1DownloaderTask: "_s);
    }
    // The other way round, while a task reports: by the fourth report written after this call,
    // the mailbox has been read since.
    void AfterAMailboxRead()
    {
        Drain();
        const qsizetype from = m_reports.size();
        ASSERT_TRUE(WaitUntil(
            [&] {
                Drain();
                return m_reports.size() >= from + 4;
            },
            60000));
    }

    static bool Done(const QStringList& r) { return r.at(Percent) == u"100"_s; }
    static bool Failed(const QStringList& r) { return r.at(State) == u"3"_s; }

    QString Log() const { return m_root + u"/Downloader/PelkSoftDownloader.log"_s; }
    QString LogText() const
    {
        QFile f(Log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QByteArray TargetBytes() const
    {
        QFile f(Target());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static constexpr size_t kStallAt = 64 * 1024;
    QTemporaryDir m_dir;
    QString m_root;
    CLoopbackServer m_server;
    std::shared_ptr<const std::string> m_video = CLoopbackServer::Pattern(1000 * 1000, 1);
    std::shared_ptr<const std::string> m_other = CLoopbackServer::Pattern(200 * 1000, 2);
    std::atomic_bool m_stall{true};
    QProcess m_program;
    QProcess m_second;
    QList<QStringList> m_reports;
    qint64 m_lastNumber = 0;
};

TEST_F(DownloaderProgram, DownloadsWhileReportingEverySecond)
{
    Start();
    Post(DlAndPlay(m_server.Url("/video.mp4")));
    ASSERT_TRUE(WaitForReport(Done, 60000));
    EXPECT_TRUE(TargetBytes() == Bytes(*m_video));

    const QString size = QString::number(m_video->size());
    bool sawGrowing = false;
    qint64 lastBound = 0;
    for (const QStringList& r : std::as_const(m_reports)) {
        EXPECT_EQ(r.at(Path), Target());
        EXPECT_TRUE(r.at(Total) == size || r.at(Total) == u"0"_s);
        EXPECT_EQ(r.at(Marker), m_reports.first().at(Marker));
        EXPECT_EQ(r.at(End), kSentinel);
        const qint64 bound = r.at(Bound).toLongLong();
        EXPECT_GE(bound, lastBound);
        lastBound = bound;
        if (bound > 0 && bound < qint64(m_video->size())) {
            sawGrowing = true;
            EXPECT_EQ(r.at(Active), u"1"_s);
            EXPECT_EQ(r.at(State), u"1"_s);
            EXPECT_NE(r.at(Percent), u"100"_s);
            EXPECT_GT(r.at(Speed).toLongLong(), 0);
        }
    }
    EXPECT_TRUE(sawGrowing);
    EXPECT_FALSE(m_reports.first().at(Marker).isEmpty());

    // A few final reports, then the channel goes quiet.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Drain();
            return std::count_if(m_reports.begin(), m_reports.end(), Done) >= kFinalReports;
        },
        60000));
    AfterTheNextReportWasDue();
    Drain();
    const QStringList last = m_reports.last();
    EXPECT_EQ(std::count_if(m_reports.begin(), m_reports.end(), Done), kFinalReports);
    EXPECT_EQ(last.at(State), u"2"_s);
    EXPECT_EQ(last.at(Active), u"0"_s);
    EXPECT_EQ(last.at(Bound), size);
}

TEST_F(DownloaderProgram, MissingFileIsReportedAsFailed)
{
    Start();
    Post(DlAndPlay(m_server.Url("/missing.mp4")));
    ASSERT_TRUE(WaitForReport(Failed, 60000));
    const QStringList r = m_reports.last();
    EXPECT_EQ(r.at(Http), u"404"_s);
    EXPECT_EQ(r.at(Active), u"0"_s);
    EXPECT_EQ(r.at(Percent), u"0.0"_s);
    EXPECT_FALSE(r.at(Marker).isEmpty());
    EXPECT_EQ(m_server.Hits().size(), 1u); // no retries on 404
    EXPECT_TRUE(LogText().contains(u"HTTP 404"_s));
    EXPECT_FALSE(QFileInfo::exists(Target())); // nor an empty file that could pass for one
}

TEST_F(DownloaderProgram, StalledServerIsGivenUpAndRestartResumes)
{
    Start({}, 1);
    Post(DlAndPlay(m_server.Url("/stall.mp4")));
    // The server holds the rest back for as long as it runs: only the stall bound ends the
    // download.
    ASSERT_TRUE(WaitForReport(Failed, 60000));
    const QStringList failed = m_reports.last();
    EXPECT_EQ(failed.at(Bound), QString::number(kStallAt));
    EXPECT_EQ(failed.at(Active), u"0"_s);
    EXPECT_TRUE(LogText().contains(u"超时"_s));

    // Restarting keeps the file, the marker and the bytes: the rest comes by a range.
    m_stall = false;
    Post(u"RestartPelkSoftDownloader: "_s);
    ASSERT_TRUE(WaitForReport(Done, 60000));
    EXPECT_EQ(m_reports.last().at(Marker), failed.at(Marker));
    EXPECT_TRUE(TargetBytes() == Bytes(*m_video));
    EXPECT_EQ(m_server.Hits().back().range, "bytes=" + std::to_string(kStallAt) + "-");
}

TEST_F(DownloaderProgram, ATrickleIsGivenUpAsStalled)
{
    Start({}, 1);
    Post(DlAndPlay(m_server.Url("/trickle.mp4")));
    // The trickle never ends: only the stall bound ends the download.
    ASSERT_TRUE(WaitForReport(Failed, 60000));
    EXPECT_TRUE(LogText().contains(u"超时"_s));
    EXPECT_EQ(m_server.Hits().size(), size_t(kFruitlessAttempts));
}

TEST_F(DownloaderProgram, RestartAfterTheProgramDiedResumesTheSameTask)
{
    Start();
    Post(DlAndPlay(m_server.Url("/video.mp4")));
    ASSERT_TRUE(WaitForReport(
        [](const QStringList& r) { return r.at(Bound).toLongLong() > 100 * 1000; }, 60000));
    const QString marker = m_reports.last().at(Marker);
    m_program.kill();
    ASSERT_TRUE(m_program.waitForFinished(60000));
    const qint64 held = QFileInfo(Target()).size();
    ASSERT_GT(held, 0);

    Start();
    Post(u"RestartPelkSoftDownloader: "_s);
    ASSERT_TRUE(WaitForReport(Done, 60000));
    EXPECT_EQ(m_reports.last().at(Marker), marker);
    EXPECT_TRUE(TargetBytes() == Bytes(*m_video));
    EXPECT_EQ(m_server.Hits().back().range, "bytes=" + std::to_string(held) + "-");
}

TEST_F(DownloaderProgram, DroppedConnectionIsResumedWithARange)
{
    Start();
    Post(DlAndPlay(m_server.Url("/drop.mp4")));
    ASSERT_TRUE(WaitForReport(Done, 60000));
    EXPECT_TRUE(TargetBytes() == Bytes(*m_video));
    const std::vector<CLoopbackServer::Hit> hits = m_server.Hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits.at(0).range, "");
    EXPECT_EQ(hits.at(1).range, "bytes=" + std::to_string(m_video->size() / 2) + "-");
    qint64 lastBound = 0;
    for (const QStringList& r : std::as_const(m_reports)) {
        EXPECT_EQ(r.at(Marker), m_reports.first().at(Marker));
        EXPECT_GE(r.at(Bound).toLongLong(), lastBound); // never from zero again
        lastBound = r.at(Bound).toLongLong();
    }
}

TEST_F(DownloaderProgram, TwoCommandsInARowLeaveTheSecondDownload)
{
    Start();
    Post(DlAndPlay(m_server.Url("/video.mp4")));
    ASSERT_TRUE(
        WaitForReport([](const QStringList& r) { return r.at(Bound).toLongLong() > 0; }, 60000));
    const QString firstMarker = m_reports.last().at(Marker);
    // What the player sends for a new download while one runs.
    Post(u"StopAllDownloadTask: "_s);
    Post(DlAndPlay(m_server.Url("/other.mp4")));
    ASSERT_TRUE(WaitForReport(Done, 60000));
    EXPECT_NE(m_reports.last().at(Marker), firstMarker);
    EXPECT_EQ(m_reports.last().at(Total), QString::number(m_other->size()));
    EXPECT_TRUE(TargetBytes() == Bytes(*m_other));
    EXPECT_TRUE(LogText().contains(u"已停止 1 个下载任务"_s));
}

TEST_F(DownloaderProgram, CommandWithoutItsMarkerIsNotTaken)
{
    Start();
    // A download beside it, whose reports show the program's rounds.
    Post(DlAndPlay(m_server.Url("/video.mp4"), u"beside.mp4"_s));
    WriteFile(Mailbox("command.data"), DlAndPlay(m_server.Url("/other.mp4")).toUtf8());
    AfterAMailboxRead();
    EXPECT_TRUE(QFile::exists(Mailbox("command.data")));
    EXPECT_EQ(m_server.Hits().size(), 1u);
    EXPECT_FALSE(QFile::exists(Target()));

    WriteFile(Mailbox("commandcopy.data"), {});
    ASSERT_TRUE(WaitUntil([&] { return Taken(); }, 60000));
    ASSERT_TRUE(WaitForReport(
        [&](const QStringList& r) { return r.at(Path) == Target() && Done(r); }, 60000));
    EXPECT_TRUE(TargetBytes() == Bytes(*m_other));
}

TEST_F(DownloaderProgram, RefusesWhatItMustNotDo)
{
    Start();
    const QString refused[] = {
        DlAndPlay("ftp://127.0.0.1:" + QByteArray::number(m_server.Port()) + "/x.mp4"),
        DlAndPlay("file:///etc/passwd"),
        u"PelkSoftDlAndPlay:    "_s + QString::fromUtf8(m_server.Url("/other.mp4")) + u"    "_s +
            m_root + u"    pelksoft.mp4"_s,
        u"PelkSoftUpdate: "_s,
    };
    for (const QString& text : refused)
        Post(text);
    // Harmless ones are taken and change nothing.
    Post(u"ShowPelkSoftDownloader: "_s);
    Post(u"Delete0N1DownloaderTask: "_s);
    // The log is written in order: once the last command has done its work, all have.
    ASSERT_TRUE(WaitUntil([&] { return LogText().contains(u"从任务列表移除"_s); }, 60000));
    EXPECT_EQ(m_program.state(), QProcess::Running);
    EXPECT_TRUE(m_server.Hits().empty());
    EXPECT_TRUE(QDir(Cache()).isEmpty());
    EXPECT_FALSE(QFile::exists(m_root + u"/pelksoft.mp4"_s));
    const QString log = LogText();
    EXPECT_EQ(log.count(u"拒绝命令"_s), qsizetype(std::size(refused)));
    EXPECT_TRUE(log.contains(u"不下载也不运行程序更新"_s));

    // A name that climbs out is kept inside the cache folder.
    Post(DlAndPlay(m_server.Url("/other.mp4"), u"../../escaped.mp4"_s));
    ASSERT_TRUE(WaitUntil(
        [&] { return QFileInfo(Cache() + u"/escaped.mp4"_s).size() == qint64(m_other->size()); },
        60000));
    EXPECT_FALSE(QFile::exists(m_root + u"/escaped.mp4"_s));
    EXPECT_FALSE(QFile::exists(QFileInfo(m_root).path() + u"/escaped.mp4"_s));
}

TEST_F(DownloaderProgram, SecondInstanceLeavesAtOnce)
{
    Start();
    StartProgram(m_second);
    ASSERT_TRUE(m_second.waitForFinished(60000));
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_EQ(m_program.state(), QProcess::Running);
    Post(DlAndPlay(m_server.Url("/other.mp4")));
    ASSERT_TRUE(WaitForReport(Done, 60000));

    // Stopped by a signal, it lets the next start take over: that one takes the next command.
    m_program.terminate();
    ASSERT_TRUE(m_program.waitForFinished(60000));
    StartProgram(m_second);
    Post(u"Delete0N1DownloaderTask: "_s);
    EXPECT_EQ(m_second.state(), QProcess::Running);
}

TEST_F(DownloaderProgram, AListDownloadThatRunsKeepsItAfterThePlayerEnds)
{
    QProcess player;
    player.start(u"sleep"_s, {u"600"_s});
    ASSERT_TRUE(player.waitForStarted(60000));
    Start({u"--player-pid"_s, QString::number(player.processId())});
    Post(u"PelkSoftDL:"_s + QString::fromUtf8(m_server.Url("/video.mp4")) + u"  "_s);
    const QString talk = m_root + u"/Playlist/video.mp4"_s;
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(talk).size() > 0; }, 60000));
    player.kill();
    ASSERT_TRUE(player.waitForFinished(60000));
    // It ends with the player once the download is done, not before.
    ASSERT_TRUE(m_program.waitForFinished(60000));
    EXPECT_EQ(QFileInfo(talk).size(), qint64(m_video->size()));
    EXPECT_TRUE(ReadFile(talk) == Bytes(*m_video));
    EXPECT_TRUE(LogText().contains(u"播放器已退出"_s));
}

// One number of the program's /proc status ("Threads", "VmRSS" in kB).
qint64 ProcessValue(qint64 pid, const QByteArray& key)
{
    const QByteArray status = ReadFile(u"/proc/%1/status"_s.arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(QByteArray(key + ':')))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A stop-all tells every task at once: with a thousand talk downloads from a server that trickles,
// the next command is taken within seconds, the reports go on, and every task ends.
TEST_F(DownloaderProgram, StopAllOfAThousandTasksKeepsTakingCommands)
{
    constexpr int kTalks = 1000;
    // Every request is served at once, two bytes every half second.
    CLoopbackServer trickle(kTalks + 64);
    std::atomic<int> serving{0};
    trickle.server.Get(R"(/t/(\d+)\.mp4)", [&](const httplib::Request&, httplib::Response& res) {
        ++serving;
        trickle.ServeSlowly(res, m_video, 2, 500, std::string::npos, [&] { --serving; });
    });
    Start();
    const qint64 pid = m_program.processId();
    const qint64 threadsBefore = ProcessValue(pid, "Threads");
    Post(DlAndPlay(trickle.Url("/t/0.mp4")));
    QString list;
    for (int i = 1; i <= kTalks; ++i)
        list += u"PelkSoftDL:"_s + QString::fromUtf8(trickle.Url("/t/")) + QString::number(i) +
                u".mp4  "_s;
    Post(list);
    ASSERT_TRUE(WaitUntil([&] { return serving >= kTalks + 1; }, 120000)) << serving;
    const qint64 threadsRunning = ProcessValue(pid, "Threads");
    const qint64 rssRunning = ProcessValue(pid, "VmRSS");
    std::cerr << "threads " << threadsBefore << " before, " << threadsRunning << " with "
              << kTalks + 1 << " tasks; " << rssRunning / 1024 << " MB resident\n";

    // The stop returns at once; the workers end within about a second of each other. On two
    // cores shared with two busy loops the program gets about half of them, so it is held to
    // twice its promise (a stop that waited on each task in turn took over 20 s).
    constexpr int kBusyFactor = 2;
    constexpr int kBoundMs = CDownloaderService::kStopAllAnswerMs * kBusyFactor;
    Post(u"StopAllDownloadTask: "_s);
    QElapsedTimer clock;
    clock.start();
    WriteFile(Mailbox("command.data"), "Delete0N1DownloaderTask: ");
    WriteFile(Mailbox("commandcopy.data"), {});
    EXPECT_TRUE(WaitUntil([&] { return Taken(); }, kBoundMs));
    std::cerr << "next command taken after " << clock.elapsed() << " ms\n";
    EXPECT_TRUE(WaitUntil(
        [&] { return LogText().contains(u"已停止 %1 个下载任务"_s.arg(kTalks + 1)); }, kBoundMs));
    std::cerr << "all stopped after " << clock.elapsed() << " ms\n";
    // The play-while-download reports its stop; the server's answers all end, and so do the
    // workers' threads.
    EXPECT_TRUE(WaitForReport([](const QStringList& r) { return r.at(State) == u"4"_s; },
                              kBoundMs));
    EXPECT_TRUE(WaitUntil([&] { return serving == 0; }, kBoundMs)) << serving;
    EXPECT_TRUE(WaitUntil([&] { return ProcessValue(pid, "Threads") <= threadsBefore + 8; },
                          kBoundMs))
        << ProcessValue(pid, "Threads");
}

} // namespace
