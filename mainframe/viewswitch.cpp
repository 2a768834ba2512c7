// Central-view switching by ribbon category and the player pane on demand.
#include "core/velmora.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/updateformview.h"
#include "platform/ribbonbar.h"
#include "mainframe/talklistids.h"
#include "playback/doublelangformview.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/purewmpdialog.h"
#include "playback/speechformview.h"
#include "core/ui/showchndlg.h"
#include "playback/velmoraview.h"
#include "playback/vlcplayer.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/dictionaryformview.h"

#include <QAction>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Frame timer that selects the subtitle display and audio track after a reopen.
constexpr int kTrackSelectTimer = 400;
// Interval between ticks of the track-select timer, which ReturnToLesson starts.
constexpr int kTrackSelectPeriod = 200;

const QString kPlayCommand = u"PelkSoftPlayerPlay:"_s;

// The loaded flag alone is not enough: it can also be set while the current path is the blank
// script, which has no text to study. The vocabulary and speaking categories need text and
// therefore test this.
bool RealSubtitleLoaded()
{
    return theApp.g_bSubtitleLoaded && theApp.g_strCurSubtitlePath != theApp.g_strBlankScriptPath;
}

} // namespace

QWidget* CMainFrame::ActiveView() const
{
    return centralWidget();
}

// Reads the "viewId" property that SwitchView puts on a view when it creates it. Gives 0 when
// there is no central widget or when the widget never got the property.
int CMainFrame::ActiveViewId() const
{
    QWidget* view = centralWidget();
    return view ? view->property("viewId").toInt() : 0;
}

// Only builds the view; SwitchView stores it and puts it on screen, so for each id this runs again
// only if the stored entry is null. The transcript view is the exception: it exists already and is
// just handed over. An unknown id gives null, which SwitchView turns into false.
QWidget* CMainFrame::CreateCentralView(int viewId)
{
    if (viewId == kTranscriptViewId)
        return m_pMainView;
    if (viewId == kSpeechViewId)
        return CreateSpeechView();
    if (viewId == kSettingsViewId) {
        // The help page shows on the first activation of the settings category.
        auto* settings = new CUpdateFormView(this, m_timers.Clock());
        settings->OnShowHelp();
        return settings;
    }
    if (viewId == kBilingualViewId) {
        auto* view = new CDoubleLangFormView(this, m_timers.Clock());
        view->SetLookUp([this](const QString& word) {
            m_wndWordPane->LookUpWord(word);
            OnOpenDict();
        });
        return view;
    }
    if (viewId == kVocabularyViewId)
        return CreateVocabularyView();
    if (viewId == kDictionaryFormViewId)
        return new CDictionaryFormView;
    return nullptr;
}

// The view is given the player pane's own dialog, not a player of its own, which is why coming
// home from speaking practice has to open the lesson again. The update handlers hold the raw view
// pointer, so the view must outlive them; SwitchView hides views it replaces instead of deleting
// them.
QWidget* CMainFrame::CreateSpeechView()
{
    auto* view = new CSpeechFormView(&m_wndPlayerPane->PlayerDlg(), theApp.g_pAuxPlayerDialog, this,
                                     nullptr, m_timers.Clock());
    view->SetShowPlayerPane([this] { OnShowPlayerPane(); });
    for (const int id : CSpeechFormView::kCommandIds) {
        AddCommandUpdateHandler(id, [view, id] {
            const CSpeechFormView::CommandState state = view->UpdateCommand(id);
            return CommandUiState{state.enabled, state.checked};
        });
        auto* action = new QAction(view);
        connect(action, &QAction::triggered, view, [this, view, id] {
            view->OnCommand(id);
            // The command may have changed what is enabled or checked, so the states are refreshed
            // at once.
            RunCommandUpdatePass();
        });
        m_actions.insert(id, action);
    }
    return view;
}

// Makes a view on first use, then keeps it in m_centralViews, so its contents survive a change of
// category. Returns false only when the id has no view, and the current view is then left
// untouched.
bool CMainFrame::SwitchView(int viewId)
{
    QWidget* old = centralWidget();
    QWidget* view = m_centralViews.value(viewId);
    if (!view) {
        view = CreateCentralView(viewId);
        if (!view)
            return false;
        view->setProperty("viewId", viewId);
        m_centralViews.insert(viewId, view);
    }
    if (view == old)
        return true;
    // setCentralWidget deletes the widget it replaces, so the old view has to be taken out first
    // or m_centralViews would lose it.
    if (old) {
        // takeCentralWidget hands the old view back without deleting it; it stays hidden.
        takeCentralWidget();
        // After the take no one owns the view; making the frame its parent again gives it an
        // owner.
        old->setParent(this);
        old->hide();
    }
    setCentralWidget(view);
    // In compact style the view waits, hidden, for the normal window.
    view->setVisible(!m_compactGeometry.isValid());
    return true;
}

