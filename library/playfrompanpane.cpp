/*
 * Takes an address from the box to the browser view and, once the page is in, to the table of
 * visited addresses. Enter arrives through an event filter on the application, a list choice
 * through a timer started when the list closes; both use AddressFromBoxText and NavigateFromBox.
 * The address then waits in m_strAddressToRecord while a second timer watches the view's
 * m_nPageLoaded, and is stored with the page title. Opening the list turns the stored rows into
 * box text again.
 */
#include "library/playfrompanpane.h"

#include "core/velmora.h"
#include "library/panhtmlview.h"
#include "library/panlinks.h"
#include "platform/deferredicon.h"
#include "platform/windowtimers.h"
#include "vocabulary/navigatetoolbar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBadAddress = u"输入的网址错误！"_s;

bool IsWebAddress(const QString& text)
{
    return text.startsWith(u"http://") || text.startsWith(u"https://");
}

// A text that opens with a scheme of its own, as "ftp://", other than the web's.
bool HasOtherScheme(const QString& text)
{
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+-]*://"_s);
    return scheme.match(text).hasMatch() && !IsWebAddress(text);
}

} // namespace

CPanAddressBox::CPanAddressBox(QWidget* parent) : QComboBox(parent)
{
    setProperty("controlId", kControlId);
    setEditable(true);
    // Items are placed by position, newest first; Enter never adds one.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setMaxVisibleItems(20);
}

void CPanAddressBox::showPopup()
{
    // The pane fills the list in a direct call, so the rows are in place before the base class
    // sizes and shows the popup.
    emit aboutToDropDown();
    QComboBox::showPopup();
}

void CPanAddressBox::hidePopup()
{
    QComboBox::hidePopup();
    emit closedUp();
}

CPlayFromPanPane::CPlayFromPanPane(QWidget* parent, CManualClock* clock) : QDockWidget(parent)
{
    m_pTimers = new CWindowTimers([this](int id) { OnTimer(id); }, this, clock);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pToolBar = new CNavigateToolBar(body);
    m_pToolBar->setObjectName(u"PanNavigateToolBar"_s);
    struct Button
    {
        int id;
        QStyle::StandardPixmap icon;
        const char16_t* text;
    };
    static const Button buttons[] = {
        {ID_PAN_BACKWARD, QStyle::SP_ArrowBack, u"跳转到前一页\nBackWard"},
        {ID_PAN_FORWARD, QStyle::SP_ArrowForward, u"跳转到下一页\nForWard"},
        {ID_PAN_STOP, QStyle::SP_BrowserStop, u"停止载入页面\nStop"},
        {ID_PAN_REFRESH, QStyle::SP_BrowserReload, u"刷新页面\nRefresh"},
        {ID_PAN_HOMEPAGE, QStyle::SP_DirHomeIcon, u"返回主页\nHomePage"},
        {ID_PAN_SEARCH, QStyle::SP_FileDialogContentsView, u"查找\nSearch"},
    };
    for (const Button& b : buttons) {
        QAction* action = m_pToolBar->AddCommand(b.id, DeferredStandardIcon(this, b.icon),
                                                 QString::fromUtf16(b.text));
        connect(action, &QAction::triggered, this, [this, id = b.id] { OnCommand(id); });
    }
    layout->addWidget(m_pToolBar);

    m_pAddressBox = new CPanAddressBox(body);
    QFont font = QApplication::font();
    font.setPixelSize(20);
    m_pAddressBox->setFont(font);
    m_pAddressBox->setFixedHeight(25);
    connect(m_pAddressBox, &CPanAddressBox::aboutToDropDown, this,
            &CPlayFromPanPane::OnAddressDropDown);
    connect(m_pAddressBox, &CPanAddressBox::closedUp, this, &CPlayFromPanPane::OnAddressCloseUp);
    layout->addWidget(m_pAddressBox);

    m_pBrowser = new CPanHtmlView(body);
    layout->addWidget(m_pBrowser, 1);
    setWidget(body);

    // Enter and the copy keys are seen for every window inside the pane, the page included.
    qApp->installEventFilter(this);
}

CPlayFromPanPane::~CPlayFromPanPane()
{
    // The application outlives the pane, so the filter comes off before the pane's parts are
    // destroyed.
    qApp->removeEventFilter(this);
}

