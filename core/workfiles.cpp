#include "core/workfiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open descriptor of the entry itself, not of a link's target; kept from programs this one
// starts.
int OpenEntry(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

enum class Lock { Taken, HeldElsewhere, Unanswered };

Lock TryLock(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unanswered;
}

// The newest change to `entry` or, for a folder, to anything below it (links are not followed).
QDateTime LastWritten(const QFileInfo& entry)
{
    QDateTime newest = entry.lastModified().toUTC();
    if (!entry.isDir() || entry.isSymLink())
        return newest;
    QDirIterator it(entry.absoluteFilePath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        newest = qMax(newest, it.fileInfo().lastModified().toUTC());
    }
    return newest;
}

} // namespace

bool SameEntry(int fd, const QString& path)
{
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

CWorkLock::CWorkLock(const QString& path)
{
    const int fd = OpenEntry(path);
    if (fd < 0)
        return;
    // Locked, and still the entry of that name: a clean-up that took it between its making and
    // this lock has removed it. A file system that answers no lock leaves the owner its work;
    // the clean-up goes by age there.
    if (TryLock(fd) == Lock::HeldElsewhere || !SameEntry(fd, path)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

CWorkLock::~CWorkLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CWorkLock::CWorkLock(CWorkLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CWorkLock& CWorkLock::operator=(CWorkLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int RemoveLeftOverWork(const QString& folder, const QRegularExpression& name, bool folders,
                       LeftOverRule rule, int olderThanSeconds,
                       const std::function<void(const QString&)>& beforeRemoving)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-olderThanSeconds);
    int removed = 0;
    const QFileInfoList found = QDir(folder).entryInfoList(
        (folders ? QDir::Dirs : QDir::Files) | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : found) {
        if (entry.isSymLink() || entry.isDir() != folders ||
            !name.match(entry.fileName()).hasMatch())
            continue;
        const QString path = entry.absoluteFilePath();
        const int fd = OpenEntry(path);
        if (fd < 0)
            continue;
        // Held while it is removed, so its owner, were it still making it, finds it gone.
        const Lock lock = TryLock(fd);
        const bool aged = rule == LeftOverRule::Age || lock == Lock::Unanswered;
        const bool left = SameEntry(fd, path) && lock != Lock::HeldElsewhere &&
                          (!aged || LastWritten(entry) <= before);
        if (left) {
            if (beforeRemoving)
                beforeRemoving(path);
            const bool gone = folders ? QDir(path).removeRecursively() : QFile::remove(path);
            removed += gone ? 1 : 0;
        }
        ::close(fd);
    }
    return removed;
}
