// Playing a lesson: the play-queue item, its transcript, and the player commands.
#include "core/mediapaths.h"
#include "core/ui/showchndlg.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/localviewtree.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "res/resource.h"
#include "vocabulary/detailwordpane.h"

#include <QFileInfo>
#include <QSlider>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <QTextCursor>
#include <algorithm>
using namespace Qt::Literals::StringLiterals;

namespace {

// The timers compare g_strPlayState with this same word written out as a literal. If the two
// differed, OnProgressTimer would return before it moves the slider, saves the time or starts the
// next item.
const QString kOnPlay = u"OnPlay"_s;
const QString kTranscriptView = u"CVelmoraView"_s;

bool IsFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The flags are strings, and two or more characters mean on: "true" is on, while an empty string
// or a single character such as "1" is off.
bool IsOn(const QString& flag)
{
    return flag.size() >= 2;
}

// Whether `item` is still an item of `tree` (items are deleted when the tree is rebuilt).
bool TreeHolds(QTreeWidget* tree, const QTreeWidgetItem* item)
{
    // Only addresses are compared and `item` is never read through, so a pointer to an item
    // already deleted can be passed in.
    if (!item)
        return false;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (*it == item)
            return true;
    return false;
}

} // namespace

CVlcPlayer& CMainFrame::MainPlayer()
{
    return m_wndPlayerPane->PlayerDlg().Player();
}

QString CMainFrame::ToUtf8Path(const QString& path)
{
    return path;
}

// Prepares the open but does not start the media. True means the wait for the transcript is
// running; OnSubtitleWaitTimer then opens the media from g_strNetMediaPath, and OnConfirmPlayTimer
// checks that it really plays. After the first checks pass, the old playback is stopped and its
// paths are cleared.
bool CMainFrame::OpenQueueItem()
{
    if (LessonReadRunning())
        return false;
    // The guard comes first, so a refused open changes nothing: a lesson whose transcript is
    // loaded but whose playback is not confirmed yet takes no new open.
    if (theApp.g_strMediaStarted.isEmpty() && theApp.g_nSentenceCount > 1)
        return false;

    // A negative index means the queue has not been put into the tree yet, and its first item is
    // taken. value(0) gives an empty string for an empty queue, and an index past the end leaves
    // `item` empty too, so both end at the IsFile check.
    const QStringList& queue = theApp.g_arrPlayQueue;
    QString item;
    if (theApp.g_nPlayQueueIndex < 0)
        item = queue.value(0);
    else if (theApp.g_nPlayQueueIndex < queue.size())
        item = queue.at(theApp.g_nPlayQueueIndex);
    if (!IsFile(item)) {
        // The current playback goes on.
        theApp.ShowTimedMessageCode(1, u"播放文件不存在！"_s, 5);
        return false;
    }
    m_strOpenPath = item;
    // Copied because OnProgressTimer resets m_bNextOpenIsAutomatic as soon as PlayNext returns,
    // while this open goes on over several timer ticks. OnConfirmPlayTimer clears the copy.
    m_bOpenIsAutomatic = m_bNextOpenIsAutomatic;
    // The old lesson's path must go before the wait starts, or SubtitleReady would accept it and
    // the new media would open with the old transcript.
    theApp.g_strCurSubtitlePath.clear();
    theApp.g_strNetPlayBusy.clear();
    theApp.g_nSavedPlayTime = 0;

    CLocalViewTree* tree = m_wndPlayList->Tree();
    QTreeWidgetItem* root = tree->CurrentPlaylistRoot();
    // The tree is filled before MarkPlayingItem looks up the file name in it. Index 0 then stands
    // for the item being opened, so in play order 1 the next one is 1 and not 0 again.
    if (theApp.g_nPlayQueueIndex < 0 && root) {
        tree->DeleteChildItems(root);
        for (const QString& path : queue)
            tree->InsertItem(QFileInfo(path).fileName(), theApp.GetMediaKind(path) + 2, root);
        theApp.g_nPlayQueueIndex = 0;
        root->setExpanded(true);
    }
    MarkPlayingItem(QFileInfo(m_strOpenPath).fileName());

    MainPlayer().Stop();
    theApp.g_strCurMediaPath.clear();
    theApp.g_strCurMediaName.clear();
    // The next item after the media's end plays behind whatever the learner has in front.
    if (!m_bOpenIsAutomatic) {
        m_wndPanPane->hide();
        m_wndPlayList->hide();
        if (theApp.g_strActiveView == u"CWordOnlineView"_s ||
            theApp.g_strActiveView == u"CPanHtmlView"_s) {
            theApp.g_strActiveView = kTranscriptView;
            m_pMainView->setFocus();
        }
    }

    m_strMediaPath = m_strOpenPath;
    // The file can vanish after the first check. By now the old media has been stopped, so unlike
    // the first refusal this one leaves nothing playing.
    if (!IsFile(m_strMediaPath)) {
        theApp.ShowTimedMessage(u"没有视频文件！"_s, u"error"_s, 5000);
        return false;
    }
    // Set before the transcript search, since FindSubtitleInCache reads the media path from here
    // and not from a parameter.
    theApp.g_strNetMediaPath = m_strMediaPath;
    MatchSubtitleForMedia(m_strMediaPath);

    m_timers.KillTimer(kTimerBuffering);
    theApp.g_strExerciseSentencesBuilt.clear();
    theApp.g_strSpeechListBuilt.clear();
    return true;
}

