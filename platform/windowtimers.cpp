/*
 * Keeps periodic timers by number, on QTimer in real time or as entries in m_manual when a manual
 * clock is attached. The clock searches the entries of its attached timers and calls their
 * handlers from Advance. Clock and timers point at each other without ownership, and each
 * destructor unlinks the other side, so either may go first.
 */
#include "platform/windowtimers.h"

#include <QTimer>

#include <algorithm>
#include <limits>

CManualClock::~CManualClock()
{
    for (CWindowTimers* t : m_timers)
        t->m_clock = nullptr;
}

void CManualClock::Attach(CWindowTimers* timers)
{
    m_timers.append(timers);
}

void CManualClock::Detach(CWindowTimers* timers)
{
    m_timers.removeAll(timers);
}

// With timers A (10) and B (15) set in that order in one window, Advance(30) fires A, B, A, B, A:
// at 30 B goes first because it was re-armed earlier. A negative step counts as 0.
void CManualClock::Advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    for (;;) {
        // Find the earliest due tick among all attached timers; handlers may set or kill any.
        CWindowTimers* owner = nullptr;
        int id = 0;
        qint64 due = std::numeric_limits<qint64>::max();
        quint64 serial = std::numeric_limits<quint64>::max();
        for (CWindowTimers* t : m_timers) {
            for (const auto& [tid, e] : t->m_manual) {
                if (e.due < due || (e.due == due && e.serial < serial)) {
                    owner = t;
                    id = tid;
                    due = e.due;
                    serial = e.serial;
                }
            }
        }
        if (owner == nullptr || due > target)
            break;
        // The clock shows the tick's own time during the handler, so a timer set there counts from
        // that tick.
        m_now = due;
        auto& entry = owner->m_manual.at(id);
        // Re-armed before the handler runs, because the handler may kill or reset this timer and
        // leave `entry` dangling.
        entry.due += entry.interval;
        entry.serial = ++owner->m_serial;
        if (owner->m_onTimer)
            owner->m_onTimer(id);
    }
    m_now = target;
}

CWindowTimers::CWindowTimers(Handler onTimer, QObject* parent, CManualClock* clock)
    : QObject(parent), m_onTimer(std::move(onTimer)), m_clock(clock)
{
    if (m_clock != nullptr)
        m_clock->Attach(this);
}

CWindowTimers::~CWindowTimers()
{
    if (m_clock != nullptr)
        m_clock->Detach(this);
    KillAll();
}

void CWindowTimers::SetTimer(int id, int intervalMs)
{
    // As with window timers, a zero interval still means "as soon as possible, repeatedly".
    const int interval = std::max(intervalMs, 1);
    if (m_clock != nullptr) {
        // Replacing the entry drops the old due time; the next tick is a full interval from now.
        m_manual[id] = ManualEntry{interval, m_clock->Now() + interval, ++m_serial};
        return;
    }
    QTimer*& timer = m_qtTimers[id];
    // One QTimer per id is made and then reused; start() on a running one restarts it.
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (m_onTimer)
                m_onTimer(id);
        });
    }
    timer->start(interval);
}

bool CWindowTimers::KillTimer(int id)
{
    if (m_clock != nullptr)
        return m_manual.erase(id) > 0;
    auto it = m_qtTimers.find(id);
    // A stopped QTimer stays in the hash, so being found there does not mean it runs.
    if (it == m_qtTimers.end() || !it.value()->isActive())
        return false;
    it.value()->stop();
    return true;
}

void CWindowTimers::KillAll()
{
    m_manual.clear();
    for (QTimer* t : std::as_const(m_qtTimers))
        t->stop();
}

bool CWindowTimers::IsRunning(int id) const
{
    if (m_clock != nullptr)
        return m_manual.count(id) > 0;
    QTimer* t = m_qtTimers.value(id);
    return t != nullptr && t->isActive();
}

int CWindowTimers::Interval(int id) const
{
    if (m_clock != nullptr) {
        auto it = m_manual.find(id);
        return it == m_manual.end() ? -1 : int(it->second.interval);
    }
    QTimer* t = m_qtTimers.value(id);
    return t != nullptr && t->isActive() ? t->interval() : -1;
}
