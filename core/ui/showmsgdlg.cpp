/*
 * Lays out a close button and a message text side by side and restyles the text with each new
 * message. Closing only hides the window, so the same object can be shown again with its text
 * intact.
 */
#include "core/ui/showmsgdlg.h"

#include "core/ui/uitext.h"

#include <QResizeEvent>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

CShowMsgDlg::CShowMsgDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(u"441"_s);
    m_pRichEdit = new QTextEdit(this);
    m_pRichEdit->setObjectName(u"1014"_s);
    m_pRichEdit->setFrameShape(QFrame::NoFrame);
    // The text never holds the keyboard focus, so no caret shows in it.
    m_pRichEdit->setFocusPolicy(Qt::NoFocus);

    m_pClose = new QToolButton(this);
    m_pClose->setObjectName(u"1108"_s);
    m_pClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_pClose->setAutoRaise(true);
    m_pClose->setToolTip(u"关闭消息框。"_s);
    connect(m_pClose, &QToolButton::clicked, this, &CShowMsgDlg::OnBnClickedClose);
    resize(500, 50);
}

void CShowMsgDlg::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    // The button is a square as high as the window and the text takes the rest: at 500 x 50 the
    // button is 50 wide, its icon 33, and the text 450 wide from x = 50.
    m_pClose->setGeometry(0, 0, h, h);
    m_pClose->setIconSize(QSize(h * 2 / 3, h * 2 / 3));
    m_pRichEdit->setGeometry(h, 0, w - h, h);
    QDialog::resizeEvent(event);
}

void CShowMsgDlg::OnBnClickedClose()
{
    hide();
}

void CShowMsgDlg::SetMessage(const QString& text, int backColour, int textColour)
{
    // Starting from the edit's own font keeps its family; only weight and size change.
    QFont font = m_pRichEdit->font();
    font.setBold(true);
    font.setPointSize(18);
    SetReadOnlyTextLook(m_pRichEdit, font, ColorRefToColor(textColour),
                        ColorRefToColor(backColour));
    m_pRichEdit->setPlainText(text);
}
