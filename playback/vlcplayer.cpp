#include "playback/vlcplayer.h"

#include "core/velmora.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kPendingSeekPollMs = 20;
// A media that waits on a network cache of 20 s must still get its seek.
constexpr int kPendingSeekLimitMs = 60000;
// libvlc reports a seek it took as a time at most this far before its target.
constexpr qint64 kSeekLandedMs = 100;
// A seek libvlc has not reported after this long is asked for again.
constexpr qint64 kSeekRetryMs = 250;
const QString kNoInstanceMessage = u"播放器无法启动，不能播放媒体。"_s;

// libvlc's stop joins its input thread, and an input stuck in its demuxer never ends: stops and
// releases run on threads of their own, which own what they stop, and the UI thread waits for
// them only so long.
std::atomic<int> g_stopWaitMs{CVlcPlayer::kStopWaitMs};
std::atomic<int> g_libvlcWorkRunning{0};
std::mutex g_stopHookMutex;
std::function<void()> g_stopHook;

struct LibvlcJob
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    bool Wait(int ms)
    {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
};

std::shared_ptr<LibvlcJob> RunOffThread(std::function<void()> work)
{
    auto job = std::make_shared<LibvlcJob>();
    ++g_libvlcWorkRunning;
    std::thread([job, work = std::move(work)] {
        work();
        {
            std::lock_guard lock(job->mutex);
            job->done = true;
        }
        job->finished.notify_all();
        --g_libvlcWorkRunning;
    }).detach();
    return job;
}

void RunStopHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_stopHookMutex);
        hook = g_stopHook;
    }
    if (hook)
        hook();
}
} // namespace

// The libvlc objects of one player. Every pointer is null until made; the player checks them
// before each call.
class CVlcPlayerImpl
{
public:
    CVlcPlayerImpl();
    ~CVlcPlayerImpl();

    int RawState() const
    {
        return player ? static_cast<int>(libvlc_media_player_get_state(player)) : 0;
    }
    void ReplaceMedia(libvlc_media_t* media, const QString& option);
    // Ends the player's input off the UI thread (stops on this one when nothing was played,
    // as there is no input to join). When libvlc does not end it in time, the old
    // player (and its media) is left to the stop's thread and a new one takes its place, with
    // the same media when `keepMedia`. False when the player was replaced.
    bool StopInput(bool keepMedia);
    void ReplacePlayer(bool keepMedia);
    void BindPlayer();
    // A pause asked for (by Pause or PauseAtOnce) and no play since: libvlc's state lags.
    bool Pausing() const;
    void ClearPendingSeek();
    void ArmPendingSeek();
    void CheckPendingSeek();
    bool CurrentMediaFailed() const;

    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* player = nullptr;
    libvlc_media_t* media = nullptr;

    QTimer pendingSeekTimer;
    QDeadlineTimer pendingSeekDeadline;
    qint64 pendingSeek = -1;
    int subtitleFilesGiven = 0;
    bool pendingSeekSawStart = false;
    // Set once the seek was handed to a playing media; it is then checked, not trusted.
    QDeadlineTimer pendingSeekRetry;
    bool pendingSeekApplied = false;
    bool playRequested = false;
    bool pauseRequested = false;
    // Played since the last stop or open: libvlc may have an input to end.
    bool inputStarted = false;
    // A replaced player is new, not stopped: it reports Stopped until played or given a media.
    bool replacedStopped = false;
    uint32_t outputWindow = 0;
    QPointer<QWidget> outputWidget;
    QString mediaOption;
    bool fullscreen = false;
    std::vector<QByteArray> arguments;
};

namespace {

// libvlc's messages go to one log file of the program's, bounded in size, never to stderr.
std::mutex g_logMutex;
struct LogFile
{
    QString path;
    FILE* file = nullptr;
    qint64 size = 0;
    void Open()
    {
        const QByteArray name = QFile::encodeName(path);
        file = std::fopen(name.constData(), "ab");
        if (!file) {
            // Only inside a program folder's AppData: a folder without one is told at start-up.
            const QFileInfo log(QFileInfo(path).absolutePath());
            if (QFileInfo(log.absolutePath()).isDir() && QDir().mkpath(log.absoluteFilePath()))
                file = std::fopen(name.constData(), "ab");
        }
        size = file ? QFileInfo(path).size() : 0;
    }
    void Close()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
        size = 0;
    }
    ~LogFile() { Close(); }
};
LogFile g_log;

