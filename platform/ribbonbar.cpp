/*
 * Builds a band of tabs, panels and controls from an XML description and lets the program reach
 * the controls by command number. LoadFromXml clears the band and reads it through ReadCategory,
 * ReadPanel and ReadElement, which fill m_panels and m_entries in reading order; the later lookups
 * and setters scan m_entries. What the user does leaves as commandTriggered with the number.
 * FitPanels moves panels that do not fit into popups behind a button. Tab index, stack page index
 * and category number are the same value, so the tabs and pages must stay in step.
 */
#include "platform/ribbonbar.h"

#include "platform/deferredicon.h"
#include "platform/facenames.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kSmallRows = 3;
constexpr int kRowHeight = 24;

// A missing attribute gives an empty string, which toInt turns into 0. Callers use that: a width
// of 0 leaves the control at its natural size.
QString Attr(const QXmlStreamReader& xml, QLatin1StringView name)
{
    return xml.attributes().value(name).toString();
}

// Selects the family's entry; a family the box does not list still shows as its text.
void ShowFamily(QFontComboBox* box, const QString& family)
{
    if (const int i = box->findText(family); i >= 0)
        box->setCurrentIndex(i);
    // The same entry again leaves a typed text in place: the text is set as well.
    box->setEditText(family);
    // A name longer than the narrow box shows its start.
    if (QLineEdit* edit = box->lineEdit())
        edit->setCursorPosition(0);
}

} // namespace

// Keeps what follows the last line break: "Open\nOpens a file" becomes "Opens a file". A text
// without a break comes back whole.
QString ToolTipPart(const QString& text)
{
    const qsizetype split = text.lastIndexOf(u'\n');
    return split < 0 ? text : text.mid(split + 1);
}

CRibbonBar::CRibbonBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"RibbonBar"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(u"RibbonTabRow"_s);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(4, 2, 4, 0);
    tabLayout->setSpacing(2);
    m_pTabs = new QTabBar(tabRow);
    m_pTabs->setObjectName(u"RibbonTabs"_s);
    m_pTabs->setDrawBase(false);
    m_pTabs->setExpanding(false);
    m_pTabs->setDocumentMode(true);
    m_pTabs->setFocusPolicy(Qt::NoFocus);
    tabLayout->addWidget(m_pTabs);
    tabLayout->addStretch(1);
    m_pTabRowTools = new QHBoxLayout;
    m_pTabRowTools->setSpacing(2);
    tabLayout->addLayout(m_pTabRowTools);
    outer->addWidget(tabRow);

    m_pStack = new QStackedWidget(this);
    m_pStack->setObjectName(u"RibbonPanels"_s);
    // FitPanels measures the stack's width, so the stack's own resizes are the ones to watch.
    m_pStack->installEventFilter(this);
    outer->addWidget(m_pStack);

    setAttribute(Qt::WA_StyledBackground, true);
    m_look = {QColor(0xdfe5ec), QColor(0xf7f9fb), QColor(0xc5ccd6),
              QColor(0x2a3440), QColor(0x2a3440), QColor(0xdce8f6)};
    ApplyStyleSheet();

    // Remembers where the keyboard was before a box of the band took it, to hand it back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Moves inside the band, and focus coming from another window, leave the remembered widget
        // alone; otherwise ReturnFocus could send the keyboard to the wrong place.
        if (now && Holds(now) && old && !Holds(old) && old->window() == window())
            m_lastOutsideFocus = old;
    });
    // As on a ribbon, a collapsed panel's popup closes once one of its elements gave a command.
    connect(this, &CRibbonBar::commandTriggered, this, [this] {
        for (const Panel& panel : std::as_const(m_panels))
            if (panel.popup && panel.popup->isVisible())
                panel.popup->hide();
    });

    // The tab bar drives the stack: code that wants another page changes the tab. An index without
    // a page, such as -1 for an empty bar, is ignored.
    connect(m_pTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index >= m_pStack->count())
            return;
        m_pStack->setCurrentIndex(index);
        emit categoryChanged(index);
    });
}

CRibbonBar::~CRibbonBar() = default;

void CRibbonBar::SetLookColors(const LookColors& colors)
{
    m_look = colors;
    ApplyStyleSheet();
}

void CRibbonBar::SetWindows7Look(bool on)
{
    m_bWindows7Look = on;
    ApplyStyleSheet();
}

