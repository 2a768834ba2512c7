// Parsing of the player's commands and the status-file layout, without starting the program.
#include "downloader/downloadercommand.h"
#include "downloader/downloaderservice.h"
#include "downloader/statusfilewriter.h"
#include "support/blockingpipe.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using Kind = CDownloaderCommand::Kind;

TEST(DownloaderCommand, ParsesAndChecksEachCommand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cache = dir.filePath(u"CacheFolder"_s);
    ASSERT_TRUE(QDir().mkpath(cache));
    const QString sep = u"    "_s;
    auto dl = [&](const QString& address, const QString& folder, const QString& name) -> QString {
        return u"PelkSoftDlAndPlay:"_s + sep + address + sep + folder + sep + name;
    };
    struct Case
    {
        QString text;
        Kind kind;
        bool refused;
        QString url;
        QString fileName;
    };
    const Case cases[] = {
        {dl(u"http://127.0.0.1:8080/a/b.mp4"_s, cache, u"pelksoft.mp4"_s), Kind::DlAndPlay, false,
         u"http://127.0.0.1:8080/a/b.mp4"_s, u"pelksoft.mp4"_s},
        // A typed address may hold blanks, even four in a row.
        {dl(u"https://example.org/my    talk.mp4"_s, cache + u'/', u"pelksoft.mp4"_s),
         Kind::DlAndPlay, false, u"https://example.org/my%20%20%20%20talk.mp4"_s,
         u"pelksoft.mp4"_s},
        // The name never leaves the cache folder.
        {dl(u"http://h/x.mp4"_s, cache, u"../../evil.mp4"_s), Kind::DlAndPlay, false,
         u"http://h/x.mp4"_s, u"evil.mp4"_s},
        {dl(u"http://h/x.mp4"_s, cache, u".."_s), Kind::DlAndPlay, false, u"http://h/x.mp4"_s,
         u"x.mp4"_s},
        {dl(u"http://h/"_s, cache, u".."_s), Kind::DlAndPlay, true, {}, {}},
        {dl(u"ftp://h/x.mp4"_s, cache, u"pelksoft.mp4"_s), Kind::DlAndPlay, true, {}, {}},
        {dl(u"file:///etc/passwd"_s, cache, u"pelksoft.mp4"_s), Kind::DlAndPlay, true, {}, {}},
        {dl(u"javascript:alert(1)"_s, cache, u"pelksoft.mp4"_s), Kind::DlAndPlay, true, {}, {}},
        {dl(u"http://h/x\n.mp4"_s, cache, u"pelksoft.mp4"_s), Kind::DlAndPlay, true, {}, {}},
        {dl(u"http://h/x\x7f.mp4"_s, cache, u"pelksoft.mp4"_s), Kind::DlAndPlay, true, {}, {}},
        // A folder that comes out as the cache folder once cleaned holds a control character.
        {dl(u"http://h/x.mp4"_s, cache + u"/\x01/.."_s, u"pelksoft.mp4"_s),
         Kind::DlAndPlay,
         true,
         {},
         {}},
        {dl(u"http://h/x.mp4"_s, dir.path(), u"pelksoft.mp4"_s), Kind::DlAndPlay, true, {}, {}},
        {dl(u"http://h/x.mp4"_s, cache + u"/../CacheFolder2"_s, u"a.mp4"_s),
         Kind::DlAndPlay,
         true,
         {},
         {}},
        {u"PelkSoftDlAndPlay:    http://h/x.mp4"_s, Kind::DlAndPlay, true, {}, {}},
        {u"StopAllDownloadTask: "_s, Kind::StopAll, false, {}, {}},
        {u"  Delete0N1DownloaderTask: "_s, Kind::DeleteFinished, false, {}, {}},
        {u"RestartPelkSoftDownloader: "_s, Kind::Restart, false, {}, {}},
        {u"ShowPelkSoftDownloader: \r\n"_s, Kind::Show, false, {}, {}},
        {u"PelkSoftUpdate: "_s, Kind::Update, true, {}, {}},
        // A command inside another text is not that command.
        {u"say StopAllDownloadTask: "_s, Kind::Unknown, true, {}, {}},
        {QString(), Kind::Unknown, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const CDownloaderCommand command = CDownloaderCommand::Parse(c.text, cache);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(!command.refusal.isEmpty(), c.refused) << command.refusal.toStdString();
        if (!c.refused && c.kind == Kind::DlAndPlay) {
            EXPECT_EQ(command.url, c.url);
            EXPECT_EQ(command.fileName, c.fileName);
            EXPECT_EQ(command.folder, cache);
        }
    }
}

TEST(DownloaderStatus, LinesFollowThePlayersLayout)
{
    CStatusFileWriter::Report r;
    r.path = u"/p/CacheFolder/pelksoft.mp4"_s;
    r.total = 2000;
    r.held = 999;
    r.speed = 4096;
    r.state = 1;
    r.httpStatus = 200;
    r.taskNumber = 3;
    r.active = true;
    r.marker = u"3-abc"_s;
    EXPECT_EQ(CStatusFileWriter::Lines(r),
              QStringList({u"/p/CacheFolder/pelksoft.mp4"_s, u"2000"_s, u"999"_s, u"3"_s, u"49.9"_s,
                           u"4096"_s, u"1"_s, u"200"_s, u"1"_s, u"3-abc"_s, u"999"_s,
                           u"9223372036854775807"_s}));

    struct Percent
    {
        qint64 held, total;
        bool finished;
        QString text;
    };
    const Percent percents[] = {
        {0, 0, false, u"0.0"_s},        {0, 1000, false, u"0.0"_s},
        {456, 1000, false, u"45.6"_s},  {9999, 10000, false, u"99.9"_s},
        {1000, 1000, false, u"99.9"_s}, {1000, 1000, true, u"100"_s},
        {5, 0, true, u"100"_s},         {4567, 100000, false, u"4.5"_s},
    };
    for (const Percent& p : percents)
        EXPECT_EQ(CStatusFileWriter::PercentText(p.held, p.total, p.finished), p.text)
            << p.held << "/" << p.total;
}

TEST(DownloaderStatus, FilesAreNumberedOnFromLeftoversAndCapped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(u"DownloaderData"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Two leftovers: numbering goes on after the highest, not after the first listed.
    for (const QString& name : {u"/41.data"_s, u"/7.data"_s}) {
        QFile left(folder + name);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }

    CStatusFileWriter writer(folder, dir.filePath(u"Work"_s));
    CStatusFileWriter::Report r;
    r.marker = u"m"_s;
    for (int i = 0; i < CStatusFileWriter::kMaxUnread + 5; ++i)
        ASSERT_TRUE(writer.Write(r));
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_EQ(names.size(), CStatusFileWriter::kMaxUnread);
    EXPECT_FALSE(names.contains(u"41.data"_s));
    EXPECT_FALSE(names.contains(u"7.data"_s));
    EXPECT_FALSE(names.contains(u"8.data"_s));
    // 42 .. 56 written, the oldest dropped.
    EXPECT_FALSE(names.contains(u"46.data"_s));
    EXPECT_TRUE(names.contains(u"47.data"_s));
    EXPECT_TRUE(QDir(dir.filePath(u"Work"_s)).isEmpty());
    QFile last(folder + u"/56.data"_s);
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_EQ(last.readAll().count('\n'), 12);
}

TEST(DownloaderLog, RefusedCommandsStayOneLineAndNoPasswordIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start());
    const QString cache = dir.filePath(u"CacheFolder"_s);
    const QString forged[] = {
        u"Nonsense\n2026-01-01 00:00:00 收到命令 \"forged\""_s,
        u"Nonsense\r\n2026-01-01 00:00:00 forged"_s,
        u"Nonsense\u2028forged"_s,
    };
    for (const QString& text : forged)
        service.Execute(text);
    // Port 9 (discard) is closed on loopback: the task fails at once, after it was logged.
    service.Execute(u"PelkSoftDlAndPlay:    http://learner:s3cret@127.0.0.1:9/a.mp4    "_s + cache +
                    u"    a.mp4"_s);
    service.Execute(u"Nonsense http://learner:s3cret@127.0.0.1:9/b.mp4"_s);

    QFile log(service.LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The start line, three refusals, the command and its task, the last refusal: one line each.
    ASSERT_EQ(lines.size(), 7) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[1].contains(u"Nonsense\\n2026-01-01"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(u"Nonsense\\r\\n2026"_s)) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(u"Nonsense\\x2028forged"_s)) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains(u"http://127.0.0.1:9/a.mp4"_s)) << lines[4].toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(u"2026-01-01"_s)) << line.toStdString();
    // Neither the log nor any file of the downloader's own holds the user name or password.
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("s3cret") || bytes.contains("learner"))
            << file.fileName().toStdString();
    }
}

