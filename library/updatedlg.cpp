#include "library/updatedlg.h"

#include "core/scriptpackagestore.h"
#include "core/velmora.h"
#include "core/wholefile.h"
#include "core/workfiles.h"
#include "core/ziparchive.h"
#include "platform/httpclient.h"
#include "platform/queuedcall.h"
#include "platform/windowtimers.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kWorkFilePattern = u"tmpjpg-XXXXXX.jpg"_s;

HttpRequest HeadersRequest(const QByteArray& url, const CUpdateDlg::RequestBounds& bounds,
                           const std::atomic_bool* cancel)
{
    HttpRequest request;
    request.url = url;
    request.headersOnly = true;
    request.connectTimeoutMs = bounds.connectTimeoutMs;
    request.lowSpeedSeconds = bounds.lowSpeedSeconds;
    request.totalTimeoutMs = bounds.probeTimeoutMs;
    request.cancel = cancel;
    return request;
}

// A package or update archive: one above what the unpack takes is refused anyway, so it is cut
// off as it arrives and never fills the disk, and a trickling server cannot hold a job open.
HttpRequest ArchiveRequest(const QByteArray& url, const CUpdateDlg::RequestBounds& bounds,
                           const std::atomic_bool* cancel)
{
    HttpRequest request;
    request.url = url;
    request.connectTimeoutMs = bounds.connectTimeoutMs;
    request.lowSpeedSeconds = bounds.lowSpeedSeconds;
    request.totalTimeoutMs = bounds.downloadTimeoutMs;
    request.maxResourceBytes = CZipArchive::kMaxArchiveBytes;
    request.cancel = cancel;
    return request;
}

} // namespace

CUpdateDlg::CUpdateDlg(QWidget* parent, CManualClock* clock)
    : QDialog(parent), m_timers(new CWindowTimers([this](int id) { OnTimer(id); }, this, clock))
{
    setObjectName(u"UpdateDlg"_s);
}

CUpdateDlg::~CUpdateDlg()
{
    StopWorkers();
}

void CUpdateDlg::RunInBackground(Work work)
{
    ReapFinishedWorkers();
    if (m_stopping)
        return;
    auto done = std::make_shared<std::atomic_bool>(false);
    ++m_nUnansweredWork;
    std::thread thread([this, work = std::move(work), done] {
        std::function<void()> then = work(m_stopping);
        // The dialog outlives every worker (StopWorkers joins them), and a call still queued
        // when it is destroyed is dropped with it.
        PostQueuedCall(this, [this, then = std::move(then)] {
            if (then && !m_stopping)
                then();
            --m_nUnansweredWork;
        });
        done->store(true);
    });
    m_workers.push_back({std::move(thread), std::move(done)});
}

void CUpdateDlg::ReapFinishedWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void CUpdateDlg::StopWorkers()
{
    m_stopping = true;
    for (Worker& worker : m_workers)
        worker.thread.join();
    m_workers.clear();
    // The jobs are dropped with their workers, and so are their work files, unpacked or not.
    for (const QString& file : std::as_const(m_workFiles))
        QFile::remove(file);
    m_workFiles.clear();
    m_unpacked.clear();
}

void CUpdateDlg::StartUpdateCheck(const QString& first, const QString& second)
{
    Q_UNUSED(first);
    Q_UNUSED(second);
    const QString editionId = theApp.g_strEditionId;
    const QString address = theApp.g_strUpdateServerAddress;
    if (editionId.isEmpty() || address.isEmpty())
        return;
    const QByteArray url = UpdateUrl(address, PortSuffix(theApp.g_strUpdateServerHost), editionId);
    const QString localSize = theApp.g_strLocalUpdateSize;
    RunInBackground([url, localSize,
                     bounds = m_bounds](const std::atomic_bool& cancel) -> std::function<void()> {
        if (QueryUpdateSize(url, localSize, bounds, &cancel) != UpdateAnswer::NewVersion)
            return {};
        return [] {
            theApp.ShowTimedMessageCode(
                3,
                u"检测到有新版本软件可用，如果您想更新软件，请点击[配置]页里面的[更新软件]按钮。"_s,
                5);
        };
    });
}

