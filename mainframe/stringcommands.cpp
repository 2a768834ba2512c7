// The frame string commands: the dispatcher and the actions that have no other home.
#include "core/velmora.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/purewmpdialog.h"
#include "playback/vlcplayer.h"
#include "res/resource.h"
#include "vocabulary/busyfilenotice.h"

#include <QLayout>
#include <QSlider>

#include <algorithm>
using namespace Qt::Literals::StringLiterals;

namespace {

// What a row does once its command matched.
enum class Action {
    None,
    NoUpdateNeeded,
    NotConnected,
    NetException,
    NoProductId,
    Play,
    Pause,
    Stop,
    Reset,
    SetVolume,
    PlayProgress,
    PlaylistRefresh,
    OpenDownloader,
    PlayPrevious,
    PlayNext,
    PlayLocalFile,
    DownloadAndPlay,
    SetMiniStyle,
    CancelMiniStyle,
    FrameHide,
    FrameRestore,
    MaxPanPane,
    DownloadList,
    PlayTalkStream,
};

struct Row
{
    const char16_t* prefix;
    Action action;
};

// Tested in this order.
const Row kRows[] = {
    {u"PelkSoftUpdatePlaylistInfo:", Action::None},
    {u"AutoPelkSoftUpdate:", Action::None},
    {u"ManualPelkSoftUpdate:", Action::None},
    {u"ManualPelkSoftNoUpdate:", Action::NoUpdateNeeded},
    {u"ManualPelkSoftNotConnected:", Action::NotConnected},
    {u"ManualPelkSoftNetException:", Action::NetException},
    {u"ManualPelkSoftNoPrdID:", Action::NoProductId},
    {u"PelkSoftPlayerPlay:", Action::Play},
    {u"PelkSoftPlayerPause:", Action::Pause},
    {u"PelkSoftPlayerStop:", Action::Stop},
    {u"PelkSoftPlayerReset:", Action::Reset},
    {u"PelkSoftPlayerSetVolume:", Action::SetVolume},
    {u"PelkSoftPlayerPlayProgress:", Action::PlayProgress},
    {u"LocalMediaPlaylistRefresh:", Action::PlaylistRefresh},
    {u"OpenDownloaderWndFromPlayer:", Action::OpenDownloader},
    {u"PelkSoftPlayerPlayPre:", Action::PlayPrevious},
    {u"PelkSoftPlayerPlayNext:", Action::PlayNext},
    {u"SelectFirstPlayLocalPlaylistFile:", Action::None},
    {u"PelkSoftPlayerPlayLocalFile:", Action::PlayLocalFile},
    {u"PelkSoftDlAndPlay:", Action::DownloadAndPlay},
    {u"PelkSoftPlayerSetMiniStytle:", Action::SetMiniStyle},
    {u"PelkSoftPlayerCancelMiniStytle:", Action::CancelMiniStyle},
    {u"MainFrameMiniMize:", Action::FrameHide},
    {u"MainFrameMormalMize:", Action::FrameRestore},
    {u"PelkSoftMaxPanPane:", Action::MaxPanPane},
    {u"PelkSoftDL:", Action::DownloadList},
    {u"playlist+", Action::PlayTalkStream},
};

bool ChangesWhatALessonReadUses(Action action)
{
    switch (action) {
    case Action::PlaylistRefresh:
    case Action::PlayPrevious:
    case Action::PlayNext:
    case Action::PlayLocalFile:
    case Action::DownloadAndPlay:
    case Action::MaxPanPane:
    case Action::PlayTalkStream:
        return true;
    default:
        return false;
    }
}

} // namespace

