#include "mainframe/mycaptionbar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

CMyCaptionBar::CMyCaptionBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(u"CaptionBar"_s);
    setProperty("controlId", kControlId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(8);
    m_pIcon = new QLabel(this);
    m_pText = new QLabel(this);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pText->setTextFormat(Qt::PlainText);
    layout->addWidget(m_pIcon);
    layout->addWidget(m_pText, 1);
    SetBarTextColor(m_textColor);
}

void CMyCaptionBar::SetText(const QString& text)
{
    m_pText->setText(text);
}

QString CMyCaptionBar::Text() const
{
    return m_pText->text();
}

void CMyCaptionBar::SetIcon(const QIcon& icon)
{
    m_icon = icon;
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_pIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(size, size));
    m_pIcon->setVisible(!icon.isNull());
}

void CMyCaptionBar::SetBarTextColor(const QColor& color)
{
    m_textColor = color;
    QPalette palette = m_pText->palette();
    palette.setColor(QPalette::WindowText, color);
    m_pText->setPalette(palette);
    update();
}

void CMyCaptionBar::SetBarBackColor(const QColor& color)
{
    m_backColor = color;
    update();
}

void CMyCaptionBar::paintEvent(QPaintEvent*)
{
    // One flat colour over the whole bar, so the message kind reads at a glance.
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
}
