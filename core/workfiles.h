#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>

// Work files and staging folders that an unpack or a package download writes beside what it
// makes. Their owner holds a lock on each (flock, on the entry itself) for as long as it works
// on it; the lock goes with the owning process, so what a killed run left is told from what a
// live one, this or another program, is still writing.
class CWorkLock
{
public:
    CWorkLock() = default;
    // Locks the file or folder at `path` (never through a link). Held() is false when another
    // holds the lock, or when `path` no longer names what was locked (a clean-up removed it
    // first): the owner then makes a new entry. Where the file system answers no lock at all
    // (flock unsupported), Held() is true.
    explicit CWorkLock(const QString& path);
    ~CWorkLock();
    CWorkLock(CWorkLock&& other) noexcept;
    CWorkLock& operator=(CWorkLock&& other) noexcept;
    CWorkLock(const CWorkLock&) = delete;
    CWorkLock& operator=(const CWorkLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Whether `path` (a link itself, not its target) still names the entry open as `fd`.
bool SameEntry(int fd, const QString& path);

// How a left-over is told from the work of a live process.
enum class LeftOverRule {
    Lock, // its owner holds a CWorkLock on it
    Age,  // names whose owners hold no lock: nothing in it was written for a while
};

// Removes the entries of `folder` whose whole name `name` takes (files, or with `folders`
// folders with all they hold; never a link). By the lock rule each goes at once when no live
// process holds its lock, never while one does; where the file system answers no lock at all,
// and by the age rule, an entry goes only when nothing in it was written for `olderThanSeconds`.
// `beforeRemoving`, when given, is called with each entry's path just before it is removed.
// Returns how many were removed.
int RemoveLeftOverWork(const QString& folder, const QRegularExpression& name, bool folders,
                       LeftOverRule rule, int olderThanSeconds,
                       const std::function<void(const QString&)>& beforeRemoving = {});