// Moves the playing mark to the item with this file name. When no item matches, the mark stays
// where it was.
void CMainFrame::MarkPlayingItem(const QString& fileName)
{
    CLocalViewTree* tree = m_wndPlayList->Tree();
    QTreeWidgetItem* item = tree->FindItemByText(tree->topLevelItem(0), fileName);
    if (!item)
        return;
    // The old icon is put back before the new item's icon is saved. When the same item is played
    // again, the other order would save the playing mark as its normal icon, and the mark could
    // never be removed.
    if (TreeHolds(tree, m_pPlayingItem))
        m_pPlayingItem->setIcon(0, m_playingItemIcon);
    m_pPlayingItem = item;
    m_playingItemIcon = item->icon(0);
    tree->scrollToItem(item, QAbstractItemView::PositionAtTop);
    item->setIcon(0, ResourceIcon(368));
}

// Looks for a transcript and then starts the wait, whatever the search found. The media is opened
// by OnSubtitleWaitTimer, so skipping the wait when a transcript is already there would leave the
// lesson unopened.
void CMainFrame::MatchSubtitleForMedia(const QString& mediaPath)
{
    theApp.g_strMatchedSubtitlePath = ReplaceFinalSuffix(mediaPath, u".script"_s);
    theApp.g_bSubtitleLoaded = 1;
    bool found = false;
    // The order is the preference: with both an .srt and an .lrc companion, the .srt is taken and
    // the loop ends.
    for (const QString& suffix : {u".script"_s, u".srt"_s, u".ass"_s, u".lrc"_s}) {
        const QString path = FindCompanionFile(mediaPath, suffix);
        if (!path.isEmpty()) {
            theApp.g_strMatchedSubtitlePath = path;
            theApp.g_strCurSubtitlePath = path;
            found = true;
            break;
        }
    }
    if (!found)
        FindSubtitleInCache();
    // The count must start at zero for each open. OnSubtitleWaitTimer adds one per 1000 ms tick
    // and falls back to the blank subtitle once the count passes kSubtitleWaitTicks, so a leftover
    // count would shorten the wait.
    m_nSubtitleWaitTicks = 0;
    // Progress stays off during the wait; OnPlayerPlay turns it on again when the media starts.
    m_timers.KillTimer(kTimerProgress);
    StartOpenWait(kTimerSubtitleWait, 1000);
}

