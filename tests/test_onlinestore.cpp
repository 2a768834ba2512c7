// The download worker, the online subtitle store and the update check, against loopback servers.
#include "core/mediafingerprint.h"
#include "core/scriptpackagestore.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "core/workfiles.h"
#include "library/updatedlg.h"
#include "mainframe/mainfrm.h"
#include "platform/windowtimers.h"
#include "support/damagedzip.h"
#include "support/frametest.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"
#include "support/zipmaker.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <minizip/zip.h>

#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Folders listed, by path, while a test counts them: Qt lists a folder through opendir.
std::mutex g_listedMutex;
std::map<std::string, int>* g_listed = nullptr;

extern "C" DIR* opendir(const char* name)
{
    using Open = DIR* (*)(const char*);
    static const auto libcs = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "opendir"));
    {
        const std::lock_guard lock(g_listedMutex);
        if (g_listed && name)
            ++(*g_listed)[name];
    }
    return libcs(name);
}

namespace {

using JobResult = CUpdateDlg::JobResult;

// A zip package holding one lesson database whose only sentence reads `text`, with `schema`
// run on it too.
std::string LessonPackage(const QString& text, const QString& schema = {})
{
    QTemporaryDir dir;
    const QString lesson = dir.filePath(u"lesson.script"_s);
    {
        CSqliteDb db;
        EXPECT_TRUE(db.Open(lesson, CSqliteDb::OpenMode::ReadWriteCreate));
        EXPECT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                            "fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);"_s));
        EXPECT_TRUE(db.Exec(u"insert into tablename values(0, 0, 1500, 0, 2, 0, 2, '"_s + text +
                            u"', 'zh');"_s));
        if (!schema.isEmpty())
            EXPECT_TRUE(db.Exec(schema));
    }
    const QByteArray bytes = ReadFile(lesson);
    const QString path = dir.filePath(u"p.zip"_s);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip64(zip, "lesson.script", &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return ReadFile(path).toStdString();
}

// The sentence of the lesson database at `path`.
QString LessonText(const QString& path)
{
    CSqliteDb db;
    QueryResult rows;
    if (!db.Open(path, CSqliteDb::OpenMode::ReadOnly) ||
        !db.QueryAll(u"select fgntxt from tablename;"_s, rows) || rows.rows < 1)
        return u"(no lesson)"_s;
    return rows.cells.value(1);
}

// A frame on a temporary program folder (timers on a hand clock) and a loopback server.
class OnlineStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData"_s)));
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        document = theApp.m_pDocument;
        CUpdateDlg::RequestBounds bounds;
        bounds.connectTimeoutMs = 2000;
        bounds.lowSpeedSeconds = 1;
        bounds.probeTimeoutMs = 1500;
        bounds.downloadTimeoutMs = 3000;
        frame->UpdateDlg()->SetRequestBounds(bounds);
        // The start-up step would run its own update check and downloader clean-up in the
        // middle of a case; these tests drive each step themselves.
        frame->Timers().KillTimer(900);
        theApp.g_strTimedMessageText.clear();
        theApp.g_strDownloadDone.clear();
        theApp.g_strCurSubtitlePath.clear();
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }
    void Tick(int seconds) { clock.Advance(qint64(seconds) * 1000); }

    // A media file of its own content; returns its path and sets up the online address.
    QString Media(const QString& name)
    {
        const QString path = dir.filePath(u"videos/"_s + name);
        WriteFile(path, name.toUtf8() + QByteArray(3000, 'm'));
        return path;
    }
    static QString Key(const QString& media) { return CMediaFingerprint().HashFileHead(media); }
    std::string StorePath(const QString& key) const
    {
        return QString(u"/subtitles/"_s + key.left(1) + u'/' + key + u".jpg"_s).toStdString();
    }
    // The state the matcher leaves for the online step once the local steps found nothing.
    void Prepare(const QString& media)
    {
        theApp.g_strNetMediaPath = media;
        theApp.g_strCurSubtitlePath.clear();
        theApp.g_strMediaFingerprint = Key(media);
        theApp.g_strPackageUrl =
            QString::fromLatin1(server.Url(StorePath(theApp.g_strMediaFingerprint).c_str()));
    }
    void Match(const QString& media)
    {
        Prepare(media);
        frame->ProbeCloudSubtitle();
    }
    QStringList WorkFiles() const
    {
        return QDir(theApp.g_strTempFolder).entryList({u"tmpjpg*"_s}, QDir::Files);
    }
    int HitsOf(const std::string& path) const
    {
        int n = 0;
        for (const auto& hit : server.Hits())
            n += hit.path == path;
        return n;
    }

    QTemporaryDir dir;
    CManualClock clock;
    CVelmoraDoc* document = nullptr;
    CMainFrame* frame = nullptr;
    CLoopbackServer server;
};

TEST_F(OnlineStore, APackageFoundOnlineIsUnpackedBesideTheMediaAndStored)
{
    const QString media = Media(u"talk.mp4"_s);
    const QString key = Key(media);
    const std::string package = LessonPackage(u"駅"_s);
    server.server.Get(StorePath(key), [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "image/jpeg");
    });
    // A lesson already beside the media is replaced by the one found.
    const QString script = dir.filePath(u"videos/talk.script"_s);
    WriteFile(script, QByteArray("old"));

    Match(media);
    ASSERT_TRUE(WaitUntil([] { return theApp.g_strDownloadDone == u"true"_s; }));
    EXPECT_EQ(theApp.g_strCurSubtitlePath, script);
    EXPECT_EQ(LessonText(script), u"駅"_s);
    EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
    EXPECT_EQ(HitsOf(StorePath(key)), 2); // the probe, then the download

    // Timer 2600 stores the package under the media's fingerprint and stops.
    Tick(1);
    EXPECT_TRUE(theApp.g_strDownloadDone.isEmpty());
    EXPECT_FALSE(frame->Timers().IsRunning(2600));
    EXPECT_TRUE(WorkFiles().isEmpty());
    ASSERT_TRUE(QFile::remove(script));
    EXPECT_EQ(CScriptPackageStore().FindScriptPackage(media, key), key);
    EXPECT_EQ(LessonText(script), u"駅"_s);
}