void CRibbonBar::ApplyStyleSheet()
{
    const auto c = [](const QColor& color) { return color.name(); };
    const QString radius = m_bWindows7Look ? u"0px"_s : u"3px"_s;
    const QString panelTop = m_bWindows7Look ? u"none"_s : u"1px solid "_s + c(m_look.border);
    // The arguments fill %1 to %8 in the order they are passed, so a colour added in the middle
    // renumbers those behind it. The border colour appears twice, as %3 and inside %7.
    setStyleSheet(uR"(
        #RibbonBar { background: %1; border-bottom: 1px solid %3; }
        #RibbonTabRow { background: %1; }
        #RibbonPanels { background: %2; border-top: %7; }
        #RibbonPanelPopup { background: %2; border: 1px solid %3; }
        #RibbonPanels QLabel, #RibbonPanels QCheckBox, #RibbonPanelPopup QLabel,
            #RibbonPanelPopup QCheckBox { color: %4; }
        QTabBar#RibbonTabs::tab { padding: 4px 16px; margin-right: 2px; border: 1px solid transparent;
            border-bottom: none; color: %5; }
        QTabBar#RibbonTabs::tab:selected { background: %2; border-color: %3; color: %4;
            border-top-left-radius: %8; border-top-right-radius: %8; }
        QTabBar#RibbonTabs::tab:hover:!selected { background: %6; color: %4; }
        QLabel[ribbonPanelTitle="true"] { color: %4; }
        QFrame[ribbonSeparator="true"] { color: %3; }
        QToolButton { border: 1px solid transparent; border-radius: %8; padding: 1px 3px;
            color: %4; }
        #RibbonTabRow QToolButton { color: %5; }
        QToolButton:hover { background: %6; border-color: %3; color: %4; }
        QToolButton:checked { background: %6; border-color: %3; }
        QToolButton:disabled, #RibbonPanels QCheckBox:disabled,
            #RibbonPanelPopup QCheckBox:disabled { color: #9aa3ad; }
    )"_s.arg(c(m_look.tabRow), c(m_look.panels), c(m_look.border), c(m_look.text),
             c(m_look.tabText), c(m_look.hover), panelTop, radius));
    // The look's borders and paddings change the panels' widths.
    if (isVisible())
        FitPanels();
}

// The bar itself counts as held, and a null widget does not.
bool CRibbonBar::Holds(const QWidget* w) const
{
    // A popup is a window of its own, which isAncestorOf does not look through.
    for (; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

bool CRibbonBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pStack && event->type() == QEvent::Resize)
        FitPanels();
    // The event is passed on, so the stack still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Works out for each page which panels fit, collapsing from the last one leftwards. With room 500,
// margins of 8 and panels of 200, 200 and 250, the need is 658; if the third one's button is 60
// wide, collapsing it brings the need to 468 and the loop stops. With laidOut false, just the
// minimum widths are set and no panel moves.
void CRibbonBar::FitPanels(bool laidOut)
{
    const int room = m_pStack->contentsRect().width();
    for (int c = 0; c < m_pStack->count(); ++c) {
        QWidget* page = m_pStack->widget(c);
        const QMargins margins = page->layout()->contentsMargins();
        int need = margins.left() + margins.right();
        int least = need;
        QList<int> panels;
        // m_panels holds the panels of all categories in one list, so the page's own are picked
        // out by category. Their indexes are kept in reading order for the loop below.
        for (int i = 0; i < m_panels.size(); ++i) {
            const Panel& p = m_panels[i];
            if (p.category != c)
                continue;
            panels.append(i);
            // The size hint depends on the style sheet's borders and paddings, which a widget not
            // yet shown may not have received.
            p.button->ensurePolished();
            const int line = p.separator ? p.separator->sizeHint().width() : 0;
            least += line + p.button->sizeHint().width();
            if (laidOut) {
                p.content->ensurePolished();
                need += line + p.content->sizeHint().width();
            }
        }
        // Even a window narrower than every panel collapsed never squeezes the buttons.
        page->setMinimumWidth(least);
        if (!laidOut)
            continue;
        // The choice starts from all panels at full width, whatever their present state, so a
        // panel opens out again as soon as there is room.
        QList<bool> collapse(panels.size(), false);
        for (qsizetype k = panels.size() - 1; k >= 0 && need > room; --k) {
            const Panel& p = m_panels[panels[k]];
            // The button takes the place of the content, so just the difference is gained; the
            // separator line stays and still counts.
            need -= p.content->sizeHint().width() - p.button->sizeHint().width();
            collapse[k] = true;
        }
        for (qsizetype k = 0; k < panels.size(); ++k)
            SetCollapsed(m_panels[panels[k]], collapse[k]);
    }
}

void CRibbonBar::SetCollapsed(Panel& panel, bool collapsed)
{
    // Besides saving a needless move, this keeps the expanding branch from running before a first
    // collapse has made the popup.
    if (panel.collapsed == collapsed)
        return;
    panel.collapsed = collapsed;
    // The cast holds because ReadCategory gives each page a QHBoxLayout.
    auto* page = static_cast<QHBoxLayout*>(m_pStack->widget(panel.category)->layout());
    // The same widgets move between the band and the popup, so every element keeps its number,
    // its state and its connections.
    if (collapsed) {
        // Made at the first collapse: a window as wide as its panels never needs one.
        if (!panel.popup) {
            panel.popup = new QFrame(this, Qt::Popup);
            panel.popup->setObjectName(u"RibbonPanelPopup"_s);
            auto* popupLayout = new QVBoxLayout(panel.popup);
            popupLayout->setContentsMargins(1, 1, 1, 1);
        }
        page->removeWidget(panel.content);
        panel.popup->layout()->addWidget(panel.content);
    } else {
        panel.popup->hide();
        panel.popup->layout()->removeWidget(panel.content);
        // The button never leaves the page's layout, hidden or not, so its position marks where
        // the content belongs: directly before it.
        page->insertWidget(page->indexOf(panel.button), panel.content);
    }
    // Changing a widget's parent hides it, so the content has to be shown again after the move.
    panel.content->show();
    panel.button->setVisible(collapsed);
}

void CRibbonBar::OpenPanel(int index)
{
    Panel& panel = m_panels[index];
    // An expanded panel may have no popup yet, so this check must come before the popup is used.
    if (!panel.collapsed)
        return;
    // Sent before the popup is measured, so a text or state that a directly connected slot changes
    // still counts in its size.
    emit panelPopupAboutToShow();
    panel.popup->adjustSize();
    QPoint at = panel.button->mapToGlobal(QPoint(0, panel.button->height()));
    if (const QScreen* screen = panel.button->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last column inside the rectangle, hence the + 1. On a screen from
        // 0 to 1919, a popup 300 wide starts at 1620 at most. The std::max keeps the upper limit
        // from falling below the lower one, which std::clamp requires, when the popup is wider
        // than the screen.
        at.setX(std::clamp(at.x(), room.left(),
                           std::max(room.left(), room.right() + 1 - panel.popup->width())));
        // A popup that would run past the bottom opens upwards instead, its lower edge at the
        // button's top.
        if (at.y() + panel.popup->height() > room.bottom() + 1)
            at.setY(panel.button->mapToGlobal(QPoint(0, 0)).y() - panel.popup->height());
    }
    panel.popup->move(at);
    panel.popup->show();
}

QToolButton* CRibbonBar::MakePanelButton(QWidget* page, const QString& name, int panel)
{
    auto* button = new QToolButton(page);
    button->setText(name);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(kLargeIcon, kLargeIcon));
    button->setMinimumWidth(56);
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setProperty("ribbonPanelButton", name);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    button->setFocusPolicy(Qt::NoFocus);
    // Panels start expanded, so the button stays out of sight until SetCollapsed shows it.
    button->hide();
    // Captures the index and not a reference, because m_panels may move its elements when later
    // panels are appended.
    connect(button, &QToolButton::clicked, this, [this, panel] { OpenPanel(panel); });
    return button;
}

