#include "mainframe/mainfrm.h"

void CMainFrame::QueueDownloaderCommand(const QString& command)
{
    m_arrDownloaderQueue.append(command);
}

void CMainFrame::ReadDownloaderCommandFile() {}

void CMainFrame::PollDownloaderStatus() {}

void CMainFrame::PollCommandMailboxes() {}

void CMainFrame::EnterBuffering() {}

bool CMainFrame::IsBufferSufficient(qint64)
{
    return true;
}

bool CMainFrame::OnDownloaderTimer(int)
{
    return false;
}

void CMainFrame::OnDropFiles(const QStringList&) {}

void CMainFrame::OnFullScreenControls() {}