TEST_F(OnlineStore, NothingOnlineMeansTheBlankSubtitleWithinABound)
{
    struct Case
    {
        const char* name;
        int status;
        size_t length;
        int delayMs;
    };
    const Case cases[] = {
        {"404", 404, 10, 0},      {"410", 410, 10, 0},         {"503", 503, 10, 0},
        {"429", 429, 10, 0},      {"26808", 200, 26808, 0},    {"stalled", 200, 500, 120000},
        {"closed port", 0, 0, 0}, {"empty address", -1, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString media = Media(u"clip%1.mp4"_s.arg(++n));
        const QString key = Key(media);
        auto answered = std::make_shared<std::atomic_bool>(false);
        server.server.Get(
            StorePath(key), [this, c, answered](const httplib::Request&, httplib::Response& res) {
                for (int waited = 0; waited < c.delayMs && !server.stopping; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                *answered = true;
                res.status = c.status;
                res.set_content(std::string(c.length, 'x'), "image/jpeg");
            });
        theApp.g_strTimedMessageText.clear();
        Prepare(media);
        if (c.status == 0)
            theApp.g_strPackageUrl = u"http://127.0.0.1:1/x.jpg"_s;
        else if (c.status < 0)
            theApp.g_strPackageUrl.clear();
        frame->ProbeCloudSubtitle();
        ASSERT_TRUE(WaitUntil([] { return !theApp.g_strCurSubtitlePath.isEmpty(); }, 60000));
        if (c.delayMs)
            EXPECT_FALSE(*answered) << "given up before the server answered";
        EXPECT_EQ(theApp.g_strCurSubtitlePath, theApp.g_strBlankScriptPath);
        EXPECT_EQ(theApp.g_strTimedMessageText, u"没有匹配到字幕文件！"_s);
        EXPECT_EQ(theApp.g_nTimedMessageKind, 1);
        EXPECT_EQ(theApp.g_strCurMediaPath, media);
        EXPECT_EQ(theApp.g_nSubtitleMode, 1);
        EXPECT_EQ(theApp.g_bSubtitleLoaded, 0);
        EXPECT_LE(HitsOf(StorePath(key)), 1); // no download follows
        EXPECT_FALSE(frame->Timers().IsRunning(2600));
    }
    EXPECT_TRUE(QDir(dir.filePath(u"videos"_s)).entryList({u"*.script"_s}).isEmpty());
}

TEST_F(OnlineStore, AFailedDownloadWritesNothingAndEnds)
{
    struct Case
    {
        const char* name;
        JobResult result;
        const char16_t* message;
    };
    const Case cases[] = {
        {"/damaged", JobResult::Damaged, u"字幕库文件已经破损!"},
        {"/missing", JobResult::DownloadFailed, nullptr},
        {"/stalled", JobResult::DownloadFailed, nullptr},
        {"/cut", JobResult::DownloadFailed, nullptr},
        {"/gone-media", JobResult::MediaMissing, u"视频文件不存在！"},
        // Above the package bound: ended while it arrives, announced or not.
        {"/endless", JobResult::Damaged, u"字幕库文件已经破损!"},
        {"/announced-huge", JobResult::Damaged, u"字幕库文件已经破损!"},
        // Word and phrase lists that are views without end: refused before any reader sees them.
        {"/endless-lists", JobResult::Damaged, u"字幕库文件已经破损!"},
    };
    const std::string package = LessonPackage(u"新"_s);
    ASSERT_GT(package.size(), 100u);
    server.server.Get("/damaged", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'z'), "image/jpeg");
    });
    server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(std::string(5000, 'z'), "text/html");
    });
    server.server.Get("/stalled", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, std::make_shared<std::string>(package), 20, 6000);
    });
    server.server.Get("/cut", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, std::make_shared<std::string>(package), 20, 0, 40);
    });
    const std::string endlessLists = LessonPackage(
        u"新"_s, u"create view wordlist as with recursive n(x) as (select 1 union all select x + 1 "
                 "from n) select '学校' as stroriginalword, '' as stroccurrences from n; create "
                 "view phaselist as with recursive n(x) as (select 1 union all select x + 1 from "
                 "n) select 'by and by' as stroriginalphase from n where x < 0;"_s);
    server.server.Get("/endless-lists", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(endlessLists, "image/jpeg");
    });
    server.server.Get("/gone-media", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "image/jpeg");
    });
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    const auto block = std::make_shared<std::string>(1 << 20, 'z');
    auto flood = [&server = server, sent, block](size_t, httplib::DataSink& sink) {
        if (server.stopping || !sink.write(block->data(), block->size()))
            return false;
        *sent += qint64(block->size());
        return true;
    };
    server.server.Get("/endless", [flood](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("image/jpeg", flood);
    });
    server.server.Get("/announced-huge", [flood](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size_t(1) << 40, "image/jpeg",
                                 [flood](size_t offset, size_t, httplib::DataSink& sink) {
                                     return flood(offset, sink);
                                 });
    });

    CUpdateDlg* worker = frame->UpdateDlg();
    const QString media = Media(u"lesson.mp4"_s);
    const QString script = dir.filePath(u"videos/lesson.script"_s);
    const QString gone = dir.filePath(u"videos/gone.mp4"_s);
    theApp.g_strNetMediaPath = media;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(script, QByteArray("kept"));
        theApp.g_strTimedMessageText.clear();
        const bool goneMedia = c.result == JobResult::MediaMissing;
        std::optional<JobResult> ended;
        const int id = worker->DownloadSubtitlePackage(server.Url(c.name), goneMedia ? gone : media,
                                                       Key(media));
        auto link = QObject::connect(worker, &CUpdateDlg::subtitleJobFinished,
                                     [&](int job, JobResult result, const QString&) {
                                         if (job == id)
                                             ended = result;
                                     });
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(WaitUntil([&] { return ended.has_value(); }));
        QObject::disconnect(link);
        // A job ends by the download's whole bound at the latest.
        EXPECT_LT(took.elapsed(), worker->Bounds().downloadTimeoutMs + kBusyMachineRoomMs);
        EXPECT_EQ(*ended, c.result);
        EXPECT_EQ(theApp.g_strTimedMessageText,
                  c.message ? QString::fromUtf16(c.message) : QString());
        EXPECT_TRUE(theApp.g_strDownloadDone.isEmpty());
        EXPECT_EQ(ReadFile(script), "kept");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"videos/gone.script"_s)));
        EXPECT_TRUE(WorkFiles().isEmpty());
        EXPECT_TRUE(worker->TakeUnpackedJobs().isEmpty());
    }
    EXPECT_EQ(worker->PendingSubtitleJobs(), 0);
    // Socket buffers hold a few blocks more than were taken.
    EXPECT_LT(sent->load(), CScriptPackageStore::kMaxUnpackedBytes + (32 << 20));
}

TEST_F(OnlineStore, TwoMediaMatchedOneAfterTheOtherGetTheirOwnLessons)
{
    const QString first = Media(u"first.mp4"_s);
    const QString second = Media(u"second.mp4"_s);
    const auto firstPackage = std::make_shared<std::string>(LessonPackage(u"一"_s));
    const std::string secondPackage = LessonPackage(u"二"_s);
    // The first package arrives slowly, after the second media has been opened.
    server.server.Get(StorePath(Key(first)), [&](const httplib::Request&, httplib::Response& res) {
        if (HitsOf(StorePath(Key(first))) > 1)
            server.ServeSlowly(res, firstPackage, 100, 150);
        else
            res.set_content(*firstPackage, "image/jpeg");
    });
    server.server.Get(StorePath(Key(second)), [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(secondPackage, "image/jpeg");
    });

    Match(first);
    ASSERT_TRUE(WaitUntil([&] { return frame->UpdateDlg()->PendingSubtitleJobs() == 1; }));
    Match(second);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return frame->UpdateDlg()->PendingSubtitleJobs() == 0 &&
                   frame->Timers().IsRunning(2600) &&
                   QFileInfo::exists(dir.filePath(u"videos/first.script"_s));
        }));
    EXPECT_EQ(LessonText(dir.filePath(u"videos/first.script"_s)), u"一"_s);
    EXPECT_EQ(LessonText(dir.filePath(u"videos/second.script"_s)), u"二"_s);
    // The media being opened keeps its own lesson.
    EXPECT_EQ(theApp.g_strCurSubtitlePath, dir.filePath(u"videos/second.script"_s));

    Tick(1);
    EXPECT_FALSE(frame->Timers().IsRunning(2600));
    for (const auto& [media, text] : {std::pair{first, u"一"_s}, std::pair{second, u"二"_s}}) {
        const QString script = theApp.ScriptPathForMedia(media);
        ASSERT_TRUE(QFile::remove(script));
        EXPECT_EQ(CScriptPackageStore().FindScriptPackage(media, Key(media)), Key(media));
        EXPECT_EQ(LessonText(script), text);
    }
}

// The update check, by hand and at start-up.
class UpdateCheck : public OnlineStore
{
protected:
    void SetUp() override
    {
        OnlineStore::SetUp();
        // A downloader that only exits, so an update found can be handed over.
        QDir().mkpath(QFileInfo(theApp.g_strDownloaderPath).path());
        WriteFile(theApp.g_strDownloaderPath, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(theApp.g_strDownloaderPath,
                              QFile::permissions(theApp.g_strDownloaderPath) | QFile::ExeOwner);
        theApp.g_strUpdateServerHost = u"localhost:%1"_s.arg(server.Port());
        theApp.g_strEditionId = u"ED-1"_s;
        server.server.Get("/update/ED-1/update.data",
                          [this](const httplib::Request&, httplib::Response& res) {
                              res.status = status;
                              res.set_content(std::string(length, 'u'), "text/plain");
                          });
    }
    void SetLocalFile(int size)
    {
        QFile::remove(theApp.g_strUpdateDataPath);
        if (size >= 0)
            WriteFile(theApp.g_strUpdateDataPath, QByteArray(size, 'l'));
    }
    int UpdateHits() const { return HitsOf("/update/ED-1/update.data"); }

    std::atomic_int status{200};
    std::atomic_size_t length{1234};
};

TEST_F(OnlineStore, TheBatchFetchUnpacksWhatTheStoreHoldsAndGoesOn)
{
    const QString found = Media(u"one.mp4"_s);
    const QString missing = Media(u"two.mp4"_s);
    const std::string package = LessonPackage(u"駅"_s);
    server.server.Get(StorePath(Key(found)), [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "image/jpeg");
    });
    theApp.g_strSubtitleHost = QString::fromLatin1(server.Url("")).mid(7);
    theApp.g_arrNetSubtitleQueue = {found, missing};
    theApp.g_strNetSubtitleRequest = u"PelkEnglishGetNetSubtitles:"_s;
    frame->PollCommandMailboxes();
    // The batch ends once both videos are done and its step timer has stopped.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Tick(1);
            return frame->m_nBatchIndex >= 2 && !frame->Timers().IsRunning(3300);
        }));
    EXPECT_EQ(HitsOf(StorePath(Key(missing))), 1);
    EXPECT_EQ(LessonText(dir.filePath(u"videos/one.script"_s)), u"駅"_s);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"videos/two.script"_s)));
    EXPECT_EQ(CScriptPackageStore().FindScriptPackage(found, Key(found)), Key(found));
}

