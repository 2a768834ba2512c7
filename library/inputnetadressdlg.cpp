#include "library/inputnetadressdlg.h"

#include <QLineEdit>
#include <QToolButton>

CInputNetAdressDlg::CInputNetAdressDlg(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    // Laid out by the frame with absolute positions, as the bar's template is.
    m_pEdit = new QLineEdit(this);
    m_pEdit->setProperty("controlId", kEditId);
    m_pAccept = new QToolButton(this);
    m_pAccept->setProperty("controlId", kAcceptId);
    m_pCancel = new QToolButton(this);
    m_pCancel->setProperty("controlId", kCancelId);
}
