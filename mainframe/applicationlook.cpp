// The visual styles ("looks") of the main window, kept in the profile.
#include "core/velmora.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "platform/profile.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/speechformview.h"
#include "playback/velmoraview.h"

#include <QApplication>
#include <QDockWidget>

using namespace Qt::Literals::StringLiterals;

namespace {
// Every look shows the transcript light on dark grey.
constexpr int kLookTextColor = 0xF0FBFF;
constexpr int kLookTextBackColor = 0x535353;
} // namespace

void CMainFrame::OnApplicationLook(int lookId)
{
    CVisualLook look;
    if (!CVisualLook::ForId(lookId, m_look.style, &look))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    theApp.g_nAppLook = lookId;
    m_look = look;
    // The window colours; the text views set their own and keep them.
    setPalette(look.Palette());
    m_wndRibbonBar->SetLookColors(look.RibbonColors());
    m_wndRibbonBar->SetWindows7Look(look.windows7Ribbon);
    // Qt's docks have no docking markers to set again, so the smart-docking flag has no effect.
    RefreshLookColors(lookId);
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
    if (theApp.m_pProfile)
        theApp.m_pProfile->WriteProfileInt(u"Settings"_s, u"ApplicationLook"_s, theApp.g_nAppLook);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::RefreshLookColors(int lookId)
{
    Q_UNUSED(lookId);
    theApp.g_nTextColor = kLookTextColor;
    theApp.g_nTextBackColor = kLookTextBackColor;
    // The tree exists from the frame's creation on, so it can take the colours at once.
    if (m_wndPlayList)
        m_wndPlayList->ApplyTreeColors();
    if (theApp.g_strCurMediaPath.isEmpty())
        return;
    ++theApp.g_nFormatCounter;
    if (theApp.g_strActiveView == u"CVelmoraView"_s && m_pMainView) {
        m_pMainView->ApplyTextFormat();
        theApp.g_nFormatSeenTranscript = theApp.g_nFormatCounter;
    }
    auto* speech = qobject_cast<CSpeechFormView*>(m_centralViews.value(kSpeechViewId));
    if (theApp.g_strActiveView == u"CSpeechFormView"_s && speech)
        speech->ApplyFontIfChanged();
    ApplyVocabularyLook();
    // A view built later, or not shown now, applies the new format when it is next shown.
}

CMainFrame::CommandUiState CMainFrame::OnUpdateApplicationLook(int id) const
{
    return {true, id == theApp.g_nAppLook};
}