void OnLibvlcLog(void*, int level, const libvlc_log_t*, const char* format, va_list args)
{
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0)
        return;
    static const char* const kLevels[] = {"debug", "", "notice", "warning", "error"};
    const char* name = level >= 0 && level <= 4 ? kLevels[level] : "";
    CVlcPlayer::WriteLogLine(QByteArray(name) + ": " + QByteArray(text).replace('\n', ' '));
}

std::vector<QByteArray> InstanceArguments()
{
    QString config = theApp.g_strPlayerConfigPath;
    if (config.isEmpty())
        config = theApp.ProgramFolder() + u"AppData/CommonData/Player.cfg"_s;
    std::vector<QByteArray> arguments = {
        "--no-ignore-config", "--config=" + QFileInfo(config).absoluteFilePath().toUtf8()};
    const QString extra = qEnvironmentVariable("VELMORA_VLC_ARGS");
    for (const QString& word : extra.split(u' ', Qt::SkipEmptyParts))
        arguments.push_back(word.toUtf8());
    return arguments;
}

libvlc_instance_t* NewInstance(const std::vector<QByteArray>& arguments)
{
    std::vector<const char*> argv;
    for (const QByteArray& a : arguments)
        argv.push_back(a.constData());
    return libvlc_new(static_cast<int>(argv.size()), argv.data());
}

// The instance made ahead while the windows are built: loading libvlc's plug-ins is most of
// its cost. Started, taken and dropped on the UI thread; the thread's result is read only
// after joining it.
struct PreparedInstance
{
    std::thread thread;
    std::vector<QByteArray> arguments;
    libvlc_instance_t* instance = nullptr;
};
std::optional<PreparedInstance> g_prepared;

// The prepared instance (null when libvlc_new failed) when it was made with `arguments`;
// nothing when none was prepared or the arguments changed since.
std::optional<libvlc_instance_t*> TakePreparedInstance(const std::vector<QByteArray>& arguments)
{
    if (!g_prepared)
        return std::nullopt;
    g_prepared->thread.join();
    if (g_prepared->arguments != arguments) {
        CVlcPlayer::DropPreparedInstance();
        return std::nullopt;
    }
    libvlc_instance_t* instance = g_prepared->instance;
    g_prepared.reset();
    return instance;
}

} // namespace

void CVlcPlayer::PrepareInstance()
{
    if (g_prepared)
        return;
    g_prepared.emplace();
    g_prepared->arguments = InstanceArguments();
    PreparedInstance* prepared = &*g_prepared;
    g_prepared->thread =
        std::thread([prepared] { prepared->instance = NewInstance(prepared->arguments); });
}

void CVlcPlayer::DropPreparedInstance()
{
    if (!g_prepared)
        return;
    if (g_prepared->thread.joinable())
        g_prepared->thread.join();
    if (g_prepared->instance)
        libvlc_release(g_prepared->instance);
    g_prepared.reset();
}

QString CVlcPlayer::LogPath()
{
    const QString folder = theApp.ProgramFolder();
    return folder.isEmpty() ? QString() : folder + u"AppData/Log/libvlc.log"_s;
}

void CVlcPlayer::WriteLogLine(const QByteArray& line)
{
    const QString path = LogPath();
    std::lock_guard lock(g_logMutex);
    // libvlc writes many lines while it starts: the file stays open between them, and is
    // opened again only when the program folder changes or the file is rotated.
    if (path != g_log.path) {
        g_log.Close();
        g_log.path = path;
    }
    if (path.isEmpty())
        return;
    const qint64 bytes = line.size() + 1;
    if (!g_log.file)
        g_log.Open();
    if (g_log.file && g_log.size + bytes > kMaxLogBytes) {
        // One older file is kept beside it.
        g_log.Close();
        QFile::remove(path + u".1"_s);
        QFile::rename(path, path + u".1"_s);
        g_log.Open();
    }
    if (!g_log.file)
        return;
    std::fwrite(line.constData(), 1, size_t(line.size()), g_log.file);
    std::fputc('\n', g_log.file);
    std::fflush(g_log.file);
    g_log.size += bytes;
}

