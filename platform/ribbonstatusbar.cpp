#include "platform/ribbonstatusbar.h"

#include "platform/ribbonbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// A press on a slider's track puts the thumb there, as on a ribbon, instead of stepping a page
// towards it; the thumb can be dragged on from there.
class CTrackJumpStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton | Qt::MiddleButton;
        if (hint == SH_Slider_PageSetButtons)
            return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // The looks give every colour group the same colours, so a disabled slider would be drawn
    // as an enabled one: it is drawn grey and faint.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override
    {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider || (option->state & State_Enabled)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider greyed(*slider);
        const QColor highlight = greyed.palette.color(QPalette::Highlight);
        const int grey = qGray(highlight.rgb());
        greyed.palette.setColor(QPalette::Highlight, QColor(grey, grey, grey));
        painter->save();
        painter->setOpacity(0.4);
        QProxyStyle::drawComplexControl(control, &greyed, painter, widget);
        painter->restore();
    }
};

} // namespace

CRibbonStatusBar::CRibbonStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(u"RibbonStatusBar"_s);
    setSizeGripEnabled(false);
    auto* row = new QWidget(this);
    m_pRow = new QHBoxLayout(row);
    m_pRow->setContentsMargins(4, 0, 4, 0);
    m_pRow->setSpacing(4);
    m_pRow->addStretch(1);
    // A permanent row: a status tip of a hovered button (toolbars of the panes have them) would
    // otherwise hide every field of the bar while it shows.
    addPermanentWidget(row, 1);
}

void CRibbonStatusBar::Add(int id, QWidget* element, const QString& label)
{
    element->setProperty("ribbonId", id);
    element->setProperty("ribbonLabel", label);
    // Like the ribbon's, the bar's buttons and sliders never take the keyboard: the arrows
    // would move the volume while the learner seeks.
    element->setFocusPolicy(Qt::NoFocus);
    element->setAccessibleName(label);
    // The stretch stays last, so elements line up from the left.
    m_pRow->insertWidget(m_pRow->count() - 1, element);
    m_elements.insert(id, element);
    m_order.append(id);
}

void CRibbonStatusBar::AddTextPane(int id, const QString& label)
{
    auto* pane = new QLabel(this);
    pane->setMinimumWidth(80);
    Add(id, pane, label);
}

void CRibbonStatusBar::AddButton(int id, const QIcon& icon, const QString& label)
{
    auto* button = new QToolButton(this);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    button->setIconSize(QSize(size, size));
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
    Add(id, button, label);
}

void CRibbonStatusBar::AddSlider(int id, int width, int minimum, int maximum, int position)
{
    if (!m_pSliderStyle) {
        m_pSliderStyle = new CTrackJumpStyle;
        m_pSliderStyle->setParent(this);
    }
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setStyle(m_pSliderStyle);
    slider->setFixedWidth(width);
    slider->setRange(minimum, maximum);
    slider->setValue(position);
    // The press has put the thumb under the mouse: the command goes out at once, and again for
    // each move of a drag.
    connect(slider, &QSlider::sliderPressed, this, [this, id] { emit commandTriggered(id); });
    connect(slider, &QSlider::sliderMoved, this, [this, id] { emit commandTriggered(id); });
    connect(slider, &QSlider::actionTriggered, this, [this, id](int action) {
        // Keys and the wheel move the slider without a press; the new value is set after this
        // signal, so the command goes out once it is.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            QMetaObject::invokeMethod(
                this, [this, id] { emit commandTriggered(id); }, Qt::QueuedConnection);
    });
    Add(id, slider, QString());
}

void CRibbonStatusBar::AddSeparator()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    m_pRow->insertWidget(m_pRow->count() - 1, line);
    if (!m_order.isEmpty())
        m_separatorAfter.append(m_order.last());
}

QWidget* CRibbonStatusBar::FindElement(int id) const
{
    return m_elements.value(id);
}

QSlider* CRibbonStatusBar::FindSlider(int id) const
{
    return qobject_cast<QSlider*>(FindElement(id));
}

bool CRibbonStatusBar::HasSeparatorAfter(int id) const
{
    return m_separatorAfter.contains(id);
}

void CRibbonStatusBar::SetElementText(int id, const QString& text)
{
    QWidget* w = FindElement(id);
    if (!w)
        return;
    const int before = w->sizeHint().width();
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QToolButton*>(w))
        button->setText(text);
    // Only a text of another width can change what the row holds; the play time and the
    // sentence count are set every tick.
    if (w->sizeHint().width() != before)
        FitRow();
}

void CRibbonStatusBar::FitRow()
{
    QWidget* row = m_pRow->parentWidget();
    // Before the bar is laid out its width says nothing.
    if (!isVisible() || !row)
        return;
    bool changed = !m_roomHidden.isEmpty();
    for (QWidget* element : std::as_const(m_roomHidden))
        element->show();
    m_roomHidden.clear();
    // Only the text panes can be narrower than they would be; the other elements keep their
    // width. So the row's preferred width is what it needs for every text whole, and its
    // minimum (the window's) never grows.
    m_pRow->invalidate();
    for (int i = m_pRow->count() - 1; i >= 0 && m_pRow->sizeHint().width() > row->width(); --i) {
        QWidget* element = m_pRow->itemAt(i)->widget();
        if (!element || element->isHidden() || qobject_cast<QLabel*>(element))
            continue;
        element->hide();
        m_roomHidden.append(element);
        m_pRow->invalidate();
        changed = true;
    }
    if (changed)
        m_pRow->activate();
}

void CRibbonStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    FitRow();
}

void CRibbonStatusBar::showEvent(QShowEvent* event)
{
    QStatusBar::showEvent(event);
    FitRow();
}

QString CRibbonStatusBar::ElementText(int id) const
{
    QWidget* w = FindElement(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QToolButton*>(w))
        return button->text();
    return {};
}

void CRibbonStatusBar::SetElementToolTip(int id, const QString& tooltip)
{
    if (QWidget* w = FindElement(id)) {
        w->setProperty("ribbonToolTip", tooltip);
        w->setToolTip(ToolTipPart(tooltip));
    }
}

QString CRibbonStatusBar::ElementToolTip(int id) const
{
    QWidget* w = FindElement(id);
    return w ? w->property("ribbonToolTip").toString() : QString();
}

QString CRibbonStatusBar::ElementLabel(int id) const
{
    QWidget* w = FindElement(id);
    return w ? w->property("ribbonLabel").toString() : QString();
}
