// The main window's link to the downloader: status files, the outgoing mailbox, the
// download-and-play watcher, the command mailboxes of other windows, dropped files, and the
// whole road with the real downloader against a loopback server.
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/inputnetadressdlg.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/mycaptionbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"
#include "support/wavetestutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kIdle = u"速度:0000 KB/s 进度:0000%"_s;

class Link : public ::testing::Test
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
        ASSERT_TRUE(QDir().mkpath(theApp.g_strDownloaderStatusFolder));
        ASSERT_TRUE(QDir().mkpath(theApp.g_strCacheFolder));
    }
    void TearDown() override
    {
        theApp.KillProcesses(theApp.g_strDownloaderPath);
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A status file in the downloader's layout, with `bounds` as lines 11 on.
    QByteArray Status(const QString& percent,
                      const QString& bounds = u"1000\n9223372036854775807"_s,
                      const QString& media = QString(), const QString& marker = u"m1"_s,
                      const QString& total = u"50000"_s, const QString& state = u"1"_s) const
    {
        const QString path = media.isEmpty() ? theApp.g_strCacheFolder + u"/pelksoft.mp4"_s : media;
        return (path + u"\n"_s + total + u"\n1000\n1\n"_s + percent + u"\n10240\n"_s + state +
                u"\n200\n1\n"_s + marker + u"\n"_s + bounds + u"\n"_s)
            .toUtf8();
    }
    QString StatusPath(const QString& name) const
    {
        return theApp.g_strDownloaderStatusFolder + name;
    }
    // The message waiting to be shown, or the one the message bar shows.
    QString ToldMessage() const
    {
        return theApp.g_strTimedMessageText.isEmpty() ? frame->CaptionBar()->Text()
                                                      : theApp.g_strTimedMessageText;
    }

    QTemporaryDir dir;
    CManualClock clock;
    CVelmoraDoc* document = nullptr;
    CMainFrame* frame = nullptr;
};