void CUpdateDlg::DownloadSubtitlePackage()
{
    DownloadSubtitlePackage(theApp.g_strPackageUrl.toUtf8(), theApp.g_strNetMediaPath,
                            theApp.g_strMediaFingerprint);
}

int CUpdateDlg::DownloadSubtitlePackage(const QByteArray& url, const QString& mediaPath,
                                        const QString& fingerprint)
{
    SubtitleJob job;
    job.id = m_nNextJobId++;
    job.url = url;
    job.mediaPath = mediaPath;
    job.fingerprint = fingerprint;
    ++m_nPendingJobs;

    // Each job downloads into a file of its own, so jobs that overlap never share one.
    QDir().mkpath(theApp.g_strTempFolder);
    for (int tries = 0; !m_stopping && tries < 3 && !job.workLock; ++tries) {
        QTemporaryFile work(theApp.g_strTempFolder + kWorkFilePattern);
        if (!work.open())
            break;
        auto lock = std::make_shared<const CWorkLock>(work.fileName());
        if (lock->Held()) {
            work.setAutoRemove(false);
            job.workFile = work.fileName();
            job.workLock = std::move(lock);
        }
    }
    if (!job.workLock) {
        QMetaObject::invokeMethod(
            this, [this, job] { FinishJob(job, JobResult::DownloadFailed); }, Qt::QueuedConnection);
        return job.id;
    }
    m_workFiles.insert(job.workFile);

    RunInBackground([this, job,
                     bounds = m_bounds](const std::atomic_bool& cancel) -> std::function<void()> {
        bool ok = false;
        bool tooLarge = false;
        QFile file(job.workFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const int id = job.id;
            const HttpResult result = HttpClient::DownloadToFile(
                ArchiveRequest(job.url, bounds, &cancel), file,
                [this, id](qint64 held, qint64 total) {
                    PostQueuedCall(this, [this, id, held, total] {
                        if (!m_stopping)
                            emit subtitleJobProgress(id, held, total);
                    });
                });
            file.close();
            ok = result.IsSuccess() && result.bodyBytes > 0 && file.error() == QFileDevice::NoError;
            tooLarge = result.tooLarge;
        }
        // Reported after the file is closed, so the unpack always reads the whole package.
        return [this, job, ok, tooLarge] { OnSubtitleDownloaded(job, ok, tooLarge); };
    });
    return job.id;
}

void CUpdateDlg::OnSubtitleDownloaded(const SubtitleJob& job, bool ok, bool tooLarge)
{
    if (tooLarge) {
        theApp.ShowTimedMessageCode(1, u"字幕库文件已经破损!"_s, 5);
        FinishJob(job, JobResult::Damaged);
        return;
    }
    if (!ok) {
        FinishJob(job, JobResult::DownloadFailed);
        return;
    }
    const CScriptPackageStore::UnpackResult unpacked =
        CScriptPackageStore::UnpackPackageFile(job.workFile, job.mediaPath);
    switch (unpacked.status) {
    case CScriptPackageStore::UnpackStatus::Unpacked:
        theApp.g_strExtractedScriptPath = unpacked.scriptPath;
        // A later open has its own subtitle to wait for; this lesson only lands beside its media.
        if (theApp.g_strNetMediaPath == job.mediaPath)
            theApp.g_strCurSubtitlePath = unpacked.scriptPath;
        theApp.g_strDownloadDone = u"true"_s;
        m_unpacked.append(job);
        FinishJob(job, JobResult::Unpacked);
        return;
    case CScriptPackageStore::UnpackStatus::Damaged:
        theApp.ShowTimedMessageCode(1, u"字幕库文件已经破损!"_s, 5);
        FinishJob(job, JobResult::Damaged);
        return;
    case CScriptPackageStore::UnpackStatus::MediaMissing:
        theApp.ShowTimedMessageCode(1, u"视频文件不存在！"_s, 5);
        theApp.g_strExtractedScriptPath.clear();
        FinishJob(job, JobResult::MediaMissing);
        return;
    case CScriptPackageStore::UnpackStatus::WriteFailed:
        FinishJob(job, JobResult::WriteFailed);
        return;
    }
}

