/*
 * Sets the popup flag before the look-up, because the pane reads it while writing the entry page,
 * and leaves it set afterwards.
 */
#include "vocabulary/popuplookup.h"

#include "core/velmora.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/wordonlineview.h"

using namespace Qt::Literals::StringLiterals;

void LookUpIntoBrowser(CDetailWordPane* pane, CWordOnlineView* browser, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    theApp.g_strPopupLookup = u"true"_s;
    if (pane)
        pane->LookUpWord(text);
    browser->Navigate(theApp.g_strDictEntryPagePath);
}