// Decides by widget type. A font box passes through the QComboBox test; a read-only edit, and
// other types such as buttons and sliders, answer no.
bool CRibbonBar::TakesTyping(const QWidget* w)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return !edit->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return false;
}

void CRibbonBar::SetFocusRule(QWidget* element)
{
    // As on a ribbon, a click on a button, box or tab leaves the keyboard where it was; only a
    // box that is typed into takes it, from a click and never by moving on from another
    // window.
    const bool typing = TakesTyping(element);
    element->setFocusPolicy(typing ? Qt::ClickFocus : Qt::NoFocus);
    // Inner widgets have focus policies of their own and would still take the keyboard. In a box
    // that is typed into they are left alone, as its line edit needs the focus.
    if (!typing)
        for (QWidget* child : element->findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
}

// Gives the keyboard back to the widget that had it before the band. Nothing happens when the
// focus is already elsewhere; when the remembered widget is gone, hidden or disabled, the band
// just lets go of the focus.
void CRibbonBar::ReturnFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !Holds(focus))
        return;
    if (m_lastOutsideFocus && m_lastOutsideFocus->isVisible() && m_lastOutsideFocus->isEnabled())
        m_lastOutsideFocus->setFocus(Qt::OtherFocusReason);
    else
        focus->clearFocus();
}

void CRibbonBar::Clear()
{
    // Removing tabs changes the current one, which would switch pages and emit categoryChanged
    // while the band is half taken down.
    const QSignalBlocker block(m_pTabs);
    // A collapsed panel's elements live in its popup.
    for (const Panel& panel : std::as_const(m_panels))
        delete panel.popup;
    m_panels.clear();
    while (m_pTabs->count() > 0)
        m_pTabs->removeTab(0);
    // QStackedWidget::removeWidget does not delete the page, so that is done here; the controls of
    // its expanded panels go with it.
    while (QWidget* page = m_pStack->widget(0)) {
        m_pStack->removeWidget(page);
        delete page;
    }
    // takeAt hands over the layout item but not its widget, so both are deleted.
    while (QLayoutItem* item = m_pTabRowTools->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_categoryNames.clear();
    m_entries.clear();
    m_names.clear();
}

bool CRibbonBar::LoadFromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"cannot open "_s + path;
        // A file that cannot be opened empties the band just as a bad description does, so a false
        // result never leaves the former contents showing.
        Clear();
        return false;
    }
    return LoadFromXml(file.readAll(), error);
}

