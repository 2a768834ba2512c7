#pragma once

// One media player over libvlc 3: its own libvlc instance, one media player and the current
// media. Owners poll state and time on their own timers; nothing here signals them.
//
// Contract: create, use and destroy on the UI thread (the thread of the running
// QCoreApplication). libvlc decodes on threads of its own and shares no data with the callers.
// If libvlc cannot create the instance or the media player, IsValid() is false and every
// operation fails safely: opens return false, commands return -1, queries give "nothing open"
// values (state 0, time and length -1, no tracks), and the user is told by a timed message.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class CVlcPlayerImpl;

// One element of libvlc's track description list.
struct VlcTrackDescription
{
    int id = -1;
    QByteArray name; // UTF-8, as libvlc gives it
};

// One entry of a track menu: the trimmed name and libvlc's track id.
struct VlcTrackEntry
{
    int id = -1;
    QString name;
};

class CVlcPlayer
{
public:
    // libvlc_state_t.
    enum State {
        NothingSpecial = 0,
        Opening = 1,
        Buffering = 2,
        Playing = 3,
        Paused = 4,
        Stopped = 5,
        Ended = 6,
        Error = 7,
    };
    // The track menus' lengths: the subtitle menu has eight commands, the audio menu five.
    static constexpr int kMaxSubtitleTracks = 8;
    static constexpr int kMaxAudioTracks = 5;

    // Instance arguments: "--no-ignore-config", "--config=" with the absolute path of
    // theApp.g_strPlayerConfigPath (AppData/CommonData/Player.cfg below the program folder),
    // then the words of the environment variable VELMORA_VLC_ARGS.
    CVlcPlayer();
    ~CVlcPlayer();
    // Starts making an instance on a thread of its own, for the next player made with the same
    // arguments to take; DropPreparedInstance releases one nobody took. UI thread.
    static void PrepareInstance();
    static void DropPreparedInstance();
    CVlcPlayer(const CVlcPlayer&) = delete;
    CVlcPlayer& operator=(const CVlcPlayer&) = delete;

    bool IsValid() const;

    // libvlc's own messages, one a line, in AppData/Log/libvlc.log below the program folder; at
    // kMaxLogBytes the file becomes "libvlc.log.1" and a new one starts. Any thread.
    static constexpr qint64 kMaxLogBytes = 1024 * 1024;
    static QString LogPath();
    static void WriteLogLine(const QByteArray& line);

    // Draws the video into `video`, which becomes a native window. Only the xcb platform has
    // X windows to give libvlc; elsewhere nothing is bound and the result is false.
    bool SetOutputWindow(QWidget* video);
    // The X window the video goes to, 0 when none.
    quint32 GetOutputWindow() const;

    // Make a file (path) or an address (with one libvlc option such as ":network-caching=20000")
    // the current media, replacing the previous one; playback is not started. Keyboard and mouse
    // input of the video window are switched off, so the owner gets them. False only when no
    // media could be made; a path libvlc cannot read shows up later as state Error.
    bool OpenPath(const QString& path);
    bool OpenLocation(const QString& address, const QString& option);
    // The current media's address as libvlc spells it; empty when none.
    QString GetMrl() const;

    int Play();   // starts or resumes; 0 on success
    void Pause(); // toggles playing and paused; nothing while nothing was started
    // Pauses right after Play as well: a media still opening is paused once it is open.
    void PauseAtOnce();
    // Synchronous as long as libvlc ends its input within kStopWaitMs. libvlc's stop runs on a
    // thread of its own, which owns what it stops: when it does not end in time, the player
    // goes on with a new libvlc player holding the same media, stopped, and the old one is
    // released whenever its stop ends. The same holds for a new open and the destructor.
    void Stop();
    static constexpr int kStopWaitMs = 2000;
    // Stops and releases still running on their threads (a stuck libvlc keeps them for ever).
    static int StopsStillRunning();
    // Tests: the wait for a stop (0: kStopWaitMs), and a call made on the stop's thread just
    // before libvlc's stop or release.
    static void SetStopWaitForTests(int ms);
    static void SetStopHookForTests(std::function<void()> hook);

    // Error (7) also for a media that libvlc could not open or read, which libvlc itself only
    // reports as ended.
    int GetState() const;
    // Milliseconds; -1 with nothing open. While a seek waits for the media to play, the time is
    // the seek's target.
    qint64 GetTime() const;
    // A seek asked for before the media plays (right after Play, or before it), or while it is
    // paused or pausing, is kept and applied once the media plays, again until libvlc reports a
    // time at its target; Stop and a new open drop it. Negative times seek to 0.
    void SetTime(qint64 ms);
    qint64 GetLength() const;
    float GetPosition() const;
    void SetPosition(float position);
    float GetRate() const;
    int SetRate(float rate); // 0 on success
    int WillPlay() const;

    int GetVolume() const;     // 0..200, -1 when unknown
    int SetVolume(int volume); // 0 on success
    void SetMute(bool mute);
    bool IsMuted() const; // false also when libvlc does not know

    // Full screen is done by the owner window with Qt (libvlc cannot make an embedded window
    // full screen); the player only keeps the flag.
    void SetFullscreen(bool on);
    bool IsFullscreen() const;

    // Adds a subtitle file (UTF-8 path) to the media and shows it. True when libvlc took it;
    // the track appears once the media plays.
    bool SetSubtitleFile(const QString& path);
    // Subtitle files libvlc took from this player so far.
    int SubtitleFilesGiven() const;
    int GetSpuCount() const;
    // Positions are those of the whole track lists (SubtitleTracks, AudioTracks, read afresh),
    // mapped to libvlc's track ids. -1 switches subtitles off. A position outside the list
    // changes nothing and returns -1.
    int SetSpu(int position);
    int SetAudioTrack(int position);
    // Select by libvlc's track id (the number after "::" of a menu entry); an id that is not
    // among the tracks changes nothing and returns -1.
    int SetSpuId(int id);
    int SetAudioTrackId(int id);
    int GetSpu() const;        // libvlc's id of the shown subtitle track, -1 for none
    int GetAudioTrack() const; // libvlc's id of the audio track, -1 for none
    // Rebuild theApp.g_arrSubtitleTracks / g_arrAudioTracks as "name::id" entries, cut to the
    // menu's length (MenuTracks).
    void ListSubtitleTracks();
    void ListAudioTracks();
    // Every track, in libvlc's order. One read of libvlc's description list, whose length is
    // the count: libvlc adds a track between two calls while the media plays.
    QList<VlcTrackEntry> SubtitleTracks() const;
    QList<VlcTrackEntry> AudioTracks() const;

    // Bytes read of the current media so far; 0 when none.
    int GetReadBytes() const;

    // The tracks of libvlc's description list, each with its name trimmed; names of one byte or
    // less are left out.
    static QList<VlcTrackEntry> FilterTracks(const QList<VlcTrackDescription>& descriptions);
    // A menu of at most `limit` tracks: "Disable" (id -1) when there is one, then the newest
    // tracks, since each display subtitle file given to the player is added at the end.
    static QList<VlcTrackEntry> MenuTracks(const QList<VlcTrackEntry>& tracks, int limit);
    static QStringList FormatTrackList(const QList<VlcTrackEntry>& tracks);

private:
    std::unique_ptr<CVlcPlayerImpl> m_pImpl;
};
