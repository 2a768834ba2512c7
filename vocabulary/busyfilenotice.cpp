#include "vocabulary/busyfilenotice.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {
// SQLite waits up to a tenth of a second a step: the loop turns at least that often.
constexpr qint64 kTurnMs = 40;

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
}

CBusyFileNotice::~CBusyFileNotice()
{
    if (!m_shown)
        return;
    QApplication::restoreOverrideCursor();
    if (m_statusBar && m_statusBar->currentMessage() == m_text)
        m_statusBar->clearMessage();
}

QString CBusyFileNotice::BookText()
{
    return u"生词库正被其他程序使用，正在等待……"_s;
}

QString CBusyFileNotice::ExerciseStoreText()
{
    return u"练习数据库正被其他程序使用，正在等待……"_s;
}

void CBusyFileNotice::Waiting(int count)
{
    if (!m_shown) {
        m_shown = true;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_statusBar = FrameStatusBar(m_near);
        if (m_statusBar)
            m_statusBar->showMessage(m_text);
    } else if (count > 0 && !m_turned.hasExpired(kTurnMs)) {
        return;
    }
    // A save that comes through the loop meanwhile and finds a busy file waits without turning
    // it again: the loop is not entered deeper and deeper.
    if (s_turning > 0)
        return;
    ++s_turning;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --s_turning;
    m_turned.start();
}
