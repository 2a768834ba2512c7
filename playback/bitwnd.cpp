/*
 * Shows one frame of a picture strip and lets the mouse pick which. Enter, leave, press and
 * release set m_nFrame and ask for a repaint, and paintEvent draws that frame over black. m_bDown
 * is the latch of a toggle and outlives the click, so the hover and leave handlers consult it too.
 * Button events and moves end in Forward, which hands them to the parent if that is switched on.
 */
#include "playback/bitwnd.h"

#include "playback/bititem.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

CBitWnd::CBitWnd(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    resize(0, 0);
}

CBitWnd::~CBitWnd() = default;

void CBitWnd::SetBitmap(const QString& resource, int frameWidth, int frameHeight)
{
    TakeItem(new CBitItem(resource, frameWidth, frameHeight), true);
}

void CBitWnd::SetItem(CBitItem* item)
{
    if (m_pItem)
        return;
    TakeItem(item, false);
}

void CBitWnd::TakeItem(CBitItem* item, bool owned)
{
    m_pOwnedItem.reset(owned ? item : nullptr);
    m_pItem = item;
    setGeometry(0, 0, item ? item->FrameWidth() : 0, item ? item->FrameHeight() : 0);
    update();
}

int CBitWnd::Frames() const
{
    return m_pItem ? m_pItem->FrameCount() : 0;
}

void CBitWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_pItem) {
        const QPoint origin(0, 0);
        m_pItem->DrawFrame(painter, m_nFrame, false, &origin);
    }
}

void CBitWnd::enterEvent(QEnterEvent*)
{
    // A latched toggle stays on its pressed frame under the mouse; a strip of one frame has no
    // hover picture and stays on 0.
    m_nFrame = m_bDown ? 2 : (Frames() > 1 ? 1 : 0);
    update();
}

void CBitWnd::leaveEvent(QEvent*)
{
    m_nFrame = Frames() < 2 ? 0 : (m_bDown ? 2 : 0);
    update();
}

void CBitWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        Forward(event);
        return;
    }
    // m_bDown still holds the state before this press, so a latched toggle goes back to frame 0
    // here.
    m_nFrame = m_bDown ? 0 : (Frames() > 2 ? 2 : 0);
    if (m_bToggle)
        m_bDown = !m_bDown;
    update();
    if (m_bNotifyOnPress)
        emit clicked();
    Forward(event);
}

void CBitWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        Forward(event);
        return;
    }
    if (!m_bDown) {
        m_nFrame = Frames() > 1 ? 1 : 0;
        update();
    }
    if (!m_bNotifyOnPress)
        emit clicked();
    Forward(event);
}

void CBitWnd::mouseMoveEvent(QMouseEvent* event)
{
    Forward(event);
}

void CBitWnd::Forward(QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (!m_bForwardMouse || !parent)
        return;
    // The copy carries parent coordinates, as the parent reads position() as its own.
    QMouseEvent moved(event->type(), mapTo(parent, event->position().toPoint()),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers());
    QCoreApplication::sendEvent(parent, &moved);
}
