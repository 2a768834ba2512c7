// Closing the program leaves no process of its own behind: the web engine's helpers and the
// hidden downloader end with it, whether it ends by the window's close button, by SIGTERM or
// because its last window closed with the exercise windows still open; a downloader with a
// download still running goes on until the download is done. The program runs as a process of
// its own (this test binary, started again, builds it as main does) under a window manager;
// this process adopts whatever it leaves behind, so the leftovers are its children.
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "playback/vlcplayer.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"
#include "support/videowindowutil.h"
#include "support/xtestinput.h"
#include "support/wavetestutil.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/exercisedlg.h"
#include "vocabulary/exerhistorydlg.h"
#include "vocabulary/wordmanagementview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const char kFolderVariable[] = "VELMORA_CLOSE_FOLDER";
const char kCaseVariable[] = "VELMORA_CLOSE_CASE";
const char kAddressVariable[] = "VELMORA_CLOSE_ADDRESS";

struct Process
{
    pid_t pid;
    QString name;
};

// A /proc stat file, "pid (name) state ppid ...", whose name may hold blanks and brackets: the
// name and the fields from the state on; no fields when it cannot be read.
struct ProcStat
{
    QString name;
    QStringList fields;
};

ProcStat ReadProcStat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLocal8Bit(file.readAll());
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.lastIndexOf(u')');
    if (open < 0 || close < open)
        return {};
    return {text.mid(open + 1, close - open - 1), text.mid(close + 2).split(u' ')};
}

// The live (not yet ended) children of this process.
QList<Process> LiveChildren()
{
    QList<Process> found;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const ProcStat stat = ReadProcStat(u"/proc/%1/stat"_s.arg(entry));
        if (stat.fields.size() < 2 || stat.fields[0] == u"Z"_s || stat.fields[1] != self)
            continue;
        found.append({pid, stat.name});
    }
    return found;
}

QStringList Names(const QList<Process>& processes)
{
    QStringList names;
    for (const Process& p : processes)
        names << u"%1 %2"_s.arg(p.pid).arg(p.name);
    return names;
}

bool CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target)
                                  : !(QDir().mkpath(QFileInfo(target).path()) &&
                                      QFile::copy(path, target)))
            return false;
    }
    return true;
}

// The pid in the downloader's lock file; 0 while none runs.
qint64 DownloaderPid(const QString& folder)
{
    QLockFile lock(folder + u"/AppData/CommandExchange/downloader.lock"_s);
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app) || ::kill(pid_t(pid), 0) != 0)
        return 0;
    return pid;
}

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What a process has done so far, from /proc: its time on the processor, its page reads and,
// where the kernel's delay accounting is on, its time waiting on the disk; then its threads
// blocked in the kernel. A start held up by the disk tells itself from one that is stuck.
QString ProcessPicture(qint64 pid)
{
    const QStringList fields = ReadProcStat(u"/proc/%1/stat"_s.arg(pid)).fields;
    if (fields.size() < 40)
        return u"process %1 is gone"_s.arg(pid);
    // Fields from the third on: 12 page reads, 14 and 15 processor time, 42 disk waits.
    const double tick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    const auto ms = [&](int field) { return qint64(fields[field - 3].toDouble() * tick); };
    QStringList blocked;
    for (const QString& task : QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs |
                                                                            QDir::NoDotAndDotDot)) {
        const QString dir = u"/proc/%1/task/%2/"_s.arg(pid).arg(task);
        const ProcStat stat = ReadProcStat(dir + u"stat"_s);
        if (stat.fields.value(0) == u"D"_s)
            blocked << u"%1 in %2"_s.arg(stat.name, ReadAll(dir + u"wchan"_s));
    }
    const bool counted = ReadAll(u"/proc/sys/kernel/task_delayacct"_s).trimmed() == u"1"_s;
    return u"%1 ms on the processor, %2 page reads, %3, blocked: %4"_s
        .arg(ms(14) + ms(15))
        .arg(fields[12 - 3])
        .arg(counted ? u"%1 ms waiting on the disk"_s.arg(ms(42)) : u"disk waits not counted"_s)
        .arg(blocked.isEmpty() ? u"none"_s : blocked.join(u", "_s));
}

// The keys the X server holds pressed, by keycode.
QList<int> HeldKeys()
{
    xcb_connection_t* connection = XConnection();
    if (!connection)
        return {};
    const std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    QList<int> held;
    for (int code = 0; keymap && code < 256; ++code)
        if (keymap->keys[code / 8] & (1 << (code % 8)))
            held << code;
    return held;
}