TEST_F(Link, StatusFilesAreFoundAndReadByTable)
{
    struct Case
    {
        const char* what;
        QList<std::pair<QString, QByteArray>> files; // name below the status folder, content
        QString found;                               // file chosen, empty for none
        QString text;                                // the download text after one poll
        int percent;
        qint64 bound;
        bool busyAfter; // g_strNetPlayBusy still set
    };
    const QByteArray nine = "a\nb\nc\nd\ne\nf\ng\nh\ni\n";
    const QString outside = QDir::tempPath() + u"/elsewhere.mp4"_s;
    // Real folders, so that only the rule (not a missing folder) can refuse them.
    const QString sibling = theApp.g_strCacheFolder + u"2/x.mp4"_s;
    const QString below = theApp.g_strCacheFolder + u"/sub/x.mp4"_s;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sibling).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(below).absolutePath()));
    const QList<Case> cases = {
        {"empty folder", {}, u""_s, kIdle, -1, -1, true},
        {"one file is never read", {{u"5.data"_s, Status(u"45.6"_s)}}, u""_s, kIdle, -1, -1, true},
        {"stray names and sub-folders are passed over",
         {{u"abc.data"_s, "x"},
          {u"x.tmp"_s, "x"},
          {u"sub/1.data"_s, "x"},
          {u"7.data"_s, Status(u"1.0"_s)},
          {u"40.data"_s, Status(u"45.6"_s, u"500\n400\n900"_s)}},
         u"7.data"_s,
         u"速度:10 KB/s 进度:1.0%"_s,
         1,
         1000,
         true},
        {"lowest number, not lowest text",
         {{u"10.data"_s, Status(u"2.0"_s)}, {u"3.data"_s, Status(u"45.6"_s, u"500\n400\n900"_s)}},
         u"3.data"_s,
         u"速度:10 KB/s 进度:45.6%"_s,
         45,
         400,
         true},
        {"short file waits",
         {{u"1.data"_s, nine}, {u"2.data"_s, Status(u"3.0"_s)}},
         u"1.data"_s,
         u"速度:0000 KB/s  进度:0000%"_s,
         -1,
         -1,
         true},
        {"97.5 ends the busy state",
         {{u"1.data"_s, Status(u"97.5"_s)}, {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:0 KB/s 进度:100%"_s,
         97,
         1000,
         false},
        {"100 is a hundred",
         {{u"1.data"_s, Status(u"100"_s)}, {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:0 KB/s 进度:100%"_s,
         100,
         1000,
         false},
        {"a single bound gives 0",
         {{u"1.data"_s, Status(u"5.0"_s, u"700"_s)}, {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:10 KB/s 进度:5.0%"_s,
         5,
         0,
         true},
        {"a falling list gives 0",
         {{u"1.data"_s, Status(u"5.0"_s, u"900\n800"_s)}, {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:10 KB/s 进度:5.0%"_s,
         5,
         0,
         true},
        {"a path outside the cache folder is refused",
         {{u"1.data"_s, Status(u"50.0"_s, u"1000\n9223372036854775807"_s, outside)},
          {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:0000 KB/s  进度:0000%"_s,
         -1,
         -1,
         true},
        {"a sibling folder with the cache folder's name as prefix is refused",
         {{u"1.data"_s, Status(u"50.0"_s, u"1000\n9223372036854775807"_s, sibling)},
          {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:0000 KB/s  进度:0000%"_s,
         -1,
         -1,
         true},
        {"a file above the bound is not read",
         {{u"1.data"_s, Status(u"50.0"_s) + QByteArray(64 * 1024, ' ')}, {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:0000 KB/s  进度:0000%"_s,
         -1,
         -1,
         true},
        {"a sub-folder of the cache folder is refused",
         {{u"1.data"_s, Status(u"50.0"_s, u"1000\n9223372036854775807"_s, below)},
          {u"2.data"_s, ""}},
         u"1.data"_s,
         u"速度:0000 KB/s  进度:0000%"_s,
         -1,
         -1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(theApp.g_strDownloaderStatusFolder).removeRecursively();
        QDir().mkpath(theApp.g_strDownloaderStatusFolder);
        for (const auto& [name, bytes] : c.files)
            Write(StatusPath(name), bytes);
        frame->m_nStatusFilesToSkip = -1;
        frame->m_nDownloadedBound = -1;
        theApp.g_nDownloadPercent = -1;
        theApp.g_nDownloadTotalBytes = 0;
        theApp.g_strNetPlayBusy = u"true"_s;
        theApp.g_strDownloadInfoText = u"速度:0000 KB/s  进度:0000%"_s;

        EXPECT_EQ(frame->FindDownloaderStatusFile(),
                  c.found.isEmpty() ? QString() : StatusPath(c.found));
        frame->PollDownloaderStatus();
        EXPECT_EQ(theApp.g_strDownloadInfoText, c.text);
        EXPECT_EQ(theApp.g_nDownloadPercent, c.percent);
        EXPECT_EQ(frame->m_nDownloadedBound, c.bound);
        EXPECT_EQ(!theApp.g_strNetPlayBusy.isEmpty(), c.busyAfter);
        if (c.percent >= 0) {
            EXPECT_EQ(theApp.g_nDownloadTotalBytes, 50000);
            EXPECT_EQ(frame->m_strStatusMarker, u"m1"_s);
            EXPECT_EQ(frame->RibbonStatusBar()->ElementText(ID_DOWNLOAD_INFO), c.text);
        }
        if (!c.found.isEmpty() && c.text != u"速度:0000 KB/s  进度:0000%"_s)
            EXPECT_FALSE(QFileInfo::exists(StatusPath(c.found))) << "a read file is removed";
    }

    // The short file is retried, then dropped so the newer one is read.
    QDir(theApp.g_strDownloaderStatusFolder).removeRecursively();
    QDir().mkpath(theApp.g_strDownloaderStatusFolder);
    Write(StatusPath(u"1.data"_s), nine);
    Write(StatusPath(u"2.data"_s), Status(u"8.0"_s));
    Write(StatusPath(u"3.data"_s), "");
    for (int poll = 0; poll < 3; ++poll)
        frame->PollDownloaderStatus();
    EXPECT_TRUE(QFileInfo::exists(StatusPath(u"1.data"_s)));
    frame->PollDownloaderStatus();
    EXPECT_FALSE(QFileInfo::exists(StatusPath(u"1.data"_s)));
    frame->PollDownloaderStatus();
    EXPECT_EQ(theApp.g_nDownloadPercent, 8);
}

TEST_F(Link, StartUpSkipsFourStatusFilesAndIdleStatusResets)
{
    theApp.g_nDownloadTotalBytes = 0;
    for (int n = 1; n <= 6; ++n)
        Write(StatusPath(QString::number(n) + u".data"_s), Status(QString::number(n) + u".0"_s));
    for (int poll = 0; poll < 4; ++poll)
        frame->PollDownloaderStatus();
    EXPECT_FALSE(QFileInfo::exists(StatusPath(u"4.data"_s)));
    EXPECT_EQ(theApp.g_nDownloadTotalBytes, 0) << "skipped files are not read";
    frame->PollDownloaderStatus();
    EXPECT_EQ(theApp.g_nDownloadPercent, 5);

    // No status file for more than five polls stops the activity.
    frame->m_nStatusMissTicks = 0;
    QDir(theApp.g_strDownloaderStatusFolder).removeRecursively();
    for (int poll = 0; poll < 6; ++poll)
        frame->PollDownloaderStatus();
    EXPECT_EQ(frame->m_nDownloadActivity, 0);
    EXPECT_EQ(theApp.g_strDownloadInfoText, kIdle);
}

// After a request, reports of earlier downloads are dropped and the new one's are read at once,
// however few it writes before it ends.
TEST_F(Link, RequestSkipsOnlyEarlierReports)
{
    struct Report
    {
        QString marker, percent, total, bound, state; // no bound: the report ends at line 10
    };
    struct Case
    {
        const char* what;
        QList<Report> before; // waiting in the folder at the request
        QList<Report> after;
        bool plays;
        QString message;
    };
    const Report earlier{u"m0"_s, u"45.6"_s, u"50000"_s, u"20000"_s, u"1"_s};
    const Report done{u"m1"_s, u"100"_s, u"50000"_s, u"50000"_s, u"2"_s};
    const Report oneByte{u"m1"_s, u"100"_s, u"1"_s, u"1"_s, u"2"_s};
    const Report failed{u"m1"_s, u"0.0"_s, u"0"_s, u"0"_s, u"3"_s};
    const Report failedNoBounds{u"m1"_s, u"0.0"_s, u"0"_s, {}, u"3"_s};
    const Report earlierStopped{u"m0"_s, u"45.6"_s, u"50000"_s, u"20000"_s, u"4"_s};
    const QList<Case> cases = {
        {"a download that ended at once", {earlier}, {done, done}, true, {}},
        {"one byte", {}, {oneByte, oneByte}, true, {}},
        {"a failed download", {earlier}, {failed, failed}, false, u"网络视频下载失败！"_s},
        {"a failed download's report of ten lines",
         {earlier},
         {failedNoBounds, failedNoBounds},
         false,
         u"网络视频下载失败！"_s},
        {"the earlier download, stopped, never plays",
         {earlier},
         {earlierStopped, earlierStopped, earlierStopped, earlierStopped, earlierStopped,
          earlierStopped},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(theApp.g_strDownloaderStatusFolder).removeRecursively();
        QDir().mkpath(theApp.g_strDownloaderStatusFolder);
        theApp.g_strNetPlayRequest.clear();
        theApp.g_strTimedMessageText.clear();
        frame->CaptionBar()->SetText(QString());
        theApp.g_nDownloadTotalBytes = 0;
        theApp.g_strDownloadPercentText.clear();
        frame->m_strPlayedMarker = u"played"_s;
        frame->m_strStatusMarker.clear();
        int n = 1;
        auto write = [&](const Report& r) {
            QByteArray bytes = Status(
                r.percent, r.bound.isEmpty() ? QString() : r.bound + u"\n9223372036854775807"_s, {},
                r.marker, r.total, r.state);
            if (r.bound.isEmpty())
                bytes.chop(1); // the empty line where the bounds would be
            Write(StatusPath(QString::number(n++) + u".data"_s), bytes);
        };
        for (const Report& r : c.before)
            write(r);
        frame->StartDownloadAndPlayWatch();
        for (const Report& r : c.after)
            write(r);
        for (int poll = 0; poll < 8; ++poll) {
            frame->PollDownloaderStatus();
            frame->OnDownloaderTimer(TIMER_DL_AND_PLAY);
        }
        EXPECT_EQ(theApp.g_strNetPlayRequest == u"PelkEnglishPlayNetFile:"_s, c.plays);
        EXPECT_EQ(frame->m_strPlayedMarker, c.plays ? u"m1"_s : u"played"_s);
        if (!c.plays) { // a hand-over may tell that this test has no downloader to start
            EXPECT_EQ(ToldMessage(), c.message);
        }
        EXPECT_EQ(frame->Timers().IsRunning(TIMER_DL_AND_PLAY), !c.plays && c.message.isEmpty());
        frame->Timers().KillTimer(TIMER_DL_AND_PLAY);
    }
}

TEST_F(Link, MailboxSendsOneCommandOnlyWhenTheLastWasTaken)
{
    const QString command = theApp.g_strToDownloaderCommandPath;
    const QString mark = theApp.g_strToDownloaderMarkPath;
    frame->m_arrDownloaderQueue = {u""_s, u"x"_s, u"StopAllDownloadTask: "_s,
                                   u"ShowPelkSoftDownloader: "_s};
    frame->SendNextDownloaderCommand();
    QFile file(command);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("StopAllDownloadTask: ")) << "no line end added";
    file.close();
    EXPECT_TRUE(QFileInfo::exists(mark));

    // Not taken yet: nothing more goes out.
    QFile::remove(command);
    frame->SendNextDownloaderCommand();
    EXPECT_FALSE(QFileInfo::exists(command));
    QFile::remove(mark);
    frame->SendNextDownloaderCommand();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ShowPelkSoftDownloader: "));
    file.close();

    // Only short entries left: the queue is emptied and nothing written.
    QFile::remove(command);
    QFile::remove(mark);
    frame->SendNextDownloaderCommand();
    EXPECT_TRUE(frame->m_arrDownloaderQueue.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(command));

    // The reverse command file is read and removed.
    Write(theApp.g_strFromDownloaderCommandPath, "hello\r\nmore\n");
    frame->ReadDownloaderCommandFile();
    EXPECT_EQ(frame->m_strDownloaderReply, u"hello"_s);
    EXPECT_FALSE(QFileInfo::exists(theApp.g_strFromDownloaderCommandPath));
}

// The start-up step removes what an earlier run left in the mailboxes, never a command this run
// has written: the one-second poll may come first, and the downloader it started has not taken
// the command yet.
TEST_F(Link, StartUpRemovesOnlyAnEarlierRunsMailboxFiles)
{
    const QString command = theApp.g_strToDownloaderCommandPath;
    const QString mark = theApp.g_strToDownloaderMarkPath;
    Write(command, "x");
    Write(theApp.g_strFromDownloaderMarkPath, "");
    frame->CleanUpDownloaderLink();
    EXPECT_FALSE(QFileInfo::exists(command));
    EXPECT_FALSE(QFileInfo::exists(theApp.g_strFromDownloaderMarkPath));
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_REPLACE_DOWNLOADER));

    frame->m_arrDownloaderQueue = {u"ShowPelkSoftDownloader: "_s};
    frame->OnTimer(TIMER_POLL); // before the start-up step, as real timers of one period may
    ASSERT_TRUE(QFileInfo::exists(mark));
    clock.Advance(1000); // the start-up step, then the poll
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_STARTUP));
    QFile file(command);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the command waits for the downloader";
    EXPECT_EQ(file.readAll(), QByteArray("ShowPelkSoftDownloader: "));
    EXPECT_TRUE(QFileInfo::exists(mark));
}

TEST_F(Link, WaitingNewDownloaderReplacesTheOldOne)
{
    Write(theApp.g_strDownloaderPath, "old");
    Write(theApp.g_strNewDownloaderPath, "new");
    clock.Advance(1000); // the start-up step
    EXPECT_EQ(frame->Timers().Interval(TIMER_REPLACE_DOWNLOADER), 6000);
    EXPECT_TRUE(QFileInfo::exists(theApp.g_strNewDownloaderPath));
    clock.Advance(6000);
    EXPECT_FALSE(QFileInfo::exists(theApp.g_strNewDownloaderPath));
    QFile file(theApp.g_strDownloaderPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new"));
}

TEST_F(Link, ReplacementThatCannotBeMadeLeavesTheOldDownloader)
{
    // A damaged update left a folder where the new program should be: nothing is replaced.
    Write(theApp.g_strDownloaderPath, "old");
    ASSERT_TRUE(QDir().mkpath(theApp.g_strNewDownloaderPath));
    Write(theApp.g_strNewDownloaderPath + u"/part"_s, "x");
    clock.Advance(1000);
    clock.Advance(6000);
    QFile file(theApp.g_strDownloaderPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old"));
    EXPECT_TRUE(QFileInfo(theApp.g_strNewDownloaderPath + u"/part"_s).isFile());
}

TEST_F(Link, WatcherHandsTheDownloadToPlaybackAtItsShare)
{
    auto tick = [this] { frame->OnDownloaderTimer(TIMER_DL_AND_PLAY); };
    // The command alone is queued, or already in the mailbox, which takes it at once when free.
    auto queuedOrSent = [this](const QString& command) {
        QFile sent(theApp.g_strToDownloaderCommandPath);
        const QByteArray mailbox = sent.open(QIODevice::ReadOnly) ? sent.readAll() : QByteArray();
        const QString queued = frame->m_arrDownloaderQueue.join(QString());
        return queued == command || (queued.isEmpty() && mailbox == command.toUtf8());
    };
    frame->StartDownloadAndPlayWatch();
    theApp.g_bMayRestartDownloader = 1;
    // Still skipping, or no size yet: it waits.
    tick();
    EXPECT_EQ(frame->m_bNetPlayStarted, 0);
    frame->m_nStatusFilesToSkip = -1;
    frame->m_strStatusMediaPath = theApp.g_strCacheFolder + u"/pelksoft.mp4"_s;
    frame->m_strStatusMarker = u"m1"_s;
    theApp.g_nDownloadTotalBytes = 5000000;
    theApp.g_nDownloadPercent = 1;
    frame->m_nDownloadedBound = 50000;
    tick();
    EXPECT_EQ(frame->m_bNetPlayStarted, 1);
    EXPECT_EQ(theApp.g_strNetPlayBusy, u"true"_s);
    EXPECT_TRUE(queuedOrSent(u"Delete0N1DownloaderTask: "_s));
    EXPECT_EQ(frame->m_nBufferPercent, 50);
    EXPECT_EQ(theApp.g_strPlayStateText, u"缓冲:50%"_s);
    EXPECT_EQ(theApp.g_strCurMediaName, u"pelksoft.mp4"_s);
    frame->m_arrDownloaderQueue.clear();
    clock.Advance(1999);
    EXPECT_EQ(frame->m_arrDownloaderQueue.join(QString()), QString());
    clock.Advance(1);
    // Queued again, and maybe already sent by the poll of the same second.
    QFile sent(theApp.g_strToDownloaderCommandPath);
    const QByteArray mailbox = sent.open(QIODevice::ReadOnly) ? sent.readAll() : QByteArray();
    EXPECT_TRUE(frame->m_arrDownloaderQueue.contains(u"Delete0N1DownloaderTask: "_s) ||
                mailbox == "Delete0N1DownloaderTask: ");

    // 5 % downloaded: one restart, then none for a minute.
    frame->m_arrDownloaderQueue.clear();
    theApp.g_nDownloadPercent = 5;
    frame->m_nDownloadedBound = 100000;
    QFile::remove(theApp.g_strToDownloaderCommandPath);
    QFile::remove(theApp.g_strToDownloaderMarkPath);
    tick();
    EXPECT_TRUE(queuedOrSent(u"RestartPelkSoftDownloader: "_s));
    EXPECT_EQ(frame->Timers().Interval(TIMER_MAY_RESTART_DOWNLOADER), 60000);
    EXPECT_EQ(theApp.g_strNetPlayRequest, u"PelkEnglishPlayNetFile:"_s);
    EXPECT_EQ(frame->m_strPlayedMarker, u"m1"_s);
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_DL_AND_PLAY));

    // The same marker again never plays twice, and the wait gives up after a minute.
    theApp.g_strNetPlayRequest.clear();
    frame->StartDownloadAndPlayWatch();
    frame->m_nStatusFilesToSkip = -1;
    for (int i = 0; i < 59; ++i)
        tick();
    EXPECT_TRUE(theApp.g_strNetPlayRequest.isEmpty());
    EXPECT_TRUE(frame->Timers().IsRunning(TIMER_DL_AND_PLAY));
    tick();
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_DL_AND_PLAY));
    EXPECT_EQ(ToldMessage(), u"网络视频下载超时！"_s);

    // A download that is no media ends the watch.
    frame->StartDownloadAndPlayWatch();
    frame->m_nStatusFilesToSkip = -1;
    frame->m_strStatusMarker = u"m2"_s;
    frame->m_strStatusMediaPath = theApp.g_strCacheFolder + u"/notes.txt"_s;
    tick();
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_DL_AND_PLAY));
}

TEST_F(Link, BufferingEndsOnlyWhenItsTargetHasArrived)
{
    theApp.g_nMediaLength = 120000;
    theApp.g_nDownloadTotalBytes = 6000000;
    EXPECT_EQ(frame->GetBufferTarget(), 100000);
    theApp.g_nMediaLength = 9000;
    EXPECT_EQ(frame->GetBufferTarget(), 20971520);

    // Enough is the share of the file up to the play time plus the target (100000 here).
    struct Sufficient
    {
        const char* what;
        qint64 time, length, total, held;
        qint64 playerTime;
        bool enough;
    } const sufficient[] = {
        {"half way, exactly enough", 60000, 120000, 6000000, 3100000, 60000, true},
        {"half way, one byte short", 60000, 120000, 6000000, 3099999, 60000, false},
        {"the target alone at the start", 0, 120000, 6000000, 99999, 5000, false},
        {"a time before the start counts as the start", -500, 120000, 6000000, 100000, 5000, true},
        {"15 s before the end still needs its bytes", 105000, 120000, 6000000, 5349999, 105000,
         false},
        {"the last 15 s need nothing", 105001, 120000, 6000000, 0, 105001, true},
        {"an unknown length needs nothing", 60000, 0, 6000000, 0, 60000, true},
        {"the player's first 3 s need nothing", 60000, 120000, 6000000, 0, 2999, true},
        {"a large file far in", 3600000, 7200000, 8000000000, 4133333333, 3600000, true},
        {"a large file far in, short", 3600000, 7200000, 8000000000, 4133333332, 3600000, false},
    };
    for (const Sufficient& c : sufficient) {
        SCOPED_TRACE(c.what);
        theApp.g_nMediaLength = c.length;
        theApp.g_nDownloadTotalBytes = c.total;
        frame->m_nDownloadedBound = c.held;
        EXPECT_EQ(frame->IsBufferSufficient(c.time, c.playerTime, 200000), c.enough);
    }
    theApp.g_strDownloadPercentText = u"100"_s;
    EXPECT_TRUE(frame->IsBufferSufficient(60000, 60000, 200000)) << "a whole download";
    theApp.g_strDownloadPercentText.clear();
    theApp.g_nMediaLength = 120000;
    theApp.g_nDownloadTotalBytes = 6000000;

    theApp.g_bMayRestartDownloader = 0;
    frame->m_nBufferStartBound = 500000;
    frame->m_nDownloadedBound = 100000; // fell below the start after a restart
    frame->Timers().SetTimer(TIMER_BUFFERING, 1000);
    frame->OnDownloaderTimer(TIMER_BUFFERING);
    EXPECT_EQ(frame->m_nBufferPercent, 0);
    EXPECT_TRUE(frame->Timers().IsRunning(TIMER_BUFFERING));
    frame->m_nDownloadedBound = 550000;
    frame->OnDownloaderTimer(TIMER_BUFFERING);
    EXPECT_EQ(theApp.g_strPlayStateText, u"缓冲:50%"_s);
    frame->m_nDownloadedBound = 600000;
    frame->OnDownloaderTimer(TIMER_BUFFERING);
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_BUFFERING));
    EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s);

    // Buffering that the progress timer begins counts from the bound held then, not from an
    // older start: it waits instead of reopening the file at once.
    frame->m_nBufferStartBound = 0;
    frame->m_nDownloadedBound = 650000;
    frame->StartBufferingWhilePlaying();
    EXPECT_EQ(theApp.g_strPlayState, u"OnBuffering"_s);
    frame->OnDownloaderTimer(TIMER_BUFFERING);
    EXPECT_EQ(frame->m_nBufferPercent, 0);
    EXPECT_TRUE(frame->Timers().IsRunning(TIMER_BUFFERING));
    frame->m_nDownloadedBound = 750000;
    frame->OnDownloaderTimer(TIMER_BUFFERING);
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_BUFFERING));
    EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s);

    // A partly downloaded file that stops: eight still polls, then a minute's wait, then reset.
    theApp.g_strNetPlayBusy.clear();
    theApp.g_strCurMediaPath = theApp.g_strCacheFolder + u"/a.mp4.td"_s;
    ASSERT_EQ(theApp.IsDownloadTempFile(theApp.g_strCurMediaPath), 1);
    frame->m_nLastPlayTime = frame->PlayerPane()->PlayerDlg().Player().GetTime();
    for (int i = 0; i < 8; ++i)
        frame->CheckPlaybackStall();
    EXPECT_TRUE(frame->Timers().IsRunning(TIMER_TEMP_FILE_WAIT));
    for (int i = 0; i < 59; ++i)
        frame->OnDownloaderTimer(TIMER_TEMP_FILE_WAIT);
    EXPECT_EQ(theApp.g_strPlayState, u"OnBuffering"_s);
    EXPECT_EQ(theApp.g_strPlayStateText, u"缓冲:98%"_s);
    // The reset opens the file again where it stopped.
    frame->OnDownloaderTimer(TIMER_TEMP_FILE_WAIT);
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_TEMP_FILE_WAIT));
    EXPECT_EQ(theApp.g_strPlayState, u"OnPlay"_s);

    // A download-and-play file that stops: ten still polls fall back to buffering.
    theApp.g_strNetPlayBusy = u"true"_s;
    theApp.g_strPlayState = u"OnPlay"_s;
    frame->m_nDownloadedBound = 700000;
    for (int i = 0; i < 10; ++i)
        frame->CheckPlaybackStall();
    EXPECT_EQ(theApp.g_strPlayState, u"OnBuffering"_s);
    EXPECT_EQ(theApp.g_strPlayStateText, u"正在缓冲..."_s);
    EXPECT_TRUE(frame->Timers().IsRunning(TIMER_BUFFERING));
    EXPECT_EQ(frame->m_nBufferStartBound, 700000);
}

