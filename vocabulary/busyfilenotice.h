#pragma once

#include "core/sqlitedb.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QStatusBar;
class QWidget;

// What the window shows while a read or save of the learner's own store waits for a file
// another program holds: from the first wait on, a busy cursor and `text` on the frame's status
// bar (in its file-name pane, which then shows what it showed before), both gone once this
// object goes. Meanwhile the event loop turns (without the learner's input) every few tens of
// milliseconds, so the window paints and answers the window manager. Put one around the work,
// on the UI thread; `near` finds the frame (any of its widgets).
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
};
