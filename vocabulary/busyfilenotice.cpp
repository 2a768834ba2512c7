#include "vocabulary/busyfilenotice.h"

#include "platform/ribbonstatusbar.h"
#include "res/resource.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {
// SQLite waits up to a tenth of a second a step: the loop turns at least that often.
constexpr qint64 kTurnMs = 40;

// The frame's pane that says what the window is doing ("播放中", "暂停"); null on a plain status
// bar.
QWidget* StatePane(QStatusBar* bar)
{
    auto* ribbon = qobject_cast<CRibbonStatusBar*>(bar);
    return ribbon != nullptr ? ribbon->FindElement(ID_FILENAME_PANE) : nullptr;
}

QStatusBar* FrameStatusBar(QWidget* near)
{
    if (near != nullptr) {
        if (auto* frame = qobject_cast<QMainWindow*>(near->window()))
            return frame->statusBar();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<QMainWindow*>(top);
        if (frame != nullptr && frame->isVisible())
            return frame->statusBar();
    }
    return nullptr;
}
} // namespace

CBusyFileNotice::CBusyFileNotice(QWidget* near, QString text)
    : m_near(near), m_text(std::move(text)), m_hook([this](int count) { Waiting(count); })
{
    ++s_alive;
}

CBusyFileNotice::~CBusyFileNotice()
{
    // What was asked meanwhile follows the outermost work, each at a turn of its own, so a
    // wait of its own turns the loop again.
    if (--s_alive == 0) {
        auto putOff = std::exchange(s_putOff, {});
        for (auto& [context, work] : putOff) {
            if (context)
                QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
        }
    }
    if (!m_shown)
        return;
    QApplication::restoreOverrideCursor();
    if (!m_statusBar)
        return;
    if (QWidget* pane = StatePane(m_statusBar)) {
        // Unless the frame has said something else meanwhile.
        auto* ribbon = static_cast<CRibbonStatusBar*>(m_statusBar.data());
        if (ribbon->ElementText(ID_FILENAME_PANE) == m_text)
            ribbon->SetElementText(ID_FILENAME_PANE, m_paneText);
        pane->update();
    } else if (m_statusBar->currentMessage() == m_text) {
        m_statusBar->clearMessage();
    }
}

QString CBusyFileNotice::BookText()
{
    return u"生词库正被其他程序使用，正在等待……"_s;
}

QString CBusyFileNotice::ExerciseStoreText()
{
    return u"练习数据库正被其他程序使用，正在等待……"_s;
}

bool CBusyFileNotice::PutOffWhileWaiting(QObject* context, std::function<void()> work)
{
    if (!AnyWaiting())
        return false;
    s_putOff.emplace_back(context, std::move(work));
    return true;
}

void CBusyFileNotice::Waiting(int count)
{
    if (!m_shown) {
        m_shown = true;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_statusBar = FrameStatusBar(m_near);
        if (QWidget* pane = StatePane(m_statusBar)) {
            auto* ribbon = static_cast<CRibbonStatusBar*>(m_statusBar.data());
            m_paneText = ribbon->ElementText(ID_FILENAME_PANE);
            ribbon->SetElementText(ID_FILENAME_PANE, m_text);
            pane->update();
        } else if (m_statusBar) {
            m_statusBar->showMessage(m_text);
        }
    } else if (count > 0 && !m_turned.hasExpired(kTurnMs)) {
        return;
    }
    // Saves and commands that come through the loop meanwhile are put off; anything else that
    // finds a busy file in a turn waits without turning it again: the loop is not entered deeper
    // and deeper.
    if (s_turning > 0)
        return;
    ++s_turning;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --s_turning;
    m_turned.start();
}