TEST_F(UpdateCheck, TheManualCheckReportsWhatTheServerSays)
{
    struct Case
    {
        const char* name;
        int status;
        int local; // size of the local update file, -1 for none
        QString host;
        QString edition;
        QString message;
        int kind;
    };
    const QString port = u":%1"_s.arg(server.Port());
    // Where to get it, and no word of an update that nothing carries out.
    const QString newVersion =
        u"检测到软件有新版本，请到 http://localhost"_s + port + u"/ 下载安装新版本。"_s;
    const Case cases[] = {
        {"same length", 200, 1234, {}, {}, u"您的软件不需要更新。"_s, 3},
        {"other length", 200, 999, {}, {}, newVersion, 3},
        {"no local file", 200, -1, {}, {}, newVersion, 3},
        {"404", 404, 1234, {}, {}, u"无法建立与服务器连接，不能更新！"_s, 1},
        {"500", 500, 1234, {}, {}, u"无法建立与服务器连接，不能更新！"_s, 1},
        {"no server set", 200, 1234, u"-"_s, {}, u"没有设置更新服务器的地址，不能更新！"_s, 1},
        {"unknown name",
         200,
         1234,
         u"no-such-host.invalid"_s,
         {},
         u"获取服务器IP失败，请稍后再更新！"_s,
         1},
        {"no edition id", 200, 1234, {}, u"-"_s, u"获取产品ID失败，不能更新！"_s, 1},
        {"nobody listens",
         200,
         1234,
         u"127.0.0.1:1"_s,
         {},
         u"网络有异常，未能与服务器正常连接，不能更新！"_s,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status = c.status;
        SetLocalFile(c.local);
        theApp.g_strUpdateServerHost = c.host.isEmpty()   ? u"localhost"_s + port
                                       : c.host == u"-"_s ? QString()
                                                          : c.host;
        theApp.g_strEditionId = c.edition == u"-"_s ? QString() : u"ED-1"_s;
        theApp.g_strTimedMessageText.clear();
        frame->m_arrDownloaderQueue.clear();
        const int hits = UpdateHits();
        frame->Timers().SetTimer(1800, 1000);
        Tick(1);
        EXPECT_FALSE(frame->Timers().IsRunning(1800));
        ASSERT_TRUE(WaitUntil([] { return !theApp.g_strTimedMessageText.isEmpty(); }, 60000));
        EXPECT_EQ(theApp.g_strTimedMessageText, c.message);
        EXPECT_EQ(theApp.g_nTimedMessageKind, c.kind);
        // The downloader refuses program updates: none is asked of it.
        EXPECT_TRUE(frame->m_arrDownloaderQueue.isEmpty());
        EXPECT_FALSE(theApp.g_strTimedMessageText.contains(u"正在更新"_s));
        const bool asked = c.host.isEmpty() && c.edition.isEmpty();
        EXPECT_EQ(UpdateHits() - hits, asked ? 1 : 0);
    }
    EXPECT_EQ(ReadFile(theApp.g_strEditionIdFilePath), "ED-1\n");
}

TEST_F(UpdateCheck, TheAutomaticCheckNoticesOnlyANewVersion)
{
    const QString notice =
        u"检测到有新版本软件可用，如果您想更新软件，请点击[配置]页里面的[更新软件]按钮。"_s;
    struct Case
    {
        const char* name;
        int local;
        int status;
        bool edition;
        bool host;
        bool noticed;
    };
    const Case cases[] = {
        {"other length", 999, 200, true, true, true},
        {"same length", 1234, 200, true, true, false},
        {"error status", 999, 503, true, true, false},
        {"no edition id", 999, 200, false, true, false},
        {"no server", 999, 200, true, false, false},
    };
    const QString host = theApp.g_strUpdateServerHost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLocalFile(c.local);
        status = c.status;
        theApp.g_strEditionId = c.edition ? u"ED-1"_s : QString();
        theApp.g_strUpdateServerHost = c.host ? host : QString();
        theApp.g_strTimedMessageText.clear();
        const int hits = UpdateHits();
        // The name look-up ends by setting the address, the check starting in the same step.
        const QString looking = u"(looking up)"_s;
        theApp.g_strUpdateServerAddress = looking;
        frame->PrepareAutomaticUpdateCheck();
        EXPECT_EQ(theApp.g_strLocalUpdateSize, QString::number(c.local));
        ASSERT_TRUE(WaitUntil([&] { return theApp.g_strUpdateServerAddress != looking; }, 60000));
        const bool asks = c.edition && c.host;
        if (asks)
            ASSERT_TRUE(WaitUntil([&] { return UpdateHits() > hits; }, 60000));
        if (c.noticed)
            ASSERT_TRUE(WaitUntil([] { return !theApp.g_strTimedMessageText.isEmpty(); }, 60000));
        // The look-up and the check have ended and their answers are handled.
        ASSERT_TRUE(WaitUntil([&] { return !frame->UpdateDlg()->UnansweredWork(); }));
        EXPECT_EQ(theApp.g_strUpdateServerAddress, c.host ? u"127.0.0.1"_s : QString());
        EXPECT_EQ(theApp.g_strTimedMessageText, c.noticed ? notice : QString());
        EXPECT_EQ(UpdateHits() - hits, asks ? 1 : 0);
    }
}

