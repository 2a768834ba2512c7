// The file-based link to the downloader program, play-while-download, the command mailboxes of
// other windows, dropped files and the full-screen controls message.
#include "mainframe/mainfrm.h"

#include "core/codepage.h"
#include "core/velmora.h"
#include "library/inputnetadressdlg.h"
#include "library/localviewtree.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "library/updatedlg.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "res/resource.h"
#include "vocabulary/detailwordpane.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <filesystem>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kIdleDownloadText = u"速度:0000 KB/s 进度:0000%"_s;
const QString kPlayNetFile = u"PelkEnglishPlayNetFile:"_s;
const QString kRestartDownloader = u"RestartPelkSoftDownloader: "_s;
const QString kDeleteTask = u"Delete0N1DownloaderTask: "_s;
constexpr int kTick = 1000;
constexpr int kShortStatusPolls = 3; // a short file with a newer sibling is dropped after these
constexpr int kWatchLimit = 60;      // seconds without progress before download-and-play gives up
constexpr int kPackageWaitLimit = 60;

// The leading decimal digits of `text` ("45.6" gives 45, "100" gives 100); 0 when none.
int LeadingInteger(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isDigit() && n < 9)
        ++n;
    return text.left(n).toInt();
}

bool RemoveIfExists(const QString& path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// One rename over the old program: there is never a moment without a downloader, and a rename
// that fails leaves the old one in place (and the new one where it was).
void ReplaceDownloaderProgram()
{
    const QFileInfo replacement(theApp.g_strNewDownloaderPath);
    if (!replacement.isFile())
        return;
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(theApp.g_strNewDownloaderPath).toStdString(),
                            QFile::encodeName(theApp.g_strDownloaderPath).toStdString(), error);
}

// Whether `path` names a file directly inside `folder` (both resolved through links).
bool IsInsideFolder(const QString& path, const QString& folder)
{
    const QFileInfo file(path);
    if (!file.isAbsolute() || file.fileName().isEmpty())
        return false;
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString base = QFileInfo(folder).canonicalFilePath();
    return !base.isEmpty() && parent == base;
}

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1).trimmed();
}

// A status file is a dozen short lines; the downloader's reply is one.
constexpr qint64 kMaxDownloaderFileBytes = 64 * 1024;

// The trimmed lines of a status file; false when it is no regular file, above the bound or
// cannot be read.
bool ReadStatusLines(const QString& path, QStringList* lines)
{
    lines->clear();
    QByteArray bytes;
    if (ReadTextFileBytes(path, kMaxDownloaderFileBytes, bytes) != TextFileRead::Read)
        return false;
    QTextStream in(bytes);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line))
        lines->append(line.trimmed());
    return true;
}

constexpr qsizetype kMarkerLine = 9;
constexpr qsizetype kStateLine = 6;
// Line 7 of our downloader's status files: the task has failed.
const QString kFailedState = u"3"_s;

} // namespace

// ---- Outgoing commands -------------------------------------------------------------------------

void CMainFrame::QueueDownloaderCommand(const QString& command)
{
    if (!theApp.IsProcessRunning(theApp.g_strDownloaderPath)) {
        RemoveIfExists(theApp.g_strToDownloaderCommandPath);
        RemoveIfExists(theApp.g_strToDownloaderMarkPath);
        if (QFileInfo(theApp.g_strDownloaderPath).isExecutable()) {
            QProcess process;
            process.setProgram(theApp.g_strDownloaderPath);
            // Hidden, it ends with this program once it has nothing left to do.
            process.setArguments({u"--hidden"_s, u"--player-pid"_s,
                                  QString::number(QCoreApplication::applicationPid())});
            process.setWorkingDirectory(theApp.g_strProgramFolder);
            // Its own warnings stay out of the player's output.
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            if (!process.startDetached())
                theApp.ShowTimedMessageCode(1, u"下载程序无法启动！"_s, 5);
        } else {
            theApp.ShowTimedMessageCode(1, u"下载程序不存在！"_s, 5);
        }
    }
    m_arrDownloaderQueue.append(command);
    WatchDownloaderFolders();
    // After the caller's other commands are queued: a start of the downloader for a later one
    // would clear the mailbox under this one.
    QMetaObject::invokeMethod(this, &CMainFrame::SendNextDownloaderCommand, Qt::QueuedConnection);
}

