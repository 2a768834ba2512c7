// Opening a queued lesson of 3000 sentences with the main window already created: from posting
// "PelkSoftPlayerPlayLocalFile:" (what a double click in the play list does) to the player's
// time first advancing, with the frame's timers on real time, so its waits count (dispatch,
// matching, the subtitle wait, the transcript load, the display subtitle files, open and play),
// against a minimal libvlc program that opens and plays the same media with the same arguments
// until its time first advances. Aim: within 1.3 times.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "mainframe/mainfrm.h"
#include "playback/vlcplayer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <vlc/vlc.h>

#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSentences = 3000;
constexpr int kWaitLimitMs = 20000;

QTemporaryDir* g_dir = nullptr;
QString g_media;

bool MakeLesson()
{
    g_media = g_dir->filePath(u"Media/lesson.mp3"_s);
    QDir().mkpath(g_dir->filePath(u"Media"_s));
    QDir().mkpath(g_dir->filePath(u"AppData/CommonData"_s));
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s,
                               u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=60"_s, g_media});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    CSqliteDb db;
    if (!db.Open(g_dir->filePath(u"Media/lesson.script"_s), CSqliteDb::OpenMode::ReadWriteCreate))
        return false;
    db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, fgntxtlen, "
            u"chnstartpos, chntxtlen, fgntxt, chntxt)"_s);
    db.Exec(u"begin"_s);
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"_s);
    for (int i = 0; i < kSentences; ++i) {
        insert.Bind(1, qint64(i));
        insert.Bind(2, qint64(i) * 20);
        insert.Bind(3, qint64(i) * 20 + 15);
        insert.Bind(4, u"第%1文：今日はいい天気ですね、散歩に行きましょうか。"_s.arg(i));
        insert.Bind(5, u"第%1句：今天天气真好，我们去散步吧。"_s.arg(i));
        insert.Run();
        insert.Reset();
    }
    return db.Exec(u"commit"_s);
}

// The arguments every CVlcPlayer gives libvlc.
std::vector<QByteArray> VlcArguments()
{
    std::vector<QByteArray> args = {
        "--no-ignore-config",
        "--config=" + QFileInfo(theApp.g_strPlayerConfigPath).absoluteFilePath().toUtf8()};
    for (const QString& word :
         qEnvironmentVariable("VELMORA_VLC_ARGS").split(u' ', Qt::SkipEmptyParts))
        args.push_back(word.toUtf8());
    return args;
}

// Runs the event loop for `ms`.
void RunEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void BM_OpenQueuedLesson(benchmark::State& state)
{
    auto* document = new CVelmoraDoc;
    document->OnNewDocument();
    theApp.m_pDocument = document;
    auto* frame = new CMainFrame(document, nullptr);
    theApp.m_pMainWnd = frame;
    if (!frame->LoadFrame()) {
        state.SkipWithError("main window not created");
        return;
    }
    frame->show();
    RunEvents(1500); // the start-up step

    const std::vector<QByteArray> args = VlcArguments();
    std::vector<const char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(a.constData());
    libvlc_instance_t* vlc = libvlc_new(int(argv.size()), argv.data());
    libvlc_media_player_t* raw = vlc ? libvlc_media_player_new(vlc) : nullptr;
    if (!raw) {
        state.SkipWithError("no libvlc instance");
        return;
    }
    const QByteArray mediaPath = g_media.toUtf8();
    bool failed = false;

    auto rawOpen = [&] {
        libvlc_media_t* media = libvlc_media_new_path(vlc, mediaPath.constData());
        libvlc_media_player_set_media(raw, media);
        libvlc_media_release(media);
        libvlc_media_player_play(raw);
        QElapsedTimer wait;
        wait.start();
        while (libvlc_media_player_get_time(raw) <= 0 && wait.elapsed() < kWaitLimitMs)
            QThread::usleep(200);
    };
    auto lessonOpen = [&] {
        theApp.g_arrPlayQueue = {g_media};
        theApp.g_nPlayQueueIndex = 0;
        frame->PostStringCommand(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
        CVlcPlayer& player = frame->MainPlayer();
        QElapsedTimer wait;
        wait.start();
        while (player.GetTime() <= 0 && wait.elapsed() < kWaitLimitMs) {
            QApplication::processEvents();
            QThread::usleep(200);
        }
        if (player.GetTime() <= 0 || theApp.g_nSentenceCount != kSentences) {
            std::fprintf(stderr, "time %lld sentences %d state %d message %s\n",
                         qint64(player.GetTime()), theApp.g_nSentenceCount, player.GetState(),
                         qPrintable(theApp.g_strTimedMessageText));
            failed = true;
        }
    };
    // Each side starts from a stopped player, as a user's next open does.
    auto stopBoth = [&] {
        libvlc_media_player_stop(raw);
        frame->MainPlayer().Stop();
        QApplication::processEvents();
    };

    qint64 rawNs = 0;
    qint64 workNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        stopBoth();
        t.start();
        rawOpen();
        rawNs += t.nsecsElapsed();
        stopBoth();
        t.start();
        lessonOpen();
        workNs += t.nsecsElapsed();
        // Let the frame finish its steps of this open before the next one.
        RunEvents(1500);
    }
    stopBoth();
    if (failed)
        state.SkipWithError("the lesson did not play with its transcript");
    const double n = double(state.iterations());
    state.counters["raw_ms"] = benchmark::Counter(double(rawNs) / 1e6 / n);
    state.counters["open_ms"] = benchmark::Counter(double(workNs) / 1e6 / n);
    state.counters["ratio"] = double(workNs) / double(rawNs);
    state.counters["ratio_aim"] = 1.3;
    libvlc_media_player_release(raw);
    libvlc_release(vlc);
    theApp.ExitInstance();
}

BENCHMARK(BM_OpenQueuedLesson)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("VELMORA_VLC_ARGS"))
        qputenv("VELMORA_VLC_ARGS", "--aout=dummy --vout=dummy --no-video-title-show");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window holds web views: as root Chromium runs only with its sandbox off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    theApp.SetProgramFolder(dir.path());
    theApp.BuildAppPaths(dir.path() + u"/"_s);
    if (!MakeLesson())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
