/*
 * A slider painted from two picture strips, one up to the far edge of the thumb and one beyond it,
 * with the thumb as a window of its own. ChannelRect is the shared measure: ThumbWindowRect turns
 * the slider position into a place on it, and PositionFromPoint turns a mouse point back into a
 * position. Dragging moves the slider position, and releasing the left button sets the value and
 * leaves a seek request in theApp. The tool tip shows the play time under the pointer.
 */
#include "playback/bitslider.h"

#include "core/velmora.h"
#include "playback/bititem.h"
#include "playback/bitwnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

CBitSlider::CBitSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    // Moves without a pressed button must arrive too, as they keep the time tip up to date.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CBitSlider::~CBitSlider() = default;

void CBitSlider::SetChannelBitmaps(const QString& rightResource, const QString& leftResource)
{
    TakeChannel(new CBitItem(rightResource, 0, 0), new CBitItem(leftResource, 0, 0), true);
}

void CBitSlider::SetChannelItems(CBitItem* right, CBitItem* left)
{
    // The caller keeps ownership of both items and must keep them alive while the slider uses
    // them. If either is null, the present pair stays.
    if (right && left)
        TakeChannel(right, left, false);
}

void CBitSlider::TakeChannel(CBitItem* right, CBitItem* left, bool owned)
{
    // Resetting frees a pair made for an earlier call; borrowed items are held only through the
    // plain pointers.
    m_pOwnedRight.reset(owned ? right : nullptr);
    m_pOwnedLeft.reset(owned ? left : nullptr);
    m_pRight = right;
    m_pLeft = left;
    resize(left->FrameWidth(), left->FrameHeight());
    update();
}

void CBitSlider::SetThumbBitmap(const QString& resource, int frameWidth, int frameHeight)
{
    // The first thumb stays for good, so the item is created only once it is sure to be used.
    if (!m_pThumb)
        MakeThumb(new CBitItem(resource, frameWidth, frameHeight), true);
}

void CBitSlider::SetThumbItem(CBitItem* item)
{
    if (!m_pThumb && item)
        MakeThumb(item, false);
}

void CBitSlider::MakeThumb(CBitItem* item, bool owned)
{
    if (owned)
        m_pOwnedThumb.reset(item);
    m_pThumb = new CBitWnd(this);
    m_pThumb->SetItem(item);
    m_pThumb->SetForwardMouse(true);
    m_pThumb->setCursor(cursor());
    m_pThumb->show();
    UpdateTimeTip();
}

void CBitSlider::SetCursor(const QCursor& shape)
{
    setCursor(shape);
    if (m_pThumb)
        m_pThumb->setCursor(shape);
}

QRect CBitSlider::ChannelRect() const
{
    // The thumb's centre runs from half a thumb in from one end to half a thumb from the other.
    if (orientation() == Qt::Horizontal) {
        const int tw = m_pThumb ? m_pThumb->width() : 0;
        // A slider 320 wide with a thumb of 20 has a channel of 300 starting at x = 10. Without a
        // thumb the channel is the whole widget.
        return QRect(tw / 2, 0, std::max(0, width() - tw), height());
    }
    const int th = m_pThumb ? m_pThumb->height() : 0;
    return QRect(0, th / 2, width(), std::max(0, height() - th));
}

QRect CBitSlider::ThumbWindowRect() const
{
    if (!m_pThumb)
        return {};
    const QRect channel = ChannelRect();
    // At least 1, so an empty range does not divide by zero.
    const qint64 span = std::max(1, maximum() - minimum());
    const qint64 offset = qint64(sliderPosition() - minimum());
    if (orientation() == Qt::Horizontal) {
        // Position 5000 of 0..10000 on a 300-pixel channel starting at 10 puts the centre at 160,
        // and a thumb 20 wide at x = 150. The 64-bit offset keeps the product from overflowing.
        const int centre = channel.left() + int(offset * channel.width() / span);
        return QRect(centre - m_pThumb->width() / 2, m_nThumbMargin, m_pThumb->width(),
                     m_pThumb->height());
    }
    const int centre = channel.top() + int(offset * channel.height() / span);
    return QRect(m_nThumbMargin, centre - m_pThumb->height() / 2, m_pThumb->width(),
                 m_pThumb->height());
}

int CBitSlider::Along(const QPoint& pos) const
{
    const QRect channel = ChannelRect();
    // May be negative or past the channel's end; callers clamp it.
    return orientation() == Qt::Horizontal ? pos.x() - channel.left() : pos.y() - channel.top();
}

