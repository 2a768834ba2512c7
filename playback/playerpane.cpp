#include "playback/playerpane.h"

#include "playback/playerdlg.h"

CPlayerPane::CPlayerPane(QWidget* parent) : QDockWidget(parent)
{
    m_pPlayerDlg = new CPlayerDlg(this);
    setWidget(m_pPlayerDlg);
}

CPlayerPane::~CPlayerPane() = default;
