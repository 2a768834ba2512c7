/*
 * Keeps a position within a range and paints it as a filled width under a centred text. The
 * setters go through Refresh, which paints synchronously, so they skip it where nothing visible
 * would change.
 */
#include "core/ui/textprogressctrl.h"

#include "core/ui/uitext.h"

#include <QPainter>

#include <algorithm>

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent)
    : QWidget(parent), m_bkColour(palette().color(QPalette::Base)),
      m_textColour(palette().color(QPalette::Text))
{
}

void CTextProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    // An upper bound below the lower one is raised to it, which gives an empty range and keeps the
    // clamp bounds in order.
    m_nUpper = std::max(lower, upper);
    m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
    Refresh();
}

int CTextProgressCtrl::SetPos(int pos)
{
    const int previous = m_nPos;
    const int filledBefore = FilledWidth();
    m_nPos = std::clamp(pos, m_nLower, m_nUpper);
    // Steps smaller than a pixel cost no repaint: with 10000 steps on a 500 pixel bar, only every
    // twentieth changes the width.
    if (FilledWidth() != filledBefore)
        Refresh();
    return previous;
}

void CTextProgressCtrl::SetBkColour(int colorRef)
{
    m_bkColour = ColorRefToColor(colorRef);
    Refresh();
}

void CTextProgressCtrl::SetTextColour(int colorRef)
{
    m_textColour = ColorRefToColor(colorRef);
    Refresh();
}

void CTextProgressCtrl::SetWindowText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Refresh();
}

int CTextProgressCtrl::FilledWidth() const
{
    // 64-bit arithmetic keeps the span and the product from overflowing. Position 3 of 0 to 8 on a
    // 500 pixel bar fills 1500 / 8 = 187 pixels.
    const qint64 span = qint64(m_nUpper) - m_nLower;
    if (span <= 0)
        return 0;
    return static_cast<int>((qint64(m_nPos) - m_nLower) * width() / span);
}

void CTextProgressCtrl::Refresh()
{
    // Painted now, not at the next turn of the event loop, which a long job holds up.
    if (isVisible())
        repaint();
}

void CTextProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_bkColour);
    painter.fillRect(QRect(0, 0, FilledWidth(), height()), palette().color(QPalette::Highlight));
    painter.setPen(m_textColour);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