void CMainFrame::ExecuteCommandString(const QString& command, const QString& argument)
{
    // One that comes while a save waits for a busy book runs after it, as it came.
    if (CBusyFileNotice::PutOffWhileWaiting(
            this, [this, command, argument] { ExecuteCommandString(command, argument); }))
        return;
    // Only the head of the text counts: text from a page, a file or the clipboard that merely
    // contains a command runs nothing.
    qsizetype start = 0;
    while (start < command.size() && command.at(start).isSpace())
        ++start;
    const QStringView head = QStringView(command).mid(start);

    for (const Row& row : kRows) {
        if (!head.startsWith(QStringView(row.prefix)))
            continue;
        // A rebuild of the word-frequency index or another lesson read is reading the
        // catalogue, the lessons and the pane's lists: what would change them waits for no one
        // and is dropped.
        if (LessonReadRunning() && ChangesWhatALessonReadUses(row.action))
            break;
        switch (row.action) {
        case Action::None:
            break;
        case Action::NoUpdateNeeded:
            ShowCaptionMessage(3, u"您的软件已经是最新版本，不需要更新。"_s, 5);
            break;
        case Action::NotConnected:
            ShowCaptionMessage(1, u"您的电脑没有联网，不能更新！"_s, 5);
            break;
        case Action::NetException:
            ShowCaptionMessage(1, u"网络有异常，未能与服务器正常连接，不能更新！"_s, 6);
            break;
        case Action::NoProductId:
            ShowCaptionMessage(1, u"未能获取软件的产品ID，不能更新！"_s, 6);
            break;
        case Action::Play:
            OnPlayerPlay();
            break;
        case Action::Pause:
            OnPlayerPause();
            break;
        case Action::Stop:
            OnPlayerStop();
            break;
        case Action::Reset:
            OnPlayerReset();
            break;
        case Action::SetVolume:
            OnVolume();
            break;
        case Action::PlayProgress:
            if (theApp.g_strPlayState != u"OnPlay"_s)
                break;
            if (QSlider* slider = m_wndStatusBar->FindSlider(ID_PLAY_PROGRESS)) {
                slider->setValue(theApp.g_nPlayProgressPos);
                slider->update();
            }
            OnSeek();
            break;
        case Action::PlaylistRefresh:
            RefreshLocalPlaylistTree();
            break;
        case Action::OpenDownloader:
            // The queue starts the downloader when it does not run, so it is started once.
            QueueDownloaderCommand(u"ShowPelkSoftDownloader: "_s);
            break;
        case Action::PlayPrevious:
            theApp.g_strNetPlayBusy.clear();
            PlayPrevious();
            break;
        case Action::PlayNext:
            theApp.g_strNetPlayBusy.clear();
            PlayNext();
            break;
        case Action::PlayLocalFile:
            OpenQueueItem();
            break;
        case Action::DownloadAndPlay:
            StartDownloadAndPlay();
            break;
        case Action::SetMiniStyle:
            SetMiniStyle();
            break;
        case Action::CancelMiniStyle:
            CancelMiniStyle();
            break;
        case Action::FrameHide:
            hide();
            break;
        case Action::FrameRestore:
            if (theApp.g_strFrameRestoreMode == u"Normal"_s)
                showNormal();
            else
                showMaximized();
            theApp.g_strFrameRestoreMode.clear();
            break;
        case Action::MaxPanPane:
            m_wndPlayList->hide();
            DockAgain(m_wndPanPane, Qt::RightDockWidgetArea);
            m_wndPanPane->show();
            SetPanPaneSize(theApp.g_nScreenWidth);
            break;
        case Action::DownloadList:
            // The playlist pane's talk downloads: the downloader gets the list as it stands.
            QueueDownloaderCommand(head.toString());
            break;
        case Action::PlayTalkStream:
            PlayTalkStream(argument);
            break;
        }
        // A text can start with one command only.
        break;
    }
    emit stringCommandExecuted(command);
}

void CMainFrame::SetStatusText(int id, const QString& text)
{
    m_wndStatusBar->SetElementText(id, text);
    if (QWidget* element = m_wndStatusBar->FindElement(id))
        element->update();
}

void CMainFrame::StartDownloadAndPlay()
{
    SetStatusText(ID_FILENAME_PANE, u"正在下载......"_s);
    ShowCaptionMessage(3, u"成功获取下载地址，正在下载，请稍等......"_s, 2);
    const bool stopOthers = theApp.g_strStopOtherDownloads.size() >= 2;
    if (stopOthers)
        QueueDownloaderCommand(u"StopAllDownloadTask: "_s);
    // The command the sender stored, never the received text.
    QueueDownloaderCommand(theApp.g_strLastDlAndPlayCommand);
    if (!stopOthers)
        return;
    StartDownloadAndPlayWatch();
    m_nDownloaderStatusCountdown = 3;
    theApp.g_strCurSubtitlePath.clear();
    theApp.g_nSavedPlayTime = 0;
}