CVlcPlayerImpl::CVlcPlayerImpl() : arguments(InstanceArguments())
{
    if (const std::optional<libvlc_instance_t*> prepared = TakePreparedInstance(arguments))
        instance = *prepared;
    else
        instance = NewInstance(arguments);
    if (instance) {
        libvlc_log_set(instance, OnLibvlcLog, nullptr);
        player = libvlc_media_player_new(instance);
    }
    if (!player) {
        // Without a player nothing can play: the user is told once, on the frame's next tick.
        theApp.ShowTimedMessageCode(1, kNoInstanceMessage, 6);
    }

    pendingSeekTimer.setInterval(kPendingSeekPollMs);
    QObject::connect(&pendingSeekTimer, &QTimer::timeout, &pendingSeekTimer,
                     [this] { CheckPendingSeek(); });
}

CVlcPlayerImpl::~CVlcPlayerImpl()
{
    pendingSeekTimer.stop();
    if (!player && !media && !instance)
        return;
    // Releasing a player stops it: off the UI thread, waited for a bounded time only.
    libvlc_media_player_t* p = player;
    libvlc_media_t* m = media;
    libvlc_instance_t* i = instance;
    const std::shared_ptr<LibvlcJob> job = RunOffThread([p, m, i] {
        if (p) {
            RunStopHook();
            libvlc_media_player_release(p);
        }
        if (m)
            libvlc_media_release(m);
        if (i)
            libvlc_release(i);
    });
    if (!job->Wait(g_stopWaitMs))
        CVlcPlayer::WriteLogLine("velmora: a player's release did not end in time; left to its thread");
}

bool CVlcPlayerImpl::Pausing() const
{
    return pauseRequested && RawState() == CVlcPlayer::Playing;
}

void CVlcPlayerImpl::BindPlayer()
{
    if (!player)
        return;
    if (outputWindow)
        libvlc_media_player_set_xwindow(player, outputWindow);
    libvlc_video_set_key_input(player, 0);
    libvlc_video_set_mouse_input(player, 0);
}

bool CVlcPlayerImpl::StopInput(bool keepMedia)
{
    if (!player)
        return true;
    // Nothing played: no input thread to join, so libvlc's stop returns at once.
    if (!inputStarted) {
        libvlc_media_player_stop(player);
        return true;
    }
    libvlc_media_player_t* p = player;
    libvlc_media_player_retain(p);
    const std::shared_ptr<LibvlcJob> stop = RunOffThread([p] {
        RunStopHook();
        libvlc_media_player_stop(p);
        libvlc_media_player_release(p);
    });
    inputStarted = false;
    if (stop->Wait(g_stopWaitMs))
        return true;
    CVlcPlayer::WriteLogLine("velmora: the player's stop did not end in time; a new player takes over");
    ReplacePlayer(keepMedia);
    return false;
}

void CVlcPlayerImpl::ReplacePlayer(bool keepMedia)
{
    // The stuck player and its media belong to the stop's thread from here on.
    libvlc_media_player_t* old = player;
    libvlc_media_t* oldMedia = media;
    // The learner's speed goes on with the new player (a variable read; no input lock).
    const float rate = libvlc_media_player_get_rate(old);
    const QString mrl = keepMedia && media ? [this] {
        char* text = libvlc_media_get_mrl(media);
        const QString value = QString::fromUtf8(text);
        libvlc_free(text);
        return value;
    }() : QString();
    RunOffThread([old, oldMedia] {
        libvlc_media_player_release(old);
        if (oldMedia)
            libvlc_media_release(oldMedia);
    });
    media = nullptr;
    player = libvlc_media_player_new(instance);
    if (!player) {
        theApp.ShowTimedMessageCode(1, kNoInstanceMessage, 6);
        return;
    }
    BindPlayer();
    libvlc_media_player_set_rate(player, rate);
    replacedStopped = true;
    // A media of its own: the stuck input still uses the old one's item.
    if (!mrl.isEmpty()) {
        media = libvlc_media_new_location(instance, mrl.toUtf8().constData());
        if (media && !mediaOption.isEmpty())
            libvlc_media_add_option(media, mediaOption.toUtf8().constData());
        if (media)
            libvlc_media_player_set_media(player, media);
    }
}