// Replaces the whole band. On failure the band ends up empty, and `error`, if given, holds the
// reason.
bool CRibbonBar::LoadFromXml(QByteArrayView bytes, QString* error)
{
    Clear();
    QXmlStreamReader xml(bytes.toByteArray());
    bool ok = true;
    const bool sawRoot = xml.readNextStartElement();
    if (sawRoot && xml.name() != "ribbon"_L1)
        xml.raiseError(u"root element must be <ribbon>"_s);
    if (sawRoot && !xml.hasError()) {
        while (ok && xml.readNextStartElement()) {
            if (xml.name() == "tabrow"_L1)
                ok = ReadTabRow(xml, error);
            else if (xml.name() == "category"_L1)
                ok = ReadCategory(xml, error);
            else
                xml.skipCurrentElement();
        }
    }
    // A syntax error merely makes readNextStartElement return false, which ends the loops like a
    // normal end, so it is looked for here. When ok is already false, the method that failed has
    // set its own message, which must not be overwritten.
    if (ok && (xml.hasError() || !sawRoot)) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : u"empty ribbon description"_s;
        ok = false;
    }
    if (!ok) {
        Clear();
        return false;
    }
    // A band not yet laid out (or resized while hidden) is fitted by the resize it has yet to
    // get, at the window's width, so no panel moves into its popup and straight back: each move
    // styles the panel anew.
    FitPanels(!m_pStack->testAttribute(Qt::WA_PendingResizeEvent));
    return true;
}

bool CRibbonBar::ReadTabRow(QXmlStreamReader& xml, QString* error)
{
    // Elements registered from here on carry category -1, which keeps them out of the results for
    // real categories.
    m_nReadingCategory = -1;
    while (xml.readNextStartElement()) {
        bool large = false;
        QWidget* w = ReadElement(xml, this, large, error);
        if (!w)
            return false;
        if (auto* button = qobject_cast<QToolButton*>(w)) {
            // Overrides what ReadElement chose: the tab row is one line high, so even a button
            // marked large is shown small, with its caption beside the icon.
            button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                                : Qt::ToolButtonTextBesideIcon);
            button->setIconSize(QSize(kSmallIcon, kSmallIcon));
            // The whole button opens the menu here, in place of the split button that ReadElement
            // set up.
            if (button->menu())
                button->setPopupMode(QToolButton::InstantPopup);
        }
        m_pTabRowTools->addWidget(w);
    }
    return true;
}

bool CRibbonBar::ReadCategory(QXmlStreamReader& xml, QString* error)
{
    const QString name = Attr(xml, "name"_L1);
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 3, 4, 2);
    layout->setSpacing(0);
    m_pStack->addWidget(page);
    // Page and tab are each appended once per category, so this stack index is also the tab index.
    // Register stamps it on the elements read next.
    m_nReadingCategory = m_pStack->count() - 1;
    m_categoryNames.append(name);
    {
        // The first tab added becomes current at once; blocked signals keep categoryChanged from
        // going out while the category is still being read.
        const QSignalBlocker block(m_pTabs);
        m_pTabs->addTab(name);
    }
    bool first = true;
    while (xml.readNextStartElement()) {
        if (xml.name() != "panel"_L1) {
            xml.skipCurrentElement();
            continue;
        }
        // The line stands before each panel except the first. It is kept with the panel because
        // FitPanels has to count its width.
        QFrame* line = nullptr;
        if (!first) {
            line = new QFrame(page);
            line->setFrameShape(QFrame::VLine);
            line->setProperty("ribbonSeparator", true);
            layout->addWidget(line);
        }
        first = false;
        if (!ReadPanel(xml, layout, error))
            return false;
        // ReadPanel has just appended its panel, so the last one is the panel this line belongs
        // to.
        m_panels.last().separator = line;
    }
    layout->addStretch(1);
    // The first tab became current while its signals were blocked, so the stack is set to the
    // first page by hand.
    if (m_pTabs->count() == 1) {
        m_pTabs->setCurrentIndex(0);
        m_pStack->setCurrentIndex(0);
    }
    return true;
}

