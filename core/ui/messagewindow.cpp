// The message window among the hidden tool windows of the application object.
#include "core/ui/showmsgdlg.h"
#include "core/velmora.h"

using namespace Qt::Literals::StringLiterals;

void CVelmoraApp::CreateMessageWindow()
{
    auto* window = new CShowMsgDlg(nullptr);
    g_pMessageWindow = window;
    m_ownedWindows.emplace_back(window);
    window->move(0, 0);
    window->resize(500, 50);
    window->hide();
    g_strMessageWindowCreated = u"true"_s;
}
