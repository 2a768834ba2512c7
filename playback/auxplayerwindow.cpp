// The auxiliary player among the hidden tool windows of the application object.
#include "core/velmora.h"
#include "playback/purewmpdialog.h"

void CVelmoraApp::CreateAuxPlayerDialog()
{
    auto* dialog = new CPureWMPDialog(nullptr);
    g_pAuxPlayerDialog = dialog;
    m_ownedWindows.emplace_back(dialog);
    dialog->hide();
    g_bAuxPlayerShown = 0;
    dialog->move(g_nScreenWidth - 500, 50);
    dialog->resize(500, 400);
    dialog->VideoWidget()->setGeometry(0, 0, 500, 400);
}
