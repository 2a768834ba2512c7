#include "library/playfrompanpane.h"

#include "library/panhtmlview.h"

CPlayFromPanPane::CPlayFromPanPane(QWidget* parent) : QDockWidget(parent)
{
    m_pBrowser = new CPanHtmlView(this);
    setWidget(m_pBrowser);
}

CPlayFromPanPane::~CPlayFromPanPane() = default;
