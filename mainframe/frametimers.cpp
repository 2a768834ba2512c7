// The frame's timers: the steps of opening a lesson, the progress display, the one-second poll
// and the deferred start-up work.
#include "core/velmora.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/mycaptionbar.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/velmoraview.h"
#include "res/resource.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QSlider>

#include <algorithm>
#include <utility>
using namespace Qt::Literals::StringLiterals;

namespace {

bool IsFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The player's time past which the media counts as playing.
constexpr qint64 kPlayingAfterMs = 100;

// The subtitle the lesson waits for is there; the blank subtitle plays the media without a
// transcript, even when its file is missing.
bool SubtitleReady()
{
    const QString& subtitle = theApp.g_strCurSubtitlePath;
    return IsFile(subtitle) || (!subtitle.isEmpty() && subtitle == theApp.g_strBlankScriptPath);
}

QString TwoDigits(qint64 value)
{
    return value < 10 ? u"0"_s + QString::number(value) : QString::number(value);
}

} // namespace

QString CMainFrame::FormatMinSec(qint64 ms)
{
    const qint64 minutes = ms / 60000;
    const qint64 seconds = ms / 1000 - minutes * 60;
    return TwoDigits(minutes) + u":"_s + TwoDigits(seconds);
}

void CMainFrame::OnTimer(int id)
{
    // A lesson read, or a save waiting for a busy book, lets the event loop turn: what the
    // timers do (the mailboxes, the steps of an open, the player, the tree) waits for its end;
    // each timer runs on and fires again. Messages still show meanwhile.
    if (TimersHeld() && id != TIMER_MESSAGE_PICKUP && id != TIMER_CAPTION_COUNTDOWN)
        return;
    if (OnDownloaderTimer(id))
        return;
    switch (id) {
    case kTimerAssFiles:
        OnAssFilesTimer();
        break;
    case kTimerProgress:
        OnProgressTimer();
        break;
    case kTimerReopenDisplay:
        m_timers.KillTimer(kTimerReopenDisplay);
        m_timers.SetTimer(kTimerSubtitleDisplay, 1000);
        break;
    case kTimerSubtitleDisplay:
        OnSubtitleDisplayTimer();
        break;
    case kTimerConfirmPlay:
        OnConfirmPlayTimer();
        break;
    case TIMER_STARTUP:
        OnStartupTimer();
        break;
    case TIMER_POLL:
        OnPollTimer();
        break;
    case kTimerManualUpdate:
        m_timers.KillTimer(kTimerManualUpdate);
        OnManualUpdateTimer();
        break;
    case kTimerSubtitleWait:
        OnSubtitleWaitTimer();
        break;
    case TIMER_TREE_REFRESH:
        OnPlaylistRefreshTimer();
        break;
    case kTimerCloudSubtitle:
        OnCloudSubtitleTimer();
        break;
    case kTimerShowPlayerPane:
        m_timers.KillTimer(kTimerShowPlayerPane);
        OnShowPlayerPane();
        if (m_bWideAgain && !m_compactPaneWidths.isEmpty())
            GivePaneWidthsBack(true);
        break;
    case kTimerOffsetRefresh:
        OnOffsetRefreshTimer();
        break;
    case kTimerTalkSearch:
        OnTalkSearchTimer();
        break;
    case TIMER_MESSAGE_PICKUP:
        PickUpTimedMessage();
        break;
    case TIMER_CAPTION_COUNTDOWN:
        if (theApp.g_nTimedMessageCountdown > 0)
            --theApp.g_nTimedMessageCountdown;
        else if (m_wndCaptionBar->isVisible() || !m_wndCaptionBar->isHidden())
            m_wndCaptionBar->hide();
        break;
    default:
        break;
    }
}

void CMainFrame::OnAssFilesTimer()
{
    m_timers.KillTimer(kTimerAssFiles);
    theApp.WriteAssFiles(theApp.g_strCurSubtitlePath);
    m_timers.SetTimer(kTimerSubtitleDisplay, 500);
    // The rate goes back to normal on the player too, or the check mark would say "normal"
    // while the new media keeps the old rate.
    m_fPlaybackRate = 1.0f;
    m_nRateStep = 0;
    MainPlayer().SetRate(1.0f);
    theApp.SubtitleTimeOffset = 0;
    theApp.g_strOffsetText = QString::number(theApp.SubtitleTimeOffset);
    if (m_wndRibbonBar->HasElement(ID_SCRIPT_DIFF_NEW))
        m_wndRibbonBar->SetElementText(ID_SCRIPT_DIFF_NEW, theApp.g_strOffsetText);
}

int CMainFrame::ProgressPosition(qint64 t, qint64 length)
{
    return length > 0 ? int(std::clamp<qint64>(t, 0, length) * 10000 / length) : 0;
}

