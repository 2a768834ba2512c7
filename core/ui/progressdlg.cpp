/*
 * Runs a borderless progress window: Begin shows it and sets the bar's range and colours, then
 * Step turns a step count into a bar position and a percentage.
 */
#include "core/ui/progressdlg.h"

#include "core/ui/textprogressctrl.h"
#include "core/velmora.h"

using namespace Qt::Literals::StringLiterals;

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(u"380"_s);
    m_pProgress = new CTextProgressCtrl(this);
    m_pProgress->setObjectName(u"1017"_s);
    resize(500, 30);
    m_pProgress->setGeometry(0, 0, 500, 30);
}

void CProgressDlg::Begin(int steps)
{
    show();
    move(theApp.g_nScreenWidth / 2 - 250, theApp.g_nScreenHeight / 2);
    resize(500, 30);
    m_pProgress->setGeometry(0, 0, 500, 30);
    m_pProgress->SetRange(0, steps);
    m_pProgress->SetBkColour(theApp.g_nTextBackColor);
    m_pProgress->SetTextColour(theApp.g_nTextColor);
}

void CProgressDlg::Step(int done)
{
    m_pProgress->SetPos(done);
    // The position is read back after SetPos has clamped it, so the figure stays within 0 to 100:
    // 3 of 8 steps gives 300 / 8 = 37%. An empty range shows 100%.
    const qint64 steps = qint64(m_pProgress->RangeUpper()) - m_pProgress->RangeLower();
    const qint64 reached = qint64(m_pProgress->GetPos()) - m_pProgress->RangeLower();
    const int percent = steps > 0 ? static_cast<int>(reached * 100 / steps) : 100;
    m_pProgress->SetWindowText(QString::number(percent) + u'%');
}
