#include "playback/playerpane.h"

#include "core/velmora.h"
#include "playback/playerdlg.h"

#include <QContextMenuEvent>
#include <QEvent>

CPlayerPane::CPlayerPane(QWidget* parent) : QDockWidget(parent)
{
    // The player window sits in a host of its own, placed by hand: before the fill flag it
    // keeps its first size, and from full screen it comes back into the host.
    m_pHost = new QWidget(this);
    m_pHost->setObjectName(QStringLiteral("playerhost"));
    QPalette black = m_pHost->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_pHost->setPalette(black);
    m_pHost->setAutoFillBackground(true);
    m_pHost->installEventFilter(this);
    setWidget(m_pHost);

    m_pPlayerDlg = new CPlayerDlg(m_pHost);
    m_pPlayerDlg->setGeometry(0, 0, 500, 500);
    m_pPlayerDlg->show();
}

CPlayerPane::~CPlayerPane()
{
    // In full screen the player window is a window of its own, no longer deleted with the host.
    if (m_pPlayerDlg && m_pPlayerDlg->parentWidget() != m_pHost)
        delete m_pPlayerDlg.data();
}

CPlayerDlg& CPlayerPane::PlayerDlg()
{
    return *m_pPlayerDlg;
}

void CPlayerPane::ApplyFill()
{
    if (FlagOn(theApp.g_strPlayerPaneFill) && m_pPlayerDlg->parentWidget() == m_pHost)
        m_pPlayerDlg->setGeometry(m_pHost->rect());
}

bool CPlayerPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pHost && event->type() == QEvent::Resize)
        ApplyFill();
    return QDockWidget::eventFilter(watched, event);
}

void CPlayerPane::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted here, so the main window's pane menu never shows for this pane.
    event->accept();
}