QString HeldKeysText()
{
    QStringList codes;
    for (const int code : HeldKeys())
        codes << QString::number(code);
    return codes.isEmpty() ? u"none"_s : codes.join(u' ');
}

// The first keycode that gives `keysym` in the X server's keyboard map; 0 for none.
xcb_keycode_t KeycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
        &std::free);
    if (!map)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < perCode; ++j)
            if (symbols[i * perCode + j] == keysym)
                return xcb_keycode_t(setup->min_keycode + i);
    return 0;
}

// Alt+F4 to the focused window as the keyboard gives it: the four key events in one burst, so
// both keys are let go whatever the press did. xdotool lets a key go in the X server only while
// the window it names has the focus; after a close on the press it sent the release to the
// window alone, the X server went on holding the keys down, and a held Alt+F4 has the window
// manager close each window that takes the focus.
void PressAltF4()
{
    xcb_connection_t* connection = XConnection();
    ASSERT_NE(connection, nullptr) << "the test runs on the X server";
    const xcb_keycode_t alt = KeycodeOf(connection, 0xffe9); // Alt_L
    const xcb_keycode_t f4 = KeycodeOf(connection, 0xffc1);  // F4
    ASSERT_TRUE(alt != 0 && f4 != 0) << "the keyboard map has Alt and F4";
    ASSERT_TRUE(SendInputBurst({{XCB_KEY_PRESS, alt},
                                {XCB_KEY_PRESS, f4},
                                {XCB_KEY_RELEASE, f4},
                                {XCB_KEY_RELEASE, alt}}));
}

enum class Ending { CloseButton, Terminate, LastWindow, CloseWhileDownloading, TerminateStuckStop };

// ---- The program, in the process the test starts ------------------------------------------------

// Builds the program as main does on the folder given, shows a web view (the dictionary pane's
// browser), starts the downloader (with a download where asked) and opens the exercise windows
// where asked, then says "ready" and runs until the program ends.
TEST(ProgramClose, DISABLED_RunTheProgram)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    const auto ending = Ending(qEnvironmentVariableIntValue(kCaseVariable));
    ASSERT_FALSE(folder.isEmpty());
    theApp.SetProgramFolder(folder + u'/');
    ASSERT_TRUE(theApp.InitInstance());
    auto* frame = static_cast<CMainFrame*>(theApp.m_pMainWnd);
    frame->OnOpenDict();
    frame->WordPane()->LookUpWord(u"学习"_s);
    if (ending == Ending::CloseWhileDownloading)
        frame->QueueDownloaderCommand(u"PelkSoftDlAndPlay:    %1    %2CacheFolder    pelksoft.mp4"_s
                                          .arg(qEnvironmentVariable(kAddressVariable),
                                               theApp.g_strProgramFolder));
    else
        frame->QueueDownloaderCommand(u"Delete0N1DownloaderTask: "_s);
    if (ending == Ending::TerminateStuckStop) {
        // A lesson plays, and libvlc's stop of it will never end.
        ASSERT_TRUE(frame->MainPlayer().OpenPath(qEnvironmentVariable(kAddressVariable)));
        ASSERT_EQ(frame->MainPlayer().Play(), 0);
        CVlcPlayer::SetStopHookForTests([] {
            for (;;)
                ::pause();
        });
    }
    if (ending == Ending::LastWindow) {
        ASSERT_TRUE(frame->SwitchView(CMainFrame::kVocabularyViewId));
        CWordManagementView* view = frame->VocabularyView();
        ASSERT_NE(view, nullptr);
        view->OnGenerateExercise();
        view->OnCheckHistory();
        ASSERT_TRUE(view->ExerciseDlg()->isVisible());
        ASSERT_TRUE(view->HistoryDlg()->isVisible());
    }
    // Ready once the engine's helpers run and the downloader has taken its command (the mailbox
    // is written on a later tick of the frame, so an empty mailbox alone tells nothing yet).
    const QString mark = theApp.g_strToDownloaderMarkPath;
    const QString log = folder + u"/Downloader/PelkSoftDownloader.log"_s;
    // What is still missing, named; empty once ready.
    auto missing = [&] {
        QProcess pgrep;
        pgrep.start(u"pgrep"_s, {u"-P"_s, QString::number(::getpid()), u"QtWebEngine"_s});
        pgrep.waitForFinished(3000);
        QStringList left;
        if (pgrep.readAllStandardOutput().trimmed().isEmpty())
            left << u"the web engine's helpers"_s;
        if (ending == Ending::CloseWhileDownloading && !ReadAll(log).contains(u"开始下载"_s))
            left << u"the download"_s;
        if (ending == Ending::TerminateStuckStop &&
            frame->MainPlayer().GetState() != CVlcPlayer::Playing)
            left << u"playing (state %1)"_s.arg(frame->MainPlayer().GetState());
        if (DownloaderPid(folder) == 0)
            left << u"the downloader"_s;
        if (QFileInfo::exists(mark))
            left << u"the mailbox taken"_s;
        if (frame->LessonReadRunning())
            left << u"the frame's timers (a lesson read runs)"_s;
        if (!frame->windowHandle() || !frame->windowHandle()->isExposed())
            left << u"the window exposed"_s;
        return left;
    };
    // The program's own event loop runs meanwhile, as in the program, so the frame's timers
    // (the one that writes the mailbox among them) tick as they do there.
    bool ready = false;
    QStringList notYet;
    QEventLoop loop;
    QTimer check;
    const QDeadlineTimer deadline(90000);
    // The longest the window's thread went without a check, which tells a held-up thread from
    // a step that never came.
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    qint64 longestGap = 0;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        longestGap = std::max(longestGap, sinceCheck.restart());
        notYet = missing();
        ready = notYet.isEmpty();
        if (ready || deadline.hasExpired())
            loop.quit();
    });
    check.start(200);
    loop.exec();
    if (!ready)
        std::fprintf(stderr,
                     "not ready: no %s; the window's thread was held up to %lld ms; the "
                     "program: %s; keys held down: %s; the mailbox holds [%s]; the "
                     "downloader's log:\n%s\n",
                     qPrintable(notYet.join(u", "_s)), static_cast<long long>(longestGap),
                     qPrintable(ProcessPicture(::getpid())), qPrintable(HeldKeysText()),
                     qPrintable(QDir(QFileInfo(mark).path()).entryList(QDir::Files).join(u' ')),
                     qPrintable(ReadAll(log)));
    ASSERT_TRUE(ready);
    std::printf("ready %llu\n", static_cast<unsigned long long>(frame->winId()));
    std::fflush(stdout);
    const int rc = QApplication::exec();
    theApp.ExitInstance();
    EXPECT_EQ(rc, 0);
}

