#pragma once

#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "mainframe/mainfrm.h"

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