void CUpdateDlg::FinishJob(const SubtitleJob& job, JobResult result)
{
    --m_nPendingJobs;
    // An unpacked package is kept until it is stored; nothing else is worth keeping.
    if (result != JobResult::Unpacked && !job.workFile.isEmpty()) {
        QFile::remove(job.workFile);
        m_workFiles.remove(job.workFile);
    }
    emit subtitleJobFinished(job.id, result, job.mediaPath);
}

QList<CUpdateDlg::SubtitleJob> CUpdateDlg::TakeUnpackedJobs()
{
    for (const SubtitleJob& job : std::as_const(m_unpacked))
        m_workFiles.remove(job.workFile);
    return std::exchange(m_unpacked, {});
}

namespace {

const QRegularExpression kStagingName(u"^\\.unpacking-[A-Za-z0-9]{6}$"_s);

// Whether a folder below `top` on the way to `path` is a link.
bool LinkBelow(const QString& top, const QString& path)
{
    for (QString dir = QFileInfo(path).absolutePath(); dir.size() > top.size();
         dir = QFileInfo(dir).absolutePath())
        if (QFileInfo(dir).isSymLink())
            return true;
    return false;
}

// A staging folder whose unpack was killed while it moved files into place may hold the only
// copy of a file it replaced: put back where nothing took its place. False when one could not
// go back, so the folder that holds it stays. An unpack makes no link in it: what lies behind
// one is someone else's and is never moved.
bool PutBackReplaced(const QString& staging)
{
    const QString backups = staging + u"/.replaced"_s;
    const QString root = QFileInfo(staging).absolutePath();
    if (QFileInfo(backups).isSymLink())
        return true;
    bool whole = true;
    QDirIterator it(backups, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString backup = it.next();
        if (it.fileInfo().isSymLink() || LinkBelow(staging, backup))
            continue;
        const QString finalPath = root + u'/' + backup.mid(backups.size() + 1);
        if (QFileInfo(finalPath).exists() || QFileInfo(finalPath).isSymLink())
            continue;
        // Never through a link that took a folder's place meanwhile.
        if (LinkBelow(root, finalPath) || !QDir().mkpath(QFileInfo(finalPath).absolutePath()) ||
            !QFile::rename(backup, finalPath))
            whole = false;
    }
    return whole;
}

// An entry of an unpack's journal, when it names a staging folder: that folder goes as a
// staging folder does, by its own lock. The note is done with unless the folder stays with no
// live owner (a file in it could not go back, or the file system answers no lock and it is
// young), or the folder it lies in is not there: a drive not mounted now may bring it back, so
// the note waits for as long as the drive stays away (it is small, and costs a look at each
// start). Anything else it names is never touched. Only the one folder is looked at, never all
// its neighbours.
bool FinishNotedStaging(const QString& noted, int olderThanSeconds)
{
    const QFileInfo staging(noted);
    if (!kStagingName.match(staging.fileName()).hasMatch())
        return true;
    if (!QFileInfo(staging.absolutePath()).isDir())
        return false;
    RemoveLeftOverEntry(noted, true, LeftOverRule::Lock, olderThanSeconds, PutBackReplaced);
    const QFileInfo left(noted);
    return !left.isDir() || left.isSymLink() || !CWorkLock(noted).Held();
}

} // namespace