QString CMainFrame::ProgressText(qint64 t, qint64 length)
{
    return (t >= 1000 ? FormatMinSec(t) : u"00:00"_s) + u"/"_s + FormatMinSec(length);
}

void CMainFrame::OnProgressTimer()
{
    if (theApp.g_strCurMediaPath.isEmpty()) {
        SetStatusText(ID_STATUSBAR_PROGRESS_PANE, u"000:00/000:00"_s);
        theApp.g_strPlayProgressText = u"000:00/000:00"_s;
        return;
    }
    CVlcPlayer& player = MainPlayer();
    qint64 length = player.GetLength();
    if (length <= 0)
        length = 999;
    theApp.g_nMediaLength = length;
    if (!theApp.g_strNetPlayBusy.isEmpty() && !IsBufferSufficient(player.GetTime()) &&
        theApp.g_strPlayState == u"OnPlay"_s)
        StartBufferingWhilePlaying();
    if (theApp.g_strPlayState != u"OnPlay"_s)
        return;

    const qint64 t = std::max<qint64>(0, player.GetTime());
    if (t > 0 && t < 2000)
        player.SetVolume(theApp.g_nVolume);
    if (length > 1000 && length - t < 2000 && t > 2000) {
        m_bNextOpenIsAutomatic = true;
        PlayNext();
        m_bNextOpenIsAutomatic = false;
        return;
    }
    const int position = ProgressPosition(t, length);
    if (QSlider* slider = m_wndStatusBar->FindSlider(ID_PLAY_PROGRESS)) {
        // Not while the user drags it.
        if (!slider->isSliderDown())
            slider->setValue(position);
    }
    theApp.g_nPlayProgressPos = position;
    theApp.g_nSavedPlayTime = int(t);

    theApp.g_strPlayTimeText = FormatMinSec(length);
    const QString text = ProgressText(t, length);
    SetStatusText(ID_STATUSBAR_PROGRESS_PANE, text);
    theApp.g_strPlayProgressText = text;

    const QString sentences =
        theApp.g_nSentenceCount > 0
            ? u"第%1句/共%2句"_s.arg(theApp.g_nCurSentence + 1).arg(theApp.g_nSentenceCount)
            : u"第0句/共0句"_s;
    SetStatusText(ID_SENTENCE_PROGRESS, sentences);
}

void CMainFrame::OnSubtitleDisplayTimer()
{
    m_timers.KillTimer(kTimerSubtitleDisplay);
    CPlayerDlg& dlg = m_wndPlayerPane->PlayerDlg();
    if (theApp.g_strCurSubtitlePath != theApp.g_strBlankScriptPath &&
        IsFile(theApp.g_strCurSubtitlePath) && theApp.g_bSubtitleLoaded == 1) {
        switch (theApp.g_nSubtitleMode) {
        case 26:
            dlg.OnSubtitleForeignOnly();
            break;
        case 27:
            dlg.OnSubtitleChineseOnly();
            break;
        default:
            dlg.OnSubtitleBilingual();
            break;
        }
    }
    dlg.ReapplyAudioTrack();
}

void CMainFrame::OnConfirmPlayTimer()
{
    CVlcPlayer& player = MainPlayer();
    if (player.GetTime() <= kPlayingAfterMs) {
        const int state = player.GetState();
        if (state != CVlcPlayer::Error && state != CVlcPlayer::Ended &&
            ++m_nConfirmTicks <= kConfirmPlayTicks)
            return;
        // A media that never plays is given up, so the next open is not refused for ever.
        m_timers.KillTimer(kTimerConfirmPlay);
        m_bOpenIsAutomatic = false;
        OnPlayerStop();
        theApp.g_strMediaStarted = u"true"_s;
        theApp.ShowTimedMessageCode(1, u"播放文件无法打开！"_s, 5);
        return;
    }
    m_timers.KillTimer(kTimerConfirmPlay);
    const bool automatic = std::exchange(m_bOpenIsAutomatic, false);
    player.SetVolume(theApp.g_nVolume);
    player.SetSpu(-1);
    theApp.g_strMediaStarted = u"true"_s;
    theApp.g_strPlayState = u"OnPlay"_s;
    SetStatusText(ID_FILENAME_PANE, u"播放中"_s);
    theApp.g_strPlayStateText = u"播放中"_s;
    if (theApp.GetMediaKind(theApp.g_strCurMediaPath) == 1 && (!automatic || LessonInFront()))
        OnShowPlayerPane();
    m_timers.SetTimer(kTimerProgress, 1000);
}

