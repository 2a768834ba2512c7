/*
 * Draws each button icon from plain shapes on a transparent square pixmap, with no image files
 * involved. All shapes share one inset box and one pen whose measures scale with the requested
 * size; each case then recolours or thickens the pen before stroking, or fills a path instead. The
 * finished pixmap becomes the icon.
 */
#include "vocabulary/wordicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon MakeWordIcon(WordIcon kind, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal m = s * 0.18; // margin
    const QRectF box(m, m, s - 2 * m, s - 2 * m);
    const QColor blue(30, 100, 190);
    const QColor green(20, 140, 60);
    const QColor red(200, 40, 40);
    // The floor of 1.5 keeps small icons visible: size 10 would give a width of 1.0, while size 20
    // gives 2.0.
    QPen pen(blue, qMax(1.5, s / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    switch (kind) {
    case WordIcon::Previous:
    case WordIcon::Next: {
        const bool next = kind == WordIcon::Next;
        QPainterPath arrow;
        // One triangle serves both directions: the flat side and the tip swap edges.
        arrow.moveTo(next ? box.left() : box.right(), box.top());
        arrow.lineTo(next ? box.right() : box.left(), box.center().y());
        arrow.lineTo(next ? box.left() : box.right(), box.bottom());
        arrow.closeSubpath();
        p.fillPath(arrow, blue);
        break;
    }
    case WordIcon::OnlineDict:
        p.setPen(pen);
        p.drawEllipse(box);
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        // The half-width ellipse and the line across make the circle a globe.
        p.drawEllipse(
            QRectF(box.center().x() - box.width() / 4, box.top(), box.width() / 2, box.height()));
        break;
    case WordIcon::LocalDict:
        pen.setColor(green);
        p.setPen(pen);
        p.drawRect(box);
        p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        break;
    case WordIcon::SaveWord:
        pen.setColor(green);
        pen.setWidthF(s / 6.0);
        p.setPen(pen);
        p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    case WordIcon::DeleteWord:
        pen.setColor(red);
        pen.setWidthF(s / 6.0);
        p.setPen(pen);
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    case WordIcon::Close:
        pen.setColor(red);
        pen.setWidthF(s / 7.0);
        p.setPen(pen);
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        break;
    }
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}
