#pragma once

#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "mainframe/mainfrm.h"
#include "platform/windowtimers.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>

class CManualClock;

// Builds the empty document and the main window on the program folder already set in theApp,
// as the program's start does, with the frame's timers on `clock`. Both belong to theApp until
// ExitInstance; null when the window cannot be built.
inline CMainFrame* CreateTestFrame(CManualClock* clock)
{
    auto* document = new CVelmoraDoc;
    document->OnNewDocument();
    theApp.m_pDocument = document;
    auto* frame = new CMainFrame(document, nullptr, clock);
    theApp.m_pMainWnd = frame;
    return frame->LoadFrame() ? frame : nullptr;
}

// Runs the frame's hand clock together with real time, 20 ms a step, so a real player moves
// while the frame's timers run.
struct FrameClockRunner
{
    CManualClock& clock;

    void Step()
    {
        clock.Advance(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
    }
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            Step();
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        for (int t = 0; t < timeoutMs; t += 20) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
};
