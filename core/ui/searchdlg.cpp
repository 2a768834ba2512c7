#include "core/ui/searchdlg.h"

#include "core/ui/uitext.h"

#include <QLineEdit>
#include <QPoint>

using namespace Qt::Literals::StringLiterals;

CSearchDlg::CSearchDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(u"395"_s);
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(u"1023"_s);
    resize(200, 30);
    m_pEdit->setGeometry(0, 0, 200, 30);
}

void CSearchDlg::ShowNear(const QPoint& cursor)
{
    // The font is set at the first show: laying out the edit in it loads a CJK face, which the
    // hidden box need not hold from the start.
    if (!testAttribute(Qt::WA_SetFont))
        setFont(ChineseFont(u"华文楷体"_s, 14));
    show();
    m_pEdit->setFocus(Qt::OtherFocusReason);
    move(cursor.x() + 30, cursor.y() - 20);
    resize(200, 30);
}