// Builds one panel, a row of columns above a centred title, and its collapsed button right behind
// it in the page's layout. At any time one of the two is meant to show.
bool CRibbonBar::ReadPanel(QXmlStreamReader& xml, QHBoxLayout* page, QString* error)
{
    auto* panel = new QWidget;
    panel->setObjectName(Attr(xml, "name"_L1));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(6, 0, 6, 0);
    v->setSpacing(1);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(2);
    // The stretch gives spare height to the columns, which keeps the titles at the bottom edge.
    v->addLayout(columns, 1);
    const QString name = Attr(xml, "name"_L1);
    auto* title = new QLabel(name, panel);
    title->setAlignment(Qt::AlignCenter);
    title->setProperty("ribbonPanelTitle", true);
    v->addWidget(title);
    page->addWidget(panel);
    // The size before the append is the index this panel is about to get, and the button opens the
    // panel by that index. Nothing may be appended in between.
    QToolButton* button = MakePanelButton(page->parentWidget(), name, int(m_panels.size()));
    page->addWidget(button);
    m_panels.append(Panel{m_nReadingCategory, panel, nullptr, button, nullptr, false});
    // The collapsed panel shows the picture of its first element that has one.
    QString icon;

    // Small elements stack in columns of three rows; a large element takes a whole column.
    QVBoxLayout* smallColumn = nullptr;
    int rows = 0;
    while (xml.readNextStartElement()) {
        // Has to be read before ReadElement, which moves the reader past this element's
        // attributes.
        if (icon.isEmpty())
            icon = Attr(xml, "icon"_L1);
        bool large = false;
        QWidget* w = ReadElement(xml, panel, large, error);
        if (!w)
            return false;
        if (large) {
            columns->addWidget(w, 0, Qt::AlignTop);
            // Ends the small column, so a small element after a large one starts a new column to
            // its right and the reading order is kept.
            smallColumn = nullptr;
            continue;
        }
        // Four small elements in a row make a column of three and one of one.
        if (!smallColumn || rows == kSmallRows) {
            smallColumn = new QVBoxLayout;
            smallColumn->setSpacing(0);
            smallColumn->setAlignment(Qt::AlignTop);
            columns->addLayout(smallColumn);
            rows = 0;
        }
        w->setFixedHeight(kRowHeight);
        smallColumn->addWidget(w);
        ++rows;
    }
    button->setIcon(LoadIcon(icon.isEmpty() ? u"ribbon"_s : icon));
    return true;
}

QIcon CRibbonBar::LoadIcon(const QString& name) const
{
    // An element without an icon attribute gets an empty icon and not a path to a file named just
    // ".svg".
    if (name.isEmpty())
        return {};
    // Only the shown category's icons are drawn at start.
    return DeferredFileIcon(m_strIconFolder + name + u".svg"_s);
}

// The colour lives in the button's "ribbonColor" property as 0x00BBGGRR, red in the lowest byte,
// with -1 for the automatic colour. ElementColor and SetElementColor use the same property.
QWidget* CRibbonBar::MakeColorButton(QWidget* parent, int id, const QString& text,
                                     const QString& icon)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(LoadIcon(icon));
    button->setIconSize(QSize(kSmallIcon, kSmallIcon));
    // A swatch and its menu arrow; the caption is the tooltip, so the font panel stays narrow.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(text);
    button->setMinimumWidth(36);
    button->setAutoRaise(true);
    button->setProperty("ribbonColor", -1);
    // The button itself applies the colour last chosen; its menu chooses another.
    connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
    auto* menu = new QMenu(button);
    // The property is set before the signal, so a slot can read the new colour through
    // ElementColor. The captures are copies because the menu actions run long after this method
    // has returned.
    auto choose = [this, button, id](int colorRef) {
        button->setProperty("ribbonColor", colorRef);
        emit commandTriggered(id);
    };
    connect(menu->addAction(u"自动"_s), &QAction::triggered, this, [choose] { choose(-1); });
    menu->addSeparator();
    static const QRgb kStandard[] = {0x000000, 0xffffff, 0xf0fbff, 0x535353, 0x7f7f7f, 0xc00000,
                                     0xff0000, 0xffc000, 0xffff00, 0x92d050, 0x00b050, 0x00b0f0,
                                     0x0070c0, 0x002060, 0x7030a0, 0xffe4b5};
    for (const QRgb rgb : kStandard) {
        QPixmap swatch(kSmallIcon, kSmallIcon);
        swatch.fill(QColor(rgb));
        // QRgb has red in the high byte and the stored form has it in the low one: 0xffc000
        // becomes 0x00c0ff, or 49407.
        const int colorRef = int(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
        QAction* action = menu->addAction(QIcon(swatch), QColor(rgb).name());
        connect(action, &QAction::triggered, this, [choose, colorRef] { choose(colorRef); });
    }
    menu->addSeparator();
    connect(menu->addAction(u"其他颜色..."_s), &QAction::triggered, this, [this, button, choose] {
        const int current = button->property("ribbonColor").toInt();
        // Takes the stored number apart in the same order, red first. The automatic colour has no
        // components, so the dialog starts at black.
        const QColor start =
            current < 0 ? QColor(Qt::black)
                        : QColor(current & 0xff, (current >> 8) & 0xff, (current >> 16) & 0xff);
        const QColor picked = QColorDialog::getColor(start, this);
        // A cancelled dialog returns an invalid colour; the old one stays and no command is given.
        if (picked.isValid())
            choose(picked.red() | (picked.green() << 8) | (picked.blue() << 16));
    });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    return button;
}

// The result -1 stands for the automatic colour and also for a number without a colour button.
int CRibbonBar::ElementColor(int id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id && e.kind == Kind::Color && e.widget)
            return e.widget->property("ribbonColor").toInt();
    return -1;
}

// Sets the colour on all colour buttons with this number and gives no command, so a program can
// show the current state without triggering it.
void CRibbonBar::SetElementColor(int id, int colorRef)
{
    for (const Entry& e : m_entries)
        if (e.id == id && e.kind == Kind::Color && e.widget)
            e.widget->setProperty("ribbonColor", colorRef);
}