// Tries the sources in turn: a .script beside the media, the script package for its fingerprint,
// then the cloud. It may return with g_strCurSubtitlePath still empty, and the subtitle wait then
// goes on until a file turns up or the ticks run out.
void CMainFrame::FindSubtitleInCache()
{
    const QString media = theApp.g_strNetMediaPath;
    const QString beside = FindCompanionFile(media, u".script"_s);
    if (!beside.isEmpty()) {
        theApp.g_strCurSubtitlePath = beside;
        return;
    }
    theApp.g_strMatchedSubtitlePath = ReplaceFinalSuffix(media, u".script"_s);
    theApp.g_strMediaFingerprint = m_fingerprint.HashFileHead(media);
    if (!theApp.g_strMediaFingerprint.isEmpty() &&
        !m_wndWordPane->LoadScriptPackageForMedia().isEmpty())
        return;
    if (IsFile(theApp.g_strCurSubtitlePath))
        return;
    const QString fingerprint = theApp.g_strMediaFingerprint;
    // A media that cannot be read has no fingerprint to ask the store about.
    if (fingerprint.isEmpty() || theApp.g_strSubtitleHost.isEmpty()) {
        // Cleared so that the address built for an earlier media is not left behind;
        // ProbeCloudSubtitle is called in either case.
        theApp.g_strPackageUrl.clear();
    } else {
        // The replace pairs work on the template before the fingerprint goes in, so they cannot
        // alter its characters. A fingerprint "a1b2" gives the folder "a" and the file name
        // "a1b2".
        QString address = theApp.ApplyReplacePairs(u"http://"_s + theApp.g_strSubtitleHost +
                                                   u"/subtitles/tmpfoldername/tmpfilename.jpg"_s);
        address.replace(u"tmpfoldername"_s, fingerprint.left(1));
        address.replace(u"tmpfilename"_s, fingerprint);
        theApp.g_strPackageUrl = address;
    }
    ProbeCloudSubtitle();
}

// Runs after the media has been told to play, so a transcript that fails to load does not hold
// playback back. It relies on m_bOpenIsAutomatic still being set, which holds until
// OnConfirmPlayTimer clears it.
bool CMainFrame::OpenDownloadedSubtitle()
{
    m_strFollowPath = theApp.g_strCurSubtitlePath;
    // The lesson shows in the transcript view, whichever view was active; the category stays.
    // The next item after the media's end loads there without taking the learner from the
    // view in front.
    if (!m_bOpenIsAutomatic) {
        SwitchView(kTranscriptViewId);
        theApp.g_strActiveView = kTranscriptView;
    }
    CVelmoraView* view = m_pMainView;
    view->ApplyTextFormat();
    if (IsFile(theApp.g_strCurSubtitlePath)) {
        // A damaged lesson database is told like one that cannot be opened; the media plays.
        if (view->LoadSubtitles().status == TranscriptLoadResult::Status::NotATranscript)
            theApp.ShowTimedMessage(u"打开播放数据文件失败!"_s, u"error"_s, 5000);
    } else {
        // Even without the blank subtitle file the media plays, with an empty transcript.
        theApp.ResetSentenceTable();
        // A count of zero makes the progress display show sentence 0 of 0, and it keeps the guard
        // in OpenQueueItem, which needs more than one sentence, from refusing the next open.
        theApp.g_nSentenceCount = 0;
        view->SetTranscriptText(QString());
    }
    // The caption window is made with the first lesson only; later lessons find the flag on and
    // keep the window.
    if (!IsOn(theApp.g_strTranscriptViewReady)) {
        view->CreateCaptionWindow();
        theApp.g_strTranscriptViewReady = u"true"_s;
        if (view->CaptionWindow())
            view->CaptionWindow()->ApplySubtitleFont();
    }
    theApp.g_strLessonOpened = u"true"_s;
    view->StartFollowing();
    view->Edit()->setReadOnly(true);
    view->Edit()->verticalScrollBar()->setValue(0);
    theApp.g_nLineHeight = view->GetLineHeight();
    return true;
}