void CMainFrame::WatchDownloaderFolders()
{
    if (!m_pDownloaderFolderWatch) {
        m_pDownloaderFolderWatch = new QFileSystemWatcher(this);
        connect(m_pDownloaderFolderWatch, &QFileSystemWatcher::directoryChanged, this,
                &CMainFrame::OnDownloaderFolderChanged);
    }
    for (const QString& folder : {QFileInfo(theApp.g_strToDownloaderCommandPath).absolutePath(),
                                  QDir::cleanPath(theApp.g_strDownloaderStatusFolder)}) {
        QDir().mkpath(folder);
        if (!m_pDownloaderFolderWatch->directories().contains(folder))
            m_pDownloaderFolderWatch->addPath(folder);
    }
}

void CMainFrame::OnDownloaderFolderChanged(const QString& folder)
{
    if (folder != QDir::cleanPath(theApp.g_strDownloaderStatusFolder)) {
        SendNextDownloaderCommand();
        return;
    }
    // Each report once a newer one exists, as the poll reads them, but without waiting for it:
    // an end the downloader writes at once is told at once. A short file waits for the poll.
    while (m_timers.IsRunning(TIMER_DL_AND_PLAY)) {
        const QString path = FindDownloaderStatusFile();
        if (path.isEmpty() || path == m_strShortStatusPath)
            return;
        PollDownloaderStatus();
        if (QFileInfo::exists(path))
            return;
    }
}

void CMainFrame::SendNextDownloaderCommand()
{
    // Either file still there: the downloader has not taken the last command.
    if (QFileInfo::exists(theApp.g_strToDownloaderCommandPath) ||
        QFileInfo::exists(theApp.g_strToDownloaderMarkPath))
        return;
    if (m_arrDownloaderQueue.isEmpty())
        return;
    qsizetype index = 0;
    while (index < m_arrDownloaderQueue.size() && m_arrDownloaderQueue.at(index).size() < 2)
        ++index;
    if (index == m_arrDownloaderQueue.size()) {
        m_arrDownloaderQueue.clear();
        return;
    }
    QDir().mkpath(QFileInfo(theApp.g_strToDownloaderCommandPath).absolutePath());
    QFile command(theApp.g_strToDownloaderCommandPath);
    if (!command.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return; // stays queued for the next second
    const QByteArray text = m_arrDownloaderQueue.at(index).toUtf8();
    const bool written = command.write(text) == text.size();
    command.close();
    if (!written) {
        command.remove();
        return;
    }
    // The marker only once the command file is complete.
    QFile mark(theApp.g_strToDownloaderMarkPath);
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        command.remove();
        return;
    }
    mark.close();
    m_bDownloaderMailboxUsed = true;
    m_arrDownloaderQueue[index].clear();
}

void CMainFrame::ReadDownloaderCommandFile()
{
    QByteArray bytes;
    const TextFileRead read =
        ReadTextFileBytes(theApp.g_strFromDownloaderCommandPath, kMaxDownloaderFileBytes, bytes);
    if (read != TextFileRead::Read && read != TextFileRead::TooLarge)
        return;
    // Its first line, as a reader of lines takes it; nothing of one above the bound.
    const qsizetype end = bytes.indexOf('\n');
    m_strDownloaderReply = QString::fromUtf8(end < 0 ? bytes : bytes.first(end)).trimmed();
    QFile::remove(theApp.g_strFromDownloaderCommandPath);
}

// ---- Status files ------------------------------------------------------------------------------

void CMainFrame::CollectFolderFiles(const QString& folder)
{
    // Only the folder itself: the status files are never in sub-folders, and a path rebuilt from
    // a sub-folder's file name would name nothing.
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        m_arrStatusFiles.append(dir.filePath(name));
}

QString CMainFrame::FindDownloaderStatusFile()
{
    m_arrStatusFiles.clear();
    CollectFolderFiles(theApp.g_strDownloaderStatusFolder);
    static const QRegularExpression numbered(u"^([0-9]{1,18})\\.data$"_s);
    int count = 0;
    quint64 lowest = 0;
    for (const QString& path : std::as_const(m_arrStatusFiles)) {
        const QRegularExpressionMatch match = numbered.match(FileNameOf(path));
        if (!match.hasMatch())
            continue; // a stray file never stands in for a status file
        const quint64 n = match.captured(1).toULongLong();
        lowest = count == 0 ? n : std::min(lowest, n);
        ++count;
    }
    // A file is read only once a newer one exists.
    if (count < 2)
        return QString();
    return QDir(theApp.g_strDownloaderStatusFolder).filePath(QString::number(lowest) + u".data"_s);
}