TEST_F(UpdateCheck, NoCallWaitsForTheServer)
{
    // The server answers only once the calls are back (or after a minute), and the requests
    // wait for it longer than that: a call that waited would come back only after an answer.
    CUpdateDlg::RequestBounds bounds;
    bounds.lowSpeedSeconds = 120;
    bounds.probeTimeoutMs = 120000;
    frame->UpdateDlg()->SetRequestBounds(bounds);
    auto release = std::make_shared<std::atomic_bool>(false);
    auto answered = std::make_shared<std::atomic_int>(0);
    auto hold = [this, release, answered] {
        for (int i = 0; i < 1200 && !*release && !server.stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++*answered;
    };
    const QString media = Media(u"slow.mp4"_s);
    server.server.Get(StorePath(Key(media)),
                      [hold](const httplib::Request&, httplib::Response& res) {
                          hold();
                          res.status = 404;
                      });
    server.server.Get("/update/SLOW/update.data",
                      [hold](const httplib::Request&, httplib::Response& res) {
                          hold();
                          res.set_content("x", "text/plain");
                      });
    theApp.g_strEditionId = u"SLOW"_s;
    Match(media);
    frame->OnManualUpdateTimer();
    frame->PrepareAutomaticUpdateCheck();
    EXPECT_EQ(*answered, 0) << "a call waited for the server";
    EXPECT_TRUE(theApp.g_strCurSubtitlePath.isEmpty());
    *release = true;
    EXPECT_TRUE(WaitUntil([] { return !theApp.g_strCurSubtitlePath.isEmpty(); }, 60000));
}

TEST_F(UpdateCheck, ClosingNeverWaitsForTheNameLookUp)
{
    // A name server that answers only when told to (or after a minute).
    struct LookUps
    {
        std::atomic_bool released{false};
        std::atomic_int started{0};
        std::atomic_int ended{0};
    };
    auto lookUps = std::make_shared<LookUps>();
    CUpdateDlg::s_resolveForTests = [lookUps](const QString&) {
        ++lookUps->started;
        for (int i = 0; i < 600 && !lookUps->released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++lookUps->ended;
        return u"127.0.0.1"_s;
    };
    frame->OnManualUpdateTimer();
    frame->PrepareAutomaticUpdateCheck();
    EXPECT_TRUE(WaitUntil([&] { return lookUps->started == 2; }, 60000)) << "both are looking up";
    frame->UpdateDlg()->StopWorkers(); // what closing the program does
    EXPECT_EQ(lookUps->ended, 0) << "closing waited for a look-up";
    lookUps->released = true;
    EXPECT_TRUE(WaitUntil([&] { return lookUps->ended == lookUps->started; }, 60000));
    CUpdateDlg::s_resolveForTests = nullptr;
}

TEST(UpdateServerAddress, ResolvesToDottedIPv4)
{
    EXPECT_EQ(CUpdateDlg::ResolveIPv4(u"localhost"_s), u"127.0.0.1"_s);
    EXPECT_EQ(CUpdateDlg::ResolveIPv4(u"no-such-host.invalid"_s), QString());
    EXPECT_EQ(CUpdateDlg::ResolveIPv4(QString()), QString());
    EXPECT_EQ(CUpdateDlg::UpdateUrl(u"10.0.0.2"_s, u":8080"_s, u"*********"_s),
              "http://10.0.0.2:8080/update/*********/update.data");
}

// The program's temporary folder, where an unpack keeps its journal, for a test without a
// frame.
class CTempFolderFor
{
public:
    explicit CTempFolderFor(const QString& folder)
        : m_old(std::exchange(theApp.g_strTempFolder, folder + u'/'))
    {
    }
    ~CTempFolderFor() { theApp.g_strTempFolder = m_old; }
    CTempFolderFor(const CTempFolderFor&) = delete;
    CTempFolderFor& operator=(const CTempFolderFor&) = delete;

private:
    QString m_old;
};

// What a folder holds, hidden entries too.
QStringList Listed(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

TEST(FileUpdateUnpack, NoEntryLeavesItsFolderAndARefusedArchiveWritesNothing)
{
    struct Case
    {
        const char* name;
        QByteArray archive;
        bool unpacked;
        bool dataLinkedAway = false; // "data" in the folder is a link to a folder elsewhere
    };
    const QByteArray longName = LongEntryName(CZipArchive::kMaxNameBytes);
    const Case cases[] = {
        {"plain", Archive({{"data/a.txt", "A"}, {"b.txt", "B"}}), true},
        {"climbs out", Archive({{"b.txt", "B"}, {"../evil.txt", "E"}}), false},
        {"climbs out inside", Archive({{"data/../../evil.txt", "E"}}), false},
        {"absolute", Archive({{"/tmp/evil.txt", "E"}}), false},
        {"drive", Archive({{"C:/evil.txt", "E"}}), false},
        {"backslash", Archive({{"..\\evil.txt", "E"}}), false},
        {"a line feed in a name", Archive({{"b.txt", "B"}, {"a\n.txt", "E"}}), false},
        {"a carriage return in a folder's name", Archive({{"b.txt", "B"}, {"data\r/a.txt", "E"}}),
         false},
        {"link", Archive({{"b.txt", "B"}, {"link", "/etc/passwd"}}, "link"), false},
        {"not an archive", QByteArray(300, 'x'), false},
        {"one name twice", Archive({{"b.txt", "B"}, {"b.txt", "C"}}), false},
        {"one name twice spelt apart", Archive({{"b.txt", "B"}, {"./b.txt", "C"}}), false},
        {"a file and a folder of one name", Archive({{"b.txt", "B"}, {"b.txt/x", "X"}}), false},
        {"a folder and a file of one name", Archive({{"d/", ""}, {"d", "D"}}), false},
        {"a folder over an existing file", Archive({{"a.txt", "A"}, {"b.txt/x", "X"}}), false},
        {"a file over an existing folder", Archive({{"a.txt", "A"}, {"sub", "S"}}), false},
        {"a link placed in the folder", Archive({{"data/a.txt", "A"}, {"b.txt", "B"}}), false,
         true},
        {"a directory that ends before the entries it counts",
         WithEntryCount(Archive({{"data/a.txt", "A"}, {"b.txt", "B"}}), 3), false},
        {"a directory holding more entries than it counts",
         WithEntryCount(Archive({{"b.txt", "B"}, {"data/a.txt", "A"}}), 1), false},
        {"a name over the name bound", Archive({{"b.txt", "B"}, {longName.constData(), "L"}}),
         false},
        // The backup of "b.txt" cannot take the name the last entry is staged under: the move
        // fails after it made folders.
        {"a move that fails",
         Archive({{"newdir/deeper/a.txt", "A"}, {"b.txt", "B"}, {".replaced/b.txt", "R"}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString folder = root.filePath(u"update"_s);
        const QString archive = folder + u"/pack.jpg"_s;
        WriteFile(archive, c.archive);
        WriteFile(folder + u"/pack.script"_s, "old");
        WriteFile(folder + u"/b.txt"_s, "old");
        WriteFile(folder + u"/sub/kept.txt"_s, "old");
        const QString elsewhere = root.filePath(u"elsewhere"_s);
        if (c.dataLinkedAway) {
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            ASSERT_TRUE(QFile::link(elsewhere, folder + u"/data"_s));
        }
        const CTempFolderFor program(root.filePath(u"AppData/Temp"_s));
        CUpdateDlg worker;
        EXPECT_EQ(worker.UnpackPackageTo(archive), c.unpacked ? 1 : 0);
        EXPECT_EQ(Listed(theApp.g_strTempFolder).join(u' ').toStdString(), "")
            << "its journal stayed";
        EXPECT_FALSE(QFileInfo::exists(root.filePath(u"evil.txt"_s)));
        QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        // A good archive replaces the ".script" beside it; a refused one leaves everything.
        QStringList refused{u"b.txt"_s, u"pack.jpg"_s, u"pack.script"_s, u"sub"_s};
        if (c.dataLinkedAway)
            refused.insert(1, u"data"_s);
        EXPECT_EQ(left, c.unpacked ? QStringList({u"b.txt"_s, u"data"_s, u"pack.jpg"_s, u"sub"_s})
                                   : refused);
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(ReadFile(folder + u"/b.txt"_s), c.unpacked ? "B" : "old");
        EXPECT_EQ(ReadFile(folder + u"/sub/kept.txt"_s), "old");
    }
    CUpdateDlg worker;
    EXPECT_EQ(worker.UnpackPackageTo(u"/nonexistent/pack.jpg"_s), 0);
}

// Sets the change time of `path` and, for a folder, of all below it.
void SetWrittenTime(const QString& path, const QDateTime& time)
{
    const timespec when{time.toSecsSinceEpoch(), 0};
    const timespec times[2] = {when, when};
    QStringList paths{path};
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    for (const QString& p : paths)
        EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
}

// A staging folder named as the unpack names it, holding a file, last written at `time`.
QString StagingFolder(const QString& folder, const QDateTime& time)
{
    QTemporaryDir staging(folder + u"/.unpacking-XXXXXX"_s);
    staging.setAutoRemove(false);
    WriteFile(staging.filePath(u"sub/part.txt"_s), "x");
    SetWrittenTime(staging.path(), time);
    return QFileInfo(staging.path()).fileName();
}

TEST(FileUpdateUnpack, AnUnpackRemovesTheStaleStagingFoldersOfItsFolder)
{
    QTemporaryDir root;
    const CTempFolderFor program(root.filePath(u"AppData/Temp"_s));
    const QString folder = root.filePath(u"update"_s);
    WriteFile(folder + u"/pack.jpg"_s, Archive({{"b.txt", "B"}}));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    StagingFolder(folder, old);
    // Fresh ones of an unpack that was killed go at once; one another unpack holds stays.
    StagingFolder(folder, QDateTime::currentDateTime());
    const QString held = StagingFolder(folder, old);
    const CWorkLock live(folder + u'/' + held);
    ASSERT_TRUE(live.Held());
    ASSERT_TRUE(QDir().mkpath(folder + u"/.unpacking-mine"_s));
    SetWrittenTime(folder + u"/.unpacking-mine"_s, old);
    // One killed while it moved files into place: a file it had moved aside and not yet
    // replaced goes back; one whose place was taken already does not.
    const QString moving = folder + u'/' + StagingFolder(folder, QDateTime::currentDateTime());
    WriteFile(moving + u"/.replaced/old/kept.txt"_s, "K");
    WriteFile(moving + u"/.replaced/pack.jpg"_s, "replaced");

    CUpdateDlg worker;
    EXPECT_EQ(worker.UnpackPackageTo(folder + u"/pack.jpg"_s), 1);
    EXPECT_EQ(ReadFile(folder + u"/old/kept.txt"_s), "K");
    EXPECT_EQ(ReadFile(folder + u"/pack.jpg"_s), Archive({{"b.txt", "B"}}));
    QStringList left =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList expected{u".unpacking-mine"_s, u"b.txt"_s, u"old"_s, u"pack.jpg"_s, held};
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

// The unpack program of the tests (support/unpackchild.cpp), unpacking as the player does over
// and over until it is killed.
class CUnpackChild
{
public:
    explicit CUnpackChild(const QStringList& arguments)
    {
        // Its standard output says when it stops itself; its errors go to the test's.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("VELMORA_UNPACK_CHILD"), arguments);
        EXPECT_TRUE(m_process.waitForStarted(60000)) << m_process.errorString().toStdString();
    }
    ~CUnpackChild()
    {
        if (m_process.state() != QProcess::NotRunning)
            Kill();
    }
    // Lets it run until `moment` holds, then stops it (SIGSTOP) where it is, once it holds its
    // lock on each of `made` (an entry not yet locked is one its owner has yet to claim): a live
    // program at work. False when that did not come within a minute.
    bool StopWhen(const std::function<bool()>& moment, const std::function<QStringList()>& made)
    {
        QElapsedTimer waited;
        waited.start();
        while (!waited.hasExpired(60000) && m_process.state() == QProcess::Running) {
            if (!moment()) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const pid_t pid = pid_t(m_process.processId());
            ::kill(pid, SIGSTOP);
            // Stopped once the kernel reports it (or its end, left for QProcess to reap); then
            // the moment must still hold.
            siginfo_t info = {};
            while (::waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 &&
                   errno == EINTR) {
            }
            const QStringList entries = made();
            if (moment() && !entries.isEmpty() &&
                std::all_of(entries.cbegin(), entries.cend(),
                            [pid](const QString& e) { return Locks(pid, e); }))
                return true;
            ::kill(pid, SIGCONT);
        }
        return false;
    }
    // Waits until it stopped itself where its arguments told it to, then checks that it holds its
    // lock on each of `made`: a live program at work. False when it did not stop within a minute.
    bool StoppedItself(const std::function<QStringList()>& made)
    {
        const pid_t pid = pid_t(m_process.processId());
        if (!m_process.waitForReadyRead(60000) || !m_process.readLine().startsWith("stopping"))
            return false;
        // It stops itself right after the word: the kernel reports the stop (or its end, left
        // for QProcess to reap).
        siginfo_t info = {};
        while (::waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        const QStringList entries = made();
        return info.si_pid == pid && info.si_code == CLD_STOPPED && !entries.isEmpty() &&
               std::all_of(entries.cbegin(), entries.cend(),
                           [pid](const QString& e) { return Locks(pid, e); });
    }
    void Kill()
    {
        m_process.kill(); // SIGKILL, stopped or not
        EXPECT_TRUE(m_process.waitForFinished(60000));
    }

private:
    // True when `pid` holds a flock on `path`, as the kernel lists them.
    static bool Locks(pid_t pid, const QString& path)
    {
        struct stat entry = {};
        if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
            return false;
        const QByteArray id = ':' + QByteArray::number(qulonglong(entry.st_ino)) + ' ';
        for (const QByteArray& line : ReadFile(u"/proc/locks"_s).split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 6 && f[1] == "FLOCK" && f[4] == QByteArray::number(pid) &&
                QByteArray(f[5] + ' ').endsWith(id))
                return true;
        }
        return false;
    }
    QProcess m_process;
};

// Names in `folder` that `name` takes.
QStringList EntriesNamed(const QString& folder, const QRegularExpression& name)
{
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot))
        if (name.match(entry).hasMatch())
            found.append(entry);
    return found;
}

QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// kill -9 of a real unpack at several moments: while it is stopped there, as a second live
// program, neither the start's clean-up nor another unpack touches what it made; once it is
// killed, the next clean-up leaves nothing of it, and no file it had moved aside is lost.
TEST(KilledUnpack, ItsLeftOversGoAtTheNextCleanUpAndALiveOnesStay)
{
    ASSERT_FALSE(qEnvironmentVariable("VELMORA_UNPACK_CHILD").isEmpty());
    static const QRegularExpression staging(u"^\\.unpacking-"_s);
    static const QRegularExpression part(u"^\\.velmora-unpack-"_s);
    static const QRegularExpression work(u"^tmpjpg-"_s);
    // An update archive of many files (as many as an archive may hold), unpacked into the temporary
    // folder, as the work file's update is. Its first entry is large, so the unpack is caught
    // writing it.
    std::vector<std::pair<std::string, QByteArray>> files{
        {"data/big.bin", RandomBytes(8 << 20, 9)}};
    for (int i = 0; i < 200; ++i)
        files.emplace_back(u"data/f%1.bin"_s.arg(i).toStdString(), RandomBytes(4096, quint32(i)));
    std::vector<std::pair<const char*, QByteArray>> entries;
    for (const auto& [name, bytes] : files)
        entries.emplace_back(name.c_str(), bytes);
    const QByteArray update = Archive(entries);
    // A package of entries that are no lessons, each written beside the media and checked.
    const QByteArray package =
        Archive({{"a.bin", RandomBytes(2 << 20, 1)}, {"b.bin", RandomBytes(2 << 20, 2)}});
    const QByteArray smallPackage = Archive({{"a.bin", "no lesson"}});

    // The start's clean-up of the temporary folder.
    auto startCleanUp = [](const QString& temp) {
        return
            [temp] { CUpdateDlg::RemoveStaleWorkFiles(temp, CUpdateDlg::kStaleWorkFileSeconds); };
    };
    // Anything in the staging folder that `holds` takes.
    auto stagingHolds = [](const QString& temp, std::function<bool(const QStringList&)> holds) {
        return [temp, holds] {
            for (const QString& name : EntriesNamed(temp, staging)) {
                QStringList inside;
                QDirIterator it(temp + u'/' + name,
                                QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
                while (it.hasNext())
                    inside.append(it.next().mid(temp.size() + name.size() + 2));
                if (holds(inside))
                    return true;
            }
            return false;
        };
    };
    enum class Mode { Update, Package, Download };
    enum class Moment { FirstEntry, HalfWritten, MovedAside, Any };
    const struct
    {
        const char* name;
        Mode mode;
        Moment moment;
        const QRegularExpression* leftOver;
    } cases[] = {
        {"update, writing its first entry", Mode::Update, Moment::FirstEntry, &staging},
        {"update, entries half written", Mode::Update, Moment::HalfWritten, &staging},
        {"update, files moved aside", Mode::Update, Moment::MovedAside, &staging},
        {"package beside the media, an entry written", Mode::Package, Moment::Any, &part},
        {"package download, the work file", Mode::Download, Moment::Any, &work},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString temp = dir.path();
        WriteFile(temp + u"/media.mp4"_s, "media");
        QStringList arguments;
        std::function<bool()> moment = [&] { return !EntriesNamed(temp, *c.leftOver).isEmpty(); };
        std::function<void()> cleanUp = startCleanUp(temp);
        if (c.mode == Mode::Update) {
            WriteFile(temp + u"/update.zip"_s, update);
            // Files of the archive in place already are moved aside before they are replaced.
            if (c.moment == Moment::MovedAside) {
                const CTempFolderFor program(temp);
                ASSERT_TRUE(CUpdateDlg::ExtractArchiveInto(temp + u"/update.zip"_s, temp));
            }
            // The update's own temporary folder keeps its journal, as the program's does.
            arguments << u"update"_s << temp + u"/update.zip"_s << temp << temp;
            if (c.moment == Moment::FirstEntry)
                moment = stagingHolds(temp, [](const QStringList& in) {
                    return in == QStringList{u"data"_s, u"data/big.bin"_s};
                });
            else if (c.moment == Moment::HalfWritten)
                moment = stagingHolds(temp, [](const QStringList& in) {
                    return in.size() > 20 && !in.contains(u".replaced"_s);
                });
            else
                moment = stagingHolds(temp, [](const QStringList& in) {
                    return in.size() > 20 && in.contains(u".replaced"_s);
                });
        } else if (c.mode == Mode::Package) {
            WriteFile(temp + u"/package.zip"_s, package);
            WriteFile(temp + u"/small.zip"_s, smallPackage);
            arguments << u"package"_s << temp + u"/package.zip"_s << temp + u"/media.mp4"_s;
            // The next unpack beside the same media.
            cleanUp = [temp] {
                EXPECT_EQ(CScriptPackageStore::UnpackPackageFile(temp + u"/small.zip"_s,
                                                                 temp + u"/media.mp4"_s)
                              .status,
                          CScriptPackageStore::UnpackStatus::Damaged);
            };
        } else {
            arguments << u"download"_s << temp;
        }
        CUnpackChild child(arguments);
        const auto entries = [&] {
            QStringList paths;
            for (const QString& name : EntriesNamed(temp, *c.leftOver))
                paths.append(temp + u'/' + name);
            return paths;
        };
        ASSERT_TRUE(child.StopWhen(moment, entries));
        const QStringList made = EntriesNamed(temp, *c.leftOver);
        ASSERT_FALSE(made.isEmpty());
        cleanUp();
        EXPECT_EQ(EntriesNamed(temp, *c.leftOver), made) << "a live program's work was touched";
        child.Kill();
        ASSERT_EQ(EntriesNamed(temp, *c.leftOver), made) << "the kill left it";
        cleanUp();
        EXPECT_EQ(EntriesNamed(temp, *c.leftOver), QStringList());
        if (c.moment == Moment::MovedAside) {
            for (const auto& [name, bytes] : files)
                EXPECT_EQ(ReadFile(temp + u'/' + QString::fromStdString(name)), bytes) << name;
        }
    }
}

const QRegularExpression kStagingFolder(u"^\\.unpacking-"_s);
const QRegularExpression kJournal(u"^work-[A-Za-z0-9]{6}\\.(journal|part)$"_s);

// What a file holds, short enough for a failure to show.
std::string Digest(const QByteArray& bytes)
{
    return bytes.size() <= 40 ? bytes.toStdString()
                              : "md5 " + QCryptographicHash::hash(bytes, QCryptographicHash::Md5)
                                             .toHex()
                                             .toStdString();
}

// Everything below `root` by its relative path: a file's bytes, what a link names, or what else
// an entry is.
std::map<std::string, std::string> TreeOf(const QString& root)
{
    std::map<std::string, std::string> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat entry = {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &entry), 0);
        std::string what = "(other)";
        if (S_ISLNK(entry.st_mode))
            what = "(link) " + it.fileInfo().symLinkTarget().mid(root.size()).toStdString();
        else if (S_ISDIR(entry.st_mode))
            what = "(folder)";
        else if (S_ISREG(entry.st_mode))
            what = Digest(ReadFile(path));
        tree[path.mid(root.size() + 1).toStdString()] = what;
    }
    return tree;
}

// kill -9 of a real unpack into a media folder in its moving step, at fixed moments: between
// the two renames of a file (its old one moved aside, the new one not yet in) and between two
// files. While it is stopped there, a live program, the start's clean-up leaves all it did
// alone; once it is killed, the next start puts back every file it had moved aside and not
// replaced, keeps those it had moved in, and leaves no staging folder and no journal, though
// the unpack ran outside the program's folder.
TEST(KilledUnpack, AStartPutsBackWhatAnUnpackBesideTheMediaHadMovedAside)
{
    ASSERT_FALSE(qEnvironmentVariable("VELMORA_UNPACK_CHILD").isEmpty());
    constexpr int kFiles = 40;
    std::vector<std::string> names;
    std::vector<std::pair<const char*, QByteArray>> older;
    std::vector<std::pair<const char*, QByteArray>> newer;
    for (int i = 0; i < kFiles; ++i)
        names.push_back((i % 2 ? "sub/f" : "f") + std::to_string(i) + ".bin");
    for (int i = 0; i < kFiles; ++i) {
        older.emplace_back(names[size_t(i)].c_str(), RandomBytes(4096, quint32(i)));
        newer.emplace_back(names[size_t(i)].c_str(), RandomBytes(4096, quint32(1000 + i)));
    }
    const QByteArray olderArchive = Archive(older);
    const QByteArray newerArchive = Archive(newer);
    const struct
    {
        const char* name;
        const char* stop; // where the unpack stops itself (unpackchild's STOP)
        int lastNew;      // the files up to this one have their new bytes afterwards
    } cases[] = {
        {"between the two renames of the first file", "aside:0", -1},
        {"between two files, half-way", "in:19", 19},
        {"between the two renames of a file half-way", "aside:20", 19},
        {"between the two renames of the last file", "aside:39", 38},
        {"the last file in its place", "in:39", 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString temp = dir.filePath(u"program/AppData/Temp"_s);
        const QString media = dir.filePath(u"media"_s);
        const CTempFolderFor program(temp);
        WriteFile(media + u"/lesson.mp4"_s, "the learner's media");
        WriteFile(media + u"/older.zip"_s, olderArchive);
        WriteFile(media + u"/newer.zip"_s, newerArchive);
        ASSERT_TRUE(CUpdateDlg::ExtractArchiveInto(media + u"/older.zip"_s, media));
        ASSERT_EQ(Listed(temp), QStringList());
        const std::map<std::string, std::string> before = TreeOf(media);

        CUnpackChild child(
            {u"update"_s, media + u"/newer.zip"_s, media, temp, QString::fromLatin1(c.stop)});
        const auto held = [&] {
            QStringList paths;
            for (const QString& name : EntriesNamed(media, kStagingFolder))
                paths.append(media + u'/' + name);
            for (const QString& name : EntriesNamed(temp, kJournal))
                paths.append(temp + u'/' + name);
            return paths;
        };
        ASSERT_TRUE(child.StoppedItself(held));
        ASSERT_EQ(EntriesNamed(media, kStagingFolder).size(), 1);
        ASSERT_EQ(EntriesNamed(temp, kJournal).size(), 1);
        const std::map<std::string, std::string> stopped = TreeOf(dir.path());
        CUpdateDlg::RemoveStaleWorkFiles(temp, CUpdateDlg::kStaleWorkFileSeconds);
        EXPECT_EQ(TreeOf(dir.path()), stopped) << "a live program's unpack was touched";
        child.Kill();
        CUpdateDlg::RemoveStaleWorkFiles(temp, CUpdateDlg::kStaleWorkFileSeconds);

        EXPECT_EQ(Listed(temp).join(u' ').toStdString(), "");
        std::map<std::string, std::string> expected = before;
        for (int i = 0; i <= c.lastNew; ++i)
            expected[names[size_t(i)]] = Digest(newer[size_t(i)].second);
        EXPECT_EQ(TreeOf(media), expected);
    }
}

// An unpack notes where it works before it moves anything; one that cannot fails, and the
// folder it was to unpack into keeps every byte it had.
TEST(FileUpdateUnpack, AnUnpackThatCannotNoteWhereItWorksFailsAndLeavesItsFolder)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& temp)> layOut; // what takes the temporary folder
        bool byPermission = false; // the superuser writes anyway: shown for a learner's account
    } cases[] = {
        {"a file", [](const QString& t) { WriteFile(t, "a file"); }},
        {"inside a file",
         [](const QString& t) { WriteFile(QFileInfo(t).absolutePath(), "a file"); }},
        {"a link to nowhere",
         [](const QString& t) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(t).absolutePath()));
             ASSERT_TRUE(QFile::link(t + u"-gone"_s, t));
         }},
        {"unwritable",
         [](const QString& t) {
             ASSERT_TRUE(QDir().mkpath(t));
             ASSERT_EQ(::chmod(QFile::encodeName(t).constData(), 0555), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byPermission && ::geteuid() == 0)
            continue;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString temp = dir.filePath(u"program/AppData/Temp"_s);
        const QString folder = dir.filePath(u"media"_s);
        c.layOut(temp);
        WriteFile(folder + u"/pack.jpg"_s, Archive({{"b.txt", "B"}, {"sub/new.txt", "N"}}));
        WriteFile(folder + u"/pack.script"_s, "the learner's lesson");
        WriteFile(folder + u"/b.txt"_s, "the learner's");
        const std::map<std::string, std::string> before = TreeOf(dir.path());
        const CTempFolderFor program(temp);
        CUpdateDlg worker;
        EXPECT_EQ(worker.UnpackPackageTo(folder + u"/pack.jpg"_s), 0);
        EXPECT_EQ(TreeOf(dir.path()), before);
    }
}

// A journal is outside input: whatever its notes say, the start moves and removes nothing but
// the staging folders of unpacks that no live process holds, and the notes it read. Notes that
// are no whole note naming an absolute, clean path go unread; a note being written, or held by
// a live program, stays, and so does the note of a folder on a drive that is not there, until
// the drive is back. Nothing behind a link is moved.
TEST(UnpackJournal, ANoteTouchesNothingButADeadStagingFolderOfAnUnpack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temp = dir.filePath(u"program/AppData/Temp"_s);
    const QString files = dir.filePath(u"files"_s);
    const QByteArray header = "velmora work journal 1\n";
    const auto note = [&](const QString& name, const QByteArray& body) {
        WriteFile(temp + u'/' + name, body);
    };
    const auto noteOf = [&](const QString& path) -> QByteArray {
        return header + QFile::encodeName(path) + '\n';
    };
    // A killed unpack: its new file staged, the learner's old one moved aside.
    const QString dead = files + u"/media/.unpacking-Dead12"_s;
    WriteFile(dead + u"/x.txt"_s, "new");
    WriteFile(dead + u"/.replaced/x.txt"_s, "the learner's");
    WriteFile(dead + u"/.replaced/sub/y.txt"_s, "the learner's too");
    // Dead as well, but named only by notes that do not count.
    const QString unnoted = files + u"/other/.unpacking-Dead34"_s;
    WriteFile(unnoted + u"/.replaced/z.txt"_s, "kept");
    // A live one.
    const QString live = files + u"/media/.unpacking-Live12"_s;
    WriteFile(live + u"/.replaced/w.txt"_s, "live");
    const CWorkLock liveHeld(live);
    ASSERT_TRUE(liveHeld.Held());
    // A staging name that is a link to a folder, and one that is a file.
    WriteFile(files + u"/elsewhere/.replaced/v.txt"_s, "elsewhere");
    ASSERT_TRUE(QFile::link(files + u"/elsewhere"_s, files + u"/media/.unpacking-Link12"_s));
    WriteFile(files + u"/media/.unpacking-File12"_s, "a file");
    // The learner's own.
    WriteFile(files + u"/mine/a.txt"_s, "mine");
    // A dead unpack whose folder on the way back became a link: nothing is written through it,
    // and the file stays in its staging folder.
    const QString linked = files + u"/third/.unpacking-Dead56"_s;
    WriteFile(linked + u"/.replaced/sub/u.txt"_s, "the learner's, linked");
    WriteFile(files + u"/outside/kept.txt"_s, "outside");
    ASSERT_TRUE(QFile::link(files + u"/outside"_s, files + u"/third/sub"_s));
    // Dead unpacks whose moved-aside files are a link to the learner's folder, or hold one:
    // nothing behind a link is moved.
    WriteFile(files + u"/documents/letter.txt"_s, "a letter");
    WriteFile(files + u"/documents/notes/a.txt"_s, "a note");
    const QString replacedLinked = files + u"/media/.unpacking-Link34"_s;
    ASSERT_TRUE(QDir().mkpath(replacedLinked));
    ASSERT_TRUE(QFile::link(files + u"/documents"_s, replacedLinked + u"/.replaced"_s));
    const QString holdsLink = files + u"/media/.unpacking-Link56"_s;
    WriteFile(holdsLink + u"/.replaced/own.txt"_s, "the learner's own");
    ASSERT_TRUE(QFile::link(files + u"/documents"_s, holdsLink + u"/.replaced/deep"_s));
    // A dead unpack on a drive that is not there at this start.
    const QString drive = files + u"/drive"_s;
    const QString onDrive = drive + u"/.unpacking-Gone12"_s;

    // Notes read and done with: the whole tree is unchanged but for `dead`.
    note(u"work-Aaaaa1.journal"_s, noteOf(dead));
    note(u"work-Aaaaa2.journal"_s, noteOf(files + u"/mine"_s));
    note(u"work-Aaaaa3.journal"_s, noteOf(files + u"/mine/a.txt"_s));
    note(u"work-Aaaaa4.journal"_s, noteOf(u"/"_s));
    note(u"work-Aaaaa5.journal"_s, noteOf(temp));
    note(u"work-Aaaaa6.journal"_s, noteOf(live));
    note(u"work-Aaaaa7.journal"_s, noteOf(files + u"/media/.unpacking-Link12"_s));
    note(u"work-Aaaaa8.journal"_s, noteOf(files + u"/media/.unpacking-File12"_s));
    note(u"work-Aaaaa9.journal"_s, noteOf(files + u"/media/.unpacking-None12"_s));
    note(u"work-Aaaab1.journal"_s, noteOf(replacedLinked));
    note(u"work-Aaaab2.journal"_s, noteOf(holdsLink));
    // Notes that name `unnoted` but are no note: cut short, relative, not clean, another
    // format, two lines, too long, not UTF-8, empty.
    note(u"work-Bbbbb1.journal"_s, noteOf(unnoted).chopped(1));
    note(u"work-Bbbbb2.journal"_s, header + "other/.unpacking-Dead34\n");
    note(u"work-Bbbbb3.journal"_s, noteOf(files + u"/media/../other/.unpacking-Dead34"_s));
    note(u"work-Bbbbb4.journal"_s, "velmora work journal 2\n" + QFile::encodeName(unnoted) + '\n');
    note(u"work-Bbbbb5.journal"_s, noteOf(unnoted) + QFile::encodeName(unnoted) + '\n');
    note(u"work-Bbbbb6.journal"_s,
         header + QFile::encodeName(unnoted) + QByteArray(70000, '/') + '\n');
    note(u"work-Bbbbb7.journal"_s, header + QFile::encodeName(unnoted) + "\xff\n");
    note(u"work-Bbbbb8.journal"_s, QByteArray());
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp + u"/work-Bbbbb9.journal"_s).constData(), 0600), 0);
    // A note its writer never finished: it names `unnoted` but is gone with nothing done.
    note(u"work-Ccccc1.part"_s, noteOf(unnoted));
    // Notes that stay: a link to a note, a note its live writer holds, and the note of the
    // folder whose file could not go back.
    WriteFile(files + u"/note"_s, noteOf(unnoted));
    ASSERT_TRUE(QFile::link(files + u"/note"_s, temp + u"/work-Ddddd1.journal"_s));
    note(u"work-Ddddd2.journal"_s, noteOf(unnoted));
    const CWorkLock noteHeld(temp + u"/work-Ddddd2.journal"_s);
    ASSERT_TRUE(noteHeld.Held());
    note(u"work-Ddddd3.journal"_s, noteOf(linked));
    note(u"work-Ddddd4.journal"_s, noteOf(onDrive));

    std::map<std::string, std::string> expected = TreeOf(files);
    CUpdateDlg::RemoveStaleWorkFiles(temp, CUpdateDlg::kStaleWorkFileSeconds);
    std::erase_if(expected, [](const auto& entry) {
        return entry.first.starts_with("media/.unpacking-Dead12") ||
               entry.first.starts_with("media/.unpacking-Link34") ||
               entry.first.starts_with("media/.unpacking-Link56");
    });
    expected["media/x.txt"] = "the learner's";
    expected["media/sub"] = "(folder)";
    expected["media/sub/y.txt"] = "the learner's too";
    expected["media/own.txt"] = "the learner's own";
    EXPECT_EQ(TreeOf(files), expected);
    EXPECT_EQ(Listed(temp).join(u' ').toStdString(),
              "work-Ddddd1.journal work-Ddddd2.journal work-Ddddd3.journal work-Ddddd4.journal");

    // The drive is back at the next start: its file goes back, and its note goes.
    WriteFile(onDrive + u"/.replaced/r.txt"_s, "the learner's, on the drive");
    WriteFile(drive + u"/lesson.mp4"_s, "media on the drive");
    CUpdateDlg::RemoveStaleWorkFiles(temp, CUpdateDlg::kStaleWorkFileSeconds);
    expected["drive"] = "(folder)";
    expected["drive/lesson.mp4"] = "media on the drive";
    expected["drive/r.txt"] = "the learner's, on the drive";
    EXPECT_EQ(TreeOf(files), expected);
    EXPECT_EQ(Listed(temp).join(u' ').toStdString(),
              "work-Ddddd1.journal work-Ddddd2.journal work-Ddddd3.journal");
}

