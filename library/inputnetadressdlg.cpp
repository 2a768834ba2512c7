#include "library/inputnetadressdlg.h"

#include "core/velmora.h"
#include "library/panlinks.h"
#include "platform/windowtimers.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

CInputNetAdressDlg::CInputNetAdressDlg(QWidget* parent, CManualClock* clock)
    : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Laid out by the frame with absolute positions, as the bar's template is.
    m_pEdit = new QLineEdit(this);
    m_pEdit->setProperty("controlId", kEditId);
    m_pAccept = new QToolButton(this);
    m_pAccept->setProperty("controlId", kAcceptId);
    m_pAccept->setToolTip(u"确定"_s);
    m_pCancel = new QToolButton(this);
    m_pCancel->setProperty("controlId", kCancelId);
    m_pCancel->setToolTip(u"放弃"_s);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_pEdit),
                       static_cast<QWidget*>(m_pAccept), static_cast<QWidget*>(m_pCancel)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    connect(m_pEdit, &QLineEdit::textChanged, this, [this] { m_nIdleCount = 6; });
    connect(m_pAccept, &QToolButton::clicked, this, &CInputNetAdressDlg::OnConfirmAddress);
    connect(m_pCancel, &QToolButton::clicked, this, &CInputNetAdressDlg::OnGiveUp);
    m_pTimers = new CWindowTimers([this](int id) { OnTimer(id); }, this, clock);
    // Runs for the bar's whole life, hidden or shown.
    m_pTimers->SetTimer(kIdleTimer, 1000);
}

CInputNetAdressDlg::~CInputNetAdressDlg() = default;

bool CInputNetAdressDlg::IsNetworkAddress(const QString& text)
{
    const QString t = text.trimmed();
    return t.startsWith(u"http://") || t.startsWith(u"https://") || t.startsWith(u"ftp://");
}

bool CInputNetAdressDlg::IsStrayKey(QObject* watched, QEvent* event) const
{
    const QEvent::Type type = event->type();
    if (m_bLearnerElsewhere)
        return false;
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    if (!watched->isWidgetType() || !theApp.m_pMainWnd || QApplication::activeModalWidget())
        return false;
    return static_cast<QWidget*>(watched)->window() == theApp.m_pMainWnd;
}

bool CInputNetAdressDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only moves over the bar: the filter sees the whole application's.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        m_nIdleCount = 6;
    // The learner puts the focus somewhere in the main window: keys go there from now on.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == theApp.m_pMainWnd)
        m_bLearnerElsewhere = true;
    if (IsStrayKey(watched, event)) {
        // No shortcut of the main window fires; the key itself goes to the address edit.
        event->accept();
        if (event->type() != QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(m_pEdit, &copy);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CInputNetAdressDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_bLearnerElsewhere = false;
    qApp->installEventFilter(this);
}

void CInputNetAdressDlg::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void CInputNetAdressDlg::keyPressEvent(QKeyEvent* event)
{
    // Esc neither closes nor hides the bar.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter in the edit field reaches here too: the field passes it on to its bar.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnConfirmAddress();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CInputNetAdressDlg::OnTimer(int id)
{
    if (id != kIdleTimer)
        return;
    // The bar stays while the learner reads why an address was refused.
    if (QMessageBox* box = RefusalBox(); box && box->isVisible())
        m_nIdleCount = 6;
    if (--m_nIdleCount <= 0)
        hide();
}

void CInputNetAdressDlg::OnGiveUp()
{
    hide();
}

QMessageBox* CInputNetAdressDlg::RefusalBox() const
{
    return findChild<QMessageBox*>(u"NetAddressRefusal"_s);
}

void CInputNetAdressDlg::Refuse(const QString& text)
{
    if (QMessageBox* old = RefusalBox())
        old->deleteLater();
    auto* box =
        new QMessageBox(QMessageBox::Warning, theApp.g_strProductName, text, QMessageBox::Ok, this);
    box->setObjectName(u"NetAddressRefusal"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CInputNetAdressDlg::OnConfirmAddress()
{
    const QString address = m_pEdit->text().trimmed();
    // An address that cannot be one field of the command is no network address either; one
    // the downloader would not take is told so, before anything is sent or stopped.
    const QString command = IsNetworkAddress(address) ? BuildDlAndPlayCommand(address) : QString();
    if (command.isEmpty()) {
        const QString refused = IsNetworkAddress(address) ? DownloaderRefusal(address) : QString();
        Refuse(refused.isEmpty() ? u"非法网络地址！"_s : refused);
        return;
    }
    if (command.toLocal8Bit().size() + 1 > kCommandBufferBytes) {
        Refuse(u"网络地址太长！"_s);
        return;
    }
    theApp.g_nSavedPlayTime = 0;
    theApp.g_strLastDlAndPlayCommand = command;
    theApp.PostFrameStringCommand(command, command);
    hide();
}