// ---- The test -----------------------------------------------------------------------------------

class ProgramCloseTest : public ::testing::TestWithParam<Ending>
{
};

TEST_P(ProgramCloseTest, NoProcessOfTheProgramOutlivesIt)
{
    if (!kHaveDisplay)
        GTEST_SKIP() << "needs an X server";
    WindowManager wm;
    if (!wm.Running())
        GTEST_SKIP() << "needs openbox";
    const Ending ending = GetParam();
    // A key held down in the X server would reach the program's window as soon as it opens.
    ASSERT_TRUE(HeldKeys().isEmpty()) << "keys held down: " << HeldKeysText().toStdString();
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QString built = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    // The case's program folder lives in memory where the machine has it. The program and its
    // downloader take their lock files with fdatasync, which waits on the disk, and a machine
    // held up in its kernel once kept a program here a minute in it. How the program ends is
    // the point here, not how its files reach the disk.
    const QFileInfo memory(u"/dev/shm"_s);
    QTemporaryDir dir((memory.isDir() && memory.isWritable() ? memory.filePath()
                                                             : QDir::tempPath()) +
                      u"/test_programclose-XXXXXX"_s);
    ASSERT_TRUE(dir.isValid()) << dir.errorString().toStdString();
    const QString folder = dir.filePath(u"program"_s);
    ASSERT_TRUE(CopyTree(built + u"/AppData"_s, folder + u"/AppData"_s));
    ASSERT_TRUE(CopyTree(built + u"/Downloader"_s, folder + u"/Downloader"_s));
    QFile::setPermissions(folder + u"/Downloader/PelkSoftDownloader"_s,
                          QFile::permissions(built + u"/Downloader/PelkSoftDownloader"_s));

    // A slow download: 400 KB at about 40 KB/s, ten seconds. The server's thread is joined
    // however the test ends.
    CLoopbackServer server;
    const auto body = CLoopbackServer::Pattern(400 * 1024);
    server.server.Get("/slow.mp4", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, body, 4096, 100);
    });
    const int port = server.Port();
    const QString lesson = dir.filePath(u"lesson.wav"_s);
    if (ending == Ending::TerminateStuckStop) {
        QByteArray errors;
        ASSERT_TRUE(MakeLessonTone(lesson, 30, &errors)) << errors.constData();
    }
    // What the case leaves, passed or failed, goes once the program has (the program is
    // declared below, so it is killed first).
    const qint64 wmPid = wm.process.processId();
    struct Leftovers
    {
        qint64 keep;
        ~Leftovers()
        {
            for (const Process& p : LiveChildren())
                if (p.pid != keep)
                    ::kill(p.pid, SIGKILL);
        }
    } leftovers{wmPid};

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"VELMORA_VLC_ARGS"_s, u"--aout=dummy --vout=dummy"_s);
    env.insert(QString::fromLatin1(kFolderVariable), folder);
    env.insert(QString::fromLatin1(kCaseVariable), QString::number(int(ending)));
    env.insert(QString::fromLatin1(kAddressVariable),
               ending == Ending::TerminateStuckStop ? lesson
                                                    : u"http://127.0.0.1:%1/slow.mp4"_s.arg(port));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {u"--gtest_also_run_disabled_tests"_s,
                   u"--gtest_filter=ProgramClose.DISABLED_RunTheProgram"_s});
    ASSERT_TRUE(program.waitForStarted(5000));
    QString window;
    WaitUntil(
        [&] {
            const QString out = QString::fromUtf8(program.readAllStandardOutput());
            const qsizetype at = out.indexOf(u"ready "_s);
            if (at >= 0)
                window = out.mid(at + 6).section(u'\n', 0, 0).trimmed();
            return !window.isEmpty() || program.state() != QProcess::Running;
        },
        120000);
    ASSERT_FALSE(window.isEmpty()) << "the program is ready: "
                                   << ProcessPicture(program.processId()).toStdString();
    const qint64 downloader = DownloaderPid(folder);
    ASSERT_NE(downloader, 0);

    // A download under way: how the program ends is not the point, so the way that needs no
    // window activation, which a busy window manager may be slow to give.
    if (ending == Ending::Terminate || ending == Ending::CloseWhileDownloading ||
        ending == Ending::TerminateStuckStop) {
        ::kill(pid_t(program.processId()), SIGTERM);
    } else {
        QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, window});
        PressAltF4();
    }
    EXPECT_TRUE(program.waitForFinished(60000)) << "the program ends";
    EXPECT_TRUE(WaitUntil([] { return HeldKeys().isEmpty(); }))
        << "keys held down: " << HeldKeysText().toStdString();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    auto leftOver = [&] {
        QList<Process> left = LiveChildren();
        left.removeIf([&](const Process& p) { return p.pid == wmPid; });
        return left;
    };
    if (ending == Ending::CloseWhileDownloading) {
        // The engine's helpers go at once, while the downloader goes on with its download.
        EXPECT_TRUE(WaitUntil(
            [&] {
                const QList<Process> left = leftOver();
                return left.size() == 1 && left[0].pid == downloader;
            },
            60000))
            << Names(leftOver()).join(u", "_s).toStdString();
        EXPECT_EQ(DownloaderPid(folder), downloader)
            << "the running download goes on: "
            << ReadAll(folder + u"/Downloader/PelkSoftDownloader.log"_s).toStdString();
        const QString target = folder + u"/CacheFolder/pelksoft.mp4"_s;
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo(target).size() == 400 * 1024; }, 60000))
            << "the download completes after the program has ended: "
            << ReadAll(folder + u"/Downloader/PelkSoftDownloader.log"_s).toStdString();
    }
    EXPECT_TRUE(WaitUntil([&] { return leftOver().isEmpty(); }, 60000))
        << Names(leftOver()).join(u", "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramCloseTest,
                         ::testing::Values(Ending::CloseButton, Ending::Terminate,
                                           Ending::LastWindow, Ending::CloseWhileDownloading,
                                           Ending::TerminateStuckStop),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             switch (info.param) {
                             case Ending::CloseButton:
                                 return "CloseButton";
                             case Ending::Terminate:
                                 return "Sigterm";
                             case Ending::LastWindow:
                                 return "LastWindowWithExercisesOpen";
                             case Ending::CloseWhileDownloading:
                                 return "CloseWhileDownloading";
                             case Ending::TerminateStuckStop:
                                 return "SigtermWhileAStopNeverEnds";
                             }
                             return "";
                         });

} // namespace