void CMainFrame::PollDownloaderStatus()
{
    const QString path = FindDownloaderStatusFile();
    theApp.g_strStatusFilePath = path;
    QString text;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        if (++m_nStatusMissTicks > 5)
            m_nDownloadActivity = 0;
        text = kIdleDownloadText;
    } else {
        m_nStatusMissTicks = 0;
        QStringList lines;
        const bool readable = ReadStatusLines(path, &lines);
        if (m_nStatusFilesToSkip >= 0) {
            // After a request only the reports of earlier downloads are dropped: a download
            // that ends at once may write no more reports than would be skipped.
            const bool fresh = !m_arrStaleMarkers.isEmpty() && lines.size() >= 10 &&
                               !m_arrStaleMarkers.contains(lines.at(kMarkerLine));
            if (!fresh) {
                --m_nStatusFilesToSkip;
                QFile::remove(path);
                return;
            }
            m_nStatusFilesToSkip = -1;
        }
        if (!readable) {
            QFile::remove(path);
            return;
        }
        m_arrStatusLines = lines;
        if (m_arrStatusLines.size() < 10) {
            // Retried a few seconds; a newer file exists, so a file still short by then is
            // broken and would otherwise hold up every later one.
            if (path == m_strShortStatusPath) {
                ++m_nShortStatusTicks;
            } else {
                m_strShortStatusPath = path;
                m_nShortStatusTicks = 1;
            }
            if (m_nShortStatusTicks > kShortStatusPolls) {
                QFile::remove(path);
                m_strShortStatusPath.clear();
                m_nShortStatusTicks = 0;
            }
            return;
        }
        m_strShortStatusPath.clear();
        m_nShortStatusTicks = 0;
        // The player opens what line 1 names, so only a file of the cache folder is taken.
        if (!IsInsideFolder(m_arrStatusLines.at(0), theApp.g_strCacheFolder)) {
            QFile::remove(path);
            return;
        }
        const QStringList& l = m_arrStatusLines;
        m_strStatusMediaPath = l.at(0);
        theApp.g_nDownloadState = theApp.GetMediaKind(m_strStatusMediaPath);
        theApp.g_strDownloadSizeText = l.at(1);
        theApp.g_nDownloadTotalBytes = l.at(1).toLongLong();
        theApp.g_strDownloadPercentText = l.at(4).left(5);
        // The whole leading number: "100" is 100, so a finished download counts as done.
        theApp.g_nDownloadPercent = LeadingInteger(l.at(4));
        theApp.g_strDownloadSpeedText = l.at(5);
        theApp.g_nDownloadSpeed = l.at(5).toInt();
        m_nDownloadActivity = l.at(8).toInt();
        m_strStatusMarker = l.at(kMarkerLine);
        m_bStatusTaskFailed = l.at(kStateLine) == kFailedState;
        // The failure is told as it is read, not at the watch's next tick.
        if (m_bStatusTaskFailed && m_timers.IsRunning(TIMER_DL_AND_PLAY))
            EndWatchIfItsDownloadFailed();
        m_nDownloadedBound = 0;
        for (qsizetype i = 10; i + 1 < l.size(); ++i) {
            if (l.at(i).toULongLong() < l.at(i + 1).toULongLong()) {
                m_nDownloadedBound = qint64(l.at(i).toULongLong());
                break;
            }
        }
        if (theApp.g_nDownloadPercent < 97) {
            text = u"速度:%1 KB/s 进度:"_s.arg(l.at(5).toLongLong() / 1024) +
                   theApp.g_strDownloadPercentText + u"%"_s;
        } else {
            text = u"速度:0 KB/s 进度:100%"_s;
            theApp.g_strNetPlayBusy.clear();
        }
        if (m_nDownloadActivity == 0) {
            if (++m_nIdleStatusCount >= 10)
                text = kIdleDownloadText;
        } else {
            m_nIdleStatusCount = 0;
        }
        QFile::remove(path);
    }
    if (m_wndStatusBar)
        m_wndStatusBar->SetElementText(ID_DOWNLOAD_INFO, text);
    m_strDownloadInfoText = text;
    theApp.g_strDownloadInfoText = text;
}

// ---- Play-while-download -----------------------------------------------------------------------

