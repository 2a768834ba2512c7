#include "mainframe/mainfrm.h"

void CMainFrame::RefreshLocalPlaylistTree() {}

void CMainFrame::OnPlaylistRefreshTimer() {}