int CBitSlider::PositionFromPoint(const QPoint& pos) const
{
    const QRect channel = ChannelRect();
    const int length = orientation() == Qt::Horizontal ? channel.width() : channel.height();
    if (length <= 0)
        return minimum();
    // Rounded up, so the middle of a 300-pixel channel of 0..10000 is 5000.
    const qint64 span = qint64(maximum()) - minimum();
    const qint64 along = std::clamp<qint64>(Along(pos), 0, length);
    // Rounding up also offsets the rounding down in ThumbWindowRect: pixel 1 of 300 gives 34 of
    // 10000, which maps back to pixel 1, while 33 would fall to pixel 0.
    return minimum() + int((along * span + length - 1) / length);
}

void CBitSlider::UpdateTimeTip(const QPoint& pos)
{
    const qint64 length = theApp.g_nMediaLength;
    const QRect channel = ChannelRect();
    const int extent = orientation() == Qt::Horizontal ? channel.width() : channel.height();
    // With too short a length or no channel, the earlier tip text stays.
    if (length < 1000 || extent <= 0)
        return;
    const qint64 along = std::clamp<qint64>(Along(pos), 0, extent);
    // The time follows the pointer, not the slider's value: pixel 150 of 300 with a length of
    // 240000 gives 120000.
    m_strTimeTip = CVelmoraApp::FormatPlayTime(along * length / extent);
    setToolTip(m_strTimeTip);
    if (m_pThumb)
        m_pThumb->setToolTip(m_strTimeTip);
    // Shown at once only under the pointer; otherwise the text just waits for the next hover.
    if (underMouse() || (m_pThumb && m_pThumb->underMouse()))
        QToolTip::showText(mapToGlobal(pos), m_strTimeTip, this);
}

void CBitSlider::UpdateTimeTip()
{
    UpdateTimeTip(mapFromGlobal(QCursor::pos()));
}

void CBitSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // WA_OpaquePaintEvent promises that every pixel is painted, and the strips may be missing or
    // too small to cover the widget.
    painter.fillRect(rect(), Qt::black);
    if (!m_pThumb || !m_pLeft || !m_pRight)
        return;
    const QRect thumb = ThumbWindowRect();
    const QRect client = rect();
    // Both strips span the whole channel, so each part shows its own picture's columns there.
    if (orientation() == Qt::Horizontal) {
        // With the thumb at 150 to 169 on a 320-pixel slider, the left strip fills columns 0 to
        // 169 and the right strip continues with its own column 170.
        m_pLeft->Draw(painter, 0, 0, thumb.right() + 1, client.height(), 0, 0);
        const int from = thumb.right() + 1;
        m_pRight->Draw(painter, from, 0, client.width() - from, client.height(), from, 0);
    } else {
        m_pLeft->Draw(painter, 0, 0, client.width(), thumb.bottom() + 1, 0, 0);
        const int from = thumb.bottom() + 1;
        m_pRight->Draw(painter, 0, from, client.width(), client.height() - from, 0, from);
    }
    // The thumb window is moved from here, so a repaint after any change of position or size
    // brings it along.
    if (m_pThumb->geometry() != thumb)
        m_pThumb->setGeometry(thumb);
}

void CBitSlider::mousePressEvent(QMouseEvent* event)
{
    // A press starts a drag only on the thumb; a click elsewhere seeks on release.
    m_bDragging = event->button() == Qt::LeftButton && m_pThumb &&
                  m_pThumb->geometry().contains(event->position().toPoint());
    // While the slider is down, setSliderPosition reports the drag through sliderMoved.
    if (m_bDragging)
        setSliderDown(true);
    event->accept();
}

void CBitSlider::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        setSliderPosition(PositionFromPoint(pos));
        update();
    }
    UpdateTimeTip(pos);
    event->accept();
}

void CBitSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int position = PositionFromPoint(pos);
    m_bDragging = false;
    setSliderDown(false);
    // Sets the release point for a drag and for a plain click alike.
    setValue(position);
    // Written on each left release, even when the value stays the same and setValue emits no
    // valueChanged.
    theApp.g_nSeekRequestPos = position;
    update();
    UpdateTimeTip(pos);
    event->accept();
}

void CBitSlider::wheelEvent(QWheelEvent* event)
{
    // Accepted without calling QSlider, so the wheel neither changes the value nor passes on to
    // the parent.
    event->accept();
}