int CUpdateDlg::RemoveStaleWorkFiles(const QString& tempFolder, int olderThanSeconds)
{
    static const QRegularExpression job(u"^tmpjpg-[A-Za-z0-9]{6}\\.jpg$"_s);
    static const QRegularExpression package(u"^package-[A-Za-z0-9]{6}\\.zip$"_s);
    // Unpacks elsewhere that a killed run left, first: one may have staged here.
    const int noted = CWorkJournal::FinishLeftOverWork(
        tempFolder,
        [olderThanSeconds](const QString& entry) {
            return FinishNotedStaging(entry, olderThanSeconds);
        },
        olderThanSeconds);
    // The package store's work file lives a moment and holds no lock: only the age tells.
    return noted +
           RemoveLeftOverWork(tempFolder, job, false, LeftOverRule::Lock, olderThanSeconds) +
           RemoveLeftOverWork(tempFolder, package, false, LeftOverRule::Age, olderThanSeconds) +
           RemoveStaleStagingFolders(tempFolder, olderThanSeconds);
}

int CUpdateDlg::RemoveStaleStagingFolders(const QString& folder, int olderThanSeconds)
{
    return RemoveLeftOverWork(folder, kStagingName, true, LeftOverRule::Lock, olderThanSeconds,
                              PutBackReplaced);
}

void CUpdateDlg::ProbeUrl(const QByteArray& url, QObject* context,
                          std::function<void(bool found)> answer)
{
    QPointer<QObject> guard(context);
    RunInBackground([url, guard, answer = std::move(answer),
                     bounds = m_bounds](const std::atomic_bool& cancel) -> std::function<void()> {
        const bool found =
            StoreHasPackage(HttpClient::Get(HeadersRequest(url, bounds, &cancel), nullptr));
        return [guard, answer, found] {
            if (guard)
                answer(found);
        };
    });
}

bool CUpdateDlg::StoreHasPackage(const HttpResult& result)
{
    // The store answers a missing package with an error status or its 26808-byte stand-in.
    return result.outcome == HttpResult::Outcome::Completed && result.statusCode >= 100 &&
           result.statusCode < 400 && result.contentLengthText != "26808";
}

std::function<QString(const QString&)> CUpdateDlg::s_resolveForTests;
std::function<void(int, bool)> CUpdateDlg::s_movingForTests;

QString CUpdateDlg::ResolveIPv4(const QString& hostName, const std::atomic_bool& cancel)
{
    // A name look-up cannot be interrupted: it runs on a thread of its own that nothing joins,
    // and the caller leaves as soon as it is asked to stop, so closing never waits on it.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        QString text;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, hostName] {
        const QString text = ResolveIPv4(hostName);
        std::lock_guard lock(shared->mutex);
        shared->text = text;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    while (!shared->finished) {
        if (cancel.load())
            return QString();
        shared->done.wait_for(lock, std::chrono::milliseconds(100));
    }
    return shared->text;
}

QString CUpdateDlg::ResolveIPv4(const QString& hostName)
{
    if (s_resolveForTests)
        return s_resolveForTests(hostName);
    if (hostName.isEmpty())
        return QString();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(QUrl::toAce(hostName).constData(), nullptr, &hints, &found) != 0 || !found)
        return QString();
    QString text;
    if (found->ai_addr && found->ai_family == AF_INET) {
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        text = inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer)
                   ? QString::fromLatin1(buffer)
                   : QString();
        if (text.isEmpty())
            text = u"Not available"_s;
    }
    freeaddrinfo(found);
    return text;
}

QString CUpdateDlg::HostName(const QString& hostSetting)
{
    return hostSetting.isEmpty() ? QString() : QUrl(u"http://"_s + hostSetting).host();
}

QString CUpdateDlg::PortSuffix(const QString& hostSetting)
{
    const int port = hostSetting.isEmpty() ? -1 : QUrl(u"http://"_s + hostSetting).port();
    return port > 0 ? u":"_s + QString::number(port) : QString();
}