bool CPlayFromPanPane::IsInside(QObject* object) const
{
    for (QObject* o = object; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

// Sees the events of the whole application, hence the cheap type test first. The result is false
// on every path, so keys are watched but not swallowed.
bool CPlayFromPanPane::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // Qt gives a key to the native QWindow before the widget; skipping objects that are not
    // widgets keeps one Enter from counting twice.
    if (!watched->isWidgetType() || !IsInside(watched))
        return false;
    // A key travels up to the parents it is not taken by; only its first receiver counts.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != watched)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
        // Ctrl+C, Ctrl+X and Ctrl+V go to the box or the page, not to the frame's shortcuts.
        const int k = key->key();
        // An accepted override comes back as an ordinary key press instead of firing a shortcut.
        // Other modifiers may be down too, so Ctrl+Shift+C is also held back.
        if ((key->modifiers() & Qt::ControlModifier) &&
            (k == Qt::Key_C || k == Qt::Key_X || k == Qt::Key_V))
            event->accept();
        return false;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        OnEnterKey(); // the key still goes on to its window
    return false;
}

QString CPlayFromPanPane::AddressFromBoxText(const QString& text)
{
    QString address = text.trimmed();
    const qsizetype paren = address.indexOf(u'(');
    if (paren > 0)
        address = address.left(paren - 1).trimmed();
    if (address.size() <= 5)
        return {};
    if (!address.contains(u"http://") && !address.contains(u"https://"))
        address.prepend(u"http://"_s);
    return address;
}

bool CPlayFromPanPane::NavigateFromBox(const QString& address)
{
    if (!IsWebAddress(address)) {
        theApp.ShowTimedMessageCode(1, kBadAddress, 5);
        return false;
    }
    m_pBrowser->Navigate(address);
    // The address asked for is recorded, not one that a redirect leads to. The caller starts the
    // record timer, and only on true.
    m_strAddressToRecord = address;
    return true;
}

void CPlayFromPanPane::OnEnterKey()
{
    const QString text = m_pAddressBox->currentText().trimmed();
    if (text.size() < 10)
        return;
    // Refused in the network-address bar's words: no "http://" goes before it.
    if (HasOtherScheme(text)) {
        // This call only supplies the wording; the text is refused even when the answer is empty.
        const QString refused = DownloaderRefusal(text);
        theApp.ShowTimedMessageCode(1, refused.isEmpty() ? kBadAddress : refused, 5);
        m_pAddressBox->setFocus();
        return;
    }
    const QString address = AddressFromBoxText(text);
    if (!address.isEmpty()) {
        // Cleared before the load starts, so the title recorded is the new page's.
        if (IsWebAddress(address))
            m_pBrowser->m_nPageLoaded = 0;
        if (NavigateFromBox(address)) {
            // Enter again on the same address loads the page but records nothing, so its row keeps
            // its title and place. A list choice does not change m_strLastEnterAddress.
            if (address != m_strLastEnterAddress)
                m_pTimers->SetTimer(TIMER_RECORD_ADDRESS, 1000);
            m_strLastEnterAddress = address;
        }
    }
    m_pAddressBox->setFocus();
}

void CPlayFromPanPane::OnAddressCloseUp()
{
    // The list reports closing with or without a choice. The delay lets the combo box put a chosen
    // row into the edit field before OnTimer reads it.
    m_pTimers->SetTimer(TIMER_LIST_CHOICE, 500);
}

void CPlayFromPanPane::OnAddressDropDown()
{
    const QString& table = theApp.g_strPanAddressTable;
    theApp.LoadKeyValueTable(table, QString());
    const QStringList rows = theApp.g_arrPanAddressRows;
    // clear() and the first addItem() both change the edit text, so it is kept here and put back
    // after the fill.
    const QString edit = m_pAddressBox->currentText();
    m_pAddressBox->clear();
    // A row is six strings, key first and title second; the division drops an incomplete last row.
    const qsizetype count = rows.size() / 6;
    for (qsizetype r = count - 1; r >= 0; --r) {
        const QString key = rows.at(r * 6);
        m_pAddressBox->addItem(key + u"  ("_s + rows.at(r * 6 + 1) + u")"_s);
    }
    m_pAddressBox->setEditText(edit);
    // The list shown keeps every row; the next opening shows the shortened table.
    if (count > kMaxRows) {
        // With 101 rows the first 50 go and 51 stay; 100 rows are left alone.
        for (qsizetype r = 0; r < 50; ++r)
            theApp.DeleteKeyValue(table, rows.at(r * 6));
    }
}

void CPlayFromPanPane::OnMaximizePane()
{
    const QString command = u"PelkSoftMaxPanPane:"_s;
    theApp.PostFrameStringCommand(command, command);
}

void CPlayFromPanPane::OnCommand(int id)
{
    switch (id) {
    case ID_PAN_BACKWARD:
        m_pBrowser->GoBack();
        break;
    case ID_PAN_FORWARD:
        m_pBrowser->GoForward();
        break;
    case ID_PAN_STOP:
        m_pBrowser->Stop();
        break;
    case ID_PAN_REFRESH:
        m_pBrowser->Refresh();
        break;
    case ID_PAN_HOMEPAGE:
        m_pBrowser->Navigate(theApp.g_strCloudStartPage);
        break;
    default: // find: nothing
        break;
    }
}

void CPlayFromPanPane::OnTimer(int id)
{
    if (id == TIMER_LIST_CHOICE) {
        m_pTimers->KillTimer(TIMER_LIST_CHOICE);
        const QString address = AddressFromBoxText(m_pAddressBox->currentText());
        if (address.isEmpty())
            return;
        if (NavigateFromBox(address)) {
            m_pTimers->SetTimer(TIMER_RECORD_ADDRESS, 1000);
            m_pAddressBox->setFocus();
        }
    } else if (id == TIMER_RECORD_ADDRESS) {
        // The timer is left running here, so the flag is looked at again every second until the
        // page is in.
        if (m_pBrowser->m_nPageLoaded == 0)
            return;
        m_pTimers->KillTimer(TIMER_RECORD_ADDRESS);
        m_pBrowser->m_nPageLoaded = 0;
        const QString address = m_strAddressToRecord.trimmed();
        if (address.isEmpty())
            return;
        const QString& table = theApp.g_strPanAddressTable;
        // Deleting first keeps one row per address and lets the save add it as a new row, so a
        // page visited again counts as recent in the list and when old rows are dropped.
        theApp.DeleteKeyValue(table, address);
        theApp.SaveKeyValue(table, address, m_pBrowser->PageTitle(), {}, {}, {}, {});
    }
}