bool CVlcPlayerImpl::CurrentMediaFailed() const
{
    const int state = RawState();
    if (state == CVlcPlayer::Error)
        return true;
    // libvlc ends a media it cannot open or read (a missing file, a refused connection, a file
    // of no known format) like one played to its end; only such a media has no stream at all.
    if (state != CVlcPlayer::Ended || !media)
        return false;
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    if (count > 0)
        libvlc_media_tracks_release(tracks, count);
    return count == 0;
}

void CVlcPlayerImpl::ReplaceMedia(libvlc_media_t* next, const QString& option)
{
    ClearPendingSeek();
    playRequested = false;
    pauseRequested = false;
    // libvlc's own replacement stops the old input on this thread first.
    if (inputStarted)
        StopInput(false);
    inputStarted = false;
    replacedStopped = false;
    mediaOption = option;
    if (!player) {
        libvlc_media_release(next);
        if (media)
            libvlc_media_release(media);
        media = nullptr;
        return;
    }
    libvlc_media_player_set_media(player, next);
    if (media)
        libvlc_media_release(media);
    media = next;
    BindPlayer();
}

void CVlcPlayerImpl::ClearPendingSeek()
{
    pendingSeek = -1;
    pendingSeekTimer.stop();
}

void CVlcPlayerImpl::ArmPendingSeek()
{
    pendingSeekSawStart = false;
    pendingSeekApplied = false;
    pendingSeekDeadline.setRemainingTime(kPendingSeekLimitMs);
    pendingSeekTimer.start();
}

void CVlcPlayerImpl::CheckPendingSeek()
{
    if (pendingSeek < 0 || !player) {
        ClearPendingSeek();
        return;
    }
    const int state = RawState();
    if (pauseRequested) {
        // libvlc goes on reading while it buffers a seek made while paused, into decoders that
        // are paused, and its input can wait on them for ever: the seek waits for the resume.
        pendingSeekSawStart = true;
        pendingSeekApplied = false;
        pendingSeekTimer.stop();
        return;
    }
    if (state == CVlcPlayer::Paused) {
        // A resume on its way.
        pendingSeekSawStart = true;
        if (pendingSeekDeadline.hasExpired())
            ClearPendingSeek();
        return;
    }
    if (state == CVlcPlayer::Playing) {
        // An end from here on is this run's end (a target past the media's length ends it).
        pendingSeekSawStart = true;
        // A time near the target before the seek was handed over may be libvlc playing on from
        // the start, so the seek is always handed to the playing media, and again until libvlc
        // reports a time at the target.
        const qint64 now = libvlc_media_player_get_time(player);
        if (pendingSeekApplied && now >= pendingSeek - kSeekLandedMs) {
            ClearPendingSeek();
            return;
        }
        if (!pendingSeekApplied || pendingSeekRetry.hasExpired()) {
            libvlc_media_player_set_time(player, pendingSeek);
            pendingSeekApplied = true;
            pendingSeekRetry.setRemainingTime(kSeekRetryMs);
        }
        if (pendingSeekDeadline.hasExpired())
            ClearPendingSeek();
        return;
    }
    if (state == CVlcPlayer::Opening || state == CVlcPlayer::Buffering)
        pendingSeekSawStart = true;
    // Right after Play the state of the previous run (ended, stopped) is still shown; only an
    // end after this start, a failure or the time limit drops the seek.
    const bool over =
        state == CVlcPlayer::Ended || state == CVlcPlayer::Error || state == CVlcPlayer::Stopped;
    if ((over && (pendingSeekSawStart || CurrentMediaFailed())) || pendingSeekDeadline.hasExpired())
        ClearPendingSeek();
}

// ---- CVlcPlayer --------------------------------------------------------------------------------

CVlcPlayer::CVlcPlayer() : m_pImpl(std::make_unique<CVlcPlayerImpl>()) {}

CVlcPlayer::~CVlcPlayer() = default;

bool CVlcPlayer::IsValid() const
{
    return m_pImpl->player != nullptr;
}

bool CVlcPlayer::SetOutputWindow(QWidget* video)
{
    if (!m_pImpl->player || !video || QGuiApplication::platformName() != u"xcb"_s)
        return false;
    video->setAttribute(Qt::WA_NativeWindow);
    m_pImpl->outputWindow = static_cast<uint32_t>(video->winId());
    m_pImpl->outputWidget = video;
    libvlc_media_player_set_xwindow(m_pImpl->player, m_pImpl->outputWindow);
    return true;
}

