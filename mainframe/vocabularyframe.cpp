// The frame side of the vocabulary view: its creation, entering its category, the look and the
// routing and update handlers of its commands.
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "vocabulary/wordmanagementview.h"

using namespace Qt::Literals::StringLiterals;

CWordManagementView* CMainFrame::VocabularyView() const
{
    return qobject_cast<CWordManagementView*>(m_centralViews.value(kVocabularyViewId).data());
}

QWidget* CMainFrame::CreateVocabularyView()
{
    // Built without a parent: its browsers are made before the shown frame takes it.
    auto* view = new CWordManagementView(nullptr, m_timers.Clock());
    view->SetWordPane(m_wndWordPane);
    view->SetPlayTalkFile([this](const QString& media) { PlayTalkFile(media); });
    return view;
}

void CMainFrame::PrepareVocabularyView()
{
    CWordManagementView* view = VocabularyView();
    if (!view)
        return;
    view->RefreshLookIfChanged();
    if (theApp.g_strCurSubtitlePath != view->RememberedSubtitlePath())
        theApp.g_strWordListMode.clear();
    if (!theApp.g_strWordListMode.isEmpty())
        return;
    // A new lesson: its book words are listed afresh, and the course index is read again.
    view->ClearIndexFiles();
    theApp.g_strWordListMode = u"true"_s;
    view->SetRememberedSubtitlePath(theApp.g_strCurSubtitlePath);
    view->SetAutoPlay(FlagOn(theApp.g_strAutoPlayExamples) ? 1 : 0);
    view->SetCurrentExample(0);
    view->OnCurrentUnitUnkownWord();
}

void CMainFrame::ConnectVocabularyCommands()
{
    for (const int id : CWordManagementView::CommandIds())
        AddCommandUpdateHandler(id, [this, id]() -> CommandUiState {
            CWordManagementView* view = VocabularyView();
            CWordManagementView::CommandState state;
            if (!view || ActiveView() != view || !view->UpdateCommand(id, state))
                return {false, false};
            return {state.enabled, state.checked};
        });
}

bool CMainFrame::RouteVocabularyCommand(int id)
{
    const auto& ids = CWordManagementView::CommandIds();
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        return false;
    CWordManagementView* view = VocabularyView();
    CWordManagementView::CommandState state;
    if (!view || ActiveView() != view || (view->UpdateCommand(id, state) && !state.enabled))
        return true;
    view->OnCommand(id);
    RunCommandUpdatePass();
    return true;
}

void CMainFrame::ApplyVocabularyLook()
{
    CWordManagementView* view = VocabularyView();
    if (!view || theApp.g_strActiveView != u"CWordManagementView"_s)
        return;
    view->ApplyListFormat();
    theApp.g_nFormatSeenVocabulary = theApp.g_nFormatCounter;
}