TEST_F(Link, MailboxTextsRunOnceAndAreCleared)
{
    QSignalSpy executed(frame, &CMainFrame::stringCommandExecuted);
    theApp.g_arrNetSubtitleQueue.clear();
    struct Case
    {
        QString* slot;
        QString text;
        bool cleared;
    };
    const QList<Case> cases = {
        {&theApp.g_strPanCommand, u"MainFrameMiniMize:"_s, true},
        {&theApp.g_strPanCommand, u"x"_s, false},
        {&theApp.g_strNetPlayRequest, u"OnOpenNetmedia:"_s, true},
        {&theApp.g_strNetPlayRequest, u"Unknown:"_s, false},
        {&theApp.g_strNetSubtitleRequest, u"PelkEnglishGetNetSubtitles:"_s, true},
        {&theApp.g_strNetSubtitleRequest, u"PelkEnglishGetNetSubtitles"_s, false},
        {&theApp.g_strWordBrowserCommand, u"OnBnClickedButtonNextword:"_s, true},
        {&theApp.g_strWordBrowserCommand, u"OnBnClickedButtonSomething:"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        *c.slot = c.text;
        frame->PollCommandMailboxes();
        EXPECT_EQ(c.slot->isEmpty(), c.cleared);
        frame->PollCommandMailboxes();
        c.slot->clear();
    }
    ASSERT_EQ(executed.size(), 1) << "the cloud view's command ran once";
    EXPECT_EQ(executed.at(0).at(0).toString(), u"MainFrameMiniMize:"_s);
    EXPECT_TRUE(frame->NetAddressBar()->isVisible());
    EXPECT_EQ(frame->NetAddressBar()->m_nIdleCount, 6);
    EXPECT_EQ(frame->NetAddressBar()->width(), theApp.g_nScreenWidth / 2 + 50);
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_BATCH_SUBTITLE)) << "an empty batch never starts";
}

