/*
 * Draws a push button by hand: the setters store a colour and schedule a repaint, and paintEvent
 * layers fill, edge and caption from that state.
 */
#include "core/ui/mybutton.h"

#include <QPainter>
#include <qdrawutil.h>

CMyButton::CMyButton(QWidget* parent) : CMyButton(QString(), parent) {}

CMyButton::CMyButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    m_fillColor = palette().color(QPalette::Button);
}

void CMyButton::SetTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void CMyButton::SetFillColor(const QColor& color)
{
    m_fillColor = color;
    update();
}

void CMyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, m_fillColor);
    // An empty brush leaves the panel's inside unpainted, so the fill colour laid down above stays
    // visible.
    const QBrush noFill;
    qDrawWinPanel(&painter, r, palette(), isDown(), &noFill);
    painter.setPen(m_textColor);
    // The clip keeps a long caption off the two-pixel edge.
    painter.setClipRect(r.adjusted(2, 2, -2, -2));
    QString caption = text();
    caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption);
}
