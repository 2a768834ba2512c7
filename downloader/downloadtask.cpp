#include "downloadtask.h"

#include "ownfiles.h"

#include "platform/httpclient.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Free space is looked at again after this many bytes.
constexpr qint64 kRoomCheckBytes = 1 << 20;

} // namespace

CDownloadTask::CDownloadTask(int number, const QString& url, const QString& path,
                             const QString& marker, int lowSpeedSeconds, qint64 reserveBytes)
    : m_number(number), m_url(url), m_path(path), m_marker(marker),
      m_lowSpeedSeconds(lowSpeedSeconds), m_reserveBytes(reserveBytes)
{
}

CDownloadTask::~CDownloadTask()
{
    Stop();
}

void CDownloadTask::Start(int fd)
{
    Stop();
    m_stop = false;
    m_abortAttempt = false;
    m_noRoom = false;
    m_running = true;
    SetState(State::Waiting);
    m_worker = std::thread([this, fd] { Run(fd); });
}

void CDownloadTask::RequestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_abortAttempt = true;
    }
    m_wake.notify_all();
}

void CDownloadTask::Stop()
{
    RequestStop();
    if (m_worker.joinable())
        m_worker.join();
}

void CDownloadTask::Reap()
{
    if (!m_running && m_worker.joinable())
        m_worker.join();
}

void CDownloadTask::Reconnect()
{
    m_abortAttempt = true;
    m_wake.notify_all();
}

bool CDownloadTask::IsRunning() const
{
    return m_running;
}

CDownloadTask::Snapshot CDownloadTask::Snap() const
{
    std::lock_guard lock(m_mutex);
    return m_snap;
}

void CDownloadTask::SetState(State state, const QString& error)
{
    std::lock_guard lock(m_mutex);
    m_snap.state = state;
    m_snap.error = error;
}

bool CDownloadTask::PauseBeforeRetry()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop.load(); });
    return !m_stop;
}

void CDownloadTask::Run(int fd)
{
    QFile file(m_path);
    if (fd < 0 || !file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        SetState(State::Failed, u"无法写入文件：%1"_s.arg(file.errorString()));
        m_running = false;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_snap.held = file.size();
        m_snap.state = State::Downloading;
    }
    // The learner's other files need room too: the download keeps a reserve free.
    QStorageInfo storage(QFileInfo(m_path).absolutePath());
    const qint64 reserve = m_reserveBytes >= 0 ? m_reserveBytes
                                               : qMin(kMaxReserve, storage.bytesTotal() / 20);
    // An attempt counts by what it takes the file past the furthest byte it has held: a server
    // that ignores ranges and drops each answer part-way writes the same bytes again and again.
    qint64 furthest = file.size();
    bool restartedFromStart = false;
    int fruitless = 0;
    State end = State::Failed;
    QString error;
    while (true) {
        HttpRequest request;
        request.url = m_url.toUtf8();
        request.rangeStart = file.size();
        // Bytes after a different start are never appended to what the file holds.
        request.restartIfRangeIgnored = true;
        request.lowSpeedSeconds = m_lowSpeedSeconds;
        request.lowSpeedBytes = kLowSpeedBytes;
        request.cancel = &m_abortAttempt;
        // A resource announced larger than the room is refused before it is written.
        storage.refresh();
        const qint64 room = storage.isValid() ? storage.bytesAvailable() - reserve : -1;
        if (storage.isValid())
            request.maxResourceBytes = request.rangeStart + qMax<qint64>(1, room);
        // One of unknown or untrue length is watched while it is written.
        qint64 checkedAt = request.rangeStart;
        const HttpResult r = HttpClient::DownloadToFile(
            request, file, [this, &storage, &checkedAt, reserve](qint64 held, qint64 total) {
                {
                    std::lock_guard lock(m_mutex);
                    m_snap.held = held;
                    if (total > 0)
                        m_snap.total = total;
                }
                if (held - checkedAt < kRoomCheckBytes)
                    return;
                checkedAt = held;
                storage.refresh();
                if (storage.isValid() && storage.bytesAvailable() < reserve) {
                    m_noRoom = true;
                    m_abortAttempt = true;
                }
            });
        const qint64 held = file.size();
        {
            std::lock_guard lock(m_mutex);
            m_snap.held = held;
            m_snap.httpStatus = r.statusCode;
            if (r.totalSize > 0)
                m_snap.total = r.totalSize;
        }
        if (m_stop) {
            end = State::Stopped;
            break;
        }
        const qint64 total = Snap().total;
        // The room check may come once more after the last byte: a file that is whole stays.
        const bool whole = r.IsSuccess() && (total < 0 || held >= total);
        if (!whole && (r.tooLarge || m_noRoom)) {
            storage.refresh();
            const qint64 left = qMax<qint64>(0, storage.bytesAvailable() - reserve);
            error = r.tooLarge && r.totalSize > 0
                        ? u"缓存文件夹空间不足：文件有 %1 字节，只剩 %2 字节"_s.arg(r.totalSize)
                              .arg(left)
                        : u"缓存文件夹空间不足：只剩 %1 字节"_s.arg(left);
            // What arrived can never be completed here; it gives its room back.
            COwnFiles::RemoveIfSame(m_path, file.handle());
            break;
        }
        if (r.outcome == HttpResult::Outcome::Cancelled) {
            m_abortAttempt = false; // asked to reconnect
            continue;
        }
        if (whole) {
            end = State::Finished;
            break;
        }
        // 416 for a range at the very end: the file is already whole.
        if (r.outcome == HttpResult::Outcome::Completed && r.statusCode == 416 && held > 0 &&
            r.totalSize == held) {
            end = State::Finished;
            break;
        }
        if (r.outcome == HttpResult::Outcome::Completed && r.statusCode >= 400 &&
            r.statusCode < 500) {
            error = u"服务器回答 HTTP %1"_s.arg(r.statusCode);
            break;
        }
        if (held - furthest >= kMinAttemptBytes)
            fruitless = 0;
        else
            ++fruitless;
        furthest = qMax(furthest, held);
        restartedFromStart = restartedFromStart || r.restartedFromStart;
        if (r.outcome == HttpResult::Outcome::Completed)
            error = r.IsSuccess() ? u"连接中断"_s : u"服务器回答 HTTP %1"_s.arg(r.statusCode);
        else if (r.outcome == HttpResult::Outcome::TimedOut)
            error = u"连接超时：%1"_s.arg(r.errorText);
        else
            error = u"下载出错：%1"_s.arg(r.errorText);
        if (fruitless >= kMaxFruitlessAttempts) {
            if (restartedFromStart)
                error += u"（服务器不支持断点续传，每次都从头下载，文件没有超过 %1 字节）"_s.arg(
                    furthest);
            break;
        }
        if (!PauseBeforeRetry()) {
            end = State::Stopped;
            break;
        }
    }
    // A failed download that brought nothing leaves no empty file that could pass for one.
    if (end == State::Failed && file.size() == 0)
        COwnFiles::RemoveIfSame(m_path, file.handle());
    file.close();
    SetState(end, end == State::Failed ? error : QString());
    m_running = false;
    if (m_onEnded)
        m_onEnded(m_number);
}

void CDownloadTask::MarkInterrupted(qint64 held)
{
    std::lock_guard lock(m_mutex);
    m_snap.state = State::Stopped;
    m_snap.held = held;
}

void CDownloadTask::MarkRefused(const QString& error)
{
    SetState(State::Failed, error);
}