// The start's clean-up costs what its notes and the files cost, never their product: a note
// looks only at the folder it names, so a folder of many files is not listed once for each of
// its many notes. Each folder is listed as often for few notes as for many.
TEST(UnpackJournal, ManyNotesOfAFolderOfManyFilesListItNoMoreOftenThanFew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString media = dir.filePath(u"media"_s);
    ASSERT_TRUE(QDir().mkpath(media));
    for (int i = 0; i < 5000; ++i)
        WriteFile(media + u"/f%1.bin"_s.arg(i), "x");
    const QByteArray header = "velmora work journal 1\n";
    std::map<std::string, int> listings[2];
    const int notes[2] = {100, 600};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(notes[run]);
        const QString temp = dir.filePath(u"temp%1"_s.arg(run));
        // Notes of staging folders gone from the media folder, and as many that are no note.
        for (int i = 0; i < notes[run]; ++i) {
            const QString name = u"%1"_s.arg(i, 6, 10, QChar(u'0'));
            WriteFile(temp + u"/work-"_s + name + u".journal"_s,
                      header + QFile::encodeName(media + u"/.unpacking-"_s + name) + '\n');
            WriteFile(temp + u"/work-g"_s + name.mid(1) + u".journal"_s, "garbage");
        }
        std::map<std::string, int> listed;
        {
            const std::lock_guard lock(g_listedMutex);
            g_listed = &listed;
        }
        CUpdateDlg::RemoveStaleWorkFiles(temp, CUpdateDlg::kStaleWorkFileSeconds);
        {
            const std::lock_guard lock(g_listedMutex);
            g_listed = nullptr;
        }
        EXPECT_EQ(Listed(temp), QStringList());
        EXPECT_GT(listed[QFile::encodeName(temp).toStdString()], 0) << "no listing was counted";
        listings[run]["temp"] = listed[QFile::encodeName(temp).toStdString()];
        listings[run]["media"] = listed[QFile::encodeName(media).toStdString()];
    }
    EXPECT_EQ(listings[1], listings[0]);
    EXPECT_EQ(Listed(media).size(), 5000);
}

