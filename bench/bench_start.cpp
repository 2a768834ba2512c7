// The program's start and its resident memory under a real X server, against the plain player
// (bench/plainplayer.cpp: one Qt window and one libvlc instance), both started the same way in
// the same run, in turns:
// - from launch to the main window mapped and first drawn into (the X server's damage report);
// - the proportional set size of the whole process tree, idle a while after start, and while
//   the sample lesson plays (the plain player plays the same file).
// Each launch starts from a fresh copy of the built program folder. Aims: within 1.5 times.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kRatioAim = 1.5;
constexpr int kPaintLimitMs = 20000;
// How long both sides run before their memory is read.
constexpr int kIdleSettleMs = 3000;
constexpr int kPlaySettleMs = 4000;
const QString kSampleName = u"Lesson01_Weekend.mp4"_s;

bool CopyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// A fresh program folder as the build lays it out, with no user settings yet.
bool MakeProgramFolder(const QString& folder)
{
    if (!CopyTree(QStringLiteral(VELMORA_PROGRAM_DIR), folder))
        return false;
    const QString user = folder + u"/AppData/UserData/"_s;
    for (const QString& name : {u"Profile.ini"_s, u"UI.data"_s, u"UserData.script"_s})
        QFile::remove(user + name);
    return QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR) + u"/res/FirstStart/UserData.script"_s,
                       user + u"UserData.script"_s);
}

// Top-level windows of the X server: which are mapped, their size, and which have been drawn
// into since they were mapped.
class CWindowWatch
{
public:
    ~CWindowWatch()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    bool Open()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (!m_conn || xcb_connection_has_error(m_conn))
            return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!damage || !damage->present)
            return false;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(
            m_conn, xcb_damage_query_version(m_conn, XCB_DAMAGE_MAJOR_VERSION, 0), nullptr));
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
        return true;
    }

    int ScreenWidth() const { return m_screen->width_in_pixels; }
    int ScreenHeight() const { return m_screen->height_in_pixels; }

    // Forgets the windows of earlier launches.
    void Reset()
    {
        Drain(0);
        m_windows.clear();
    }

    // Waits for a window of at least half the screen each way to be mapped and drawn into;
    // the window, or 0 on time-out.
    xcb_window_t WaitPainted(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (xcb_window_t w = Drain(int(timeoutMs - t.elapsed())))
                return w;
        }
        return 0;
    }

    // The window's title, or an empty string.
    QString Title(xcb_window_t window)
    {
        const char* name = "_NET_WM_NAME";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(strlen(name)), name), nullptr);
        if (!atom)
            return {};
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_conn,
            xcb_get_property(m_conn, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr);
        free(atom);
        if (!reply)
            return {};
        const QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                                xcb_get_property_value_length(reply));
        free(reply);
        return title;
    }

