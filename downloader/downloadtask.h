#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One download of an address into a file, on a worker thread of its own. The file is written
// sequentially from its first byte, so it can be played while it grows; a dropped or stalled
// connection is resumed with an HTTP range from the bytes the file holds. Create, control and
// destroy a task on one thread (the UI thread); Snap() may be called at any time.
class CDownloadTask
{
public:
    enum class State { Waiting, Downloading, Finished, Failed, Stopped };

    struct Snapshot
    {
        State state = State::Waiting;
        qint64 held = 0;   // contiguous bytes from the start of the file
        qint64 total = -1; // size of the resource, -1 while unknown
        int httpStatus = 0;
        QString error; // why the task failed
    };

    // `lowSpeedSeconds`: a connection slower than `kLowSpeedBytes` a second for this long is
    // given up and tried again; after `kMaxFruitlessAttempts` attempts in a row that each took
    // the file fewer than `kMinAttemptBytes` past the furthest byte it had held, the task fails.
    // `reserveBytes`: what the download leaves free on the file system of its file (-1: the
    // smaller of `kMaxReserve` and 5 % of it); below that it stops and its file is removed.
    CDownloadTask(int number, const QString& url, const QString& path, const QString& marker,
                  int lowSpeedSeconds, qint64 reserveBytes = -1);
    // Stops the worker and waits for it (at most about a second).
    ~CDownloadTask();
    CDownloadTask(const CDownloadTask&) = delete;
    CDownloadTask& operator=(const CDownloadTask&) = delete;

    static constexpr int kMaxFruitlessAttempts = 3;
    // 512 bytes a minute, rounded up: a trickle below it is a stall.
    static constexpr int kLowSpeedBytes = 9;
    static constexpr qint64 kMinAttemptBytes = 512;
    static constexpr qint64 kMaxReserve = qint64(256) << 20;

    // Starts (again) on `fd`, a regular file that the caller opened for reading and writing after
    // making sure it is the task's own (COwnFiles); the task takes it over and closes it when it
    // ends. The download resumes after the bytes the file holds; a server that ignores the range
    // has the file written again from its first byte, never its bytes appended.
    void Start(int fd);
    // Tells the worker to end the transfer, and returns at once; the file keeps what has arrived.
    // The task shows Stopped once the worker has ended (within about a second).
    void RequestStop();
    // RequestStop(), then waits for the worker.
    void Stop();
    // `ended` is called on the worker with the task's number as its last step, once the task
    // shows how it ended. Set it before the first Start().
    void SetOnEnded(std::function<void(int number)> ended) { m_onEnded = std::move(ended); }
    // Joins a worker that has ended, so its thread goes.
    void Reap();
    // Drops the current connection so that the worker reconnects with a range at once.
    void Reconnect();
    bool IsRunning() const;
    // For a task taken over from an earlier run of the program: not running, `held` bytes in
    // its file, ready to be resumed by Start().
    void MarkInterrupted(qint64 held);
    // For a task that is not started: failed, with `error` for the learner.
    void MarkRefused(const QString& error);

    Snapshot Snap() const;
    int Number() const { return m_number; }
    const QString& Url() const { return m_url; }
    const QString& Path() const { return m_path; }
    const QString& Marker() const { return m_marker; }

private:
    void Run(int fd);
    void SetState(State state, const QString& error = {});
    bool PauseBeforeRetry();

    const int m_number;
    const QString m_url;
    const QString m_path;
    const QString m_marker;
    const int m_lowSpeedSeconds;
    const qint64 m_reserveBytes;

    std::function<void(int)> m_onEnded;
    std::thread m_worker;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_abortAttempt{false};
    std::atomic_bool m_running{false};
    std::atomic_bool m_noRoom{false}; // the file system fell below the reserve
    mutable std::mutex m_mutex; // guards m_snap and the retry pause
    std::condition_variable m_wake;
    Snapshot m_snap;
};