// OnConfirmPlayTimer asks this before it shows the player pane for an item that followed by
// itself. isHidden tells whether the pane itself was hidden, so a pane out of sight only because
// its parent is hidden still counts as open.
bool CMainFrame::LessonInFront() const
{
    const int view = ActiveViewId();
    return m_wndPanPane->isHidden() && m_wndPlayList->isHidden() &&
           (view == kTranscriptViewId || view == kBilingualViewId);
}

// Ends in one of three ways: a missing file lets the player go on with what it holds, a file
// without a transcript goes to the desktop, and a file with one becomes the current lesson.
void CMainFrame::PlayTalkFile(const QString& mediaPath)
{
    if (LessonReadRunning())
        return;
    const QString name = QFileInfo(mediaPath).fileName();
    if (theApp.g_strActiveView == u"CWordOnlineView"_s)
        return;
    // The same guard as in OpenQueueItem: a loaded lesson whose playback is not confirmed yet is
    // not replaced.
    if (theApp.g_strMediaStarted.isEmpty() && theApp.g_nSentenceCount > 1)
        return;
    if (!IsFile(mediaPath)) {
        // The talk is gone: what the player holds plays on, as after a talk started.
        MainPlayer().Play();
        if (theApp.GetMediaKind(theApp.g_strCurMediaPath) == 1)
            OnShowPlayerPane();
        return;
    }
    // Only a .script companion counts here; the .srt, .ass and .lrc files that
    // MatchSubtitleForMedia accepts do not.
    const QString lesson = FindCompanionFile(mediaPath, u".script"_s);
    if (lesson.isEmpty()) {
        theApp.ShowTimedMessage(u"  没有相匹配的字幕文件！"_s, u"error"_s, 5000);
        // The desktop plays it; the old media is not started again beside it.
        if (theApp.m_openUrl)
            theApp.m_openUrl(QUrl::fromLocalFile(mediaPath));
        return;
    }
    SwitchView(kTranscriptViewId);
    StartTalkPlayback(mediaPath, name, lesson, false);
    ReturnToVocabularyCategory();
}

// The transcript is already known, so there is no subtitle wait: the media opens at once and only
// its playback is confirmed by timer. With `stream` set, the path goes to OpenLocation and the
// player pane shows whatever the media kind.
void CMainFrame::StartTalkPlayback(const QString& mediaPath, const QString& name,
                                   const QString& lesson, bool stream)
{
    if (LessonReadRunning())
        return;
    // Empty means not confirmed. OnConfirmPlayTimer sets it to "true" both when the media plays
    // and when it is given up, so new opens are refused only in between.
    theApp.g_strMediaStarted.clear();
    m_bOpenIsAutomatic = false;
    theApp.g_strCurMediaPath = mediaPath;
    theApp.g_strCurMediaName = name;
    theApp.g_strCurSubtitlePath = lesson;
    theApp.g_strActiveView = kTranscriptView;
    if (m_pDocument)
        m_pDocument->SetTitle(name);
    if (stream)
        MainPlayer().OpenLocation(mediaPath, QString());
    else
        m_wndPlayerPane->PlayerDlg().OpenMedia(ToUtf8Path(mediaPath));
    // The player is called directly because OnPlayerPlay would set g_strMediaStarted at once and
    // lift that guard. The state word and the progress timer follow from OnConfirmPlayTimer.
    MainPlayer().Play();
    // Reset before the wait, as OnConfirmPlayTimer gives the media up once this count passes
    // kConfirmPlayTicks.
    m_nConfirmTicks = 0;
    StartOpenWait(kTimerConfirmPlay, 200);
    m_wndPlayList->hide();
    m_wndWordPane->hide();
    CVelmoraView* view = m_pMainView;
    // If the read lets the event loop turn, TimersHeld keeps the confirm timer from acting in the
    // middle of it; a later tick does the work.
    view->LoadSubtitles();
    theApp.g_strLessonOpened = u"true"_s;
    view->StartFollowing();
    view->ApplyTextFormat();
    view->Edit()->verticalScrollBar()->setValue(0);
    QTextCursor cursor = view->Edit()->textCursor();
    cursor.setPosition(0);
    view->Edit()->setTextCursor(cursor);
    theApp.g_nLineHeight = view->GetLineHeight();
    if (stream || theApp.GetMediaKind(mediaPath) == 1)
        OnShowPlayerPane();
}

