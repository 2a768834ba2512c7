#include "downloaderservice.h"

#include "downloadercommand.h"
#include "downloaderwindow.h"
#include "downloadtask.h"

#include "core/codepage.h"
#include "platform/httpclient.h"
#include "platform/queuedcall.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMaxCommandBytes = 64 * 1024;
constexpr qint64 kMaxLogBytes = 1024 * 1024;
// A running download that brought nothing for this long is reconnected on a restart command.
constexpr qint64 kIdleBeforeReconnectMs = 5000;
// Folders below the program folder that downloads go into.
const QString kTalkFolder = u"Playlist"_s;
const QString kCacheFolder = u"CacheFolder"_s;

int StateCode(CDownloadTask::State state)
{
    switch (state) {
    case CDownloadTask::State::Waiting:
        return 0;
    case CDownloadTask::State::Downloading:
        return 1;
    case CDownloadTask::State::Finished:
        return 2;
    case CDownloadTask::State::Failed:
        return 3;
    case CDownloadTask::State::Stopped:
        return 4;
    }
    return 0;
}

QString StateText(CDownloadTask::State state)
{
    switch (state) {
    case CDownloadTask::State::Waiting:
        return u"等待"_s;
    case CDownloadTask::State::Downloading:
        return u"正在下载"_s;
    case CDownloadTask::State::Finished:
        return u"已完成"_s;
    case CDownloadTask::State::Failed:
        return u"失败"_s;
    case CDownloadTask::State::Stopped:
        return u"已停止"_s;
    }
    return {};
}

// One log line stays one line: control characters and line separators are written as escapes,
// so a command text cannot forge lines of its own.
QString EscapeForLog(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += u"\\\\"_s;
        else if (u == u'\n')
            out += u"\\n"_s;
        else if (u == u'\r')
            out += u"\\r"_s;
        else if (u == u'\t')
            out += u"\\t"_s;
        else if (u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += u"\\x%1"_s.arg(int(u), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

// The user name and password of every address in a text are left out ("http://a:b@host/" gives
// "http://host/"). An address's authority runs from "://" to the next "/", "?", "#" or "\"
// (an address with a "\" there is refused), and its user information is all of it before the
// last "@", so a password holding blanks or "@" goes as a whole.
QString WithoutUserInfo(const QString& text)
{
    static const QRegularExpression kScheme(u"[A-Za-z][A-Za-z0-9+.-]*://"_s);
    QString out;
    qsizetype kept = 0; // text before this is in `out` or left out
    // The end of an authority and the "@" before it are looked up once per such end, so a
    // long text of many addresses is read through once.
    qsizetype end = -1;
    qsizetype lastAt = -1;
    QRegularExpressionMatchIterator it = kScheme.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() < kept)
            continue;
        const qsizetype authority = match.capturedEnd();
        if (end < authority) {
            end = HttpClient::AuthorityEnd(text, authority);
            lastAt = QStringView(text).sliced(authority, end - authority).lastIndexOf(u'@');
            if (lastAt >= 0)
                lastAt += authority;
        }
        const qsizetype at = lastAt;
        out += QStringView(text).sliced(kept, authority - kept);
        kept = at >= authority ? at + 1 : authority;
    }
    out += QStringView(text).sliced(kept);
    return out;
}

// A refused command may hold an address of any shape ("u:p@host/", "http:/u:p@host/", a "/" in
// the password), so all of it after the command's keyword up to its last "@" could be user
// information and is left out.
QString RefusedTextForLog(const QString& text)
{
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < 0)
        return text;
    qsizetype keywordEnd = 0;
    CDownloaderCommand::KindOf(text, &keywordEnd);
    return text.left(keywordEnd) + u"…"_s + text.mid(at + 1);
}

} // namespace

