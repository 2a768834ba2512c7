#pragma once

#include "core/sqlitedb.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QStatusBar;
class QWidget;

// What the window shows while a read or save of the learner's own store waits for a file
// another program holds: from the first wait on, a busy cursor and `text` on the frame's status
// bar (in its file-name pane, which then shows what it showed before), both gone once this
// object goes. Meanwhile the event loop turns (without the learner's input) every few tens of
// milliseconds, so the window paints and answers the window manager. Put one around the work,
// on the UI thread; `near` finds the frame (any of its widgets). What the work writes is
// decided before it starts: what runs in those turns must not change it, and a timer or a
// command that would waits for AnyWaiting() to end.
class CBusyFileNotice
{
public:
    CBusyFileNotice(QWidget* near, QString text);
    ~CBusyFileNotice();
    CBusyFileNotice(const CBusyFileNotice&) = delete;
    CBusyFileNotice& operator=(const CBusyFileNotice&) = delete;

    // The texts the learner sees.
    static QString BookText();
    static QString ExerciseStoreText();

    // True while a wait turns the event loop: the caller runs inside one of its turns.
    static bool AnyWaiting() { return s_turning > 0; }
    // Work asked for in the middle of a wait (a second save, a command): it is put off and runs
    // once the waiting work is done and its notice gone, as a queued call in `context` (never,
    // when `context` is gone by then), in the order asked. True when it was put off; false when
    // no wait turns the loop and the caller goes on at once.
    static bool PutOffWhileWaiting(QObject* context, std::function<void()> work);

private:
    void Waiting(int count);

    QPointer<QWidget> m_near;
    QString m_text;
    bool m_shown = false;
    QPointer<QStatusBar> m_statusBar;
    QString m_paneText; // what the status bar's pane showed before
    QElapsedTimer m_turned;
    CBusyWaitHook m_hook;
    static inline int s_turning = 0;
    static inline int s_alive = 0;
    static inline std::vector<std::pair<QPointer<QObject>, std::function<void()>>> s_putOff;
};
