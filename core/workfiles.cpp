#include "core/workfiles.h"

#include "core/wholefile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

const QByteArray kJournalHeader = QByteArrayLiteral("velmora work journal 1\n");
// Far above any path a note names.
constexpr qsizetype kMaxJournalBytes = 64 * 1024;
const QString kJournalPartPattern = QStringLiteral("work-XXXXXX.part");
const QString kJournalPartSuffix = QStringLiteral(".part");
const QString kJournalSuffix = QStringLiteral(".journal");

// The absolute, clean path a whole note at `path` names; empty for anything else.
QString ReadJournal(const QString& path)
{
    const int fd = OpenEntry(path);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[4096];
        ssize_t got = 0;
        while (bytes.size() <= kMaxJournalBytes &&
               ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
            if (got > 0)
                bytes.append(buffer, got);
    }
    ::close(fd);
    if (bytes.size() > kMaxJournalBytes || !bytes.startsWith(kJournalHeader) ||
        !bytes.endsWith('\n'))
        return {};
    const QByteArray name = bytes.mid(kJournalHeader.size()).chopped(1);
    if (name.isEmpty() || name.contains('\n') || name.contains('\0'))
        return {};
    const QString entry = QFile::decodeName(name);
    if (QFile::encodeName(entry) != name || !QDir::isAbsolutePath(entry) ||
        QDir::cleanPath(entry) != entry)
        return {};
    return entry;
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

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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

namespace {

bool RemoveIfLeftOver(const QFileInfo& entry, bool folders, LeftOverRule rule,
                      const QDateTime& before,
                      const std::function<bool(const QString&)>& beforeRemoving)
{
    if (entry.isSymLink() || entry.isDir() != folders)
        return false;
    const QString path = entry.absoluteFilePath();
    const int fd = OpenEntry(path);
    if (fd < 0)
        return false;
    // Held while it is removed, so its owner, were it still making it, finds it gone.
    const Lock lock = TryLock(fd);
    const bool aged = rule == LeftOverRule::Age || lock == Lock::Unanswered;
    const bool left = SameEntry(fd, path) && lock != Lock::HeldElsewhere &&
                      (!aged || LastWritten(entry) <= before);
    bool gone = false;
    if (left && (!beforeRemoving || beforeRemoving(path)))
        gone = folders ? QDir(path).removeRecursively() : QFile::remove(path);
    ::close(fd);
    return gone;
}

} // namespace

int RemoveLeftOverWork(const QString& folder, const QRegularExpression& name, bool folders,
                       LeftOverRule rule, int olderThanSeconds,
                       const std::function<bool(const QString&)>& beforeRemoving)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-olderThanSeconds);
    int removed = 0;
    const QFileInfoList found = QDir(folder).entryInfoList(
        (folders ? QDir::Dirs : QDir::Files) | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : found)
        if (name.match(entry.fileName()).hasMatch() &&
            RemoveIfLeftOver(entry, folders, rule, before, beforeRemoving))
            ++removed;
    return removed;
}

bool RemoveLeftOverEntry(const QString& path, bool folders, LeftOverRule rule, int olderThanSeconds,
                         const std::function<bool(const QString&)>& beforeRemoving)
{
    return RemoveIfLeftOver(QFileInfo(path), folders, rule,
                            QDateTime::currentDateTimeUtc().addSecs(-olderThanSeconds),
                            beforeRemoving);
}

CWorkJournal::CWorkJournal(const QString& folder, const QString& entry)
{
    if (entry.isEmpty() || !QDir().mkpath(folder))
        return;
    const QByteArray note = kJournalHeader + QFile::encodeName(entry) + '\n';
    for (int tries = 0; tries < 3 && m_path.isEmpty(); ++tries) {
        QTemporaryFile part(QDir(folder).filePath(kJournalPartPattern));
        if (!part.open())
            return;
        // Locked before the note has a name a start reads, and for as long as it has one.
        CWorkLock lock(part.fileName());
        const QString journal = part.fileName().chopped(kJournalPartSuffix.size()) +
                                kJournalSuffix;
        if (!lock.Held() || QFileInfo(journal).exists() || QFileInfo(journal).isSymLink())
            continue;
        if (part.write(note) != note.size() || !AllWritten(part))
            return;
        // No other writer makes this name: it comes from the part's own, which is ours.
        if (::rename(QFile::encodeName(part.fileName()).constData(),
                     QFile::encodeName(journal).constData()) != 0)
            return;
        part.setAutoRemove(false);
        m_path = journal;
        m_lock = std::move(lock);
    }
}

CWorkJournal::~CWorkJournal()
{
    Remove();
}

void CWorkJournal::Remove()
{
    // Still locked while it goes, so no start takes it for a killed writer's.
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
    m_lock = CWorkLock();
}

CWorkJournal::CWorkJournal(CWorkJournal&& other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_lock(std::move(other.m_lock))
{
}

CWorkJournal& CWorkJournal::operator=(CWorkJournal&& other) noexcept
{
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, QString());
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

int CWorkJournal::FinishLeftOverWork(const QString& folder,
                                     const std::function<bool(const QString& entry)>& finish,
                                     int olderThanSeconds)
{
    static const QRegularExpression part(QStringLiteral("^work-[A-Za-z0-9]{6}\\.part$"));
    static const QRegularExpression note(QStringLiteral("^work-[A-Za-z0-9]{6}\\.journal$"));
    // A note its writer never finished named nothing yet: nothing was done on its word.
    RemoveLeftOverWork(folder, part, false, LeftOverRule::Lock, olderThanSeconds);
    return RemoveLeftOverWork(folder, note, false, LeftOverRule::Lock, olderThanSeconds,
                              [&finish](const QString& path) {
                                  const QString entry = ReadJournal(path);
                                  return entry.isEmpty() || finish(entry);
                              });
}