// Several elements may share a number, and each gets its own entry. A name maps to one number, so
// a later element with the same name replaces the earlier mapping.
void CRibbonBar::Register(Entry entry)
{
    entry.category = m_nReadingCategory;
    m_entries.append(entry);
    if (!entry.name.isEmpty())
        m_names.insert(entry.name, entry.id);
}

// Makes the control for the current XML element, registers it and returns the widget to lay out,
// or null with `error` set. Each branch that succeeds reads to the element's end tag; otherwise
// the caller's next readNextStartElement would descend into this element instead of moving to the
// next.
QWidget* CRibbonBar::ReadElement(QXmlStreamReader& xml, QWidget* parent, bool& large,
                                 QString* error)
{
    const QString tag = xml.name().toString();
    const QString name = Attr(xml, "id"_L1);
    bool numberOk = false;
    const int id = Attr(xml, "number"_L1).toInt(&numberOk);
    // A missing number fails the conversion. Refusing 0 and below leaves 0 free as the "unknown
    // name" answer of IdNumber.
    if (!numberOk || id <= 0) {
        if (error)
            *error = u"element "_s + name + u" has no command number"_s;
        return nullptr;
    }
    const QString text = Attr(xml, "text"_L1);
    const QString tooltip = Attr(xml, "tooltip"_L1);
    const int width = Attr(xml, "width"_L1).toInt();
    Entry entry{id, name, Kind::Button, nullptr, nullptr};
    QWidget* result = nullptr;
    large = false;

    if (tag == "button"_L1) {
        auto* button = new QToolButton(parent);
        button->setText(text);
        button->setIcon(LoadIcon(Attr(xml, "icon"_L1)));
        large = Attr(xml, "size"_L1) == "large"_L1;
        if (large) {
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIconSize(QSize(kLargeIcon, kLargeIcon));
            button->setMinimumWidth(56);
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIconSize(QSize(kSmallIcon, kSmallIcon));
        }
        button->setAutoRaise(true);
        const QString keys = Attr(xml, "keys"_L1);
        if (!keys.isEmpty())
            button->setAccessibleDescription(keys);
        connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
        QMenu* menu = nullptr;
        QActionGroup* group = nullptr;
        while (xml.readNextStartElement()) {
            if (xml.name() != "item"_L1) {
                xml.skipCurrentElement();
                continue;
            }
            bool itemOk = false;
            const int itemId = Attr(xml, "number"_L1).toInt(&itemOk);
            if (!itemOk || itemId <= 0) {
                if (error)
                    *error = u"menu item "_s + Attr(xml, "id"_L1) + u" has no command number"_s;
                // The button is not yet in any layout, so it is deleted here. Items registered
                // before the bad one are dropped when LoadFromXml clears the band.
                delete menu;
                delete button;
                return nullptr;
            }
            // Made at the first item, so a button without items stays a plain one with no arrow.
            if (!menu)
                menu = new QMenu(button);
            QAction* action = menu->addAction(Attr(xml, "text"_L1));
            if (Attr(xml, "check"_L1) == "true"_L1) {
                // An action group is exclusive by default: choosing one checkable item of this
                // menu unchecks the others. Items without the check attribute stay outside it.
                if (!group)
                    group = new QActionGroup(menu);
                action->setCheckable(true);
                group->addAction(action);
            }
            // QAction::triggered answers a user's choice but not setChecked, so SetElementChecked
            // gives no command. The check box below uses clicked for the same reason.
            connect(action, &QAction::triggered, this,
                    [this, itemId] { emit commandTriggered(itemId); });
            // A menu item has an action and no widget; FindById therefore passes over it and
            // FindMenuItem finds it.
            Register(Entry{itemId, Attr(xml, "id"_L1), Kind::MenuItem, nullptr, action});
            xml.skipCurrentElement();
        }
        if (menu) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            // Room for the caption beside the menu arrow.
            if (large)
                button->setMinimumWidth(button->sizeHint().width() + 12);
        }
        result = button;
    } else if (tag == "colorbutton"_L1) {
        result = MakeColorButton(parent, id, text, Attr(xml, "icon"_L1));
        entry.kind = Kind::Color;
        xml.skipCurrentElement();
    } else if (tag == "check"_L1) {
        auto* box = new QCheckBox(text, parent);
        entry.kind = Kind::Check;
        connect(box, &QCheckBox::clicked, this, [this, id] { emit commandTriggered(id); });
        xml.skipCurrentElement();
        result = box;
    } else if (tag == "combo"_L1 || tag == "fontcombo"_L1) {
        QComboBox* combo = nullptr;
        if (tag == "fontcombo"_L1) {
            // Each font name is drawn in its own font.
            combo = new QFontComboBox(parent);
            entry.kind = Kind::FontCombo;
        } else {
            combo = new QComboBox(parent);
            combo->setEditable(Attr(xml, "editable"_L1) == "true"_L1);
            // "8;9;10" gives three entries. Splitting an empty string would give one blank entry,
            // hence the check.
            const QString items = Attr(xml, "items"_L1);
            if (!items.isEmpty())
                combo->addItems(items.split(u';'));
            entry.kind = Kind::Combo;
        }
        if (width > 0)
            combo->setFixedWidth(width);
        // QComboBox::activated reports the user's choice, even of the same entry again, and not a
        // change made by code. The focus goes back first, so the command already runs with the
        // keyboard outside the band.
        connect(combo, &QComboBox::activated, this, [this, id] {
            ReturnFocus();
            emit commandTriggered(id);
        });
        xml.skipCurrentElement();
        result = combo;
    } else if (tag == "edit"_L1) {
        auto* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(2, 0, 2, 0);
        h->setSpacing(4);
        if (!text.isEmpty())
            h->addWidget(new QLabel(text, row));
        auto* edit = new QLineEdit(row);
        edit->setReadOnly(Attr(xml, "readonly"_L1) == "true"_L1);
        if (width > 0)
            edit->setFixedWidth(width);
        h->addWidget(edit);
        entry.kind = Kind::Edit;
        connect(edit, &QLineEdit::returnPressed, this, [this, id] {
            ReturnFocus();
            emit commandTriggered(id);
        });
        xml.skipCurrentElement();
        result = row;
        // The caller lays out the whole row, but lookups by number must reach the line edit, so
        // the entry points at the edit and not at the row.
        entry.widget = edit;
    } else if (tag == "slider"_L1) {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(Attr(xml, "min"_L1).toInt(), Attr(xml, "max"_L1).toInt());
        if (width > 0)
            slider->setFixedWidth(width);
        entry.kind = Kind::Slider;
        // One command per drag, at its end, and not one for each step on the way.
        connect(slider, &QSlider::sliderReleased, this, [this, id] { emit commandTriggered(id); });
        xml.skipCurrentElement();
        result = slider;
    } else {
        if (error)
            *error = u"unknown element <"_s + tag + u">"_s;
        return nullptr;
    }
    if (!tooltip.isEmpty())
        result->setToolTip(ToolTipPart(tooltip));
    result->setProperty("ribbonId", id);
    // For an edit the rule needs the line edit itself; the row around it would count as a widget
    // that is not typed into, and its children would lose the focus.
    SetFocusRule(entry.widget ? entry.widget.data() : result);
    if (!entry.widget)
        entry.widget = result;
    Register(entry);
    return result;
}