QByteArray CUpdateDlg::UpdateUrl(const QString& address, const QString& portSuffix,
                                 const QString& editionId)
{
    return "http://" + address.toLatin1() + portSuffix.toLatin1() + "/update/" +
           QUrl::toPercentEncoding(editionId, "*") + "/update.data";
}

CUpdateDlg::UpdateAnswer CUpdateDlg::QueryUpdateSize(const QByteArray& url,
                                                     const QString& localSize,
                                                     const RequestBounds& bounds,
                                                     const std::atomic_bool* cancel)
{
    const HttpResult result = HttpClient::Get(HeadersRequest(url, bounds, cancel), nullptr);
    if (result.outcome != HttpResult::Outcome::Completed || result.statusCode == 0)
        return UpdateAnswer::NoAnswer;
    if (result.statusCode >= 400)
        return UpdateAnswer::ServerRefused;
    // Compared as text, as the local size is kept.
    return QString::fromLatin1(result.contentLengthText) == localSize ? UpdateAnswer::SameSize
                                                                      : UpdateAnswer::NewVersion;
}

// ---- File update jobs ------------------------------------------------------------------------

namespace {

constexpr int kJobTimerPeriodMs = 2000;
constexpr int kWatchTimer = 100;
constexpr int kWatchTicks = 10;

int TimerOfJob(int jobCode)
{
    switch (jobCode) {
    case 11:
        return 200;
    case 12:
        return 300;
    case 13:
        return 400;
    case 15:
        return 600;
    default:
        return 0;
    }
}

// A stored entry name that stays below the folder it is extracted into and holds no line
// break, with which one file's name reads as two wherever names are listed a line each.
bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':') ||
        name.contains(u'\n') || name.contains(u'\r'))
        return false;
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(u".."_s);
}

} // namespace

