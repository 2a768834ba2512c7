// The ribbon side of the transcript view's commands and the one update pass that sets every
// ribbon and status-bar element's enabled and checked state from its handler.
#include "core/sqlitedb.h"
#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/velmoraview.h"
#include "res/resource.h"
#include "vocabulary/busyfilenotice.h"
#include "vocabulary/detailwordpane.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

// Keeps the ribbon and status bar in step with the program by polling rather than by notification.
// A 250 ms timer, and each menu or panel popup about to open, starts one pass that asks
// OnUpdateCommand for the state of every element. Transcript commands are answered by the view
// itself, the rest by handlers stored per id in m_updateHandlers, and a running lesson read can
// overrule either. RouteViewCommand carries out a transcript command only after checking that same
// state, then runs the pass again.
constexpr int kUpdatePeriodMs = 250;

// The commands the transcript view handles and answers the update pass for.
constexpr int kViewCommands[] = {
    ID_SCRIPT_SCRIPT,    ID_SCRIPT_PARA, ID_SCRIPT_DOUBLE, ID_SHOWCHN,        ID_FONT_COLOR,
    ID_BUTTON_BACKCOLOR, ID_FONT_BOLD,   ID_FONT_ITALIC,   ID_FONT_UNDERLINE, ID_INCREASE,
    ID_DECREASE,         ID_FONT_FONT,   ID_FONT_FONTSIZE, ID_FONT_STRIKEOUT,
    CVelmoraView::kClickModeCommand,
};

// Membership decides both who answers the update pass and whether RouteViewCommand passes the id
// to the view, so a new transcript command has to be in the list to work at all.
bool IsViewCommand(int id)
{
    return std::find(std::begin(kViewCommands), std::end(kViewCommands), id) !=
           std::end(kViewCommands);
}

} // namespace

void CMainFrame::ShowTranscriptFace(const QString& face)
{
    // The box names the family the transcript is drawn in, with the fallbacks the view's own
    // font carries; the stored face stays the one the learner chose.
    if (face.isEmpty())
        m_wndRibbonBar->SetElementText(ID_FONT_FONT, QString());
    else
        m_wndRibbonBar->SetElementFont(ID_FONT_FONT,
                                       ChineseFont(face, theApp.g_nSubtitleFontSize, true));
}

// The ribbon, status bar, panes and main view must exist before this runs, since they are used
// here unchecked or by the first pass. Menus are looked up once, so one created afterwards gets no
// refresh on opening and waits for the timer.
void CMainFrame::ConnectCentralView()
{
    m_pMainView->setProperty("viewId", kTranscriptViewId);
    m_centralViews.insert(kTranscriptViewId, m_pMainView);
    m_pMainView->SetMainPlayer(&m_wndPlayerPane->PlayerDlg().Player());
    m_pMainView->SetWordPane(m_wndWordPane);
    m_pMainView->SetWordPaneDocker([this] {
        DockAgain(m_wndWordPane, Qt::RightDockWidgetArea);
        SetDictionaryPaneSize(theApp.g_nScreenWidth / 2);
    });
    m_pMainView->SetTrackRefresher([this] { m_timers.SetTimer(kTimerSubtitleDisplay, 200); });

    connect(m_wndRibbonBar, &CRibbonBar::categoryChanged, this,
            [this] { OnRibbonCategoryChanged(); });
    connect(m_pMainView, &CVelmoraView::fontFaceShown, this, &CMainFrame::ShowTranscriptFace);
    connect(m_pMainView, &CVelmoraView::fontSizeShown, this, [this](const QString& size) {
        m_wndRibbonBar->SetElementText(ID_FONT_FONTSIZE, size);
    });
    connect(m_pMainView, &CVelmoraView::textColorsChanged, m_wndPlayList,
            &CPlayListPane::ApplyTreeColors);

    // The id is captured by value, so each look's handler keeps its own number after the loop has
    // moved on.
    for (int id = CVisualLook::kFirstId; id <= CVisualLook::kLastId; ++id)
        AddCommandUpdateHandler(id, [this, id] { return OnUpdateApplicationLook(id); });
    RegisterFrameCommandHandlers();
    InstallShortcutKeys();
    connect(m_wndWordPane, &CDetailWordPane::clipboardLookupRequested, this,
            &CMainFrame::LookupClipboardText);
    ConnectVocabularyCommands();

    // A menu, and a collapsed panel, shows its items' state as it opens, not up to one period
    // later.
    for (QMenu* menu : m_wndRibbonBar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::RunCommandUpdatePass);
    connect(m_wndRibbonBar, &CRibbonBar::panelPopupAboutToShow, this,
            &CMainFrame::RunCommandUpdatePass);
    m_pUpdateTimer = new QTimer(this);
    m_pUpdateTimer->setInterval(kUpdatePeriodMs);
    connect(m_pUpdateTimer, &QTimer::timeout, this, &CMainFrame::RunCommandUpdatePass);
    m_pUpdateTimer->start();
}

