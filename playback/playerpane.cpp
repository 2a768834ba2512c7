#include "playback/playerpane.h"

#include "core/velmora.h"
#include "playback/playerdlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMainWindow>

namespace {

// The pane's title bar while in full screen: nothing. A plain widget's size hint is -1 x -1,
// which the dock layout adds as the title's height and then asks the pane to be -1 high.
class CNoTitleBar : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

} // namespace

CPlayerPane::CPlayerPane(QWidget* parent, CManualClock* clock) : QDockWidget(parent)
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

    m_pPlayerDlg = new CPlayerDlg(m_pHost, clock);
    m_pPlayerDlg->setGeometry(0, 0, 500, 500);
    m_pPlayerDlg->show();
    if (auto* frame = qobject_cast<QMainWindow*>(parent)) {
        m_pPlayerDlg->SetFullScreenHost([this](bool on) { SetFullScreen(on); });
        frame->installEventFilter(this);
    }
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
    if ((m_bFullScreen || FlagOn(theApp.g_strPlayerPaneFill)) &&
        m_pPlayerDlg->parentWidget() == m_pHost)
        m_pPlayerDlg->setGeometry(m_pHost->rect());
}

void CPlayerPane::SetFullScreen(bool on)
{
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    if (!frame || on == m_bFullScreen)
        return;
    if (on) {
        m_savedLayout = frame->saveState();
        // A return from full screen the window manager has not reported yet still reads as full
        // screen: the window is then to go back to what the last return asked for.
        const bool returnUnreported = frame->windowState() & Qt::WindowFullScreen;
        if (!returnUnreported)
            m_savedWindowState = frame->windowState();
        m_savedPlayerGeometry = m_pPlayerDlg->geometry();
        m_hiddenForFullScreen.clear();
        for (QObject* child : frame->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || widget == this || widget->isWindow() || !widget->isVisibleTo(frame))
                continue;
            m_hiddenForFullScreen << widget;
            widget->hide();
        }
        m_pSavedTitleBar = titleBarWidget();
        setTitleBarWidget(new CNoTitleBar(this));
        m_bFullScreen = true;
        if (!returnUnreported)
            m_savedFrameGeometry = frame->geometry();
        frame->showFullScreen();
        ApplyFill();
        return;
    }
    m_bFullScreen = false;
    QWidget* empty = titleBarWidget();
    setTitleBarWidget(m_pSavedTitleBar);
    delete empty;
    for (const QPointer<QWidget>& widget : std::as_const(m_hiddenForFullScreen))
        if (widget)
            widget->show();
    m_hiddenForFullScreen.clear();
    frame->setWindowState(m_savedWindowState);
    if (!(m_savedWindowState & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        frame->setGeometry(m_savedFrameGeometry);
    frame->restoreState(m_savedLayout);
    if (FlagOn(theApp.g_strPlayerPaneFill))
        ApplyFill();
    else
        m_pPlayerDlg->setGeometry(m_savedPlayerGeometry);
}

bool CPlayerPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pHost && event->type() == QEvent::Resize)
        ApplyFill();
    // The window manager's close of the full-screen window returns to the pane.
    if (watched == parentWidget() && event->type() == QEvent::Close && m_bFullScreen &&
        event->spontaneous()) {
        event->ignore();
        m_pPlayerDlg->LeaveFullScreen();
        m_pPlayerDlg->HideControlStrip();
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void CPlayerPane::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted here, so the main window's pane menu never shows for this pane.
    event->accept();
}