CDownloaderService::CDownloaderService(const QString& programFolder, const Options& options,
                                       QObject* parent)
    : QObject(parent), m_programFolder(QDir::cleanPath(programFolder)),
      m_cacheFolder(m_programFolder + u"/CacheFolder"_s),
      m_commandPath(m_programFolder + u"/AppData/CommandExchange/Player2Downloader/command.data"_s),
      m_markPath(m_programFolder +
                 u"/AppData/CommandExchange/Player2Downloader/commandcopy.data"_s),
      m_logPath(m_programFolder + u"/Downloader/PelkSoftDownloader.log"_s),
      m_taskFilePath(m_programFolder + u"/Downloader/PelkSoftDownloader.ini"_s), m_options(options),
      m_lock(m_programFolder + u"/AppData/CommandExchange/downloader.lock"_s),
      m_status(m_programFolder + u"/AppData/DataExchange/DownloaderData"_s,
               m_programFolder + u"/AppData/DataExchange/DownloaderWork"_s),
      m_own(m_programFolder, m_programFolder + u"/Downloader/PelkSoftDownloaderFiles.ini"_s)
{
    m_lock.setStaleLockTime(0); // stale only when its process is gone
    connect(&m_pollTimer, &QTimer::timeout, this, &CDownloaderService::PollMailbox);
    connect(&m_mailboxWatch, &QFileSystemWatcher::directoryChanged, this,
            &CDownloaderService::PollMailbox);
    connect(&m_tickTimer, &QTimer::timeout, this, &CDownloaderService::Tick);
}

CDownloaderService::~CDownloaderService()
{
    // Every worker is told first, so they end together; all have ended before the lock goes.
    for (const auto& task : m_tasks)
        task->RequestStop();
    m_tasks.clear();
}

bool CDownloaderService::Start()
{
    QDir().mkpath(QFileInfo(m_commandPath).path());
    QDir().mkpath(m_programFolder + u"/AppData/CommandExchange/Downloader2Player"_s);
    QDir().mkpath(m_cacheFolder);
    QDir().mkpath(QFileInfo(m_logPath).path());
    if (!m_lock.tryLock(0))
        return false;
    m_own.Prune();
    Log(u"下载器已启动，程序文件夹 %1"_s.arg(m_programFolder));
    RestoreCurrentTask();
    // A command is taken as its marker arrives; the poll stays for a folder the watch misses.
    m_mailboxWatch.addPath(QFileInfo(m_markPath).path());
    m_pollTimer.start(m_options.pollMs);
    m_tickTimer.start(m_options.reportMs);
    if (m_options.showWindow)
        ShowWindow();
    PollMailbox();
    return true;
}

void CDownloaderService::Log(const QString& line)
{
    const QByteArray text = (QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss "_s) +
                             EscapeForLog(WithoutUserInfo(line)))
                                .toUtf8() +
                            '\n';
    if (QFileInfo(m_logPath).size() > kMaxLogBytes) {
        QFile::remove(m_logPath + u".1"_s);
        QFile::rename(m_logPath, m_logPath + u".1"_s);
    }
    QFile file(m_logPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text);
}

void CDownloaderService::PollMailbox()
{
    // The player writes the command file first and the marker last: no marker, no command.
    if (!QFile::exists(m_markPath))
        return;
    // Read only as a regular file: a pipe put there would hold the downloader for ever.
    QByteArray bytes;
    const TextFileRead read = ReadTextFileBytes(m_commandPath, kMaxCommandBytes, bytes);
    const bool readable = read == TextFileRead::Read;
    if (read == TextFileRead::TooLarge)
        Log(u"命令文件过大（超过 %1 字节），已丢弃"_s.arg(kMaxCommandBytes));
    else if (!readable && QFileInfo::exists(m_commandPath))
        Log(u"无法读取命令文件"_s);
    else if (!readable)
        Log(u"只有命令标记，没有命令文件"_s);
    const QString text = QString::fromUtf8(bytes);
    // Both go, whatever they held, so the channel never stays blocked.
    QFile::remove(m_commandPath);
    QFile::remove(m_markPath);
    if (readable)
        Execute(text);
}