TEST_F(OnlineStore, AFileUpdateJobFetchesOnlyADifferentFileAndUnpacksIt)
{
    const QByteArray archive = Archive({{"new.txt", "fresh"}});
    server.server.Get("/pack.jpg", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive.toStdString(), "image/jpeg");
    });
    CUpdateDlg* worker = frame->UpdateDlg();
    const QString path = dir.filePath(u"update/pack.jpg"_s);
    const QString url = QString::fromLatin1(server.Url("/pack.jpg"));

    // No local copy counts as size 0: the file is fetched, and timer 300 unpacks it.
    worker->ProbeJob12(url, path);
    ASSERT_TRUE(WaitUntil([&] { return worker->Timers().IsRunning(300); }));
    EXPECT_EQ(theApp.g_nRemoteSize12, archive.size());
    EXPECT_EQ(ReadFile(path), archive);
    Tick(2); // the worker's job timers run on the frame's clock
    EXPECT_FALSE(worker->Timers().IsRunning(300));
    EXPECT_EQ(ReadFile(dir.filePath(u"update/new.txt"_s)), "fresh");

    // The same length again: nothing is fetched.
    const size_t hits = server.Hits().size();
    worker->ProbeJob12(url, path);
    // Once the probe's answer is handled, a download it started would be work still to come.
    ASSERT_TRUE(WaitUntil([&] { return server.Hits().size() > hits && !worker->UnansweredWork(); }));
    EXPECT_EQ(server.Hits().size(), hits + 1);
    EXPECT_FALSE(worker->Timers().IsRunning(300));

    // A failed probe sets the remote size to 0 and fetches nothing.
    worker->ProbeJob12(QString::fromLatin1(server.Url("/none.jpg")), path);
    ASSERT_TRUE(WaitUntil([] { return theApp.g_nRemoteSize12 == 0; }));
}

