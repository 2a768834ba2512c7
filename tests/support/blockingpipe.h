#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe at a path, where a reader that opens it would wait for a writer for ever. A
// watcher lets every such reader go at once (it opens the write end, which succeeds only while
// a reader waits, and closes it, so the reader sees an empty file) and notes that one waited:
// a test then fails instead of hanging.
class CBlockingPipe
{
public:
    explicit CBlockingPipe(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_watcher = std::thread([this] { Watch(); });
    }
    ~CBlockingPipe()
    {
        m_stop = true;
        if (m_watcher.joinable())
            m_watcher.join();
    }
    CBlockingPipe(const CBlockingPipe&) = delete;
    CBlockingPipe& operator=(const CBlockingPipe&) = delete;

    bool IsMade() const { return m_made; }
    // Whether a reader opened the pipe and waited on it.
    bool HeldAReader() const { return m_held; }

private:
    void Watch()
    {
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                struct stat st
                {
                };
                if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
                    m_held = true; // else the pipe was replaced by a file
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic_bool m_stop = false;
    std::atomic_bool m_held = false;
    std::thread m_watcher;
};