bool CUpdateDlg::ExtractArchiveInto(const QString& archive, const QString& folder,
                                    QStringList* written)
{
    CZipArchive zip;
    if (!zip.Open(archive))
        return false;
    const QDir target(folder);
    const QString root = target.absolutePath() + u'/';
    // Every entry is unpacked into a folder of its own first; only a whole, consistent archive
    // is then moved into place, and a move that fails puts back what it replaced.
    RemoveStaleStagingFolders(root, kStaleWorkFileSeconds);
    // Held for the whole unpack and let go after the folder is gone, so no clean-up takes the
    // folder for a left-over; the journal goes last of all.
    CWorkJournal noted;
    CWorkLock held;
    std::optional<QTemporaryDir> made;
    for (int tries = 0; tries < 3 && !held.Held(); ++tries) {
        made.emplace(root + u".unpacking-XXXXXX"_s);
        if (!made->isValid())
            return false;
        held = CWorkLock(made->path());
    }
    if (!held.Held())
        return false;
    QTemporaryDir& staging = *made;
    // Noted in the program's own folder before anything is moved, so that the next start puts
    // back what a killed unpack had moved aside, wherever it ran; an unpack that cannot say
    // where it works moves nothing.
    if (!theApp.g_strTempFolder.isEmpty()) {
        noted = CWorkJournal(theApp.g_strTempFolder,
                             QFileInfo(staging.path()).canonicalFilePath());
        if (!noted.Written())
            return false;
    }
    QStringList files;   // relative paths of the file entries, in archive order
    QSet<QString> taken; // every relative path an entry makes, folders included
    QSet<QString> folders;
    bool ok = true;
    // A name one entry makes a file of must not be another's file or folder.
    auto claim = [&](const QString& relative, bool isFile) {
        const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString parent = parts.mid(0, i).join(u'/');
            if (taken.contains(parent) && !folders.contains(parent))
                return false;
            taken.insert(parent);
            folders.insert(parent);
        }
        if (isFile) {
            if (taken.contains(relative))
                return false;
            taken.insert(relative);
        } else {
            if (taken.contains(relative) && !folders.contains(relative))
                return false;
            taken.insert(relative);
            folders.insert(relative);
        }
        return true;
    };
    const QList<CZipArchive::Entry>& entries = zip.Entries();
    for (int i = 0; ok && i < entries.size(); ++i) {
        const CZipArchive::Entry& entry = entries[i];
        if (!IsSafeEntryName(entry.name) || entry.isLink) {
            ok = false;
            break;
        }
        const QString finalPath = target.absoluteFilePath(QDir::cleanPath(entry.name));
        if (!finalPath.startsWith(root)) {
            ok = false;
            break;
        }
        const QString relative = finalPath.mid(root.size());
        if (!claim(relative, !entry.isFolder)) {
            ok = false;
            break;
        }
        if (entry.isFolder)
            continue;
        const QString stagedPath = staging.filePath(relative);
        QDir().mkpath(QFileInfo(stagedPath).absolutePath());
        QFile out(stagedPath);
        if (!out.open(QIODevice::WriteOnly)) {
            ok = false;
            break;
        }
        files.append(relative);
        ok = zip.ReadEntry(i, out) == CZipArchive::ReadResult::Ok && AllWritten(out);
        out.close();
        ok = ok && out.error() == QFileDevice::NoError;
    }
    zip.Close();
    // What lies in the folder must take the archive's layout: no file where it has a folder,
    // no folder where it has a file.
    for (const QString& relative : std::as_const(taken)) {
        if (!ok)
            break;
        const QFileInfo existing(root + relative);
        if (existing.isSymLink() ||
            (existing.exists() && existing.isDir() != folders.contains(relative)))
            ok = false;
    }
    if (!ok)
        return false;

    struct Moved
    {
        QString finalPath;
        QString backupPath; // empty when nothing was there
    };
    QList<Moved> moved;
    QStringList madeFolders; // in the order made, so a folder comes before those inside it
    const QString backups = staging.filePath(u".replaced"_s);
    for (const QString& relative : std::as_const(files)) {
        const QString finalPath = root + relative;
        Moved m{finalPath, QString()};
        QStringList missing;
        for (QString dir = QFileInfo(finalPath).absolutePath();
             dir.size() >= root.size() && !QFileInfo::exists(dir);
             dir = QFileInfo(dir).absolutePath())
            missing.prepend(dir);
        QDir().mkpath(QFileInfo(finalPath).absolutePath());
        madeFolders += missing;
        if (QFileInfo::exists(finalPath)) {
            m.backupPath = backups + u'/' + relative;
            QDir().mkpath(QFileInfo(m.backupPath).absolutePath());
            if (!QFile::rename(finalPath, m.backupPath)) {
                ok = false;
                break;
            }
            if (s_movingForTests)
                s_movingForTests(int(moved.size()), false);
        }
        if (!QFile::rename(staging.filePath(relative), finalPath)) {
            if (!m.backupPath.isEmpty())
                QFile::rename(m.backupPath, finalPath);
            ok = false;
            break;
        }
        moved.append(m);
        if (s_movingForTests)
            s_movingForTests(int(moved.size()) - 1, true);
    }
    if (!ok) {
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
            QFile::remove(it->finalPath);
            if (!it->backupPath.isEmpty())
                QFile::rename(it->backupPath, it->finalPath);
        }
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
            QDir().rmdir(*it);
        return false;
    }
    if (written)
        for (const Moved& m : std::as_const(moved))
            written->append(m.finalPath);
    return true;
}

qint64 CUpdateDlg::GetLocalFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