// Works in two stages. First it closes what the old category had running, judged by
// g_strActiveView, which still names the old view; then it enters the new one by its name. Each
// branch sets g_strActiveView only after SwitchView, so moving that assignment up would break the
// tests for leaving. The result is 1 on every path.
int CMainFrame::OnRibbonCategoryChanged()
{
    const QString name = m_wndRibbonBar->GetCategoryName(m_wndRibbonBar->GetActiveCategory());
    m_strCategoryName = name;
    const bool netBusy = theApp.g_strNetPlayBusy.size() >= 2;

    if (theApp.g_strActiveView == u"CWordManagementView"_s && !name.contains(u"词汇管理"_s) &&
        theApp.g_pAuxPlayerDialog) {
        if (theApp.g_bAuxPlayerShown)
            theApp.g_pAuxPlayerDialog->hide();
        if (theApp.g_pAuxPlayerDialog->Player().GetState() == 3)
            theApp.g_pAuxPlayerDialog->Player().Stop();
    }
    // Home and the play list category share the transcript view, so going from one to the other
    // does not count as leaving.
    const bool leavingHome = theApp.g_strActiveView == u"CVelmoraView"_s &&
                             !name.contains(u"主页"_s) && !name.contains(u"播放列表"_s);
    if (leavingHome) {
        m_bResumeAtHome = false;
        // Has to be read before the branches below hide the play list, or it would not come back
        // at home.
        m_bPlayListShownAtHome = m_wndPlayList->isVisible();
    }
    if (!name.contains(u"主页"_s) && theApp.g_strPlayState == u"OnPlay"_s &&
        theApp.g_bSubtitleLoaded && theApp.g_strNetPlayBusy.isEmpty()) {
        // Here and now: a posted pause would come after a dubbing chosen at once had opened the
        // lesson again, and pause that.
        OnPlayerPause();
        // An earlier mark is kept: going from home to settings while playing sets it, and a
        // further move from settings to another category does not clear it.
        m_bResumeAtHome = m_bResumeAtHome || leavingHome;
    }

    if (name.contains(u"主页"_s) || name.contains(u"播放列表"_s)) {
        theApp.g_nRibbonCategory = 1;
        if (theApp.g_strActiveView == u"CVelmoraView"_s)
            return 1;
        // Reading the flag also clears it, so one stay in speaking practice makes the lesson open
        // again at most once.
        const bool lent = std::exchange(m_bPlayerLentToPractice, false);
        const bool lesson = RealSubtitleLoaded() && theApp.g_strNetPlayBusy.isEmpty();
        if (name.contains(u"主页"_s)) {
            // Only a lesson that leaving paused goes on; one the learner paused stays paused.
            const bool resume = m_bResumeAtHome;
            m_bResumeAtHome = false;
            if (lesson && (resume || lent))
                ReturnToLesson(resume);
            // With nothing opened there is no picture to show; a play list that showed comes
            // back in its place.
            if (m_bPlayListShownAtHome)
                m_wndPlayList->show();
            else if (!theApp.g_strCurMediaPath.isEmpty() &&
                     theApp.GetMediaKind(theApp.g_strCurMediaPath) == 1)
                OnShowPlayerPane();
        }
        // The lesson is opened again if practice had the player, but it does not start playing
        // here.
        if (name.contains(u"播放列表"_s)) {
            if (lesson && lent)
                ReturnToLesson(false);
            m_wndWordPane->hide();
            m_wndPlayerPane->hide();
        }
        SwitchView(kTranscriptViewId);
        theApp.g_strActiveView = u"CVelmoraView"_s;
        if (theApp.g_bSubtitleLoaded)
            m_pMainView->ApplyFormatIfChanged();
    }

    if (name.contains(u"词汇管理"_s)) {
        theApp.g_nRibbonCategory = 2;
        // Returns before anything is switched or hidden, so without a usable lesson the old view
        // stays up although the category number is already 2.
        if (netBusy || !RealSubtitleLoaded() || theApp.g_strActiveView == u"CWordManagementView"_s)
            return 1;
        SwitchView(kVocabularyViewId);
        theApp.g_strActiveView = u"CWordManagementView"_s;
        // Must follow SwitchView: it looks the view up among the stored ones and does nothing if
        // it is not there yet.
        PrepareVocabularyView();
        if (theApp.g_bAuxPlayerShown && theApp.g_pAuxPlayerDialog)
            theApp.g_pAuxPlayerDialog->showNormal();
        m_wndWordPane->hide();
        m_wndPanPane->hide();
        m_wndPlayList->hide();
        m_wndPlayerPane->hide();
    } else {
        // Every other category that gets this far closes the auxiliary player and clears its flag,
        // so it does not reappear in the vocabulary view unless the flag is set again.
        if (theApp.g_pAuxPlayerDialog)
            theApp.g_pAuxPlayerDialog->hide();
        theApp.g_bAuxPlayerShown = 0;
    }

    if (name.contains(u"口语练习"_s)) {
        theApp.g_nRibbonCategory = 3;
        if (netBusy || !RealSubtitleLoaded() || theApp.g_strTranscriptLoaded.isEmpty() ||
            theApp.g_strActiveView == u"CSpeechFormView"_s)
            return 1;
        SwitchView(kSpeechViewId);
        theApp.g_strActiveView = u"CSpeechFormView"_s;
        // Tells the next visit to home or the play list that the main player was used for practice
        // and the lesson must be reopened.
        m_bPlayerLentToPractice = true;
        if (auto* speech = qobject_cast<CSpeechFormView*>(m_centralViews.value(kSpeechViewId)))
            speech->OnEnterView();
        m_wndPlayList->hide();
        m_wndWordPane->hide();
        m_wndPanPane->hide();
    }

    // Unlike the two categories above, this one needs no lesson.
    if (name.contains(u"配置"_s)) {
        theApp.g_nRibbonCategory = 4;
        if (theApp.g_strActiveView == u"CUpdateFormView"_s)
            return 1;
        SwitchView(kSettingsViewId);
        theApp.g_strActiveView = u"CUpdateFormView"_s;
        m_wndPlayList->hide();
        m_wndPlayerPane->hide();
        m_wndWordPane->hide();
        m_wndPanPane->hide();
    }
    return 1;
}