void CMainFrame::StartDownloadAndPlayWatch()
{
    // What the folder holds now, and the last report read, are about earlier downloads.
    m_arrStaleMarkers = {m_strPlayedMarker, m_strStatusMarker};
    const QDir folder(theApp.g_strDownloaderStatusFolder);
    QStringList lines;
    for (const QString& name : folder.entryList({u"*.data"_s}, QDir::Files))
        if (ReadStatusLines(folder.filePath(name), &lines) && lines.size() >= 10)
            m_arrStaleMarkers.append(lines.at(kMarkerLine));
    m_nStatusFilesToSkip = 3;
    m_bNetPlayStarted = 0;
    m_nWatchTicks = 0;
    m_nWatchBound = -1;
    m_timers.SetTimer(TIMER_DL_AND_PLAY, kTick);
    WatchDownloaderFolders();
}

void CMainFrame::EnterBuffering()
{
    theApp.g_strPlayState = u"OnBuffering"_s;
    if (m_wndPlayerPane) {
        CVlcPlayer& player = m_wndPlayerPane->PlayerDlg().Player();
        if (player.GetState() == 3)
            player.Pause();
    }
    if (m_wndStatusBar)
        m_wndStatusBar->SetElementText(ID_FILENAME_PANE, u"正在缓冲..."_s);
    theApp.g_strPlayStateText = u"正在缓冲..."_s;
}

void CMainFrame::HideFullScreenControls()
{
    // Moving the cursor down keeps the hidden full-screen controls from showing.
    if (m_wndPlayerPane && m_wndPlayerPane->PlayerDlg().IsFullScreen() && !theApp.g_bControlsShown)
        QCursor::setPos(QCursor::pos() + QPoint(0, 30));
}

void CMainFrame::StartBufferingWhilePlaying()
{
    EnterBuffering();
    HideFullScreenControls();
    // Buffering counts from what is held now, whichever timer began it; a stale start would
    // count the whole file as gathered and reopen it at once.
    m_nBufferStartBound = m_nDownloadedBound;
    m_timers.SetTimer(TIMER_BUFFERING, kTick);
}

qint64 CMainFrame::GetBufferTarget() const
{
    if (theApp.g_nMediaLength <= 10000)
        return 20971520;
    return qint64(quint64(theApp.g_nDownloadTotalBytes) / 60);
}

bool CMainFrame::IsBufferSufficient(qint64 playTimeMs)
{
    const qint64 playerLength =
        m_wndPlayerPane ? m_wndPlayerPane->PlayerDlg().Player().GetLength() : 0;
    const qint64 playerTime = m_wndPlayerPane ? m_wndPlayerPane->PlayerDlg().Player().GetTime() : 0;
    return IsBufferSufficient(playTimeMs, playerTime, playerLength);
}

bool CMainFrame::IsBufferSufficient(qint64 playTimeMs, qint64 playerTime,
                                    qint64 playerLength) const
{
    if (playerTime < 3000 || playerLength < 1000 || theApp.g_strDownloadPercentText == u"100"_s)
        return true;
    const qint64 length = theApp.g_nMediaLength;
    if (length > 1000 && playTimeMs + 15000 > length)
        return true;
    if (length <= 0)
        return true;
    const quint64 needed = quint64(theApp.g_nDownloadTotalBytes) *
                               quint64(std::max<qint64>(playTimeMs, 0)) / quint64(length) +
                           quint64(GetBufferTarget());
    return quint64(m_nDownloadedBound) >= needed;
}

namespace {

void ShowBufferPercent(CRibbonStatusBar* bar, int percent)
{
    const QString text = u"缓冲:%1%"_s.arg(percent);
    if (bar)
        bar->SetElementText(ID_FILENAME_PANE, text);
    theApp.g_strPlayStateText = text;
}

} // namespace

void CMainFrame::CheckPlaybackStall()
{
    if (!m_wndPlayerPane) {
        m_nStallTicks = 0;
        return;
    }
    CPlayerDlg& dlg = m_wndPlayerPane->PlayerDlg();
    const qint64 now = dlg.Player().GetTime();
    const bool playing = theApp.g_strPlayState == u"OnPlay"_s;
    const bool netFile = FlagOn(theApp.g_strNetPlayBusy);
    if (playing && (netFile || theApp.IsDownloadTempFile(theApp.g_strCurMediaPath))) {
        if (quint64(now - m_nLastPlayTime) < 100)
            ++m_nStallTicks;
        else
            m_nStallTicks = 0;
        const int limit = netFile ? 10 : 8;
        if (m_nStallTicks >= limit) {
            if (netFile) {
                StartBufferingWhilePlaying();
            } else {
                HideFullScreenControls();
                m_nTempFileWaitTicks = 0;
                m_timers.SetTimer(TIMER_TEMP_FILE_WAIT, kTick);
            }
            m_nStallTicks = 0;
        }
        m_nLastPlayTime = now;
    } else {
        m_nStallTicks = 0;
    }
}