void CDownloaderService::Execute(const QString& text)
{
    const CDownloaderCommand command = CDownloaderCommand::Parse(text, m_cacheFolder);
    if (!command.refusal.isEmpty()) {
        // The user information goes before the cut, which could split it.
        Log(u"拒绝命令 \"%1\"：%2"_s.arg(RefusedTextForLog(text).left(300), command.refusal));
        m_note = u"拒绝命令：%1"_s.arg(command.refusal);
        if (m_window)
            m_window->ShowNote(m_note);
        return;
    }
    Log(u"收到命令 \"%1\""_s.arg(WithoutUserInfo(text).left(300)));
    switch (command.kind) {
    case CDownloaderCommand::Kind::DlAndPlay:
        StartDownload(command);
        break;
    case CDownloaderCommand::Kind::DlList:
        QueueList(command);
        break;
    case CDownloaderCommand::Kind::StopAll:
        StopAll();
        break;
    case CDownloaderCommand::Kind::DeleteFinished:
        DeleteFinished();
        break;
    case CDownloaderCommand::Kind::Restart:
        Restart();
        break;
    case CDownloaderCommand::Kind::Show:
        ShowWindow();
        break;
    case CDownloaderCommand::Kind::Update:
    case CDownloaderCommand::Kind::Unknown:
        break; // refused above
    }
}

