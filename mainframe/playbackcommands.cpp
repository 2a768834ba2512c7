// The playback and display commands of the home category and the status bar, and the update
// handlers of the frame's own commands (an element whose command has none shows disabled).
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "mainframe/updateformview.h"
#include "platform/ribbonbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/vlcplayer.h"
#include "res/resource.h"

#include <QFileInfo>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace {

bool Playing()
{
    return theApp.g_strPlayState == u"OnPlay"_s;
}

struct RateCommand
{
    int id;
    float rate;
    int step;
};

constexpr RateCommand kRates[] = {
    {ID_MEDIA_RATE, 1.0f, 0},      {ID_MEDIA_NORMAL, 1.0f, 0},    {ID_RATE_FAST1, 1.2f, 1},
    {ID_RATE_FAST1 + 1, 1.4f, 2},  {ID_RATE_FAST1 + 2, 1.6f, 3},  {ID_RATE_FAST1 + 3, 1.8f, 4},
    {ID_RATE_FAST5, 2.0f, 5},      {ID_RATE_SLOW1, 0.9f, -1},     {ID_RATE_SLOW1 + 1, 0.8f, -2},
    {ID_RATE_SLOW1 + 2, 0.7f, -3}, {ID_RATE_SLOW1 + 3, 0.6f, -4}, {ID_RATE_SLOW5, 0.5f, -5},
};

// Commands of the frame that are always enabled: the panes, the status-bar labels and buttons,
// the look menu, the update and help commands.
constexpr int kAlwaysEnabled[] = {
    ID_PLAYLIST,
    ID_OPENDICT,
    ID_PLAYFROMPAN,
    ID_APP_ABOUT,
    ID_STATUSBAR_PROGRESS_PANE,
    ID_FILENAME_PANE,
    ID_VOLUME_ICON,
    ID_VOLUME_SLIDER,
    ID_SENTENCE_PROGRESS,
    ID_DOWNLOAD_INFO,
    ID_OPEN_MEDIA_FOLDER,
    ID_SHOW_RIBBON,
    ID_UPDATE_SOFT,
    ID_VIEW_APPLOOK,
};

} // namespace

bool CMainFrame::RateOfCommand(int id, float& rate, int& step)
{
    for (const RateCommand& r : kRates) {
        if (r.id == id) {
            rate = r.rate;
            step = r.step;
            return true;
        }
    }
    return false;
}

void CMainFrame::RegisterFrameCommandHandlers()
{
    using S = CommandUiState;
    for (const int id : kAlwaysEnabled)
        AddCommandUpdateHandler(id, [] { return S{true, false}; });

    // Playing a lesson.
    AddCommandUpdateHandler(ID_PLAYER_PLAY, [this] { return S{OnUpdatePlayerPlay(), false}; });
    AddCommandUpdateHandler(ID_PLAYER_PAUSE, [this] { return S{OnUpdatePlayerPause(), false}; });
    AddCommandUpdateHandler(ID_PLAYER_STOP, [this] { return S{OnUpdatePlayerStop(), false}; });
    AddCommandUpdateHandler(ID_PLAYER_RESET, [this] { return S{OnUpdatePlayerReset(), false}; });
    AddCommandUpdateHandler(ID_DICT_WEB, [this] { return S{true, OnUpdateDictWeb()}; });
    AddCommandUpdateHandler(ID_DICT_LOCAL, [this] { return S{true, OnUpdateDictLocal()}; });

    // Playback and display.
    AddCommandUpdateHandler(ID_PLAY_PROGRESS, [] {
        return S{Playing() && theApp.g_strActiveView == u"CVelmoraView"_s &&
                     theApp.g_nMediaLength > 10000,
                 false};
    });
    AddCommandUpdateHandler(ID_JUMP, [] {
        return S{theApp.g_strNetPlayBusy.isEmpty() && theApp.g_bSubtitleLoaded != 0,
                 FlagOn(theApp.g_strSkipSilence)};
    });
    for (const int id : {ID_FAST5, ID_SLOW5, ID_SCRIPT_DIFF_RESET})
        AddCommandUpdateHandler(id, [] { return S{Playing(), false}; });
    for (const RateCommand& r : kRates) {
        if (r.id == ID_MEDIA_RATE)
            AddCommandUpdateHandler(r.id, [] { return S{Playing(), false}; });
        else
            AddCommandUpdateHandler(r.id, [this, step = r.step] {
                return S{true, m_nRateStep == step};
            });
    }
    AddCommandUpdateHandler(ID_MAIN_ONLINE_WORD, [] {
        return S{true, theApp.g_strDictMode == u"OnWordWeb"_s};
    });
    AddCommandUpdateHandler(ID_MAIN_LOCAL_WORD, [] {
        return S{true, theApp.g_strDictMode == u"OnWordHome"_s};
    });
    AddCommandUpdateHandler(ID_CLICKMODE_PAUSE, [] {
        return S{FlagOn(theApp.g_strClickToRead), theApp.g_strClickMode == u"Pause"_s};
    });
    AddCommandUpdateHandler(ID_CLICKMODE_CONTINUE, [] {
        return S{FlagOn(theApp.g_strClickToRead), theApp.g_strClickMode == u"Continue"_s};
    });
    AddCommandUpdateHandler(ID_REOPEN_AT_TIME, [this] {
        return S{m_wndPlayerPane && m_wndPlayerPane->isVisible(), false};
    });
    AddCommandUpdateHandler(ID_SHOW_HELP, [] {
        return S{true, theApp.g_strSettingsPage == u"help"_s};
    });
}