void CMainFrame::EndDownloadAndPlayWatch(const QString& message)
{
    m_timers.KillTimer(TIMER_DL_AND_PLAY);
    m_nWatchTicks = 0;
    theApp.g_strNetPlayBusy.clear();
    theApp.ShowTimedMessageCode(1, message, 5);
    // Shown now rather than at the next poll: the end may have been read as it arrived.
    PickUpTimedMessage();
    // "正在下载......" would stay there for good.
    SetStatusText(ID_FILENAME_PANE, message);
}

bool CMainFrame::EndWatchIfItsDownloadFailed()
{
    const bool earlier =
        m_strStatusMarker == m_strPlayedMarker || m_arrStaleMarkers.contains(m_strStatusMarker);
    if (m_nStatusFilesToSkip >= 0 || earlier || !m_bStatusTaskFailed)
        return false;
    EndDownloadAndPlayWatch(u"网络视频下载失败！"_s);
    return true;
}

bool CMainFrame::OnDownloaderTimer(int id)
{
    switch (id) {
    case TIMER_POLL:
        // Steps of the one-second poll; the frame goes on with the rest of it.
        CheckPlaybackStall();
        SendNextDownloaderCommand();
        return false;
    case TIMER_DL_AND_PLAY: {
        if (EndWatchIfItsDownloadFailed())
            return true;
        const bool earlier = m_strStatusMarker == m_strPlayedMarker ||
                             m_arrStaleMarkers.contains(m_strStatusMarker);
        const bool waiting =
            theApp.g_nDownloadTotalBytes == 0 || m_nStatusFilesToSkip >= 0 || earlier;
        if (waiting || m_nDownloadedBound <= m_nWatchBound) {
            // A download that never becomes playable must not leave the request waiting.
            if (++m_nWatchTicks >= kWatchLimit) {
                EndDownloadAndPlayWatch(u"网络视频下载超时！"_s);
                return true;
            }
            if (waiting)
                return true;
        } else {
            m_nWatchTicks = 0;
        }
        m_nWatchBound = m_nDownloadedBound;
        theApp.g_nDownloadState = theApp.GetMediaKind(m_strStatusMediaPath);
        const int kind = theApp.g_nDownloadState;
        if (kind != 1 && kind != 2) {
            m_timers.KillTimer(TIMER_DL_AND_PLAY);
            return true;
        }
        if (!m_bNetPlayStarted) {
            m_bNetPlayStarted = 1;
            theApp.g_bNetFilePlaying = 0;
            theApp.g_strNetPlayBusy = u"true"_s;
            OnPlayerStop();
            m_timers.KillTimer(TIMER_BUFFERING);
            QueueDownloaderCommand(kDeleteTask);
            m_timers.SetTimer(TIMER_DELETE_TASK_AGAIN, 2000);
        }
        theApp.g_strCurMediaPath = m_strStatusMediaPath.trimmed();
        theApp.g_strCurMediaName = FileNameOf(theApp.g_strCurMediaPath);
        m_nBufferTarget = theApp.g_nDownloadTotalBytes / 50;
        m_nBufferPercent = 0;
        // A whole file is enough, however small (below 50 bytes the share is 0).
        if (theApp.g_strDownloadPercentText == u"100"_s)
            m_nBufferPercent = 100;
        else if (m_nBufferTarget > 0)
            m_nBufferPercent =
                int(std::min<qint64>(m_nDownloadedBound * 100 / m_nBufferTarget, 100));
        ShowBufferPercent(m_wndStatusBar, m_nBufferPercent);
        if (theApp.g_nDownloadPercent >= 5 && theApp.g_bMayRestartDownloader) {
            theApp.g_bMayRestartDownloader = 0;
            m_timers.SetTimer(TIMER_MAY_RESTART_DOWNLOADER, 60000);
            QueueDownloaderCommand(kRestartDownloader);
        }
        if (!theApp.g_strCurMediaPath.isEmpty() && m_nBufferPercent >= 100) {
            m_timers.KillTimer(TIMER_DL_AND_PLAY);
            m_timers.KillTimer(TIMER_BUFFERING);
            theApp.g_strNetPlayRequest = kPlayNetFile;
            m_strPlayedMarker = m_strStatusMarker;
            theApp.g_bNetFilePlaying = 1;
        }
        return true;
    }
    case TIMER_BUFFERING: {
        m_nBufferTarget = GetBufferTarget();
        if (m_nBufferTarget > 0) {
            // Signed: after a restart the bound can fall below where buffering began.
            const qint64 gathered = std::max<qint64>(m_nDownloadedBound - m_nBufferStartBound, 0);
            m_nBufferPercent = int(std::min<qint64>(gathered * 100 / m_nBufferTarget, 100));
            ShowBufferPercent(m_wndStatusBar, m_nBufferPercent);
            if (theApp.g_bMayRestartDownloader) {
                theApp.g_bMayRestartDownloader = 0;
                m_timers.SetTimer(TIMER_MAY_RESTART_DOWNLOADER, 120000);
                QueueDownloaderCommand(kRestartDownloader);
            }
        }
        if (m_nBufferPercent >= 100) {
            m_timers.KillTimer(TIMER_BUFFERING);
            ResumeAfterBuffering();
        }
        return true;
    }
    case TIMER_MAY_RESTART_DOWNLOADER:
        m_timers.KillTimer(id);
        theApp.g_bMayRestartDownloader = 1;
        return true;
    case TIMER_DELETE_TASK_AGAIN:
        m_timers.KillTimer(id);
        QueueDownloaderCommand(kDeleteTask);
        return true;
    case TIMER_REPLACE_DOWNLOADER:
        m_timers.KillTimer(id);
        ReplaceDownloaderProgram();
        return true;
    case TIMER_TEMP_FILE_WAIT:
        if (++m_nTempFileWaitTicks < 60) {
            theApp.g_strPlayState = u"OnBuffering"_s;
            ShowBufferPercent(m_wndStatusBar, m_nTempFileWaitTicks * 100 / 60);
        } else {
            m_timers.KillTimer(id);
            OnPlayerReset();
            m_nTempFileWaitTicks = 0;
        }
        return true;
    case TIMER_BATCH_SUBTITLE: {
        m_timers.KillTimer(id);
        const qsizetype count = theApp.g_arrNetSubtitleQueue.size();
        if (m_nBatchIndex >= count) {
            theApp.ShowTimedMessageCode(3, u"全部字幕处理完成。"_s, 5);
            return true;
        }
        theApp.ShowTimedMessageCode(
            3, u"正在处理第%1个视频/共%2个视频。"_s.arg(m_nBatchIndex + 1).arg(count), 5);
        FetchNextBatchSubtitle(theApp.g_arrNetSubtitleQueue.at(m_nBatchIndex));
        return true;
    }
    case TIMER_BATCH_PACKAGE_WAIT: {
        const bool done = FlagOn(theApp.g_strDownloadDone);
        // A download that never reports counts as a miss, so the batch goes on.
        if (!done && ++m_nBatchWaitTicks < kPackageWaitLimit)
            return true;
        m_timers.KillTimer(id);
        if (done) {
            theApp.g_strDownloadDone.clear();
            StoreUnpackedPackages();
        }
        ++m_nBatchIndex;
        m_timers.SetTimer(TIMER_BATCH_SUBTITLE, done ? 1000 : 3000);
        return true;
    }
    default:
        return false;
    }
}