int CRibbonBar::GetCategoryCount() const
{
    return int(m_categoryNames.size());
}

// An index out of range gives an empty name.
QString CRibbonBar::GetCategoryName(int index) const
{
    return m_categoryNames.value(index);
}

int CRibbonBar::FindCategory(const QString& name) const
{
    return int(m_categoryNames.indexOf(name));
}

int CRibbonBar::GetActiveCategory() const
{
    return m_pTabs->count() > 0 ? m_pTabs->currentIndex() : -1;
}

// Refuses a hidden or unknown category. The page and categoryChanged follow from the tab bar's
// signal, so choosing the tab that is already current emits nothing.
bool CRibbonBar::SetActiveCategory(int index)
{
    if (!IsCategoryVisible(index))
        return false;
    m_pTabs->setCurrentIndex(index);
    return true;
}

void CRibbonBar::ShowCategory(int index, bool show)
{
    if (index < 0 || index >= m_pTabs->count())
        return;
    // Before the active category is hidden, the first other visible one becomes active, so its
    // page does not stay open without a tab.
    if (!show && m_pTabs->currentIndex() == index) {
        for (int i : VisibleCategories()) {
            if (i != index) {
                m_pTabs->setCurrentIndex(i);
                break;
            }
        }
    }
    // The tab is hidden and not removed, because removing it would shift the later tabs away from
    // their pages.
    m_pTabs->setTabVisible(index, show);
    m_pTabs->setTabEnabled(index, show);
}

bool CRibbonBar::IsCategoryVisible(int index) const
{
    return index >= 0 && index < m_pTabs->count() && m_pTabs->isTabVisible(index);
}

QList<int> CRibbonBar::VisibleCategories() const
{
    QList<int> result;
    for (int i = 0; i < m_pTabs->count(); ++i)
        if (m_pTabs->isTabVisible(i))
            result.append(i);
    return result;
}

void CRibbonBar::SetPanelsHidden(bool hidden)
{
    m_pStack->setVisible(!hidden);
}

bool CRibbonBar::ArePanelsHidden() const
{
    // isHidden tells whether the panels were hidden on purpose; isVisible would also be false
    // while the window itself is not shown.
    return m_pStack->isHidden();
}

// When several widgets share the number, the first in reading order is returned; FindAllById gives
// them all.
QWidget* CRibbonBar::FindById(int id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id && e.widget)
            return e.widget;
    return nullptr;
}