TEST_F(Link, BatchCountsThroughItsVideosAndEnds)
{
    const QString a = dir.filePath(u"a.mp4"_s), b = dir.filePath(u"b.mp4"_s);
    Write(a, QByteArray(70000, 'a'));
    Write(b, QByteArray(70000, 'b'));
    theApp.g_arrNetSubtitleQueue = {a, b};
    theApp.g_strNetSubtitleRequest = u"PelkEnglishGetNetSubtitles:"_s;
    frame->PollCommandMailboxes();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"有2个视频需要获取字幕......"_s);
    EXPECT_EQ(frame->Timers().Interval(TIMER_BATCH_SUBTITLE), 1000);
    QStringList messages;
    for (int step = 0; step < 5; ++step) {
        frame->OnDownloaderTimer(TIMER_BATCH_SUBTITLE);
        messages << theApp.g_strTimedMessageText;
        if (!frame->Timers().IsRunning(TIMER_BATCH_SUBTITLE))
            break;
        EXPECT_EQ(frame->Timers().Interval(TIMER_BATCH_SUBTITLE), 3000) << "a miss waits 3 s";
    }
    EXPECT_EQ(messages, (QStringList{u"a.mp4----没有匹配到字幕！"_s, u"b.mp4----没有匹配到字幕！"_s,
                                     u"全部字幕处理完成。"_s}));
}