void CMainFrame::ResumeAfterBuffering()
{
    if (!m_wndPlayerPane)
        return;
    // The file has grown: it is opened again where playback stopped.
    const qint64 time = m_wndPlayerPane->PlayerDlg().Player().GetTime();
    if (time > 0)
        theApp.g_nSavedPlayTime = int(time);
    ReopenAtSavedTime();
}

void CMainFrame::CleanUpDownloaderLink()
{
    // Only an earlier run's files: a command this run already wrote (the poll can run before
    // the start-up step) is waiting for the downloader it started, and a reply answers it.
    if (!m_bDownloaderMailboxUsed)
        for (const QString* path :
             {&theApp.g_strToDownloaderCommandPath, &theApp.g_strToDownloaderMarkPath,
              &theApp.g_strFromDownloaderCommandPath, &theApp.g_strFromDownloaderMarkPath})
            RemoveIfExists(*path);
    if (QFileInfo::exists(theApp.g_strNewDownloaderPath)) {
        theApp.KillProcesses(theApp.g_strDownloaderPath);
        m_timers.SetTimer(TIMER_REPLACE_DOWNLOADER, 6000);
    }
}

// ---- Mailboxes ---------------------------------------------------------------------------------

void CMainFrame::PollCommandMailboxes()
{
    if (theApp.g_strNetPlayRequest == kPlayNetFile) {
        theApp.g_strNetPlayRequest.clear();
        PlayDownloadedFile();
    } else if (theApp.g_strNetPlayRequest == u"OnOpenNetmedia:"_s) {
        theApp.g_strNetPlayRequest.clear();
        ShowNetAddressBar();
    }
    if (theApp.g_strNetSubtitleRequest == u"PelkEnglishGetNetSubtitles:"_s) {
        theApp.g_strNetSubtitleRequest.clear();
        const qsizetype count = theApp.g_arrNetSubtitleQueue.size();
        theApp.ShowTimedMessageCode(3, u"有%1个视频需要获取字幕......"_s.arg(count), 5);
        if (count > 0) {
            m_nBatchIndex = 0;
            m_timers.SetTimer(TIMER_BATCH_SUBTITLE, kTick);
        }
    }
    if (m_wndWordPane && !theApp.g_strWordBrowserCommand.isEmpty()) {
        // Emptied before it runs; a text that is no command stays.
        const QString command = theApp.g_strWordBrowserCommand;
        theApp.g_strWordBrowserCommand.clear();
        if (!m_wndWordPane->ExecuteWordBrowserCommand(command) &&
            theApp.g_strWordBrowserCommand.isEmpty())
            theApp.g_strWordBrowserCommand = command;
    }
    if (FlagOn(theApp.g_strPanCommand)) {
        const QString command = theApp.g_strPanCommand;
        theApp.g_strPanCommand.clear();
        ExecuteCommandString(command, command);
    }
}