quint32 CVlcPlayer::GetOutputWindow() const
{
    return m_pImpl->player ? libvlc_media_player_get_xwindow(m_pImpl->player) : 0;
}

bool CVlcPlayer::OpenPath(const QString& path)
{
    if (!m_pImpl->player)
        return false;
    libvlc_media_t* media = libvlc_media_new_path(m_pImpl->instance, path.toUtf8().constData());
    if (!media)
        return false;
    m_pImpl->ReplaceMedia(media, QString());
    return true;
}

bool CVlcPlayer::OpenLocation(const QString& address, const QString& option)
{
    if (!m_pImpl->player)
        return false;
    libvlc_media_t* media =
        libvlc_media_new_location(m_pImpl->instance, address.toUtf8().constData());
    if (!media)
        return false;
    if (!option.isEmpty())
        libvlc_media_add_option(media, option.toUtf8().constData());
    m_pImpl->ReplaceMedia(media, option);
    return true;
}

QString CVlcPlayer::GetMrl() const
{
    if (!m_pImpl->media)
        return {};
    char* mrl = libvlc_media_get_mrl(m_pImpl->media);
    const QString text = QString::fromUtf8(mrl);
    libvlc_free(mrl);
    return text;
}

int CVlcPlayer::Play()
{
    if (!m_pImpl->player)
        return -1;
    const int result = libvlc_media_player_play(m_pImpl->player);
    m_pImpl->playRequested = result == 0;
    m_pImpl->inputStarted = true;
    m_pImpl->pauseRequested = false;
    m_pImpl->replacedStopped = false;
    if (m_pImpl->playRequested && m_pImpl->pendingSeek >= 0)
        m_pImpl->ArmPendingSeek();
    return result;
}

void CVlcPlayer::Pause()
{
    CVlcPlayerImpl& d = *m_pImpl;
    if (!d.player)
        return;
    const int state = d.RawState();
    if (state == Paused || d.pauseRequested) {
        // A resume, also while libvlc still shows the play a pause was asked for in.
        libvlc_media_player_set_pause(d.player, 0);
        d.pauseRequested = false;
        if (d.pendingSeek >= 0 && d.playRequested)
            d.ArmPendingSeek();
        return;
    }
    if (state == Playing) {
        libvlc_media_player_set_pause(d.player, 1);
        d.pauseRequested = true;
        return;
    }
    libvlc_media_player_pause(d.player);
}

void CVlcPlayer::PauseAtOnce()
{
    if (!m_pImpl->player)
        return;
    libvlc_media_player_set_pause(m_pImpl->player, 1);
    m_pImpl->pauseRequested = true;
}

void CVlcPlayer::Stop()
{
    m_pImpl->ClearPendingSeek();
    m_pImpl->playRequested = false;
    m_pImpl->pauseRequested = false;
    // libvlc takes its video window away and leaves its last picture in ours, which nothing
    // draws again: what a menu or dialog uncovers there would turn black and the rest not.
    if (m_pImpl->StopInput(true) && m_pImpl->outputWidget)
        m_pImpl->outputWidget->update();
}

void CVlcPlayer::SetStopWaitForTests(int ms)
{
    g_stopWaitMs = ms > 0 ? ms : kStopWaitMs;
}

void CVlcPlayer::SetStopHookForTests(std::function<void()> hook)
{
    std::lock_guard lock(g_stopHookMutex);
    g_stopHook = std::move(hook);
}

int CVlcPlayer::StopsStillRunning()
{
    return g_libvlcWorkRunning.load();
}

int CVlcPlayer::GetState() const
{
    if (m_pImpl->CurrentMediaFailed()) {
        m_pImpl->ClearPendingSeek();
        return Error;
    }
    const int state = m_pImpl->RawState();
    if (state == NothingSpecial && m_pImpl->replacedStopped)
        return Stopped;
    // A pause asked for is reported at once, so a second pause does not resume.
    return m_pImpl->Pausing() ? Paused : state;
}

qint64 CVlcPlayer::GetTime() const
{
    if (!m_pImpl->player)
        return -1;
    if (m_pImpl->pendingSeek >= 0)
        return m_pImpl->pendingSeek;
    return libvlc_media_player_get_time(m_pImpl->player);
}

