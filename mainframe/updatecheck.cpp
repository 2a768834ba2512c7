#include "mainframe/mainfrm.h"

QString CMainFrame::ResolveServerAddress()
{
    return QString();
}

void CMainFrame::OnManualUpdateTimer() {}

void CMainFrame::PrepareAutomaticUpdateCheck() {}
