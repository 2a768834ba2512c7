/*
 * Shows a local help page in an embedded browser, or a message in its place when the page is
 * missing or fails to load. The two widgets share a stacked layout, and its current widget is what
 * tells which one is showing. A request for help loads the page at once and again from a timer,
 * both times through the same file check.
 */
#include "mainframe/updateformview.h"

#include "core/velmora.h"
#include "vocabulary/wordonlineview.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>

using namespace Qt::Literals::StringLiterals;

CUpdateFormView::CUpdateFormView(QWidget* parent, CManualClock* clock)
    : QWidget(parent), m_timers([this](int id) { OnTimer(id); }, this, clock)
{
    setObjectName(u"UpdateFormView"_s);
    m_pStack = new QStackedLayout(this);
    m_pStack->setContentsMargins(0, 0, 0, 0);
    m_pBrowser = new CWordOnlineView(this);
    m_pBrowser->SetSilent(true);
    m_pMessage = new QLabel(this);
    m_pMessage->setObjectName(u"HelpMessage"_s);
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pMessage->setWordWrap(true);
    m_pMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pStack->addWidget(m_pBrowser);
    m_pStack->addWidget(m_pMessage);
}

void CUpdateFormView::OnShowHelp()
{
    theApp.g_strSettingsPage = u"help"_s;
    LoadHelpPage();
    // Loaded once more a second later, for a view that was still being laid out.
    m_timers.SetTimer(kReloadTimer, kReloadDelayMs);
}

void CUpdateFormView::OnTimer(int id)
{
    if (id != kReloadTimer)
        return;
    // Killed on its first tick, so a request for help brings just one repeat.
    m_timers.KillTimer(kReloadTimer);
    LoadHelpPage();
}

void CUpdateFormView::LoadHelpPage()
{
    const QString path = theApp.g_strHelpPagePath;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowMessage(u"帮助文件不存在：\n%1"_s.arg(QDir::toNativeSeparators(path)));
        return;
    }
    // An earlier failure may have left the message in front.
    m_pStack->setCurrentWidget(m_pBrowser);
    WatchPageLoads();
    m_pBrowser->Navigate(QUrl::fromLocalFile(path));
}

void CUpdateFormView::WatchPageLoads()
{
    if (m_bWatchingLoads)
        return;
    // Without a page the flag stays false, so the next load tries again; once set, it prevents a
    // second callback.
    if (!m_pBrowser->page())
        return;
    m_bWatchingLoads = true;
    m_pBrowser->OnLoadFinished([this](bool ok) {
        // The file existed when the load began but may have gone since, so it is checked again to
        // choose the message.
        if (!ok && !QFileInfo::exists(theApp.g_strHelpPagePath))
            ShowMessage(
                u"帮助文件不存在：\n%1"_s.arg(QDir::toNativeSeparators(theApp.g_strHelpPagePath)));
        else if (!ok)
            ShowMessage(u"帮助文件无法显示：\n%1"_s.arg(
                QDir::toNativeSeparators(theApp.g_strHelpPagePath)));
    });
}

void CUpdateFormView::ShowMessage(const QString& text)
{
    m_pMessage->setText(text);
    m_pStack->setCurrentWidget(m_pMessage);
}

QString CUpdateFormView::Message() const
{
    // The label keeps its old text while the browser is in front.
    return IsShowingMessage() ? m_pMessage->text() : QString();
}

bool CUpdateFormView::IsShowingMessage() const
{
    return m_pStack->currentWidget() == m_pMessage;
}
