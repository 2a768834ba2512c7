/*
 * Shows progress inside a long job without handing control back: each step moves the bar, then
 * runs pending events, so a click on the cancel button sets the caller's flag before the step
 * returns it.
 */
#include "library/jobprogress.h"

#include "core/ui/progressdlg.h"
#include "core/ui/textprogressctrl.h"

#include <QCoreApplication>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kCancelWidth = 80;
}

CJobProgress::CJobProgress(int steps, bool* cancelled)
    : m_dialog(std::make_unique<CProgressDlg>()), m_pCancelled(cancelled)
{
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->Begin(steps);
    m_dialog->Progress()->setGeometry(0, 0, m_dialog->width() - kCancelWidth, m_dialog->height());
    auto* cancel = new QPushButton(u"取消"_s, m_dialog.get());
    cancel->setGeometry(m_dialog->width() - kCancelWidth, 0, kCancelWidth, m_dialog->height());
    cancel->show();
    // The flag is the caller's and must outlive this object, since both signals write through the
    // pointer.
    auto stop = [this] { *m_pCancelled = true; };
    connect(cancel, &QPushButton::clicked, this, stop);
    connect(m_dialog.get(), &QDialog::rejected, this, stop);
}

CJobProgress::~CJobProgress() = default;

bool CJobProgress::Step(int done, const QString& text)
{
    m_dialog->Progress()->SetPos(done);
    m_dialog->Progress()->SetWindowText(text);
    QCoreApplication::processEvents();
    return !*m_pCancelled;
}
