#pragma once

#include <QHash>
#include <QObject>

#include <functional>
#include <map>

class CWindowTimers;
class QTimer;

// A clock that tests advance by hand. Timers bound to it never fire on their own: Advance()
// fires every due tick, earliest first, on the calling thread.
class CManualClock
{
public:
    CManualClock() = default;
    ~CManualClock();
    CManualClock(const CManualClock&) = delete;
    CManualClock& operator=(const CManualClock&) = delete;

    qint64 Now() const { return m_now; }
    void Advance(qint64 ms);

private:
    friend class CWindowTimers;
    void Attach(CWindowTimers* timers);
    void Detach(CWindowTimers* timers);

    qint64 m_now = 0;
    QList<CWindowTimers*> m_timers;
};

// Numbered window timers: each id is one periodic timer of its window. Setting an id that runs
// restarts it with the new interval; killing an id that does not run does nothing. The handler
// is called with the id on the thread that owns this object (the UI thread for windows).
// Not thread-safe: call only from the owning thread.
class CWindowTimers : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int id)>;

    explicit CWindowTimers(Handler onTimer, QObject* parent = nullptr,
                           CManualClock* clock = nullptr);
    ~CWindowTimers() override;

    void SetTimer(int id, int intervalMs);
    bool KillTimer(int id);
    void KillAll();
    bool IsRunning(int id) const;
    int Interval(int id) const; // -1 when not running
    // The hand clock these timers run on, for a window's own timers to share; null for real time.
    CManualClock* Clock() const { return m_clock; }

private:
    friend class CManualClock;
    struct ManualEntry
    {
        qint64 interval;
        qint64 due;
        quint64 serial; // ties fire in the order the timers were set
    };

    Handler m_onTimer;
    CManualClock* m_clock;
    QHash<int, QTimer*> m_qtTimers;
    std::map<int, ManualEntry> m_manual;
    quint64 m_serial = 0;
};
