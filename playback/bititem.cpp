/*
 * Loads or renders a picture, measures it in device-independent pixels and divides it into frames
 * along its longer side. Callers give logical rectangles, and SourceRect turns them into picture
 * pixels just before painting. A strip may hold a second pixmap, the working copy: Draw shows it
 * and CopyFrameFrom paints into it, while DrawFrame reads the original, from which
 * RestoreWorkingCopy can renew the copy.
 */
#include "playback/bititem.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <algorithm>

namespace {

// Starts at 1.0, so the result is usable even with no screen in the list.
qreal HighestPixelRatio()
{
    qreal ratio = 1.0;
    for (const QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

QPixmap LoadPicture(const QString& resource, QSize logicalSize, qreal ratio)
{
    if (resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return CBitItem::RenderSvg(file.readAll(), logicalSize, ratio);
    }
    if (ratio <= 0)
        ratio = HighestPixelRatio();
    QPixmap pixmap(resource);
    // A logical size of 100 x 20 at ratio 2 becomes 200 x 40 pixels, and the ratio set afterwards
    // makes it measure 100 x 20 again. Without a logical size the pixmap keeps the size and ratio
    // it was loaded with.
    if (!logicalSize.isEmpty() && !pixmap.isNull())
        pixmap = pixmap.scaled(logicalSize * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!pixmap.isNull() && !logicalSize.isEmpty())
        pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QPixmap CBitItem::RenderSvg(const QByteArray& svg, QSize logicalSize, qreal ratio)
{
    if (ratio <= 0)
        ratio = HighestPixelRatio();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    if (logicalSize.isEmpty())
        logicalSize = renderer.defaultSize();
    if (logicalSize.isEmpty())
        return {};
    QPixmap pixmap(logicalSize * ratio);
    // A new pixmap's contents are undefined, so it is cleared before the drawing goes over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Painted in raw pixels while the pixmap's ratio is still 1. Setting the ratio before the
    // painter starts would scale this rectangle a second time.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

CBitItem::CBitItem(const QString& resource, int frameWidth, int frameHeight, bool workingCopy,
                   QSize logicalSize, qreal devicePixelRatio)
    : m_pixmap(LoadPicture(resource, logicalSize, devicePixelRatio)), m_bWorkingCopy(workingCopy)
{
    Init(frameWidth, frameHeight);
}

CBitItem::CBitItem(const QPixmap& pixmap, int frameWidth, int frameHeight, bool workingCopy)
    : m_pixmap(pixmap), m_bWorkingCopy(workingCopy)
{
    Init(frameWidth, frameHeight);
}

// Needs m_pixmap and m_bWorkingCopy already set. A 310 x 40 picture with frame width 60 and height
// 0 gives five frames of 60 x 40; the last 10 columns belong to no frame. A square picture counts
// as horizontal.
void CBitItem::Init(int frameWidth, int frameHeight)
{
    m_size = m_pixmap.isNull() ? QSize() : m_pixmap.deviceIndependentSize().toSize();
    if (m_bWorkingCopy)
        m_copy = m_pixmap.copy();
    m_bVertical = m_size.width() < m_size.height();
    m_nFrameWidth = frameWidth > 0 ? frameWidth : m_size.width();
    m_nFrameHeight = frameHeight > 0 ? frameHeight : m_size.height();
    // A picture that did not load is one empty frame, never a division by zero.
    m_nFrameCount = 1;
    if (m_nFrameWidth > 0 && m_nFrameHeight > 0) {
        const int count =
            m_bVertical ? m_size.height() / m_nFrameHeight : m_size.width() / m_nFrameWidth;
        m_nFrameCount = std::max(1, count);
    }
}

QRectF CBitItem::SourceRect(const QRectF& logical) const
{
    // The working copy comes from m_pixmap.copy() and has the same ratio, so this serves both
    // pixmaps.
    const qreal ratio = m_pixmap.devicePixelRatio();
    return {logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
            logical.height() * ratio};
}

// On false `rect` is left untouched. In a horizontal strip with frames 60 wide, frame 2 starts at
// x = 120, plus the origin when that is wanted.
bool CBitItem::GetFrameRect(QRect* rect, int n, bool withoutOrigin, const QPoint* origin) const
{
    if (n < 0 || n >= m_nFrameCount)
        return false;
    QPoint at = m_bVertical ? QPoint(0, n * m_nFrameHeight) : QPoint(n * m_nFrameWidth, 0);
    if (!withoutOrigin)
        at += origin ? *origin : m_origin;
    *rect = QRect(at, QSize(m_nFrameWidth, m_nFrameHeight));
    return true;
}

bool CBitItem::DrawFrame(QPainter& painter, int n, bool atFramePosition, const QPoint* origin) const
{
    QRect source;
    // Asked for without the origin, because this rectangle addresses the picture and not the
    // target.
    if (IsNull() || !GetFrameRect(&source, n, true))
        return false;
    QPoint at = origin ? *origin : m_origin;
    if (atFramePosition)
        at += source.topLeft();
    painter.drawPixmap(QRectF(at, source.size()), m_pixmap, SourceRect(source));
    return true;
}

bool CBitItem::Draw(QPainter& painter, int x, int y, int width, int height, int sx, int sy,
                    bool stretch, bool centre) const
{
    if (IsNull())
        return false;
    const QPixmap& picture = Pixmap();
    if (width == 0)
        width = m_size.width();
    if (height == 0)
        height = m_size.height();
    // Centring replaces the x and y passed in: a picture 100 wide in an area of 200 lands at x =
    // 50, and one wider than the area starts at 0.
    if (centre) {
        x = width < m_size.width() ? 0 : (width - m_size.width()) / 2;
        y = height < m_size.height() ? 0 : (height - m_size.height()) / 2;
    }
    if (stretch) {
        // A positive x or y keeps the picture's own size in that direction, so a centred picture
        // shrinks where the area is smaller but is not enlarged.
        if (x > 0)
            width = m_size.width();
        if (y > 0)
            height = m_size.height();
        const QRectF source(sx, sy, m_size.width(), m_size.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawPixmap(QRectF(x, y, width, height), picture, SourceRect(source));
        painter.restore();
        return true;
    }
    // A plain copy: only the part of the area that the picture covers.
    const QRect wanted(sx, sy, width, height);
    // With sx = -10, width 50 and a picture 100 wide, columns 0 to 39 are covered and the target
    // moves right by 10. The cut keeps the copy at its natural scale.
    const QRect covered = wanted & QRect(QPoint(0, 0), m_size);
    // Nothing to copy still counts as success; false is kept for a picture that did not load.
    if (covered.isEmpty())
        return true;
    const QPoint target(x + covered.x() - sx, y + covered.y() - sy);
    painter.drawPixmap(QRectF(target, covered.size()), picture, SourceRect(covered));
    return true;
}

bool CBitItem::DrawInRect(QPainter& painter, const QRect& rect, int sx, int sy, bool stretch,
                          bool centre) const
{
    return Draw(painter, rect.left(), rect.top(), rect.width(), rect.height(), sx, sy, stretch,
                centre);
}

bool CBitItem::HitTest(const QPoint& point, const QPoint* origin) const
{
    QRect frame;
    return GetFrameRect(&frame, 0, false, origin) && frame.contains(point);
}

void CBitItem::GetBitmapRect(QRect* rect, const QPoint* origin) const
{
    *rect = QRect(origin ? *origin : m_origin, m_size);
}

bool CBitItem::RestoreWorkingCopy()
{
    if (!m_bWorkingCopy)
        return false;
    // copy() makes a separate pixmap, so painting on the working copy leaves m_pixmap as it was.
    m_copy = m_pixmap.copy();
    return true;
}

bool CBitItem::CopyFrameFrom(const CBitItem& other, int n)
{
    QRect source;
    // Refusing a source with a working copy also rules out copying a strip into itself.
    if (!m_bWorkingCopy || other.m_bWorkingCopy || m_copy.isNull() ||
        !other.GetFrameRect(&source, n, true))
        return false;
    // The direction is this strip's and the step is the other's frame size, so a vertical strip
    // can take frames from a horizontal one.
    const QPoint at =
        m_bVertical ? QPoint(0, n * other.m_nFrameHeight) : QPoint(n * other.m_nFrameWidth, 0);
    QPainter painter(&m_copy);
    // Source mode replaces the old pixels, alpha included; the default mode would let the old
    // frame show through transparent parts.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(QRectF(at, source.size()), other.m_pixmap, other.SourceRect(source));
    return true;
}