// Sets the state word, the status text and the progress timer together without asking whether the
// player has really started. For a queue item, OnConfirmPlayTimer finds that out afterwards.
void CMainFrame::OnPlayerPlay()
{
    m_timers.SetTimer(kTimerProgress, 1000);
    MainPlayer().Play();
    theApp.g_strPlayState = kOnPlay;
    theApp.g_strMediaStarted = u"true"_s;
    SetStatusText(ID_FILENAME_PANE, u"播放中"_s);
    theApp.g_strPlayStateText = u"播放中"_s;
}

void CMainFrame::OnPlayerPause()
{
    // libvlc ignores a pause before its input plays (opening, buffering, or the play not yet
    // taken up): the word stays "OnPlay", as the player will play.
    const int state = MainPlayer().GetState();
    if (state != CVlcPlayer::Playing && state != CVlcPlayer::Paused &&
        theApp.g_strPlayState == kOnPlay)
        return;
    // A player without input reports -1; the saved time never goes below 0.
    theApp.g_nSavedPlayTime = int(std::max<qint64>(0, MainPlayer().GetTime()));
    // A pause while paused must not resume, or the state word and the player disagree.
    if (MainPlayer().GetState() == CVlcPlayer::Playing)
        MainPlayer().Pause();
    // The progress timer runs on during a pause, but OnProgressTimer leaves the slider and the
    // saved time alone while the word is not "OnPlay".
    theApp.g_strPlayState = u"OnPause"_s;
    SetStatusText(ID_FILENAME_PANE, u"暂停"_s);
    theApp.g_strPlayStateText = u"暂停"_s;
}

// Keeps g_strCurMediaPath and g_nSavedPlayTime, so ReopenAtSavedTime still knows what to open and
// where.
void CMainFrame::OnPlayerStop()
{
    m_timers.KillTimer(kTimerProgress);
    theApp.g_strPlayState = u"OnStop"_s;
    MainPlayer().Stop();
    SetStatusText(ID_FILENAME_PANE, u"停止"_s);
    theApp.g_strPlayStateText = u"停止"_s;
    SetStatusText(ID_STATUSBAR_PROGRESS_PANE, u"00:00/00:00"_s);
    // The slider goes back to the start with the clock.
    theApp.g_nPlayProgressPos = 0;
    if (QSlider* slider = m_wndStatusBar->FindSlider(ID_PLAY_PROGRESS))
        slider->setValue(0);
}

void CMainFrame::OnPlayerReset()
{
    MainPlayer().Stop();
    m_timers.KillTimer(kTimerNetPlayWatch);
    m_timers.KillTimer(kTimerBuffering);
    if (theApp.g_bMayRestartDownloader)
        QueueDownloaderCommand(u"RestartPelkSoftDownloader: "_s);
    ReopenAtSavedTime();
}