TEST_F(Link, DroppedMediaAreQueuedAndPlayed)
{
    QSignalSpy executed(frame, &CMainFrame::stringCommandExecuted);
    const QString a = dir.filePath(u"a.mp4"_s), b = dir.filePath(u"b.txt"_s),
                  c = dir.filePath(u"c.mp3"_s);
    for (const QString& f : {a, b, c})
        Write(f, "x");
    theApp.g_strNetPlayBusy = u"true"_s;
    theApp.g_nDownloadTotalBytes = 9;
    frame->OnDropFiles({a, b, u" "_s + c + u" "_s});
    EXPECT_EQ(theApp.g_arrPlayQueue, (QStringList{a, c}));
    EXPECT_EQ(theApp.g_nPlayQueueIndex, -1);
    EXPECT_TRUE(theApp.g_strNetPlayBusy.isEmpty());
    EXPECT_EQ(theApp.g_nDownloadTotalBytes, 0);
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed.at(0).at(0).toString(), u"PelkSoftPlayerPlayLocalFile:"_s);

    // A folder stops the drop with the folder message; with nothing queued nothing plays.
    theApp.g_nPlayQueueIndex = 4;
    frame->OnDropFiles({dir.path(), a});
    EXPECT_TRUE(theApp.g_arrPlayQueue.isEmpty());
    EXPECT_EQ(theApp.g_nPlayQueueIndex, 4);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"不支持文件夹拖放！"_s);
    EXPECT_EQ(executed.size(), 1);

    // The frame's own drop event takes the files the same way.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(c), QUrl::fromLocalFile(b)});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    frame->dropEvent(&drop);
    EXPECT_EQ(theApp.g_arrPlayQueue, QStringList{c});
    EXPECT_EQ(executed.size(), 2);
    delete mime;

    // The cursor follows the full-screen controls flag, however often the message comes.
    theApp.g_bControlsShown = 0;
    frame->OnFullScreenControls();
    frame->OnFullScreenControls();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    theApp.g_bControlsShown = 1;
    frame->OnFullScreenControls();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Link, PlayNetFilePicksTheDownloadedFileByName)
{
    const QString cache = theApp.g_strCacheFolder;
    for (const char* name : {"a.mp4", "xpelksoft.mp4", "pelksoft.mp4", "notes.txt"})
        Write(cache + u"/"_s + QString::fromLatin1(name), "x");
    theApp.g_strCurMediaPath = cache + u"/pelksoft.mp4"_s;
    theApp.g_nPlayQueueIndex = 0;
    theApp.g_strNetPlayRequest = u"PelkEnglishPlayNetFile:"_s;
    frame->PollCommandMailboxes();
    EXPECT_TRUE(theApp.g_strNetPlayRequest.isEmpty());
    EXPECT_EQ(theApp.g_arrPlayQueue.size(), 3);
    ASSERT_GE(theApp.g_nPlayQueueIndex, 0);
    EXPECT_EQ(theApp.g_arrPlayQueue.at(theApp.g_nPlayQueueIndex), cache + u"/pelksoft.mp4"_s);
    EXPECT_EQ(theApp.g_strNetMediaPath, cache + u"/pelksoft.mp4"_s);
    EXPECT_EQ(theApp.g_strNetPlayBusy, u"true"_s);

    // The downloaded file has gone: nothing unrelated plays.
    QFile::remove(cache + u"/pelksoft.mp4"_s);
    theApp.g_strNetMediaPath.clear();
    theApp.g_strCurMediaPath = cache + u"/pelksoft.mp4"_s;
    theApp.g_strNetPlayRequest = u"PelkEnglishPlayNetFile:"_s;
    frame->PollCommandMailboxes();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"播放文件不存在！"_s);
    EXPECT_TRUE(theApp.g_strNetMediaPath.isEmpty());
}