TEST(DownloaderLog, NoShapeOfARefusedAddressLeavesItsUserInformation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start());
    const QString cache = dir.filePath(u"CacheFolder"_s);
    // "us_er" and "pa_ss" never appear in a temporary folder's name.
    const QString refused[] = {
        u"http:/us_er:pa_ss@127.0.0.1:18931/c.mp4"_s,
        u"//us_er:pa_ss@127.0.0.1:18931/c.mp4"_s,
        u"http://us_er:pa_ss/wo_rd@127.0.0.1:18931/c.mp4"_s,
        u"http:\\\\us_er:pa_ss@127.0.0.1:18931\\c.mp4"_s,
        u"http://us_er:pa_ss@127.0.0.1:18931\\c.mp4"_s,
        u"http://127.0.0.1:9\\us_er:pa_ss@127.0.0.1:18931/c.mp4"_s,
        u"us_er:pa_ss@127.0.0.1:18931/c.mp4"_s,
    };
    for (const QString& address : refused) {
        service.Execute(u"PelkSoftDlAndPlay:    "_s + address + u"    "_s + cache + u"    c.mp4"_s);
        service.Execute(u"PelkSoftDL:"_s + address + u"  "_s);
    }
    // Accepted: the authority ends at "?" and "#", so what follows is kept as given.
    service.Execute(u"PelkSoftDlAndPlay:    http://127.0.0.1:9?x=a@b/c.mp4    "_s + cache +
                    u"    c.mp4"_s);
    service.Execute(u"PelkSoftDlAndPlay:    http://127.0.0.1:9#x@b/c.mp4    "_s + cache +
                    u"    c.mp4"_s);

    QFile log(service.LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_FALSE(text.contains(u"us_er"_s) || text.contains(u"pa_ss"_s) ||
                 text.contains(u"wo_rd"_s))
        << text.toStdString();
    EXPECT_EQ(text.count(u"拒绝命令 \"PelkSoftDlAndPlay:…127.0.0.1:18931"_s), 7)
        << text.toStdString();
    EXPECT_EQ(text.count(u"拒绝命令 \"PelkSoftDL:…127.0.0.1:18931"_s), 7) << text.toStdString();
    EXPECT_TRUE(text.contains(u"收到命令 \"PelkSoftDlAndPlay:    http://127.0.0.1:9?x=a@b/c.mp4"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"收到命令 \"PelkSoftDlAndPlay:    http://127.0.0.1:9#x@b/c.mp4"_s))
        << text.toStdString();
}

