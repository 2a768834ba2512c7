/*
 * Opens the files that downloads are written to, and decides by a recorded identity whether an
 * existing file may be replaced or resumed. Create and Resume first open the folder, then look at
 * the name inside it, compare what they find with the record, and only then open the file relative
 * to that folder descriptor. The record is the shared state: one entry for each folder and name,
 * set when a file is created, read by Recorded and dropped by Forget or Prune. Once an entry is
 * gone, its file counts as foreign and is neither replaced nor resumed.
 */
#include "ownfiles.h"

#include "core/workfiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kGroup = u"Files/"_s;

// Closes a folder descriptor on each way out of a scope; -1 means none is held. Descriptors of
// download files stay plain ints, because they are handed to the caller.
struct FdCloser
{
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A template because Identity is a private type of COwnFiles: this free function cannot name it,
// but can deduce it.
template <typename Identity> void FillIdentity(const struct statx& st, Identity* identity)
{
    identity->device = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity->inode = st.stx_ino;
    // The mask tells whether the file system supplied a birth time. Without one both sides of a
    // comparison hold 0, so device and inode alone decide.
    identity->birthNs = (st.stx_mask & STATX_BTIME)
                            ? qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec
                            : 0;
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

COwnFiles::COwnFiles(const QString& programFolder, const QString& recordPath)
    : m_programFolder(programFolder), m_record(recordPath, QSettings::IniFormat)
{
}

COwnFiles::~COwnFiles()
{
    m_record.sync();
}

QString COwnFiles::NameBeside(const QString& name, int n)
{
    if (n <= 0)
        return name;
    // The number goes before the last dot: "a.b.mp4" with n = 2 gives "a.b-2.mp4". A name without
    // a dot, or with its only dot in front, gets the number at its end.
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype cut = dot > 0 ? dot : name.size();
    return name.left(cut) + u'-' + QString::number(n) + name.mid(cut);
}

// Hashing keeps slashes out of the key. QSettings would take them for nested groups, and
// childKeys() in Prune would then miss the entry.
QString COwnFiles::Key(const QString& folder, const QString& name)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((folder + u'/' + name).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}

QString COwnFiles::UrlHash(const QString& url)
{
    // Only a hash: an address may hold a password, which is never written down.
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// `problem` is also the switch between preparing a download and merely asking: with it the folder
// is made when missing and a failure is explained, with nullptr the disk stays unchanged. The
// caller owns the descriptor returned.
int COwnFiles::OpenFolder(const QString& folder, QString* problem)
{
    FdCloser root{::open(QFile::encodeName(m_programFolder).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const QString shown = m_programFolder + u'/' + folder;
    if (root.fd < 0) {
        if (problem)
            *problem = u"程序文件夹“%1”无法打开：%2"_s.arg(m_programFolder, SystemError(errno));
        return -1;
    }
    const QByteArray name = QFile::encodeName(folder);
    if (problem)
        ::mkdirat(root.fd, name.constData(), 0777); // an existing one stays as it is
    // The folder is the program's own only when it is no link to somewhere else.
    const int fd = ::openat(root.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW |
                                                           O_CLOEXEC);
    if (fd < 0 && problem) {
        // Saved first, since the calls inside Look may overwrite errno. Look is asked because the
        // error number alone does not tell a link from a plain file.
        const int error = errno;
        Identity ignored;
        switch (Look(root.fd, folder, &ignored)) {
        case Kind::Link:
            *problem = u"下载文件夹“%1”是符号链接"_s.arg(shown);
            break;
        case Kind::Regular:
        case Kind::Other:
            *problem = u"下载文件夹“%1”不是文件夹"_s.arg(shown);
            break;
        default:
            *problem = u"下载文件夹“%1”无法打开：%2"_s.arg(shown, SystemError(error));
            break;
        }
    }
    return fd;
}

// Fills `identity` for a regular file only. Just ENOENT counts as Missing; any other failure is
// Unknown, so a name that cannot be examined is not taken for a free one.
COwnFiles::Kind COwnFiles::Look(int folderFd, const QString& name, Identity* identity)
{
    struct statx st = {};
    if (::statx(folderFd, QFile::encodeName(name).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Unknown;
    if (S_ISLNK(st.stx_mode))
        return Kind::Link;
    if (S_ISDIR(st.stx_mode))
        return Kind::Folder;
    if (!S_ISREG(st.stx_mode))
        return Kind::Other;
    FillIdentity(st, identity);
    return Kind::Regular;
}

// Asks about the open descriptor instead of a name, so the answer holds even if the name has since
// been given to another file.
bool COwnFiles::IdentityOf(int fd, Identity* identity)
{
    struct statx st = {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return false;
    FillIdentity(st, identity);
    return true;
}

QString COwnFiles::KindProblem(const QString& name, Kind kind)
{
    switch (kind) {
    case Kind::Link:
        return u"“%1”是符号链接"_s.arg(name);
    case Kind::Folder:
        return u"“%1”是文件夹"_s.arg(name);
    case Kind::Regular:
        return u"已有同名的文件“%1”，它不是下载器为这个地址建立的"_s.arg(name);
    case Kind::Other:
        return u"“%1”不是普通文件"_s.arg(name);
    case Kind::Missing:
    case Kind::Unknown:
        break;
    }
    return u"“%1”无法查看"_s.arg(name);
}

// An entry lists path, device, inode, birth time and address hash, in that order; a missing or
// shorter one matches nothing. An empty `url` accepts a file recorded for any address, which suits
// CreateIn because it discards the old bytes anyway.
bool COwnFiles::Recorded(const QString& key, const Identity& identity, const QString& url)
{
    const QStringList v = m_record.value(kGroup + key).toStringList();
    if (v.size() < 5)
        return false;
    const Identity recorded{v.at(1).toULongLong(), v.at(2).toULongLong(), v.at(3).toLongLong()};
    return recorded == identity && (url.isEmpty() || v.at(4) == UrlHash(url));
}

// The path is stored in clear beside the numbers because Prune needs folder and name back, and the
// key cannot be reversed.
void COwnFiles::Record(const QString& folder, const QString& name, int fd, const QString& url)
{
    Identity id;
    if (!IdentityOf(fd, &id))
        return;
    m_record.setValue(kGroup + Key(folder, name),
                      QStringList{folder + u'/' + name, QString::number(id.device),
                                  QString::number(id.inode), QString::number(id.birthNs),
                                  UrlHash(url)});
}

COwnFiles::Opened COwnFiles::Create(const QString& folder, const QString& name,
                                    const QString& url, bool freeNameBeside)
{
    Opened out;
    FdCloser dir{OpenFolder(folder, &out.problem)};
    if (dir.fd < 0)
        return out;
    return CreateIn(dir.fd, folder, name, url, freeNameBeside);
}

// If "talk.mp4" is a link and "talk-1.mp4" is free, the second is opened and `problem` tells about
// the first. Without `freeNameBeside` the loop ends after the name itself.
COwnFiles::Opened COwnFiles::CreateIn(int folderFd, const QString& folder, const QString& name,
                                      const QString& url, bool freeNameBeside)
{
    Opened out;
    QString taken; // why `name` itself was not used
    for (int n = 0; n <= (freeNameBeside ? kMaxNamesBeside : 0); ++n) {
        const QString candidate = NameBeside(name, n);
        const QByteArray encoded = QFile::encodeName(candidate);
        Identity id;
        const Kind kind = Look(folderFd, candidate, &id);
        // The old file is unlinked, not truncated, and the new one is made below. Should the
        // unlink fail, the exclusive open reports EEXIST and the name counts as taken.
        if (kind == Kind::Regular && Recorded(Key(folder, candidate), id, {})) {
            ::unlinkat(folderFd, encoded.constData(), 0);
        } else if (kind != Kind::Missing) {
            if (taken.isEmpty())
                taken = KindProblem(candidate, kind);
            continue;
        }
        // O_EXCL fails on anything already there, even a dangling link, which covers the time
        // since Look.
        const int fd = ::openat(folderFd, encoded.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            if (taken.isEmpty())
                taken = KindProblem(candidate, Kind::Other);
            continue; // made by someone else just now
        }
        if (fd < 0) {
            // Other errors end the search, as they are not about this one name being taken.
            out.problem = u"无法建立文件“%1”：%2"_s.arg(candidate, SystemError(errno));
            return out;
        }
        Record(folder, candidate, fd, url);
        out.fd = fd;
        out.name = candidate;
        out.problem = taken; // the name taken beside the one asked for, and why
        return out;
    }
    out.problem = taken;
    return out;
}

COwnFiles::Opened COwnFiles::Resume(const QString& folder, const QString& name,
                                    const QString& url, bool createWhenMissing)
{
    Opened out;
    FdCloser dir{OpenFolder(folder, &out.problem)};
    if (dir.fd < 0)
        return out;
    Identity id;
    const Kind kind = Look(dir.fd, name, &id);
    if (kind == Kind::Missing) {
        if (createWhenMissing)
            return CreateIn(dir.fd, folder, name, url, false);
        out.problem = u"“%1”已不在了"_s.arg(name);
        return out;
    }
    // The address must match too, otherwise the bytes of one resource would be continued with
    // those of another.
    if (kind != Kind::Regular || !Recorded(Key(folder, name), id, url)) {
        out.problem = KindProblem(name, kind);
        return out;
    }
    // No link is followed and no pipe waited on; the file opened must be the one looked at.
    const int fd = ::openat(dir.fd, QFile::encodeName(name).constData(),
                            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    Identity opened;
    if (fd < 0 || !IdentityOf(fd, &opened) || !(opened == id)) {
        if (fd >= 0)
            ::close(fd);
        // Passing `kind`, which is Regular here, would wrongly say that the file is not the
        // downloader's.
        out.problem = KindProblem(name, Kind::Unknown);
        return out;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.fd = fd;
    out.name = name;
    return out;
}

bool COwnFiles::IsOwn(const QString& folder, const QString& name, const QString& url)
{
    FdCloser dir{OpenFolder(folder, nullptr)};
    Identity id;
    return dir.fd >= 0 && Look(dir.fd, name, &id) == Kind::Regular &&
           Recorded(Key(folder, name), id, url);
}

void COwnFiles::Forget(const QString& folder, const QString& name)
{
    m_record.remove(kGroup + Key(folder, name));
}

void COwnFiles::Sync()
{
    m_record.sync();
}

void COwnFiles::RemoveIfSame(const QString& path, int fd)
{
    if (SameEntry(fd, path))
        ::unlink(QFile::encodeName(path).constData());
}

void COwnFiles::Prune()
{
    // Entries whose file is gone or was replaced are of no use, and would grow for ever.
    m_record.beginGroup(u"Files"_s);
    // The keys are collected before the loop, so removing entries does not disturb the walk.
    const QStringList keys = m_record.childKeys();
    m_record.endGroup();
    for (const QString& key : keys) {
        const QStringList v = m_record.value(kGroup + key).toStringList();
        bool keep = false;
        // The folder is a single name, so the first slash divides the path: "Video/talk.mp4"
        // splits at 5. An empty entry gives -1 and is dropped.
        const qsizetype slash = v.isEmpty() ? -1 : v.at(0).indexOf(u'/');
        if (v.size() >= 5 && slash > 0) {
            const Identity recorded{v.at(1).toULongLong(), v.at(2).toULongLong(),
                                    v.at(3).toLongLong()};
            FdCloser dir{OpenFolder(v.at(0).left(slash), nullptr)};
            Identity id;
            keep = dir.fd >= 0 && Look(dir.fd, v.at(0).mid(slash + 1), &id) == Kind::Regular &&
                   id == recorded;
        }
        if (!keep)
            m_record.remove(kGroup + key);
    }
}