int CUpdateDlg::UnpackPackageTo(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return 0;
    m_strUnpackTarget = path.endsWith(u".jpg"_s, Qt::CaseInsensitive)
                            ? path.left(path.size() - 4) + u".script"_s
                            : QString();
    QStringList written;
    if (!ExtractArchiveInto(path, QFileInfo(path).absolutePath(), &written))
        return 0;
    // Removed only once the archive is known good, so a failed unpack loses nothing.
    if (!m_strUnpackTarget.isEmpty() &&
        !written.contains(QFileInfo(m_strUnpackTarget).absoluteFilePath()))
        QFile::remove(m_strUnpackTarget);
    return 1;
}

int CUpdateDlg::UnpackPackageWorkFile()
{
    const QString work = theApp.g_strPackageWorkPath;
    if (!QFileInfo(work).isFile())
        return 0;
    return ExtractArchiveInto(work, QFileInfo(work).absolutePath()) ? 1 : 0;
}

QString CUpdateDlg::ResolveServerAddress()
{
    const QString address = ResolveIPv4(HostName(theApp.g_strUpdateServerHost));
    if (!address.isEmpty())
        theApp.g_strResolvedServerAddress = address;
    return address;
}

QString CUpdateDlg::ReadEditionIdFile()
{
    QFile file(theApp.g_strEditionIdFilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        theApp.g_strEditionId.clear();
        return theApp.g_strEditionId;
    }
    theApp.g_strEditionId = QTextStream(&file).readLine().trimmed();
    return theApp.g_strEditionId;
}

void CUpdateDlg::OnUpdateProgress(int code)
{
    // Update results, by the mode they are posted in.
    static const struct
    {
        int code;
        const char16_t* mode;
        const char16_t* command;
    } results[] = {
        {1, u"Auto", u"AutoPelkSoftUpdate:"},
        {1, u"Manual", u"ManualPelkSoftUpdate:"},
        {2, u"Manual", u"ManualPelkSoftNoUpdate:"},
        {5, u"Manual", u"ManualPelkSoftNotConnected:"},
        {6, u"Manual", u"ManualPelkSoftNetException:"},
        {7, u"Manual", u"ManualPelkSoftNoPrdID:"},
    };
    for (const auto& r : results) {
        if (r.code == code && theApp.g_strUpdateMode == QStringView(r.mode)) {
            const QString command = QString::fromUtf16(r.command);
            theApp.PostFrameStringCommand(command, command);
        }
    }
    switch (code) {
    case 11:
        StartJobDownload(theApp.g_strJob11Url, theApp.g_strJob11Path, 11);
        break;
    case 12:
        if (theApp.g_nRemoteSize12 != m_nLocalSize12)
            StartJobDownload(m_strJob12Url, m_strJob12Path, 12);
        break;
    case 13:
        if (theApp.g_nRemoteSize13 == m_nLocalSize13)
            OnJob13Done();
        else
            StartJobDownload(theApp.g_strJob13Url, theApp.g_strJob13Path, 13);
        break;
    case 14:
        DownloadSubtitlePackage();
        m_nJobCode = 14;
        break;
    case 15:
        if (theApp.g_nRemoteSize15 == m_nLocalSize15)
            OnJob15Done();
        else
            StartJobDownload(theApp.g_strJob15Url, theApp.g_strJob15Path, 15);
        break;
    case 20:
        OnJob13Done();
        break;
    case 25:
        OnJob15Done();
        break;
    case 30:
        m_nJobCode = 30;
        break;
    default:
        break;
    }
}

void CUpdateDlg::StartJobDownload(const QString& url, const QString& path, int jobCode)
{
    m_nJobCode = jobCode;
    if (url.isEmpty() || path.isEmpty())
        return;
    RunInBackground([this, url = url.toUtf8(), path, jobCode,
                     bounds = m_bounds](const std::atomic_bool& cancel) -> std::function<void()> {
        // Only a whole answer replaces the local copy.
        const QString partial = path + u".download"_s;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        const bool ok =
            HttpClient::DownloadToFile(ArchiveRequest(url, bounds, &cancel), file).IsSuccess();
        if (!ok || !RenameWhole(file, path)) {
            file.remove();
            return {};
        }
        // The job's own code decides its timer, whatever job was started since.
        return [this, jobCode] { m_timers->SetTimer(TimerOfJob(jobCode), kJobTimerPeriodMs); };
    });
}