private:
    struct Window
    {
        int width = 0;
        int height = 0;
        bool mapped = false;
    };

    bool Big(const Window& w) const
    {
        return w.mapped && w.width * 2 >= ScreenWidth() && w.height * 2 >= ScreenHeight();
    }

    // Handles the events that come within `waitMs`; a big mapped window drawn into, or 0.
    xcb_window_t Drain(int waitMs)
    {
        pollfd fd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
        if (!xcb_poll_for_queued_event(m_conn))
            poll(&fd, 1, waitMs);
        xcb_window_t painted = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            const int type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (c->parent == m_screen->root) {
                    m_windows[c->window] = {c->width, c->height, false};
                    xcb_damage_create(m_conn, xcb_generate_id(m_conn), c->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                if (auto it = m_windows.find(c->window); it != m_windows.end()) {
                    it->second.width = c->width;
                    it->second.height = c->height;
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (auto it = m_windows.find(m->window); it != m_windows.end())
                    it->second.mapped = true;
            } else if (type == XCB_DESTROY_NOTIFY) {
                m_windows.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
            } else if (type == m_damageEvent) {
                auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
                xcb_damage_subtract(m_conn, d->damage, XCB_NONE, XCB_NONE);
                if (auto it = m_windows.find(d->drawable);
                    it != m_windows.end() && Big(it->second) && !painted)
                    painted = d->drawable;
            }
            free(e);
        }
        xcb_flush(m_conn);
        return painted;
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_damageEvent = -1;
    std::map<xcb_window_t, Window> m_windows;
};

pid_t Launch(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> args = {QFile::encodeName(program)};
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        QThread::msleep(50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The proportional set size of a process and all its descendants, in MB.
double TreePssMb(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    for (const QString& name : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        QFile stat(u"/proc/"_s + name + u"/stat"_s);
        if (!ok || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            children.emplace(pid_t(rest[1].toInt()), pid);
    }
    double kb = 0;
    std::vector<pid_t> todo = {root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        QFile rollup(u"/proc/%1/smaps_rollup"_s.arg(pid));
        if (rollup.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : rollup.readAll().split('\n'))
                if (line.startsWith("Pss:"))
                    kb += line.mid(4).trimmed().split(' ').first().toDouble();
        }
        auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it)
            todo.push_back(it->second);
    }
    return kb / 1024;
}

// One for the whole run: the X server resets when its last client leaves, which would lose
// the damage extension's state between benchmarks.
class CStartBench
{
public:
    static CStartBench& Get()
    {
        static CStartBench bench;
        return bench;
    }

    bool Ready(benchmark::State& state)
    {
        if (!m_opened)
            m_opened = !qEnvironmentVariableIsEmpty("DISPLAY") && m_watch.Open();
        if (!m_opened) {
            state.SkipWithError("needs an X server with the damage extension");
            return false;
        }
        // Without libvlc's plug-in cache both sides scan every plug-in at start.
        state.SetLabel(QFile::exists(QStringLiteral(VLC_PLUGIN_CACHE))
                           ? "libvlc plug-in cache present"
                           : "libvlc plug-in cache ABSENT");
        // The program embeds no video without xcb; the plain player is run the same way.
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (qEnvironmentVariableIsEmpty("VELMORA_VLC_ARGS"))
            qputenv("VELMORA_VLC_ARGS", "--aout=dummy");
        return true;
    }

    CWindowWatch& Watch() { return m_watch; }

    // Starts one side from a fresh folder; the pid, the window and the ms to its first drawing.
    struct Run
    {
        pid_t pid = -1;
        xcb_window_t window = 0;
        double ms = -1;
        QString folder;
    };
    Run Start(bool velmora, bool playMedia, QTemporaryDir& dir)
    {
        Run run;
        run.folder = dir.filePath(u"Velmora"_s);
        if (!MakeProgramFolder(run.folder))
            return run;
        const QString config = run.folder + u"/AppData/CommonData/Player.cfg"_s;
        const QString media = run.folder + u"/Playlist/"_s + kSampleName;
        m_watch.Reset();
        QElapsedTimer t;
        t.start();
        run.pid = velmora ? Launch(run.folder + u"/Velmora"_s, {})
                          : Launch(QStringLiteral(PLAIN_PLAYER),
                                   playMedia ? QStringList{config, media} : QStringList{config});
        if (run.pid <= 0)
            return run;
        run.window = m_watch.WaitPainted(kPaintLimitMs);
        if (run.window)
            run.ms = double(t.nsecsElapsed()) / 1e6;
        return run;
    }

private:
    CWindowWatch m_watch;
    bool m_opened = false;
};

bool Tool(const char* command)
{
    return std::system(command) == 0;
}

// Plays the sample lesson as a new user does: the library folder in the play-list tree, then a
// double click on the lesson (rows as a 1280 x 800 screen lays them out).
bool PlaySampleLesson(CStartBench& bench, const CStartBench::Run& run)
{
    // The start-up step opens the play-list pane a second after the window shows.
    QThread::msleep(2500);
    if (!Tool("xdotool mousemove 61 283 click 1"))
        return false;
    QThread::msleep(1500);
    if (!Tool("xdotool mousemove 150 309 click --repeat 2 --delay 80 1"))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        if (bench.Watch().Title(run.window).contains(kSampleName))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void BM_StartToFirstPaint(benchmark::State& state)
{
    CStartBench& bench = CStartBench::Get();
    if (!bench.Ready(state))
        return;
    double plainMs = 0;
    double velmoraMs = 0;
    for (auto _ : state) {
        for (bool velmora : {false, true}) {
            QTemporaryDir dir;
            const CStartBench::Run run = bench.Start(velmora, false, dir);
            Stop(run.pid);
            if (run.ms < 0) {
                state.SkipWithError(velmora ? "the program's window never showed"
                                            : "the plain player's window never showed");
                return;
            }
            (velmora ? velmoraMs : plainMs) += run.ms;
        }
    }
    const double n = double(state.iterations());
    state.counters["raw_ms"] = plainMs / n;
    state.counters["start_ms"] = velmoraMs / n;
    state.counters["ratio"] = velmoraMs / plainMs;
    state.counters["ratio_aim"] = kRatioAim;
}

void MeasureMemory(benchmark::State& state, bool playing)
{
    CStartBench& bench = CStartBench::Get();
    if (!bench.Ready(state))
        return;
    if (playing && (bench.Watch().ScreenWidth() != 1280 || bench.Watch().ScreenHeight() != 800)) {
        state.SkipWithError("needs a 1280x800 screen");
        return;
    }
    double plainMb = 0;
    double velmoraMb = 0;
    for (auto _ : state) {
        for (bool velmora : {false, true}) {
            QTemporaryDir dir;
            const CStartBench::Run run = bench.Start(velmora, playing, dir);
            bool ok = run.ms >= 0;
            if (ok && playing && velmora)
                ok = PlaySampleLesson(bench, run);
            if (ok)
                QThread::msleep(playing ? kPlaySettleMs : kIdleSettleMs);
            const double mb = ok ? TreePssMb(run.pid) : 0;
            Stop(run.pid);
            if (!ok) {
                state.SkipWithError(velmora ? "the program did not start or play"
                                            : "the plain player did not start");
                return;
            }
            (velmora ? velmoraMb : plainMb) += mb;
        }
    }
    const double n = double(state.iterations());
    state.counters["raw_mb"] = plainMb / n;
    state.counters["pss_mb"] = velmoraMb / n;
    state.counters["ratio"] = velmoraMb / plainMb;
    state.counters["ratio_aim"] = kRatioAim;
}

void BM_MemoryIdleAfterStart(benchmark::State& state)
{
    MeasureMemory(state, false);
}
void BM_MemoryWhileTheSampleLessonPlays(benchmark::State& state)
{
    MeasureMemory(state, true);
}

} // namespace

BENCHMARK(BM_StartToFirstPaint)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryIdleAfterStart)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryWhileTheSampleLessonPlays)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
