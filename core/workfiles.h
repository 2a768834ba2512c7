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
// True when both paths name one file, through links, hard links or another spelling; false
// when either names nothing.
bool SameFile(const QString& a, const QString& b);

// How a left-over is told from the work of a live process.
enum class LeftOverRule {
    Lock, // its owner holds a CWorkLock on it
    Age,  // names whose owners hold no lock: nothing in it was written for a while
};

// Removes the entries of `folder` whose whole name `name` takes (files, or with `folders`
// folders with all they hold; never a link). By the lock rule each goes at once when no live
// process holds its lock, never while one does; where the file system answers no lock at all,
// and by the age rule, an entry goes only when nothing in it was written for `olderThanSeconds`.
// `beforeRemoving`, when given, is called with each entry's path just before it is removed,
// while the lock is held; the entry stays when it answers false.
// Returns how many were removed.
int RemoveLeftOverWork(const QString& folder, const QRegularExpression& name, bool folders,
                       LeftOverRule rule, int olderThanSeconds,
                       const std::function<bool(const QString&)>& beforeRemoving = {});

// RemoveLeftOverWork's rule for the one entry at `path`, without listing its folder. True when
// it was removed.
bool RemoveLeftOverEntry(const QString& path, bool folders, LeftOverRule rule, int olderThanSeconds,
                         const std::function<bool(const QString&)>& beforeRemoving = {});

// A note, in a folder of the program's own, of work that lies elsewhere (a staging folder
// beside the media), so that a start can finish the clean-up of work whose process was
// killed, wherever that work lay. A note is whole or absent: it is written under a name of its
// own and renamed into place, and its writer holds its lock (as CWorkLock) until the note is
// removed, at its destruction.
class CWorkJournal
{
public:
    CWorkJournal() = default;
    // Notes `entry`, an absolute path, in `folder` (made when missing). Written() is false
    // when that failed: nothing is then left in `folder`.
    CWorkJournal(const QString& folder, const QString& entry);
    ~CWorkJournal();
    CWorkJournal(CWorkJournal&& other) noexcept;
    CWorkJournal& operator=(CWorkJournal&& other) noexcept;
    CWorkJournal(const CWorkJournal&) = delete;
    CWorkJournal& operator=(const CWorkJournal&) = delete;

    bool Written() const { return !m_path.isEmpty(); }

    // For each note in `folder` whose writer is gone (as RemoveLeftOverWork's lock rule tells):
    // `finish` is called with the entry it names, and the note is removed once `finish`
    // answers true. A note is outside input: one that is no whole note of this class, or names
    // no absolute, clean path, is removed without a call, as is a note its writer never
    // finished. Returns how many notes were removed.
    static int FinishLeftOverWork(const QString& folder,
                                  const std::function<bool(const QString& entry)>& finish,
                                  int olderThanSeconds);

private:
    void Remove();

    QString m_path;
    CWorkLock m_lock;
};