// The handler runs in every pass that reaches its id, about four times a second, so it should be
// cheap and only report state.
void CMainFrame::AddCommandUpdateHandler(int id, std::function<CommandUiState()> handler)
{
    m_updateHandlers.insert(id, std::move(handler));
}

bool CMainFrame::LessonReadRunning() const
{
    return CReadStop::AnyRunning() ||
           (m_wndPlayList != nullptr && m_wndPlayList->IsRebuildRunning());
}

// Wider than LessonReadRunning: a waiting busy-file notice also holds the timers, but does not
// disable commands in OnUpdateCommand.
bool CMainFrame::TimersHeld() const
{
    return LessonReadRunning() || CBusyFileNotice::AnyWaiting();
}

bool CMainFrame::HeldDuringLessonRead(int id)
{
    return IsTalkListCommand(id) || id == ID_PLAYLIST || id == ID_PLAYFROMPAN ||
           id == ID_REOPEN_AT_TIME;
}

// A held command keeps its check mark while it is disabled: a handler's {true, true} becomes
// {false, true}. Without a handler it becomes {false, false}, and the answer still counts as
// given.
bool CMainFrame::OnUpdateCommand(int id, CommandUiState& state) const
{
    if (LessonReadRunning() && HeldDuringLessonRead(id)) {
        if (!OnUpdateFreeCommand(id, state))
            state = {false, false};
        state.enabled = false;
        return true;
    }
    return OnUpdateFreeCommand(id, state);
}

bool CMainFrame::OnUpdateFreeCommand(int id, CommandUiState& state) const
{
    if (IsViewCommand(id)) {
        // The view answers while it is the shown central view; otherwise its commands rest.
        if (!m_pMainView || ActiveView() != m_pMainView) {
            state = {false, false};
            return true;
        }
        const CVelmoraView::CommandState view = m_pMainView->UpdateCommand(id);
        state = {view.enabled, view.checked};
        return true;
    }
    const auto handler = m_updateHandlers.constFind(id);
    // An empty std::function would throw when called, so it is treated like an absent handler.
    if (handler == m_updateHandlers.constEnd() || !*handler)
        return false;
    state = (*handler)();
    return true;
}

void CMainFrame::RunCommandUpdatePass()
{
    // An element whose command has no update handler shows disabled.
    CommandUiState state;
    for (const int id : m_wndRibbonBar->ElementIds()) {
        // The state variable is shared by all elements and is left untouched when no handler
        // answers; without this reset an element would inherit its predecessor's state.
        if (!OnUpdateCommand(id, state))
            state = {false, false};
        // Only differences are written, so an idle pass leaves the ribbon alone.
        if (m_wndRibbonBar->IsElementEnabled(id) != state.enabled)
            m_wndRibbonBar->SetElementEnabled(id, state.enabled);
        if (m_wndRibbonBar->IsElementChecked(id) != state.checked)
            m_wndRibbonBar->SetElementChecked(id, state.checked);
    }
    for (const int id : m_wndStatusBar->ElementIds()) {
        if (!OnUpdateCommand(id, state))
            state = {false, false};
        QWidget* element = m_wndStatusBar->FindElement(id);
        if (!element)
            continue;
        element->setEnabled(state.enabled);
        if (auto* button = qobject_cast<QAbstractButton*>(element)) {
            // Qt ignores setChecked(true) on a button that is not checkable, so checkability is
            // switched on at the first checked state and then kept.
            button->setCheckable(state.checked || button->isCheckable());
            button->setChecked(state.checked);
        }
    }
}

// True means the id was dealt with, even if the command was disabled and nothing happened; false
// leaves it to the caller.
bool CMainFrame::RouteViewCommand(int id)
{
    if (id >= CVisualLook::kFirstId && id <= CVisualLook::kLastId) {
        OnApplicationLook(id);
        return true;
    }
    if (id == ID_STATUSBAR_PROGRESS_PANE) {
        OnShowPlayerPane();
        return true;
    }
    if (RouteVocabularyCommand(id))
        return true;
    if (!IsViewCommand(id))
        return false;
    CommandUiState state;
    // The result can be ignored because a view command always gets a state, disabled when the view
    // is not the one shown.
    OnUpdateCommand(id, state);
    if (!state.enabled)
        return true;
    switch (id) {
    case ID_FONT_FONT:
        // The box is rewritten from the stored face, not from the typed text, and only when the
        // view reports success.
        if (m_pMainView->OnFontFace(m_wndRibbonBar->ElementText(id)))
            ShowTranscriptFace(theApp.g_strSubtitleFontFace);
        break;
    case ID_FONT_FONTSIZE:
        m_pMainView->OnFontSize(m_wndRibbonBar->ElementText(id));
        break;
    case ID_FONT_COLOR:
        m_pMainView->OnFontColor(m_wndRibbonBar->ElementColor(id));
        break;
    case ID_BUTTON_BACKCOLOR:
        m_pMainView->OnBackColor(m_wndRibbonBar->ElementColor(id));
        break;
    default:
        m_pMainView->OnCommand(id);
        break;
    }
    // A check box toggles itself on a click; it shows the command's real state at once.
    RunCommandUpdatePass();
    return true;
}