// Opens the lesson's media again and puts it back at the saved time. `resume` is tested before the
// paused state, so a lesson that only leaving home paused plays on, while one the learner paused
// is started and paused at once. A stopped lesson is opened but not moved to the saved time.
void CMainFrame::ReturnToLesson(bool resume)
{
    CVlcPlayer& player = MainPlayer();
    player.Stop();
    player.OpenPath(theApp.g_strCurMediaPath);
    m_timers.SetTimer(kTrackSelectTimer, kTrackSelectPeriod);
    if (resume || theApp.g_strPlayState == u"OnPlay"_s) {
        // The lesson goes on where leaving the home category paused it.
        theApp.PostFrameStringCommand(kPlayCommand, QString());
    } else if (theApp.g_strPlayState == u"OnPause"_s) {
        // Paused where the learner paused it, so Space and play go on from there.
        player.Play();
        player.PauseAtOnce();
    } else {
        return; // stopped: play starts it from the beginning
    }
    player.SetTime(theApp.g_nSavedPlayTime);
}

// Toggles between transcript and bilingual list, with m_strListKind telling which is up: "RTF"
// leads to the list, any other value back to the transcript. The kind changes only after a
// successful switch. g_strActiveView is not touched, so to the ribbon code both are the home view.
void CMainFrame::OnDoubleLangView()
{
    if (m_pMainView->CaptionWindow())
        m_pMainView->CaptionWindow()->hide();
    if (m_strListKind == u"RTF"_s) {
        if (!SwitchView(kBilingualViewId))
            return;
        // The cast holds because CreateCentralView makes nothing but a CDoubleLangFormView for
        // this id.
        auto* list = static_cast<CDoubleLangFormView*>(m_centralViews.value(kBilingualViewId).data());
        list->ApplyFormatIfChanged();
        list->FillBilingualText();
        m_strListKind = u"LIST"_s;
        return;
    }
    SwitchView(kTranscriptViewId);
    m_pMainView->ApplyTextFormat();
    m_strListKind = u"RTF"_s;
}

// The play list and pan pane are hidden even for audio, where the player pane itself does not
// open.
void CMainFrame::OnShowPlayerPane()
{
    m_wndPlayList->hide();
    m_wndPanPane->hide();
    // Audio has no picture: any audio file, and ".mp3" in whatever case.
    const QString& media = theApp.g_strCurMediaPath;
    if (media.contains(u".mp3"_s, Qt::CaseInsensitive) || theApp.GetMediaKind(media) == 2) {
        m_wndPlayerPane->hide();
        return;
    }
    m_wndPlayerPane->show();
    DockAgain(m_wndPlayerPane, Qt::LeftDockWidgetArea);
    m_wndPlayerPane->PlayerDlg().show();
    // With a lesson text the picture leaves half the width to it: on a screen 1920 wide the pane
    // gets 960, without a text all 1920.
    SetPlayerPaneSize(RealSubtitleLoaded() ? theApp.g_nScreenWidth / 2 : theApp.g_nScreenWidth);
}