QList<QWidget*> CRibbonBar::WidgetsWhere(const std::function<bool(const Entry&)>& match) const
{
    QList<QWidget*> result;
    for (const Entry& e : m_entries)
        if (e.widget && match(e))
            result.append(e.widget);
    return result;
}

QList<QWidget*> CRibbonBar::FindAllById(int id) const
{
    return WidgetsWhere([id](const Entry& e) { return e.id == id; });
}

QAction* CRibbonBar::FindMenuItem(int id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id && e.action)
            return e.action;
    return nullptr;
}

// Button is also the answer for an unknown number, so HasElement is needed to tell the two apart.
CRibbonBar::Kind CRibbonBar::ElementKind(int id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id)
            return e.kind;
    return Kind::Button;
}

bool CRibbonBar::HasElement(int id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id)
            return true;
    return false;
}

int CRibbonBar::IdNumber(const QString& name) const
{
    return m_names.value(name, 0);
}

// Menu items have no widget and are left out. Index -1 gives the elements of the tab row.
QList<QWidget*> CRibbonBar::CategoryElements(int index) const
{
    return WidgetsWhere([index](const Entry& e) { return e.category == index; });
}

// The button that stands in for the panel holding this element, or null while that panel is
// expanded or for an element outside the panels. The ancestor test also works inside the popup,
// because the content moves there as a whole.
QToolButton* CRibbonBar::CollapsedPanelButton(const QWidget* element) const
{
    for (const Panel& p : m_panels)
        if (p.collapsed && element && (p.content == element || p.content->isAncestorOf(element)))
            return p.button;
    return nullptr;
}

QList<int> CRibbonBar::ElementIds() const
{
    QList<int> ids;
    // A number used by several elements is listed once, at its first place in reading order.
    for (const Entry& e : m_entries)
        if (!ids.contains(e.id))
            ids.append(e.id);
    return ids;
}

// Reaches each widget and menu item with this number, so a command offered in several places is
// switched everywhere at once.
void CRibbonBar::SetElementEnabled(int id, bool enabled)
{
    for (const Entry& e : m_entries) {
        if (e.id != id)
            continue;
        if (e.widget)
            e.widget->setEnabled(enabled);
        if (e.action)
            e.action->setEnabled(enabled);
    }
}

void CRibbonBar::SetElementChecked(int id, bool checked)
{
    for (const Entry& e : m_entries) {
        if (e.id != id)
            continue;
        if (e.action) {
            e.action->setCheckable(true);
            e.action->setChecked(checked);
        } else if (auto* box = qobject_cast<QCheckBox*>(e.widget)) {
            box->setChecked(checked);
        } else if (auto* button = qobject_cast<QToolButton*>(e.widget)) {
            // A plain button becomes checkable the first time it is to be checked, since Qt
            // ignores setChecked on one that is not. Unchecking a plain button leaves it plain.
            button->setCheckable(checked || button->isCheckable());
            button->setChecked(checked);
        }
    }
}

// The first menu item, check box or tool button with this number decides; elements that cannot be
// checked are passed over.
bool CRibbonBar::IsElementChecked(int id) const
{
    for (const Entry& e : m_entries) {
        if (e.id != id)
            continue;
        if (e.action)
            return e.action->isChecked();
        if (auto* box = qobject_cast<QCheckBox*>(e.widget))
            return box->isChecked();
        if (auto* button = qobject_cast<QToolButton*>(e.widget))
            return button->isChecked();
    }
    return false;
}

bool CRibbonBar::IsElementEnabled(int id) const
{
    for (const Entry& e : m_entries) {
        if (e.id != id)
            continue;
        if (e.action)
            return e.action->isEnabled();
        if (e.widget)
            return e.widget->isEnabled();
    }
    // An unknown number counts as disabled.
    return false;
}

// The widget found first decides: typed or chosen text for boxes, the caption for buttons. A menu
// item's text is used when no widget gives one.
QString CRibbonBar::ElementText(int id) const
{
    QWidget* w = FindById(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (QAction* action = FindMenuItem(id))
        return action->text();
    return {};
}

void CRibbonBar::SetElementText(int id, const QString& text)
{
    // A font box is also a QComboBox, so its test has to come before the plain one. An empty text
    // passes on to the plain branch, because it names no family to look up.
    for (QWidget* w : FindAllById(id)) {
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(text);
        } else if (auto* box = qobject_cast<QFontComboBox*>(w); box && !text.isEmpty()) {
            ShowFamily(box, DrawnFamily(QFont(text)));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A text of the list becomes its current item too, so the open list starts there.
            if (const int i = combo->findText(text); i >= 0)
                combo->setCurrentIndex(i);
            else if (combo->isEditable())
                combo->setEditText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(text);
        }
    }
}

// Affects just the font boxes among the elements with this number; other kinds are left as they
// are.
void CRibbonBar::SetElementFont(int id, const QFont& font)
{
    const QString family = DrawnFamily(font);
    for (QWidget* w : FindAllById(id))
        if (auto* box = qobject_cast<QFontComboBox*>(w))
            ShowFamily(box, family);
}
