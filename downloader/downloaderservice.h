#pragma once

#include "ownfiles.h"
#include "statusfilewriter.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class CDownloadTask;
class CDownloaderCommand;
class CDownloaderWindow;

// The downloader program: takes the player's commands from its mailbox one at a time, runs
// the downloads, and reports the current download-and-play task in numbered status files.
// Paths are those below the program folder that the player uses. UI thread only.
class CDownloaderService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int lowSpeedSeconds = 30; // a connection silent this long is given up and retried
        int pollMs = 500;         // mailbox poll, beside the watch of the mailbox folder
        bool showWindow = false;  // show the task list at start
        int reportMs = 1000;      // status files while a task runs, and the tick of the rest
    };

    // Status files written after a task has ended, so the player reads its last state.
    static constexpr int kFinalReports = 5;
    // A stop-all returns at once, however many tasks it tells: the next command is taken, and
    // every task has ended, within this.
    static constexpr int kStopAllAnswerMs = 5000;

    CDownloaderService(const QString& programFolder, const Options& options,
                       QObject* parent = nullptr);
    ~CDownloaderService() override;

    // Takes the single-instance lock and starts polling; false when another downloader of
    // this program folder runs (nothing has been started then).
    bool Start();
    // Acts on one command text as if it came through the mailbox.
    void Execute(const QString& text);

    QString LogPath() const { return m_logPath; }

    // Ends the program (the event loop) once the process `pid` has ended and nothing is left
    // to do; while tasks run or the task list is shown it goes on (playerwatch.cpp).
    void EndWithPlayer(qint64 pid);

private:
    void PollMailbox();
    void Tick();
    void StartDownload(const CDownloaderCommand& command);
    void QueueList(const CDownloaderCommand& command);
    // A new task in the list, whose end is taken by TaskEnded.
    CDownloadTask& AddTask(int number, const QString& url, const QString& path,
                           const QString& marker);
    void TaskEnded(int number);
    void StopAll();
    // Whether `task` was told to stop by a stop-all and may still run.
    bool Stopping(const CDownloadTask& task) const;
    // Logs the end of a stop-all once every task it told has ended.
    void ReportStopped();
    // A finished talk belongs to the library: the downloader no longer counts it as its own.
    void ForgetFinishedListFiles();
    // A line for the learner, in the log and under the task list.
    void Note(const QString& text);
    void DeleteFinished();
    void Restart();
    void ShowWindow();
    void WriteStatus();
    void RefreshWindow();
    void Log(const QString& line);
    // The current task is kept in a small file, so a later run of the program can resume it.
    void SaveCurrentTask(bool finished);
    void RestoreCurrentTask();

    QString m_programFolder;
    QString m_cacheFolder;
    QString m_commandPath;
    QString m_markPath;
    QString m_logPath;
    QString m_taskFilePath;
    Options m_options;
    QLockFile m_lock;
    CStatusFileWriter m_status;
    QTimer m_pollTimer;
    QFileSystemWatcher m_mailboxWatch;
    QTimer m_tickTimer;

    COwnFiles m_own;
    std::vector<std::unique_ptr<CDownloadTask>> m_tasks;
    std::vector<int> m_stopping; // numbers of tasks told to stop that may still run
    int m_stoppingTold = 0;      // tasks the pending stop-all told
    bool m_stopPending = false;
    QHash<int, QString> m_listFiles; // talk downloads not yet finished: number, file name
    CDownloadTask* m_current = nullptr; // the task the status files report
    int m_nextTaskNumber = 1;
    int m_finalReportsLeft = 0;
    bool m_endLogged = false;
    qint64 m_lastHeld = 0;
    qint64 m_speed = 0;
    QElapsedTimer m_speedClock;
    QElapsedTimer m_sinceMoved;
    std::unique_ptr<CDownloaderWindow> m_window;
    QString m_note;

    bool PlayerRunning() const;
    void CheckPlayer();
    struct ProcessHandle
    {
        int fd = -1;
        ~ProcessHandle();
    };
    qint64 m_playerPid = 0;
    ProcessHandle m_playerHandle;
    QTimer m_playerTimer;
};
