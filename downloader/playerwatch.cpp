// The downloader started for a player ends with that player, once it has nothing left to do: no
// task running, no final status file still to write, no command waiting, its task list hidden.
#include "downloaderservice.h"

#include "downloadtask.h"
#include "downloaderwindow.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A handle on the process that stays true to it even when its number is reused later; -1 where
// the system has none.
int OpenProcessHandle(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    return -1;
#endif
}

} // namespace

CDownloaderService::ProcessHandle::~ProcessHandle()
{
    if (fd >= 0)
        ::close(fd);
}

void CDownloaderService::EndWithPlayer(qint64 pid)
{
    if (pid <= 0)
        return;
    m_playerPid = pid;
    m_playerHandle.fd = OpenProcessHandle(pid);
    connect(&m_playerTimer, &QTimer::timeout, this, &CDownloaderService::CheckPlayer);
    m_playerTimer.start(m_options.pollMs);
}

bool CDownloaderService::PlayerRunning() const
{
    if (m_playerHandle.fd >= 0) {
        pollfd fd = {m_playerHandle.fd, POLLIN, 0};
        return ::poll(&fd, 1, 0) == 0; // readable once the process has ended
    }
    return ::kill(pid_t(m_playerPid), 0) == 0 || errno == EPERM;
}

void CDownloaderService::CheckPlayer()
{
    if (PlayerRunning())
        return;
    // A command waiting in the mailbox comes from a player that still wants this downloader.
    if ((m_window && m_window->isVisible()) || QFile::exists(m_markPath))
        return;
    for (const auto& task : m_tasks)
        if (task->IsRunning())
            return;
    if (m_finalReportsLeft > 0 && m_current)
        return;
    m_playerTimer.stop();
    Log(u"播放器已退出，没有下载任务，下载器随之退出"_s);
    QCoreApplication::quit();
}
