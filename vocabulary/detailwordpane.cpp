#include "vocabulary/detailwordpane.h"

#include "vocabulary/wordonlineview.h"

CDetailWordPane::CDetailWordPane(QWidget* parent) : QDockWidget(parent)
{
    m_pBrowser = new CWordOnlineView(this);
    setWidget(m_pBrowser);
}

CDetailWordPane::~CDetailWordPane() = default;