TEST_F(OnlineStore, AFileUpdateDownloadHasThePackageBounds)
{
    // Above the archive bound (ended once the bound is passed), and a trickle that would take
    // longer than the whole download may.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    const auto block = std::make_shared<std::string>(1 << 20, 'z');
    const qint64 floodBytes = CZipArchive::kMaxArchiveBytes + (16 << 20);
    server.server.Get("/large.jpg", [&, sent, block](const httplib::Request&,
                                                     httplib::Response& res) {
        res.set_chunked_content_provider("image/jpeg", [&server = server, sent, block, floodBytes](
                                                           size_t, httplib::DataSink& sink) {
            if (server.stopping || *sent >= floodBytes || !sink.write(block->data(), block->size()))
                return false;
            *sent += qint64(block->size());
            if (*sent >= floodBytes)
                sink.done();
            return true;
        });
    });
    const QByteArray archive = Archive({{"new.txt", "fresh"}});
    server.server.Get("/slow.jpg", [&](const httplib::Request&, httplib::Response& res) {
        auto padded =
            std::make_shared<std::string>(archive.toStdString() + std::string(60000, ' '));
        server.ServeSlowly(res, padded, 100, 100);
    });
    CUpdateDlg* worker = frame->UpdateDlg();
    for (const char* name : {"/large.jpg", "/slow.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(u"update"_s + QString::fromLatin1(name));
        WriteFile(path, "local");
        theApp.g_strJob11Url = QString::fromLatin1(server.Url(name));
        theApp.g_strJob11Path = path;
        QElapsedTimer took;
        took.start();
        worker->OnUpdateProgress(11);
        const QString partial = path + u".download"_s;
        ASSERT_TRUE(WaitUntil([&] { return HitsOf(name) == 1; }, 60000));
        ASSERT_TRUE(WaitUntil([&] { return !QFileInfo::exists(partial); }));
        // Ended by the download's whole bound at the latest.
        EXPECT_LT(took.elapsed(), worker->Bounds().downloadTimeoutMs + kBusyMachineRoomMs);
        EXPECT_EQ(ReadFile(path), "local");
        EXPECT_FALSE(worker->Timers().IsRunning(200));
    }
    EXPECT_LT(sent->load(), floodBytes);
    theApp.g_strJob11Url.clear();
    theApp.g_strJob11Path.clear();
}

TEST_F(OnlineStore, ClosingDropsTheJobsWorkFiles)
{
    const std::string package = LessonPackage(u"新"_s);
    server.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, std::make_shared<std::string>(package), 20, 200);
    });
    server.server.Get("/fast", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "image/jpeg");
    });
    CUpdateDlg* worker = frame->UpdateDlg();
    const QString media = Media(u"lesson.mp4"_s);
    // One job unpacked and not yet stored, one still arriving.
    std::optional<JobResult> ended;
    QObject::connect(worker, &CUpdateDlg::subtitleJobFinished,
                     [&](int, JobResult result, const QString&) { ended = result; });
    worker->DownloadSubtitlePackage(server.Url("/fast"), media, Key(media));
    ASSERT_TRUE(WaitUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, JobResult::Unpacked);
    worker->DownloadSubtitlePackage(server.Url("/slow"), media, Key(media));
    ASSERT_TRUE(WaitUntil([&] { return HitsOf("/slow") == 1; }));
    EXPECT_EQ(WorkFiles().size(), 2);

    theApp.ExitInstance();
    frame = nullptr;
    EXPECT_EQ(WorkFiles(), QStringList());
}