void CVlcPlayer::SetTime(qint64 ms)
{
    if (!m_pImpl->player)
        return;
    ms = std::max<qint64>(ms, 0);
    const int state = m_pImpl->RawState();
    if (state == Paused || m_pImpl->pauseRequested) {
        // Kept for the resume (see CheckPendingSeek); the time reads as the target meanwhile.
        m_pImpl->ClearPendingSeek();
        m_pImpl->pendingSeek = ms;
        if (!m_pImpl->pauseRequested && m_pImpl->playRequested)
            m_pImpl->ArmPendingSeek(); // resumed already: libvlc's state lags
        return;
    }
    if (state == Playing) {
        m_pImpl->ClearPendingSeek();
        libvlc_media_player_set_time(m_pImpl->player, ms);
        return;
    }
    // libvlc drops a seek while the media is not open yet; keep it for when it plays.
    m_pImpl->pendingSeek = ms;
    if (m_pImpl->playRequested) {
        libvlc_media_player_set_time(m_pImpl->player, ms);
        m_pImpl->ArmPendingSeek();
    }
    // Otherwise the next Play applies it.
}

qint64 CVlcPlayer::GetLength() const
{
    return m_pImpl->player ? libvlc_media_player_get_length(m_pImpl->player) : -1;
}

float CVlcPlayer::GetPosition() const
{
    return m_pImpl->player ? libvlc_media_player_get_position(m_pImpl->player) : -1.0f;
}

void CVlcPlayer::SetPosition(float position)
{
    if (m_pImpl->player)
        libvlc_media_player_set_position(m_pImpl->player, position);
}

float CVlcPlayer::GetRate() const
{
    return m_pImpl->player ? libvlc_media_player_get_rate(m_pImpl->player) : 1.0f;
}

int CVlcPlayer::SetRate(float rate)
{
    return m_pImpl->player ? libvlc_media_player_set_rate(m_pImpl->player, rate) : -1;
}

int CVlcPlayer::WillPlay() const
{
    return m_pImpl->player ? libvlc_media_player_will_play(m_pImpl->player) : 0;
}

int CVlcPlayer::GetVolume() const
{
    return m_pImpl->player ? libvlc_audio_get_volume(m_pImpl->player) : -1;
}

int CVlcPlayer::SetVolume(int volume)
{
    return m_pImpl->player ? libvlc_audio_set_volume(m_pImpl->player, volume) : -1;
}

void CVlcPlayer::SetMute(bool mute)
{
    if (m_pImpl->player)
        libvlc_audio_set_mute(m_pImpl->player, mute ? 1 : 0);
}

bool CVlcPlayer::IsMuted() const
{
    // -1 means libvlc does not know (no audio output yet): not muted.
    return m_pImpl->player && libvlc_audio_get_mute(m_pImpl->player) == 1;
}

void CVlcPlayer::SetFullscreen(bool on)
{
    m_pImpl->fullscreen = on;
}

bool CVlcPlayer::IsFullscreen() const
{
    return m_pImpl->fullscreen;
}

bool CVlcPlayer::SetSubtitleFile(const QString& path)
{
    if (!m_pImpl->player)
        return false;
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    if (libvlc_media_player_add_slave(m_pImpl->player, libvlc_media_slave_type_subtitle,
                                      uri.constData(), true) != 0)
        return false;
    ++m_pImpl->subtitleFilesGiven;
    return true;
}

int CVlcPlayer::SubtitleFilesGiven() const
{
    return m_pImpl->subtitleFilesGiven;
}

int CVlcPlayer::GetSpuCount() const
{
    return m_pImpl->player ? libvlc_video_get_spu_count(m_pImpl->player) : 0;
}