bool CMainFrame::RunPlaybackCommand(int id)
{
    float rate = 1.0f;
    int step = 0;
    switch (RateOfCommand(id, rate, step) ? ID_MEDIA_RATE : id) {
    case ID_MEDIA_RATE:
        OnPlaybackRate(id);
        break;
    case ID_JUMP:
        OnSkipSilence();
        break;
    case ID_FAST5:
        OnSubtitleOffset(-200);
        break;
    case ID_SLOW5:
        OnSubtitleOffset(200);
        break;
    case ID_SCRIPT_DIFF_RESET:
        theApp.SubtitleTimeOffset = 0;
        break;
    case ID_REOPEN_AT_TIME:
        theApp.g_nSavedPlayTime = qint32(MainPlayer().GetTime());
        ReopenAtSavedTime();
        break;
    case ID_MAIN_ONLINE_WORD:
        theApp.g_strDictMode = u"OnWordWeb"_s;
        break;
    case ID_MAIN_LOCAL_WORD:
        theApp.g_strDictMode = u"OnWordHome"_s;
        break;
    case ID_CLICKMODE_PAUSE:
        theApp.g_strClickMode = u"Pause"_s;
        break;
    case ID_CLICKMODE_CONTINUE:
        theApp.g_strClickMode = u"Continue"_s;
        break;
    case ID_DOWNLOAD_INFO:
        ShowDownloaderWindow();
        break;
    case ID_SHOW_HELP:
        if (auto* settings = qobject_cast<CUpdateFormView*>(m_centralViews.value(kSettingsViewId)))
            settings->OnShowHelp();
        break;
    case ID_SENTENCE_PROGRESS:
        // The label's text is written by the progress timer; a click does nothing.
        break;
    default:
        return false;
    }
    // A check box toggles itself on a click; it shows the command's real state at once.
    RunCommandUpdatePass();
    return true;
}

void CMainFrame::OnSkipSilence()
{
    theApp.g_strSkipSilence = FlagOn(theApp.g_strSkipSilence) ? QString() : u"true"_s;
}

void CMainFrame::OnSubtitleOffset(int deltaMs)
{
    theApp.SubtitleTimeOffset += deltaMs;
    // The edit shows how much earlier the subtitles come.
    theApp.g_strOffsetText = QString::number(-theApp.SubtitleTimeOffset);
    if (!m_wndRibbonBar->HasElement(ID_SCRIPT_DIFF_NEW))
        return;
    m_wndRibbonBar->SetElementText(ID_SCRIPT_DIFF_NEW, theApp.g_strOffsetText);
    // A series of clicks leads to one rewrite, a second after the last.
    m_timers.KillTimer(kTimerOffsetRefresh);
    m_timers.SetTimer(kTimerOffsetRefresh, 1000);
}

void CMainFrame::OnPlaybackRate(int id)
{
    float rate = 1.0f;
    int step = 0;
    if (!RateOfCommand(id, rate, step))
        return;
    m_fPlaybackRate = rate;
    MainPlayer().SetRate(rate);
    m_nRateStep = step;
}

void CMainFrame::ShowDownloaderWindow()
{
    // Queuing starts the downloader when it does not run, and its window comes up.
    QueueDownloaderCommand(u"ShowPelkSoftDownloader: "_s);
}