TEST_F(Link, ADownloadedFileBesideTheCatalogueIsNotListedUnderATalk)
{
    const QString cache = theApp.g_strCacheFolder;
    Write(cache + u"/pelksoft.mp4"_s, "x");
    // The catalogue is listed: the tree's first root is a talk, not the current playlist.
    CLocalViewTree* tree = frame->PlayListPane()->Tree();
    tree->clear();
    QTreeWidgetItem* talk = tree->InsertItem(u"[1][T][S][x.mp4][1]"_s, CLocalViewTree::ImageTalk);
    theApp.g_strCurMediaPath = cache + u"/pelksoft.mp4"_s;
    theApp.g_strNetPlayRequest = u"PelkEnglishPlayNetFile:"_s;
    frame->PollCommandMailboxes();
    EXPECT_EQ(theApp.g_strNetMediaPath, cache + u"/pelksoft.mp4"_s);
    EXPECT_EQ(talk->childCount(), 0);
    EXPECT_EQ(CLocalViewTree::ItemImage(talk), CLocalViewTree::ImageTalk);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
}

// A download that fails at once is told at the first poll after the downloader's two reports of
// it, which it writes together: the request's two commands go out one a poll, as the mailbox
// asks, and nothing waits for the watch's own tick. The watch starts a millisecond before a poll,
// so its ticks fall just before the polls that read the reports. The downloader here is the
// test, on the frame's clock.
// A download that fails at once is told as soon as its reports are there: the stop-all goes out
// with the request, the download as soon as the downloader has taken the stop-all, and the
// failure as its two reports arrive. None of it waits for the one-second poll, whose clock
// stands still here.
TEST_F(Link, ADownloadThatFailsAtOnceIsToldAsItsReportsArrive)
{
    theApp.g_strStopOtherDownloads = u"true"_s;
    theApp.g_strLastDlAndPlayCommand =
        u"PelkSoftDlAndPlay:    http://127.0.0.1:9/missing.mp4    "_s + theApp.g_strCacheFolder +
        u"    pelksoft.mp4"_s;
    clock.Advance(3000); // the start-up step is over
    clock.Advance(999);
    const qint64 requested = clock.Now();
    frame->ExecuteCommandString(u"PelkSoftDlAndPlay:"_s, QString());
    // Takes the command in the mailbox as the downloader does, once it is there.
    auto take = [&](const QByteArray& head) {
        QByteArray text;
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (!QFileInfo::exists(theApp.g_strToDownloaderMarkPath))
                    return false;
                QFile command(theApp.g_strToDownloaderCommandPath);
                text = command.open(QIODevice::ReadOnly) ? command.readAll() : QByteArray();
                return true;
            },
            60000))
            << head.constData();
        QFile::remove(theApp.g_strToDownloaderCommandPath);
        QFile::remove(theApp.g_strToDownloaderMarkPath);
        EXPECT_TRUE(text.startsWith(head)) << text.constData();
    };
    take("StopAllDownloadTask:");
    take("PelkSoftDlAndPlay:");
    for (const char* name : {"1.data", "2.data"})
        Write(StatusPath(QString::fromLatin1(name)),
              Status(u"0.0"_s, u"0\n9223372036854775807"_s, {}, u"1-404"_s, u"0"_s, u"3"_s));
    const auto failed = [&] {
        return frame->RibbonStatusBar()->ElementText(ID_FILENAME_PANE) == u"网络视频下载失败！"_s;
    };
    EXPECT_TRUE(WaitUntil(failed, 60000))
        << frame->RibbonStatusBar()->ElementText(ID_FILENAME_PANE).toStdString();
    EXPECT_TRUE(frame->CaptionBar()->isVisibleTo(frame));
    EXPECT_EQ(frame->CaptionBar()->Text(), u"网络视频下载失败！"_s);
    EXPECT_EQ(clock.Now(), requested);
    EXPECT_FALSE(frame->Timers().IsRunning(TIMER_DL_AND_PLAY));
}