void CUpdateDlg::StartProbe(const QString& url, qint64* remoteSize, int code, int failCode)
{
    RunInBackground([this, url = url.toUtf8(), remoteSize, code, failCode,
                     bounds = m_bounds](const std::atomic_bool& cancel) -> std::function<void()> {
        const HttpResult r = HttpClient::Get(HeadersRequest(url, bounds, &cancel), nullptr);
        const bool ok =
            r.outcome == HttpResult::Outcome::Completed && r.statusCode > 0 && r.statusCode < 400;
        const qint64 length = qMax<qint64>(0, r.contentLength);
        return [this, remoteSize, code, failCode, ok, length] {
            if (!ok) {
                if (remoteSize && code != 11)
                    *remoteSize = 0;
                if (failCode)
                    OnUpdateProgress(failCode);
                return;
            }
            if (remoteSize)
                *remoteSize = length;
            OnUpdateProgress(code);
        };
    });
}

bool CUpdateDlg::ProbeJob11(const QString& url, const QString& path)
{
    Q_UNUSED(url);
    Q_UNUSED(path);
    StartProbe(theApp.g_strJob11Url, &theApp.g_nRemoteSize11, 11, 0);
    return true;
}

bool CUpdateDlg::ProbeJob12(const QString& url, const QString& path)
{
    m_strJob12Url = url;
    m_strJob12Path = path;
    m_nLocalSize12 = GetLocalFileSize(path);
    StartProbe(url, &theApp.g_nRemoteSize12, 12, 0);
    return true;
}

bool CUpdateDlg::ProbeJob13(const QString& url, const QString& path)
{
    Q_UNUSED(path);
    m_nLocalSize13 = GetLocalFileSize(theApp.g_strJob13Path);
    StartProbe(url, &theApp.g_nRemoteSize13, 13, 20);
    return true;
}

bool CUpdateDlg::QueueJob14(const QString& url, const QString& path)
{
    Q_UNUSED(url);
    Q_UNUSED(path);
    QMetaObject::invokeMethod(
        this, [this] { OnUpdateProgress(14); }, Qt::QueuedConnection);
    return true;
}

bool CUpdateDlg::ProbeJob15(const QString& url, const QString& path)
{
    m_nLocalSize15 = GetLocalFileSize(path);
    StartProbe(url, &theApp.g_nRemoteSize15, 15, 25);
    return true;
}

bool CUpdateDlg::ProbeJob30(const QString& url, const QString& path)
{
    Q_UNUSED(path);
    StartProbe(url, nullptr, 30, 0);
    return true;
}

void CUpdateDlg::OnTimer(int id)
{
    if (id == kWatchTimer) {
        if (++m_nWatchTicks >= kWatchTicks)
            m_timers->KillTimer(kWatchTimer);
        m_nLocalSize11 = GetLocalFileSize(theApp.g_strJob11Path);
        if (m_nLocalSize11 == theApp.g_nRemoteSize11) {
            m_timers->KillTimer(kWatchTimer);
            UnpackPackageTo(theApp.g_strJob11Path);
        }
        return;
    }
    m_timers->KillTimer(id);
    switch (id) {
    case 200:
        UnpackPackageTo(theApp.g_strJob11Path);
        break;
    case 300:
        UnpackPackageTo(m_strJob12Path);
        break;
    case 400:
        UnpackPackageTo(theApp.g_strJob13Path);
        OnJob13Done();
        break;
    case 600:
        UnpackPackageTo(theApp.g_strJob15Path);
        OnJob15Done();
        break;
    default:
        break;
    }
}