// The saved time is in milliseconds and is refreshed by the one-second progress timer, so after a
// break in playback the media resumes up to about a second early.
void CMainFrame::ReopenAtSavedTime()
{
    m_wndPlayerPane->PlayerDlg().OpenMedia(theApp.AnsiToUtf8(theApp.g_strCurMediaPath));
    MainPlayer().Play();
    // Set after Play, since libvlc has no position to change while no media is playing.
    MainPlayer().SetTime(theApp.g_nSavedPlayTime);
    theApp.g_strPlayState = kOnPlay;
    SetStatusText(ID_FILENAME_PANE, u"播放中"_s);
    theApp.g_strPlayStateText = u"播放中"_s;
    // The reopened media needs its subtitle mode and audio track again. This tick after 200 ms
    // starts kTimerSubtitleDisplay with 1000 ms, so they are applied about 1.2 seconds after the
    // reopen.
    m_timers.SetTimer(kTimerReopenDisplay, 200);
}

// Order 1 steps back and stops at the start: 2 gives 1, and both 1 and 0 give 0. Order 2 draws at
// random and may hit the same item again. Any other order repeats the current item.
int CMainFrame::PreviousIndex(int order, int index, int count)
{
    if (order == 1)
        return index - 1 > 0 ? index - 1 : 0;
    if (order == 2)
        return theApp.RandomBelow(count);
    return index;
}

// Order 1 wraps round: with three items, 1 gives 2 and 2 gives 0. A negative index or an empty
// queue also gives 0. The other orders have no direction, so they share PreviousIndex.
int CMainFrame::NextIndex(int order, int index, int count)
{
    if (order == 1)
        return index + 1 < count ? index + 1 : 0;
    return PreviousIndex(order, index, count);
}

void CMainFrame::PlayPrevious()
{
    // The index is stored before the command is run, because OpenQueueItem takes the item to open
    // from it.
    theApp.g_nPlayQueueIndex = PreviousIndex(theApp.g_nPlayOrder, theApp.g_nPlayQueueIndex,
                                             int(theApp.g_arrPlayQueue.size()));
    ExecuteCommandString(u"PelkSoftPlayerPlayLocalFile:"_s, u"PelkSoftPlayerPlayLocalFile:"_s);
}

void CMainFrame::PlayNext()
{
    theApp.g_nPlayQueueIndex =
        NextIndex(theApp.g_nPlayOrder, theApp.g_nPlayQueueIndex, int(theApp.g_arrPlayQueue.size()));
    ExecuteCommandString(u"PelkSoftPlayerPlayLocalFile:"_s, u"PelkSoftPlayerPlayLocalFile:"_s);
}

// Play is offered only once a state word exists, so not before the first playback, and not while
// click-to-read is on.
bool CMainFrame::OnUpdatePlayerPlay() const
{
    return !theApp.g_strPlayState.isEmpty() && theApp.g_strPlayState != kOnPlay &&
           !IsOn(theApp.g_strClickToRead) && IsOn(theApp.g_strMediaStarted);
}

bool CMainFrame::OnUpdatePlayerPause() const
{
    return theApp.g_strPlayState == kOnPlay && !IsOn(theApp.g_strClickToRead) &&
           IsOn(theApp.g_strMediaStarted);
}

bool CMainFrame::OnUpdatePlayerStop() const
{
    return OnUpdatePlayerPause();
}

// Asks for a media path and not for playback, so a reset is also offered while paused or stopped.
bool CMainFrame::OnUpdatePlayerReset() const
{
    return theApp.g_strCurMediaPath.size() >= 2;
}

// The mode word is the only record of the choice. Both update methods compare against it, so at
// most one of the two modes shows as chosen.
void CMainFrame::OnDictWeb()
{
    theApp.g_strDictMode = u"OnWordWeb"_s;
}

void CMainFrame::OnDictLocal()
{
    theApp.g_strDictMode = u"OnWordHome"_s;
    if (QWidget* input = m_wndWordPane->WordBox())
        input->setEnabled(true);
}

bool CMainFrame::OnUpdateDictWeb() const
{
    return theApp.g_strDictMode == u"OnWordWeb"_s;
}

bool CMainFrame::OnUpdateDictLocal() const
{
    return theApp.g_strDictMode == u"OnWordHome"_s;
}