// The whole road: the request goes out through the mailbox, the real downloader fetches a
// slowly served video, the status bar follows it, and playback starts once its share is in.
TEST_F(Link, DownloadAndPlayWithTheRealDownloader)
{
    const QString built =
        qEnvironmentVariable("VELMORA_PROGRAM_DIR") + u"/Downloader/PelkSoftDownloader"_s;
    QDir().mkpath(QFileInfo(theApp.g_strDownloaderPath).absolutePath());
    ASSERT_TRUE(QFile::copy(built, theApp.g_strDownloaderPath)) << built.toStdString();

    const QString source = dir.filePath(u"source.mp4"_s);
    QByteArray errors;
    bool ok = true;
    RunTool(u"ffmpeg"_s,
            u"-hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=20 "
            "-f lavfi -i sine=frequency=440:duration=20 -c:v libx264 -b:v 1M -minrate 1M -maxrate "
            "1M -bufsize 500k -x264-params nal-hrd=cbr -pix_fmt yuv420p "
            "-c:a aac -movflags +faststart -shortest"_s.split(u' ') +
                QStringList{source},
            &errors, &ok);
    ASSERT_TRUE(ok) << errors.toStdString();
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    auto video = std::make_shared<const std::string>(bytes.constData(), size_t(bytes.size()));

    CLoopbackServer server;
    server.server.Get("/lesson.mp4", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, video, 16 * 1024, 60); // about 250 KB/s
    });

    theApp.g_strPlayState = u"OnStop"_s;
    theApp.g_strNetMediaPath.clear();
    theApp.g_strNetPlayBusy.clear();
    theApp.g_strDownloadPercentText.clear();
    theApp.g_nDownloadTotalBytes = 0;
    const QString cached = theApp.g_strCacheFolder + u"/pelksoft.mp4"_s;
    const QString command = u"PelkSoftDlAndPlay:    "_s +
                            QString::fromLatin1(server.Url("/lesson.mp4")) + u"    "_s +
                            theApp.g_strCacheFolder + u"    pelksoft.mp4"_s;
    frame->QueueDownloaderCommand(command);
    frame->StartDownloadAndPlayWatch();

    static const QRegularExpression moving(u"^速度:[1-9][0-9]* KB/s 进度:[0-9.]+%$"_s);
    bool progressShown = false;
    bool playing = false;
    QElapsedTimer elapsed;
    elapsed.start();
    CVlcPlayer& player = frame->PlayerPane()->PlayerDlg().Player();
    while (elapsed.elapsed() < 90000) {
        QTest::qWait(250);
        clock.Advance(250);
        const QString info = frame->RibbonStatusBar()->ElementText(ID_DOWNLOAD_INFO);
        progressShown = progressShown || moving.match(info).hasMatch();

        if (!playing && theApp.g_strPlayState == u"OnPlay"_s) {
            playing = true;
            // Handed over once 1/50 of the file was held, long before the end.
            EXPECT_GE(frame->m_nDownloadedBound, theApp.g_nDownloadTotalBytes / 50);
            EXPECT_LT(QFileInfo(cached).size(), qint64(bytes.size()));
            EXPECT_EQ(theApp.g_strNetMediaPath, cached);
        }
        if (playing && QFileInfo(cached).size() == bytes.size() &&
            theApp.g_strDownloadInfoText == u"速度:0 KB/s 进度:100%"_s)
            break;
    }
    EXPECT_TRUE(progressShown) << "speed and progress in the status bar";
    ASSERT_TRUE(playing) << theApp.g_strDownloadInfoText.toStdString();
    EXPECT_EQ(QFileInfo(cached).size(), qint64(bytes.size()));
    EXPECT_EQ(theApp.g_strDownloadInfoText, u"速度:0 KB/s 进度:100%"_s);
    EXPECT_TRUE(theApp.g_strNetPlayBusy.isEmpty()) << "a finished download ends the busy state";
    QElapsedTimer played;
    played.start();
    while (player.GetTime() <= 0 && played.elapsed() < 10000)
        QTest::qWait(100);
    EXPECT_GT(player.GetTime(), 0) << "the growing file plays";
    EXPECT_FALSE(frame->m_arrDownloaderQueue.contains(command)) << "sent through the mailbox";
}

} // namespace
