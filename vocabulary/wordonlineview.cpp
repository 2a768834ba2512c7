#include "vocabulary/wordonlineview.h"

CWordOnlineView::CWordOnlineView(QWidget* parent) : QWidget(parent) {}

CWordOnlineView::~CWordOnlineView() = default;

void CWordOnlineView::SetSilent(bool silent)
{
    m_bSilent = silent;
}

void CWordOnlineView::Navigate(const QString& address)
{
    m_strAddress = address;
}
