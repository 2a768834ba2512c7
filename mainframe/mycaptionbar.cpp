#include "mainframe/mycaptionbar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

CMyCaptionBar::CMyCaptionBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(u"CaptionBar"_s);
    setProperty("controlId", kControlId);
    // The bar has no controls of its own: the mouse reaches what lies beneath it. The flag
    // keeps the X server from handing the bar's own window the clicks, the attribute keeps Qt
    // from handing them to the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowFlag(Qt::WindowTransparentForInput);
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
    // A longer text may need the wider place.
    if (isVisible())
        Place();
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

void CMyCaptionBar::FloatOver(QMainWindow* frame)
{
    m_pFrame = frame;
    // libvlc draws into a window of its own, which covers whatever the frame paints: the bar
    // needs one too, stacked above it. Its siblings (the ribbon, panes and views) stay as
    // they are.
    const bool siblingsStay = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    setAttribute(Qt::WA_NativeWindow);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, siblingsStay);
    frame->installEventFilter(this);
    Place();
}

void CMyCaptionBar::Place()
{
    if (!m_pFrame)
        return;
    QWidget* view = m_pFrame->centralWidget();
    if (view != m_pWatchedView) {
        if (m_pWatchedView)
            m_pWatchedView->removeEventFilter(this);
        m_pWatchedView = view;
        if (view)
            view->installEventFilter(this);
    }
    QRect area;
    // A pane across the whole width leaves the central view a sliver, where the message could
    // not be read, or no room at all, and the layout parks the view outside the frame: then
    // the bar spans the frame below the ribbon, over the pane.
    if (view && view->isVisible() && view->width() >= sizeHint().width() &&
        m_pFrame->rect().contains(view->geometry())) {
        area = view->geometry();
    } else {
        const QWidget* top = m_pFrame->menuWidget();
        const int y = top && top->isVisible() ? top->geometry().bottom() + 1 : 0;
        area = QRect(0, y, m_pFrame->width(), m_pFrame->height() - y);
    }
    setGeometry(area.x(), area.y(), area.width(), std::min(area.height(), sizeHint().height()));
    raise();
}

void CMyCaptionBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    Place();
}

bool CMyCaptionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pFrame && isVisible() && (watched == m_pFrame || watched == m_pWatchedView)) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ChildAdded:
            QMetaObject::invokeMethod(this, &CMyCaptionBar::Place, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CMyCaptionBar::paintEvent(QPaintEvent*)
{
    // One flat colour over the whole bar, so the message kind reads at a glance.
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
}