TEST(DownloaderMailbox, ACommandFileThatIsNoRegularFileIsDroppedUnread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString box = dir.filePath(u"AppData/CommandExchange/Player2Downloader"_s);
    ASSERT_TRUE(QDir().mkpath(box));
    CBlockingPipe pipe(box + u"/command.data"_s);
    ASSERT_TRUE(pipe.IsMade());
    WriteFile(box + u"/commandcopy.data"_s, {});
    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start()); // takes the waiting command at once
    EXPECT_FALSE(pipe.HeldAReader());
    EXPECT_FALSE(QFileInfo::exists(box + u"/command.data"_s));
    EXPECT_FALSE(QFileInfo::exists(box + u"/commandcopy.data"_s));
    EXPECT_TRUE(ReadFile(service.LogPath()).contains("无法读取命令文件"));
}

// The watch is started before the mailbox is read, so each round it looks first: it finds the
// player gone while the command the player left last still waits, and must wait for it.
TEST(DownloaderPlayerWatch, ACommandLeftJustBeforeThePlayerEndsIsRunFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess player;
    player.start(u"sleep"_s, {u"600"_s});
    ASSERT_TRUE(player.waitForStarted(60000));
    CDownloaderService service(dir.path(), {});
    service.EndWithPlayer(player.processId());
    ASSERT_TRUE(service.Start());
    const QString box = dir.filePath(u"AppData/CommandExchange/Player2Downloader"_s);
    WriteFile(box + u"/command.data"_s, "Delete0N1DownloaderTask: ");
    WriteFile(box + u"/commandcopy.data"_s, {});
    player.kill();
    ASSERT_TRUE(player.waitForFinished(60000));

    const QByteArray ran = u"收到命令 \"Delete0N1DownloaderTask: \""_s.toUtf8();
    const QByteArray ended = u"播放器已退出"_s.toUtf8();
    QByteArray log;
    ASSERT_TRUE(WaitUntil(
        [&] {
            log = ReadFile(service.LogPath());
            return log.contains(ran) && log.contains(ended);
        },
        60000))
        << log.toStdString();
    EXPECT_LT(log.indexOf(ran), log.indexOf(ended)) << log.toStdString();
}

} // namespace