void CMainFrame::PlayDownloadedFile()
{
    theApp.g_arrPlayQueue.clear();
    CLocalViewTree* tree = m_wndPlayList ? m_wndPlayList->Tree() : nullptr;
    QTreeWidgetItem* root = tree ? tree->CurrentPlaylistRoot() : nullptr;
    if (tree && root) {
        tree->DeleteChildItems(root);
        tree->AddFolderFilesToQueue(root, theApp.g_strCacheFolder);
        root->setExpanded(true);
    } else {
        // Without the tree the cache folder's media still make the queue.
        const QDir cache(theApp.g_strCacheFolder);
        const QStringList names = cache.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names) {
            const int kind = theApp.GetMediaKind(name);
            if (kind == 1 || kind == 2)
                theApp.g_arrPlayQueue.append(cache.filePath(name));
        }
    }
    // The downloaded file by its exact name, never another cache file that merely contains it.
    const QString name = FileNameOf(theApp.g_strCurMediaPath);
    QString item;
    for (qsizetype i = 0; i < theApp.g_arrPlayQueue.size(); ++i) {
        if (!name.isEmpty() && FileNameOf(theApp.g_arrPlayQueue.at(i)) == name) {
            theApp.g_nPlayQueueIndex = int(i);
            item = theApp.g_arrPlayQueue.at(i);
            break;
        }
    }
    theApp.g_strCurSubtitlePath.clear();
    theApp.g_strNetPlayBusy = u"true"_s;
    theApp.g_nSavedPlayTime = 0;
    if (item.isEmpty() || !QFileInfo(item).isFile()) {
        theApp.ShowTimedMessageCode(1, u"播放文件不存在！"_s, 5);
        return;
    }
    if (tree && root) {
        if (QTreeWidgetItem* found = tree->FindItemByText(root, FileNameOf(item))) {
            tree->setCurrentItem(found);
            tree->scrollToItem(found, QAbstractItemView::PositionAtTop);
            m_strPlayingItemText = found->text(0);
        }
    }
    theApp.g_strCurMediaPath.clear();
    theApp.g_strCurMediaName.clear();
    theApp.g_strCurSubtitlePath.clear();
    if (m_wndPanPane)
        m_wndPanPane->hide();
    if (m_wndPlayList)
        m_wndPlayList->hide();
    theApp.g_strNetMediaPath = item;
    if (!QFileInfo(item).isFile()) {
        theApp.ShowTimedMessage(u"没有视频文件！"_s, u"error"_s, 5000);
        return;
    }
    // The lesson road matches its transcript and opens it once that is settled.
    MatchSubtitleForMedia(item);
    theApp.g_strExerciseSentencesBuilt.clear();
    theApp.g_strSpeechListBuilt.clear();
}

