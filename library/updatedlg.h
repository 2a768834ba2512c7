#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct HttpResult;
class CWorkLock;
class CManualClock;
class CWindowTimers;

// The download worker (template 424), a hidden window the frame owns for its whole life. It owns
// every worker thread of the online features (lesson-package downloads, online-store probes,
// update checks) and hands their results back on the UI thread. Each request carries its own
// data, copied when it is asked for; no worker reads theApp. UI thread only, except the static
// helpers, which any thread may call.
class CUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    // Bounds of every request, so no worker waits for ever.
    struct RequestBounds
    {
        int connectTimeoutMs = 10000;
        // The transfer gives up when under 1 byte a second arrives for this long.
        int lowSpeedSeconds = 20;
        // Whole bound of a probe or update check (they read headers only).
        int probeTimeoutMs = 15000;
        // Whole bound of a package or update archive download, so a trickling server cannot
        // hold a job open.
        int downloadTimeoutMs = 120000;
    };

    // One lesson-package request, fixed when it is asked for.
    struct SubtitleJob
    {
        int id = 0;
        QByteArray url;
        QString mediaPath;
        QString fingerprint;
        QString workFile; // the job's own package file in AppData/Temp
        // Held on the work file while any copy of the job lives, so a start or another
        // program's clean-up never takes it for a left-over.
        std::shared_ptr<const CWorkLock> workLock;
    };
    enum class JobResult {
        Unpacked,       // the lesson database now lies beside the job's media
        DownloadFailed, // no connection, error status, cut short, timed out, work file not made
        Damaged,        // not a package ("字幕库文件已经破损!")
        MediaMissing,   // the media file is gone ("视频文件不存在！")
        WriteFailed,    // the lesson could not be written beside the media
    };
    Q_ENUM(JobResult)

    // What the update server says of the local update file.
    enum class UpdateAnswer {
        NoAnswer,      // no response (refused, timed out, network error)
        ServerRefused, // a response with an error status
        SameSize,
        NewVersion
    };

    // `clock` drives the job timers by hand (tests); null for real time.
    explicit CUpdateDlg(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CUpdateDlg() override;

    // Starts the automatic update check on a worker thread and returns at once (the frame
    // passes two empty texts). Nothing is asked without an edition id and server address; a
    // differing length is shown as a timed notice.
    void StartUpdateCheck(const QString& first, const QString& second);

    // Downloads theApp.g_strPackageUrl for theApp.g_strNetMediaPath (fingerprint
    // theApp.g_strMediaFingerprint), all three taken now.
    void DownloadSubtitlePackage();
    // Downloads the package at `url` into a work file of its own on a worker thread and returns
    // the job id at once. When it arrives the lesson is unpacked beside `mediaPath`; on success
    // theApp.g_strExtractedScriptPath names it, theApp.g_strDownloadDone is "true", it becomes
    // theApp.g_strCurSubtitlePath while `mediaPath` is still theApp.g_strNetMediaPath, and the
    // job waits in TakeUnpackedJobs for its package to be stored. subtitleJobFinished reports
    // every end.
    int DownloadSubtitlePackage(const QByteArray& url, const QString& mediaPath,
                                const QString& fingerprint);
    // Jobs unpacked since the last call; the caller stores and removes their work files.
    QList<SubtitleJob> TakeUnpackedJobs();
    // Removes the package work files ("tmpjpg-XXXXXX.jpg") and unpack staging folders in
    // `tempFolder` that no live process holds: left by a run that ended without its close
    // sequence. The package store's work files ("package-XXXXXX.zip") hold no lock and go when
    // not written for `olderThanSeconds`, as does everything where the file system has no locks.
    // An unpack elsewhere noted in `tempFolder`'s journals whose process is gone has its staging
    // folder removed the same way, wherever it lies (see RemoveStaleStagingFolders), and its
    // note with it. Returns how many were removed.
    static int RemoveStaleWorkFiles(const QString& tempFolder, int olderThanSeconds);
    // Removes the staging folders (".unpacking-XXXXXX") in `folder` that no live unpack holds,
    // with all they hold: left by an unpack that was killed. A file it had moved aside goes back
    // where nothing took its place; a folder holding one that could not go back stays.
    static int RemoveStaleStagingFolders(const QString& folder, int olderThanSeconds);
    // Where no lock tells: long past any download's bounds, so no running job still writes or
    // unpacks such a file.
    static constexpr int kStaleWorkFileSeconds = 600;
    // Package downloads not yet ended.
    int PendingSubtitleJobs() const { return m_nPendingJobs; }

    // Asks on a worker whether the online store holds a package at `url` (one request that
    // reads the headers only); `answer` runs on the UI thread unless `context` is gone by then.
    void ProbeUrl(const QByteArray& url, QObject* context, std::function<void(bool found)> answer);

    // Runs `work` on a worker thread; the function it returns runs afterwards on the UI thread,
    // unless the workers were stopped. `cancel` is set when they are.
    using Work = std::function<std::function<void()>(const std::atomic_bool& cancel)>;
    void RunInBackground(Work work);
    // Work of RunInBackground whose end has not yet come back to the UI thread: 0 once all that
    // was asked for has ended and what it returned has run.
    int UnansweredWork() const { return m_nUnansweredWork; }

    void SetRequestBounds(const RequestBounds& bounds) { m_bounds = bounds; }
    const RequestBounds& Bounds() const { return m_bounds; }

    // Stops every running request and waits for its thread, then removes the work files of
    // every job not handed over by TakeUnpackedJobs; safe to call more than once.
    void StopWorkers();

    // The online store's "no subtitle" rule: no response, an error status, or a Content-Length
    // of exactly "26808" (the store's stand-in answer).
    static bool StoreHasPackage(const HttpResult& result);
    // The first IPv4 address of `hostName` in dotted form; empty when it does not resolve,
    // "Not available" when the address cannot be written out. Blocks the calling thread.
    static QString ResolveIPv4(const QString& hostName);
    // The same from a worker: gives up (empty) as soon as `cancel` is set, leaving the look-up
    // to finish on a thread of its own.
    static QString ResolveIPv4(const QString& hostName, const std::atomic_bool& cancel);
    // Tests replace the name look-up.
    static std::function<QString(const QString&)> s_resolveForTests;
    // The host name and the ":port" suffix (empty for the default port) of a host setting.
    static QString HostName(const QString& hostSetting);
    static QString PortSuffix(const QString& hostSetting);
    // http://<address><port>/update/<edition id>/update.data
    static QByteArray UpdateUrl(const QString& address, const QString& portSuffix,
                                const QString& editionId);
    // Asks for the length of the update file and compares its text with `localSize` (the size
    // of the local copy in decimal, empty when there is none). Blocks the calling thread.
    static UpdateAnswer QueryUpdateSize(const QByteArray& url, const QString& localSize,
                                        const RequestBounds& bounds,
                                        const std::atomic_bool* cancel);

    // ---- File update jobs: a file is fetched when its length differs from the local copy's, and
    // unpacked once it has arrived. Nothing in the program starts them.
    // A control code of the worker's notices: update results (1, 2, 5, 6, 7) become frame
    // string commands by theApp.g_strUpdateMode; job codes (11-15, 20, 25, 30) drive the jobs.
    void OnUpdateProgress(int code);
    // Starters: each probes the length of `url` on a worker, then posts the job's code.
    bool ProbeJob11(const QString& url, const QString& path);
    bool ProbeJob12(const QString& url, const QString& path);
    bool ProbeJob13(const QString& url, const QString& path);
    bool QueueJob14(const QString& url, const QString& path);
    bool ProbeJob15(const QString& url, const QString& path);
    bool ProbeJob30(const QString& url, const QString& path);
    // The job timers: 100 (the job-11 size watch, stops itself after ten ticks), 200-600.
    void OnTimer(int id);
    CWindowTimers& Timers() { return *m_timers; }
    // Size of a local file, 0 when there is none.
    static qint64 GetLocalFileSize(const QString& path);
    // Unpacks the archive at `path` into its own folder: 1 when every entry was written, 0 when
    // there is no archive or it was refused (an entry whose name would leave the folder, a link,
    // a damaged or oversized archive); nothing is written then. On success the file named like
    // the archive with ".script" for ".jpg" is removed unless the archive held it.
    int UnpackPackageTo(const QString& path);
    // The same for theApp.g_strPackageWorkPath, removing nothing.
    int UnpackPackageWorkFile();
    void OnJob13Done() {}
    void OnJob15Done() {}
    // The update server's first IPv4 address (theApp.g_strUpdateServerHost), also kept in
    // theApp.g_strResolvedServerAddress; empty (and nothing kept) when it does not resolve.
    // Blocks the UI thread while the name is resolved.
    QString ResolveServerAddress();
    // theApp.g_strEditionId := the trimmed first line of the edition-id file, or empty.
    QString ReadEditionIdFile();
    int JobCode() const { return m_nJobCode; }
    // Extracts every entry of `archive` below `folder`, all or nothing, its staging folder noted
    // in a journal in theApp.g_strTempFolder (when set) for the next start; false when the note
    // cannot be written, when CZipArchive refuses the archive, an entry's name is absolute,
    // climbs out with "..", names a drive or holds a line break ("\n" or "\r"), or the entry is
    // a link, or a path it would write through is a link in the folder.
    static bool ExtractArchiveInto(const QString& archive, const QString& folder,
                                   QStringList* written = nullptr);
    // Tests stop an unpack in its moving step: called once the file of `index` (of the files in
    // archive order) was moved aside, and once its new file is in place.
    static std::function<void(int index, bool inPlace)> s_movingForTests;

signals:
    // Package bytes received so far and the total (-1 when unknown); on the UI thread.
    void subtitleJobProgress(int jobId, qint64 received, qint64 total);
    void subtitleJobFinished(int jobId, CUpdateDlg::JobResult result, const QString& mediaPath);

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic_bool> done;
    };
    void OnSubtitleDownloaded(const SubtitleJob& job, bool ok, bool tooLarge = false);
    void FinishJob(const SubtitleJob& job, JobResult result);
    void ReapFinishedWorkers();
    // Probes `url` on a worker; the length lands in `remoteSize` on the UI thread, then
    // `code` is handled (`failCode` on failure, 0 for none).
    void StartProbe(const QString& url, qint64* remoteSize, int code, int failCode);
    // Downloads `url` over `path` (only a whole 2xx body replaces it), then starts `timerId`.
    void StartJobDownload(const QString& url, const QString& path, int jobCode);

    RequestBounds m_bounds;
    std::atomic_bool m_stopping{false};
    std::vector<Worker> m_workers;
    QList<SubtitleJob> m_unpacked;
    QSet<QString> m_workFiles; // of the jobs not yet handed over
    int m_nNextJobId = 1;
    int m_nPendingJobs = 0;
    int m_nUnansweredWork = 0;

    CWindowTimers* m_timers = nullptr;
    int m_nJobCode = 0;
    int m_nWatchTicks = 0;
    qint64 m_nLocalSize11 = 0;
    qint64 m_nLocalSize12 = 0;
    qint64 m_nLocalSize13 = 0;
    qint64 m_nLocalSize15 = 0;
    QString m_strJob12Url;
    QString m_strJob12Path;
    QString m_strUnpackTarget;
};