namespace {

QList<VlcTrackDescription> TakeDescriptions(libvlc_track_description_t* list)
{
    QList<VlcTrackDescription> result;
    for (libvlc_track_description_t* d = list; d; d = d->p_next)
        result.append({d->i_id, QByteArray(d->psz_name ? d->psz_name : "")});
    if (list)
        libvlc_track_description_list_release(list);
    return result;
}

template <typename Describe>
QList<VlcTrackEntry> ReadTracks(libvlc_media_player_t* mp, Describe describe)
{
    if (!mp)
        return {};
    return CVlcPlayer::FilterTracks(TakeDescriptions(describe(mp)));
}

template <typename List, typename Select>
int SelectById(libvlc_media_player_t* mp, int id, List list, Select select)
{
    if (!mp)
        return -1;
    const QList<VlcTrackEntry> tracks = list();
    const bool known = std::any_of(tracks.begin(), tracks.end(),
                                   [id](const VlcTrackEntry& t) { return t.id == id; });
    return known || id == -1 ? select(mp, id) : -1;
}

template <typename List, typename Select>
int SelectByPosition(libvlc_media_player_t* mp, int position, List list, Select select)
{
    if (!mp)
        return -1;
    if (position == -1)
        return select(mp, -1);
    const QList<VlcTrackEntry> tracks = list();
    if (position < 0 || position >= tracks.size())
        return -1;
    return select(mp, tracks[position].id);
}

} // namespace

QList<VlcTrackEntry> CVlcPlayer::SubtitleTracks() const
{
    return ReadTracks(m_pImpl->player, libvlc_video_get_spu_description);
}

QList<VlcTrackEntry> CVlcPlayer::AudioTracks() const
{
    return ReadTracks(m_pImpl->player, libvlc_audio_get_track_description);
}

int CVlcPlayer::SetSpu(int position)
{
    return SelectByPosition(
        m_pImpl->player, position, [this] { return SubtitleTracks(); }, libvlc_video_set_spu);
}

int CVlcPlayer::SetAudioTrack(int position)
{
    return SelectByPosition(
        m_pImpl->player, position, [this] { return AudioTracks(); }, libvlc_audio_set_track);
}

int CVlcPlayer::SetSpuId(int id)
{
    return SelectById(
        m_pImpl->player, id, [this] { return SubtitleTracks(); }, libvlc_video_set_spu);
}

int CVlcPlayer::SetAudioTrackId(int id)
{
    return SelectById(
        m_pImpl->player, id, [this] { return AudioTracks(); }, libvlc_audio_set_track);
}

int CVlcPlayer::GetSpu() const
{
    return m_pImpl->player ? libvlc_video_get_spu(m_pImpl->player) : -1;
}

int CVlcPlayer::GetAudioTrack() const
{
    return m_pImpl->player ? libvlc_audio_get_track(m_pImpl->player) : -1;
}

void CVlcPlayer::ListSubtitleTracks()
{
    theApp.g_arrSubtitleTracks = FormatTrackList(MenuTracks(SubtitleTracks(), kMaxSubtitleTracks));
}

void CVlcPlayer::ListAudioTracks()
{
    theApp.g_arrAudioTracks = FormatTrackList(MenuTracks(AudioTracks(), kMaxAudioTracks));
}

int CVlcPlayer::GetReadBytes() const
{
    libvlc_media_stats_t stats{};
    if (!m_pImpl->media || !libvlc_media_get_stats(m_pImpl->media, &stats))
        return 0;
    return stats.i_read_bytes;
}

QList<VlcTrackEntry> CVlcPlayer::MenuTracks(const QList<VlcTrackEntry>& tracks, int limit)
{
    if (tracks.size() <= limit || limit <= 0)
        return tracks.mid(0, std::max(limit, 0));
    // Every regeneration of the display subtitles adds a track at the end: the newest must stay
    // choosable, with "Disable" in front.
    QList<VlcTrackEntry> menu;
    const bool disable = tracks.first().id == -1;
    if (disable)
        menu.append(tracks.first());
    menu.append(tracks.mid(tracks.size() - (limit - menu.size())));
    return menu;
}

QList<VlcTrackEntry> CVlcPlayer::FilterTracks(const QList<VlcTrackDescription>& descriptions)
{
    QList<VlcTrackEntry> result;
    for (const VlcTrackDescription& description : descriptions) {
        const QByteArray name = description.name.trimmed();
        if (name.size() > 1)
            result.append({description.id, QString::fromUtf8(name)});
    }
    return result;
}

QStringList CVlcPlayer::FormatTrackList(const QList<VlcTrackEntry>& tracks)
{
    QStringList list;
    for (const VlcTrackEntry& t : tracks)
        list.append(t.name + u"::"_s + QString::number(t.id));
    return list;
}