void CMainFrame::ShowNetAddressBar()
{
    CInputNetAdressDlg* bar = m_dlgNetAddress.get();
    if (!bar)
        return;
    const int w = theApp.g_nScreenWidth;
    bar->setGeometry(w / 4, QCursor::pos().y(), w / 2 + 50, 25);
    bar->m_nIdleCount = 6;
    bar->AddressEdit()->setGeometry(0, 0, w / 2, 25);
    bar->AcceptButton()->setGeometry(w / 2, 0, 25, 25);
    bar->CancelButton()->setGeometry(w / 2 + 25, 0, 25, 25);
    bar->AddressEdit()->clear();
    bar->showNormal();
    bar->repaint();
    // A tool window gets the keyboard only when the window manager activates it.
    bar->raise();
    bar->activateWindow();
    bar->AddressEdit()->setFocus(Qt::ActiveWindowFocusReason);
}

// ---- Batch subtitle fetch ----------------------------------------------------------------------

void CMainFrame::FetchNextBatchSubtitle(const QString& videoPath)
{
    m_strBatchFingerprint = m_fingerprint.HashFileHead(videoPath);
    if (m_wndWordPane && !m_strBatchFingerprint.isEmpty() &&
        m_wndWordPane->HasScriptPackage(m_strBatchFingerprint)) {
        m_wndWordPane->FindScriptPackage(videoPath, m_strBatchFingerprint);
        ++m_nBatchIndex;
        m_timers.SetTimer(TIMER_BATCH_SUBTITLE, 1000);
        return;
    }
    QString address = theApp.ApplyReplacePairs(u"http://"_s + theApp.g_strSubtitleHost +
                                               u"/subtitles/tmpfoldername/tmpfilename.jpg"_s);
    address.replace(u"tmpfoldername"_s, m_strBatchFingerprint.left(1));
    address.replace(u"tmpfilename"_s, m_strBatchFingerprint);
    theApp.g_strPackageUrl = address;
    auto miss = [this, videoPath] {
        theApp.ShowTimedMessageCode(
            1, theApp.GetFileNamePart(videoPath) + u"----没有匹配到字幕！"_s, 5);
        ++m_nBatchIndex;
        m_timers.SetTimer(TIMER_BATCH_SUBTITLE, 3000);
    };
    if (m_strBatchFingerprint.isEmpty() || theApp.g_strSubtitleHost.isEmpty()) {
        miss();
        return;
    }
    // The probe answers on the UI thread; the batch waits for it without a timer running.
    ProbeUrlExists(
        address, [this, videoPath, address, miss, fingerprint = m_strBatchFingerprint](bool found) {
            if (!found) {
                miss();
                return;
            }
            theApp.g_strPackageUrl = address;
            theApp.g_strNetMediaPath = videoPath;
            theApp.g_strDownloadDone.clear();
            // The job carries this video's own fingerprint, so its package is stored under it.
            m_dlgUpdate->DownloadSubtitlePackage(address.toUtf8(), videoPath, fingerprint);
            m_nBatchWaitTicks = 0;
            m_timers.SetTimer(TIMER_BATCH_PACKAGE_WAIT, 1000);
        });
}

// ---- Dropped files and the full-screen controls ------------------------------------------------

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList files;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    OnDropFiles(files);
}

void CMainFrame::OnDropFiles(const QStringList& files)
{
    theApp.g_arrPlayQueue.clear();
    theApp.g_nDownloadTotalBytes = 0;
    theApp.g_strNetPlayBusy.clear();
    for (const QString& dropped : files) {
        const QString path = dropped.trimmed();
        const QFileInfo info(path);
        // A folder would pass as a media without extension; only files are taken.
        if (!info.exists() || info.isDir()) {
            theApp.ShowTimedMessageCode(1, u"不支持文件夹拖放！"_s, 5);
            break;
        }
        const int kind = theApp.GetMediaKind(path);
        if (kind == 1 || kind == 2)
            theApp.g_arrPlayQueue.append(path);
    }
    // Nothing playable dropped: no play command, so the drop's own message stays in view.
    if (theApp.g_arrPlayQueue.isEmpty())
        return;
    theApp.g_nPlayQueueIndex = -1;
    const QString play = u"PelkSoftPlayerPlayLocalFile:"_s;
    ExecuteCommandString(play, play);
}

void CMainFrame::OnFullScreenControls()
{
    // Set from the flag rather than counted, so two equal messages never leave it hidden.
    const bool hide = !theApp.g_bControlsShown;
    if (hide && !m_bCursorHidden) {
        QApplication::setOverrideCursor(Qt::BlankCursor);
        m_bCursorHidden = true;
    } else if (!hide && m_bCursorHidden) {
        QApplication::restoreOverrideCursor();
        m_bCursorHidden = false;
    }
    if (hide && m_wndPlayerPane)
        m_wndPlayerPane->PlayerDlg().HideControlStrip();
}