void CMainFrame::SetMiniStyle()
{
    // Growing back from the compact width, the dock layout would hand the width out anew and
    // squeeze the transcript; the panes get the widths they have now. A second call (compact
    // style again after full screen) keeps the first widths.
    if (!m_compactGeometry.isValid()) {
        m_compactPaneWidths.clear();
        m_bWideAgain = false;
        for (QDockWidget* pane : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
            const Qt::DockWidgetArea area = dockWidgetArea(pane);
            if (pane->isVisible() && !pane->isFloating() &&
                (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea))
                m_compactPaneWidths.append({pane, pane->width()});
        }
    }
    m_wndRibbonBar->hide();
    m_wndStatusBar->hide();
    m_wndPlayList->hide();
    // The compact window is the player pane alone: a shown central view, however narrow, keeps
    // a dock separator beside the pane.
    if (QWidget* view = centralWidget())
        view->hide();
    // The window's minimum size is the layout's, which still counts the ribbon and the status
    // bar until their hiding has been laid out; a window that is already normal would keep it.
    if (layout())
        layout()->activate();
    const int w = theApp.g_nScreenWidth / 4;
    const int h = theApp.g_nScreenHeight / 4;
    m_compactGeometry = QRect(w, h, w, h);
    showNormal();
    setGeometry(m_compactGeometry);
    repaint();
}

void CMainFrame::CancelMiniStyle()
{
    m_compactGeometry = QRect();
    // Started first: the pane widths stay owed until it has run (see resizeEvent).
    m_timers.SetTimer(kTimerShowPlayerPane, 500);
    m_wndRibbonBar->show();
    m_wndStatusBar->show();
    if (QWidget* view = centralWidget())
        view->show();
    showMaximized();
    // The sizes the frame took on the way (the bars' minimum width) are not the window
    // manager's answer.
    m_bWideAgain = false;
}

void CMainFrame::GivePaneWidthsBack(bool last)
{
    QList<QDockWidget*> panes;
    QList<int> widths;
    for (const PaneWidth& p : std::as_const(m_compactPaneWidths)) {
        if (p.pane && p.pane->isVisible() && !p.pane->isFloating()) {
            panes.append(p.pane);
            widths.append(p.width);
        }
    }
    if (!panes.isEmpty())
        resizeDocks(panes, widths, Qt::Horizontal);
    if (last)
        m_compactPaneWidths.clear();
}

void CMainFrame::OnVolume()
{
    MainPlayer().SetVolume(theApp.g_nVolume);
    if (theApp.g_pAuxPlayerDialog)
        theApp.g_pAuxPlayerDialog->SetVolume(theApp.g_nVolume);
    if (QSlider* slider = m_wndStatusBar->FindSlider(ID_VOLUME_SLIDER)) {
        slider->setValue(theApp.g_nVolume);
        slider->update();
    }
}

void CMainFrame::OnVolumeSlider()
{
    if (QSlider* slider = m_wndStatusBar->FindSlider(ID_VOLUME_SLIDER))
        theApp.g_nVolume = slider->value();
    MainPlayer().SetVolume(theApp.g_nVolume);
    if (theApp.g_pAuxPlayerDialog)
        theApp.g_pAuxPlayerDialog->SetVolume(theApp.g_nVolume);
}

qint64 CMainFrame::SeekTargetMs(int p, qint64 lengthMs, bool netBusy, quint64 totalBytes,
                                quint64 downloadedBytes)
{
    if (lengthMs < 1000)
        return -1;
    const qint64 plain = lengthMs * p / 10000;
    if (!netBusy)
        return plain;
    const quint64 target = quint64(p) * totalBytes / 10000;
    const quint64 margin = totalBytes / 30;
    if (downloadedBytes > target + margin)
        return plain;
    if (totalBytes == 0 || downloadedBytes <= margin)
        return -1;
    return qint64((downloadedBytes - margin) * quint64(lengthMs) / totalBytes);
}

void CMainFrame::OnSeek()
{
    if (theApp.g_nMediaLength < 1000) {
        ShowCaptionMessage(2, u"当前状态不支持拖放！"_s, 5);
        return;
    }
    const QSlider* slider = m_wndStatusBar->FindSlider(ID_PLAY_PROGRESS);
    const int p = slider ? slider->value() : 0;
    const qint64 target = SeekTargetMs(p, theApp.g_nMediaLength, !theApp.g_strNetPlayBusy.isEmpty(),
                                       quint64(std::max<qint64>(0, theApp.g_nDownloadTotalBytes)),
                                       quint64(std::max<qint64>(0, m_nDownloadedBound)));
    if (target >= 0)
        MainPlayer().SetTime(target);
}