TEST(PackageWorkFiles, AStartRemovesOnlyStaleWorkFiles)
{
    QTemporaryDir dir;
    const QString temp = dir.path() + u'/';
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    auto make = [&](const QString& name, const QDateTime& time) {
        WriteFile(temp + name, "x");
        QFile file(temp + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // Named as the jobs and the package store name them; the unpack's staging folders go by
    // the same rule.
    auto workFile = [&](const QDateTime& time, const QString& pattern = u"tmpjpg-XXXXXX.jpg"_s) {
        QTemporaryFile file(temp + pattern);
        file.setAutoRemove(false);
        EXPECT_TRUE(file.open());
        const QString name = QFileInfo(file.fileName()).fileName();
        file.close();
        make(name, time);
        return name;
    };
    // A job's work file and a staging folder go at once unless a live process holds them; the
    // package store's work file, which holds no lock, by its age.
    workFile(old);
    workFile(QDateTime::currentDateTime());
    const QString fresh = workFile(QDateTime::currentDateTime());
    const CWorkLock freshHeld(temp + fresh);
    workFile(old, u"package-XXXXXX.zip"_s);
    const QString freshStoreFile = workFile(QDateTime::currentDateTime(), u"package-XXXXXX.zip"_s);
    StagingFolder(temp, old);
    StagingFolder(temp, QDateTime::currentDateTime());
    const QString freshStaging = StagingFolder(temp, QDateTime::currentDateTime());
    const CWorkLock stagingHeld(temp + freshStaging);
    ASSERT_TRUE(freshHeld.Held() && stagingHeld.Held());
    const QStringList others = {
        u"tmpjpg.jpg"_s,           u"tmpjpg-abc.jpg"_s,    u"tmpjpg-abcdef.jpg.part"_s,
        u"mine-abcdef.jpg"_s,      u"tmpjpg-abcdef.JPG"_s, u"package.zip"_s,
        u"package-abcdef.zip.1"_s, u".unpacking-abcdefg"_s};
    for (const QString& name : others)
        make(name, old);
    make(u"target"_s, old);
    ASSERT_TRUE(QFile::link(temp + u"target"_s, temp + u"tmpjpg-linked.jpg"_s));
    ASSERT_TRUE(QDir().mkpath(temp + u"tmpjpg-folder.jpg"_s));
    ASSERT_TRUE(QDir().mkpath(temp + u"target-folder/kept"_s));
    ASSERT_TRUE(QFile::link(temp + u"target-folder"_s, temp + u".unpacking-linked"_s));
    SetWrittenTime(temp + u"target-folder"_s, old);

    EXPECT_EQ(CUpdateDlg::RemoveStaleWorkFiles(temp, CUpdateDlg::kStaleWorkFileSeconds), 5);
    EXPECT_TRUE(QFileInfo::exists(temp + u"target-folder/kept"_s));
    QStringList expected =
        others +
        QStringList{fresh,          u"target"_s,  u"tmpjpg-linked.jpg"_s, u"tmpjpg-folder.jpg"_s,
                    freshStoreFile, freshStaging, u"target-folder"_s,     u".unpacking-linked"_s};
    expected.sort();
    QStringList left =
        QDir(temp).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(OnlineStore, UpdateResultCodesBecomeFrameCommandsByTheUpdateMode)
{
    QStringList commands;
    QObject::connect(frame, &CMainFrame::stringCommandExecuted,
                     [&](const QString& command) { commands << command; });
    CUpdateDlg* worker = frame->UpdateDlg();
    for (const QString& mode : {u"Auto"_s, u"Manual"_s, QString()}) {
        for (int code : {1, 2, 5, 6, 7}) {
            theApp.g_strUpdateMode = mode;
            worker->OnUpdateProgress(code);
        }
    }
    // A command posted after them is executed after them.
    const QString marker = u"TestMarker:"_s;
    theApp.PostFrameStringCommand(marker, marker);
    ASSERT_TRUE(WaitUntil([&] { return commands.contains(marker); }, 60000));
    EXPECT_EQ(commands.takeLast(), marker);
    EXPECT_EQ(commands,
              QStringList({u"AutoPelkSoftUpdate:"_s, u"ManualPelkSoftUpdate:"_s,
                           u"ManualPelkSoftNoUpdate:"_s, u"ManualPelkSoftNotConnected:"_s,
                           u"ManualPelkSoftNetException:"_s, u"ManualPelkSoftNoPrdID:"_s}));
    theApp.g_strUpdateMode.clear();
}

} // namespace