void CDownloaderService::StartDownload(const CDownloaderCommand& command)
{
    // Two writers on one file would corrupt it: the new request takes the file over, or a name
    // beside it, which the cache folder's running task may hold too.
    const QString talks = m_programFolder + u'/' + kTalkFolder;
    for (const auto& task : m_tasks) {
        if (!task->IsRunning() || QFileInfo(task->Path()).path() == talks)
            continue;
        const QString name = QFileInfo(task->Path()).fileName();
        for (int n = 0; n <= COwnFiles::kMaxNamesBeside; ++n)
            if (name == COwnFiles::NameBeside(command.fileName, n)) {
                task->Stop();
                Log(u"任务 %1 已停止：同一文件有新的下载"_s.arg(task->Number()));
                break;
            }
    }
    const int number = m_nextTaskNumber++;
    const QByteArray urlHash =
        QCryptographicHash::hash(command.url.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    const QString marker = u"%1-%2-%3"_s.arg(number)
                               .arg(QDateTime::currentMSecsSinceEpoch(), 0, 16)
                               .arg(QString::fromLatin1(urlHash));
    // A file of someone else's under the name stays as it is; the player plays the file the
    // status files name, so the download may take a free name beside it.
    const COwnFiles::Opened file = m_own.Create(kCacheFolder, command.fileName, command.url, true);
    m_own.Sync();
    // In the player's spelling of the cache folder, so it knows the path it gets back.
    const QString path = command.folder + u'/' + (file.ok() ? file.name : command.fileName);
    m_current = &AddTask(number, command.url, path, marker);
    if (file.ok())
        m_current->Start(file.fd);
    else
        m_current->MarkRefused(file.problem);
    SaveCurrentTask(false);
    m_finalReportsLeft = kFinalReports;
    m_endLogged = false;
    m_lastHeld = 0;
    m_speed = 0;
    m_speedClock.start();
    m_sinceMoved.start();
    if (!file.ok())
        Note(u"任务 %1 没有下载 %2：%3"_s.arg(number).arg(command.url, file.problem));
    else if (!file.problem.isEmpty())
        Note(u"缓存文件夹里%1，没有改动它；任务 %2 保存为“%3”"_s.arg(file.problem).arg(number)
                 .arg(file.name));
    Log(u"任务 %1 开始下载 %2 到 %3（标记 %4）"_s.arg(number).arg(command.url, path, marker));
    RefreshWindow();
}

CDownloadTask& CDownloaderService::AddTask(int number, const QString& url, const QString& path,
                                           const QString& marker)
{
    auto task =
        std::make_unique<CDownloadTask>(number, url, path, marker, m_options.lowSpeedSeconds);
    // A task's end is taken at once, not at the next report: a failure shows without a wait.
    task->SetOnEnded(
        [this](int ended) { PostQueuedCall(this, [this, ended] { TaskEnded(ended); }); });
    m_tasks.push_back(std::move(task));
    return *m_tasks.back();
}

void CDownloaderService::TaskEnded(int number)
{
    const auto it =
        std::ranges::find_if(m_tasks, [number](const std::unique_ptr<CDownloadTask>& t) {
            return t->Number() == number;
        });
    // Gone from the list, or started again since.
    if (it == m_tasks.end() || (*it)->IsRunning())
        return;
    CDownloadTask& task = **it;
    task.Reap();
    const CDownloadTask::Snapshot snap = task.Snap();
    if (snap.state == CDownloadTask::State::Failed)
        Note(u"任务 %1（%2）下载失败：%3"_s.arg(number)
                 .arg(QFileInfo(task.Path()).fileName(), snap.error));
    if (&task == m_current && m_finalReportsLeft > 0) {
        // A stop-all's end is logged before any later report, as on the tick.
        ReportStopped();
        // The player reads a report only once a newer one is there: the end goes out in two.
        WriteStatus();
        if (m_finalReportsLeft > 0)
            WriteStatus();
    }
    if (snap.state == CDownloadTask::State::Failed || &task == m_current)
        RefreshWindow();
}

void CDownloaderService::QueueList(const CDownloaderCommand& command)
{
    // Talks go into the talk folder, where the catalogue finds them by their names; they are not
    // the download-and-play task, so the status files keep reporting that one.
    const QString folder = m_programFolder + u'/' + kTalkFolder;
    for (qsizetype i = 0; i < command.urls.size(); ++i) {
        const QString& name = command.fileNames[i];
        const QString path = folder + u'/' + name;
        bool running = false;
        for (const auto& task : m_tasks) {
            if (task->Path() != path || !task->IsRunning())
                continue;
            if (Stopping(*task))
                task->Stop(); // its stop is finished, and the talk downloaded again
            else
                running = true;
        }
        if (running)
            continue;
        const int number = m_nextTaskNumber++;
        const QString marker = u"%1-list"_s.arg(number);
        AddTask(number, command.urls[i], path, marker);
        // A new file, or this address's download that was left unfinished; a name the catalogue
        // already finds holds the learner's talk, and stays as it is.
        const COwnFiles::Opened file = m_own.Resume(kTalkFolder, name, command.urls[i], true);
        if (!file.ok()) {
            m_tasks.back()->MarkRefused(file.problem);
            Note(u"任务 %1 没有下载 %2：%3，没有改动它"_s.arg(number).arg(command.urls[i],
                                                                      file.problem));
            continue;
        }
        m_listFiles.insert(number, name);
        m_tasks.back()->Start(file.fd);
        Log(u"任务 %1：%2"_s.arg(number).arg(command.urls[i]));
    }
    m_own.Sync();
    RefreshWindow();
}

void CDownloaderService::StopAll()
{
    // Every task is told at once and ends by itself, so the mailbox and the reports go on.
    int told = 0;
    for (const auto& task : m_tasks)
        if (task->IsRunning() && !Stopping(*task)) { // one told before is counted once
            task->RequestStop();
            m_stopping.push_back(task->Number());
            ++told;
        }
    m_stoppingTold += told;
    m_stopPending = true;
    if (told > 0)
        Log(u"正在停止 %1 个下载任务"_s.arg(told));
    ReportStopped();
    RefreshWindow();
}

bool CDownloaderService::Stopping(const CDownloadTask& task) const
{
    return std::ranges::find(m_stopping, task.Number()) != m_stopping.end();
}

void CDownloaderService::ReportStopped()
{
    if (!m_stopPending)
        return;
    QSet<int> running;
    for (const auto& task : m_tasks)
        if (task->IsRunning())
            running.insert(task->Number());
    std::erase_if(m_stopping, [&running](int number) { return !running.contains(number); });
    if (!m_stopping.empty())
        return;
    Log(u"已停止 %1 个下载任务"_s.arg(m_stoppingTold));
    m_stoppingTold = 0;
    m_stopPending = false;
}

void CDownloaderService::ForgetFinishedListFiles()
{
    for (const auto& task : m_tasks) {
        const auto it = m_listFiles.constFind(task->Number());
        if (it == m_listFiles.cend() || task->IsRunning() ||
            task->Snap().state != CDownloadTask::State::Finished)
            continue;
        m_own.Forget(kTalkFolder, it.value());
        m_listFiles.erase(it);
    }
}

void CDownloaderService::Note(const QString& text)
{
    Log(text);
    m_note = WithoutUserInfo(text); // it may name an address
    if (m_window)
        m_window->ShowNote(m_note);
}

void CDownloaderService::DeleteFinished()
{
    ForgetFinishedListFiles();
    const auto before = m_tasks.size();
    std::erase_if(m_tasks, [this](const std::unique_ptr<CDownloadTask>& task) {
        return task.get() != m_current && !task->IsRunning();
    });
    Log(u"从任务列表移除 %1 个已结束的任务"_s.arg(before - m_tasks.size()));
    RefreshWindow();
}

void CDownloaderService::Restart()
{
    if (!m_current) {
        Log(u"没有可以重新开始的任务"_s);
        return;
    }
    // One told to stop may still run for about a second: it is restarted as a stopped one.
    if (m_current->IsRunning() && Stopping(*m_current))
        m_current->Stop();
    const CDownloadTask::Snapshot snap = m_current->Snap();
    if (m_current->IsRunning()) {
        if (m_sinceMoved.elapsed() >= kIdleBeforeReconnectMs) {
            m_current->Reconnect();
            Log(u"任务 %1 没有进展，从第 %2 字节重新连接"_s.arg(m_current->Number())
                    .arg(snap.held));
        } else {
            Log(u"任务 %1 正在下载，不需要重新开始"_s.arg(m_current->Number()));
        }
        return;
    }
    if (snap.state == CDownloadTask::State::Finished) {
        Log(u"任务 %1 已完成，不需要重新开始"_s.arg(m_current->Number()));
        return;
    }
    // Resumed only while its file is still the one it made.
    const COwnFiles::Opened file =
        m_own.Resume(kCacheFolder, QFileInfo(m_current->Path()).fileName(), m_current->Url(),
                     false);
    m_finalReportsLeft = kFinalReports;
    m_endLogged = false;
    if (!file.ok()) {
        m_current->MarkRefused(file.problem);
        Note(u"任务 %1 不能继续下载：%2"_s.arg(m_current->Number()).arg(file.problem));
        return;
    }
    m_current->Start(file.fd);
    // Running again: no longer one to wait for, nor one the stop-all stopped.
    m_stoppingTold -= int(std::erase(m_stopping, m_current->Number()));
    m_lastHeld = snap.held;
    m_speedClock.start();
    m_sinceMoved.start();
    Log(u"任务 %1 从第 %2 字节继续下载"_s.arg(m_current->Number()).arg(snap.held));
}

void CDownloaderService::SaveCurrentTask(bool finished)
{
    QSettings settings(m_taskFilePath, QSettings::IniFormat);
    // An address with a user name or password is not written down, so that task is not resumed
    // by a later run.
    if (!QUrl(m_current->Url()).userInfo().isEmpty()) {
        settings.remove(u"CurrentTask"_s);
        return;
    }
    settings.beginGroup(u"CurrentTask"_s);
    settings.setValue(u"Number"_s, m_current->Number());
    settings.setValue(u"Url"_s, m_current->Url());
    settings.setValue(u"FileName"_s, QFileInfo(m_current->Path()).fileName());
    settings.setValue(u"Marker"_s, m_current->Marker());
    settings.setValue(u"Finished"_s, finished);
}

void CDownloaderService::RestoreCurrentTask()
{
    QSettings settings(m_taskFilePath, QSettings::IniFormat);
    settings.beginGroup(u"CurrentTask"_s);
    const int number = settings.value(u"Number"_s).toInt();
    const QString marker = settings.value(u"Marker"_s).toString();
    if (number <= 0 || marker.isEmpty() || settings.value(u"Finished"_s).toBool())
        return;
    // The file is outside input: it goes through the same checks as a command.
    const CDownloaderCommand command =
        CDownloaderCommand::Parse(u"PelkSoftDlAndPlay:    %1    %2    %3"_s.arg(
                                      settings.value(u"Url"_s).toString(), m_cacheFolder,
                                      settings.value(u"FileName"_s).toString()),
                                  m_cacheFolder);
    if (!command.refusal.isEmpty())
        return;
    const QString path = m_cacheFolder + u'/' + command.fileName;
    const QFileInfo file(path);
    if (!file.exists())
        return;
    if (!m_own.IsOwn(kCacheFolder, command.fileName, command.url)) {
        Log(u"上次未完成的任务 %1 的文件“%2”已不是下载器建立的，不再继续"_s.arg(number).arg(
            command.fileName));
        return;
    }
    m_current = &AddTask(number, command.url, path, marker);
    m_current->MarkInterrupted(file.size());
    m_nextTaskNumber = number + 1;
    m_endLogged = true;
    Log(u"上次未完成的任务 %1（%2 字节）可以继续下载"_s.arg(number).arg(file.size()));
}

void CDownloaderService::ShowWindow()
{
    if (!m_window) {
        m_window = std::make_unique<CDownloaderWindow>();
        m_window->ShowNote(m_note);
    }
    RefreshWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CDownloaderService::Tick()
{
    for (const auto& task : m_tasks)
        task->Reap();
    ReportStopped();
    ForgetFinishedListFiles();
    if (m_current && (m_current->IsRunning() || m_finalReportsLeft > 0))
        WriteStatus();
    if (m_window && m_window->isVisible())
        RefreshWindow();
}

void CDownloaderService::WriteStatus()
{
    const bool running = m_current->IsRunning();
    const CDownloadTask::Snapshot snap = m_current->Snap();
    const qint64 elapsed = qMax<qint64>(1, m_speedClock.restart());
    m_speed = qMax<qint64>(0, snap.held - m_lastHeld) * 1000 / elapsed;
    if (snap.held != m_lastHeld)
        m_sinceMoved.start();
    m_lastHeld = snap.held;
    if (!running) {
        m_speed = 0;
        --m_finalReportsLeft;
        if (!m_endLogged) {
            m_endLogged = true;
            SaveCurrentTask(snap.state == CDownloadTask::State::Finished);
            Log(u"任务 %1 %2，%3 字节%4"_s.arg(m_current->Number())
                    .arg(StateText(snap.state))
                    .arg(snap.held)
                    .arg(snap.error.isEmpty() ? QString() : u"：%1"_s.arg(snap.error)));
        }
    }
    CStatusFileWriter::Report r;
    r.path = m_current->Path();
    r.total = qMax<qint64>(0, snap.total);
    r.held = snap.held;
    r.finished = snap.state == CDownloadTask::State::Finished;
    r.speed = m_speed;
    r.state = StateCode(snap.state);
    r.httpStatus = snap.httpStatus;
    r.taskNumber = m_current->Number();
    r.active = running && m_speed > 0;
    r.marker = m_current->Marker();
    if (!m_status.Write(r))
        Log(u"无法写入状态文件"_s);
}

void CDownloaderService::RefreshWindow()
{
    if (!m_window)
        return;
    QList<CDownloaderWindow::Row> rows;
    for (const auto& task : m_tasks) {
        const CDownloadTask::Snapshot snap = task->Snap();
        CDownloaderWindow::Row row;
        row.file = QFileInfo(task->Path()).fileName();
        row.url = WithoutUserInfo(task->Url());
        row.size = snap.total > 0 ? QString::number(snap.total) : u"未知"_s;
        row.percent = CStatusFileWriter::PercentText(snap.held, snap.total,
                                                     snap.state == CDownloadTask::State::Finished) +
                      u'%';
        row.speed = task.get() == m_current && task->IsRunning() ? u"%1 KB/s"_s.arg(m_speed / 1024)
                                                                 : QString();
        row.state = StateText(snap.state) +
                    (snap.error.isEmpty() ? QString() : u"（%1）"_s.arg(snap.error));
        rows.append(row);
    }
    m_window->ShowTasks(rows);
}