void CMainFrame::OnStartupTimer()
{
    m_timers.KillTimer(TIMER_STARTUP);
    m_pMainView->SetMainPlayer(&MainPlayer());
    m_wndPlayList->show();
    DockAgain(m_wndPlayList, Qt::LeftDockWidgetArea);
    SetPlaylistPaneSize(theApp.g_nScreenWidth);
    // The SRT files the converters wrote directly in the library folder do not outlive a run.
    m_wndPlayList->DeleteSrtFiles(theApp.g_strPlaylistFolder);
    theApp.g_strPlayerPaneFill = u"true"_s;
    m_wndPlayerPane->ApplyFill();
    if (QSlider* slider = m_wndStatusBar->FindSlider(ID_VOLUME_SLIDER)) {
        slider->setValue(theApp.g_nVolume);
        slider->update();
    }
    CreateDesktopShortcut();
    PrepareAutomaticUpdateCheck();
    if (IsFile(theApp.g_strFirstUpStartupPath))
        QFile::remove(theApp.g_strFirstUpStartupPath);
    CleanUpDownloaderLink();
}

void CMainFrame::OnPollTimer()
{
    ReadDownloaderCommandFile();
    PollCommandMailboxes();
    PollDownloaderStatus();
    PickUpTimedMessage();
    const bool onTop = theApp.g_bFullScreen || theApp.g_bMiniStyle;
    if (onTop != bool(theApp.g_bFrameTopmost)) {
        SetStaysOnTop(onTop);
        theApp.g_bFrameTopmost = onTop ? 1 : 0;
    }
    if (theApp.g_bMiniStyle && !m_wndPlayerPane->isVisible())
        m_wndPlayerPane->show();
}

void CMainFrame::StartOpenWait(int id, int intervalMs)
{
    m_timers.SetTimer(id, intervalMs);
    // A transcript already on disk, or a media already playing, goes on without waiting for a
    // tick; the early check counts no tick, so a download still has its whole wait.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // In the middle of a lesson read or a wait the timer's own tick goes on after it.
            if (!m_timers.IsRunning(id) || TimersHeld())
                return;
            if (id == kTimerSubtitleWait && SubtitleReady())
                OnSubtitleWaitTimer();
            else if (id == kTimerConfirmPlay && MainPlayer().GetTime() > kPlayingAfterMs)
                OnConfirmPlayTimer();
        },
        Qt::QueuedConnection);
}

void CMainFrame::OnSubtitleWaitTimer()
{
    ++m_nSubtitleWaitTicks;
    if (!SubtitleReady()) {
        if (m_nSubtitleWaitTicks > kSubtitleWaitTicks) {
            theApp.ShowTimedMessageCode(1, u"下载字幕文件失败！"_s, 5);
            theApp.g_strCurSubtitlePath = theApp.g_strBlankScriptPath;
        }
        return;
    }
    m_timers.KillTimer(kTimerSubtitleWait);
    theApp.g_strCurMediaPath = theApp.g_strNetMediaPath;
    const QString name = QFileInfo(theApp.g_strCurMediaPath).fileName();
    theApp.g_strCurMediaName = name;
    if (m_pDocument)
        m_pDocument->SetTitle(name);
    // libvlc starts the media on its own threads while the transcript loads.
    m_wndPlayerPane->PlayerDlg().OpenMedia(ToUtf8Path(theApp.g_strCurMediaPath));
    OnPlayerPlay();
    OpenDownloadedSubtitle();
    theApp.SaveKeyValue(theApp.g_strPlayHistoryTable, name, theApp.g_strCurMediaPath, QString(),
                        QString(), QString(), QString());
    // Playback is confirmed for every open, so a media that cannot play is told.
    m_nConfirmTicks = 0;
    StartOpenWait(kTimerConfirmPlay, 200);
    if (theApp.g_bSubtitleLoaded == 1 && theApp.g_strCurSubtitlePath != theApp.g_strBlankScriptPath)
        m_timers.SetTimer(kTimerAssFiles, 1000);
}

void CMainFrame::OnOffsetRefreshTimer()
{
    m_timers.KillTimer(kTimerOffsetRefresh);
    theApp.WriteAssFiles(theApp.g_strCurSubtitlePath);
    if (theApp.g_strCurSubtitlePath == theApp.g_strBlankScriptPath ||
        !IsFile(theApp.g_strCurSubtitlePath))
        return;
    switch (theApp.g_nSubtitleMode) {
    case 26:
        MainPlayer().SetSubtitleFile(theApp.g_strAssEngPath);
        break;
    case 27:
        MainPlayer().SetSubtitleFile(theApp.g_strAssChnPath);
        break;
    default:
        MainPlayer().SetSubtitleFile(theApp.g_strAssBothPath);
        break;
    }
}
