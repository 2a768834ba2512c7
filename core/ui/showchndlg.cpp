/*
 * Builds a borderless window wholly covered by one text edit and gives that edit the caption look.
 * The font and size come from theApp at the time of the call, so a changed setting shows only
 * after ApplySubtitleFont runs again.
 */
#include "core/ui/showchndlg.h"

#include "core/ui/uitext.h"

#include <QResizeEvent>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kCaptionTextColour = 0xFF0000; // blue
// Stored as 0x00BBGGRR: red 0xFF, green 0x99, blue 0x12.
constexpr int kCaptionBackColour = 0x1299FF; // orange
} // namespace

CShowChnDlg::CShowChnDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(u"373"_s);
    setFont(ChineseFont(u"华文楷体"_s, 14));
    m_pRichEdit = new QTextEdit(this);
    m_pRichEdit->setObjectName(u"1014"_s);
    m_pRichEdit->setFrameShape(QFrame::NoFrame);
    resize(280, 190);
}

void CShowChnDlg::resizeEvent(QResizeEvent* event)
{
    m_pRichEdit->setGeometry(0, 0, event->size().width(), event->size().height());
    QDialog::resizeEvent(event);
}

void CShowChnDlg::ApplySubtitleFont()
{
    const QFont font = ChineseFont(theApp.g_strSubtitleFontFace, theApp.g_nSubtitleFontSize, true);
    const QColor text = ColorRefToColor(kCaptionTextColour);
    const QColor back = ColorRefToColor(kCaptionBackColour);

    // The text written later takes the widget's look; the text already there the same format.
    SetReadOnlyTextLook(m_pRichEdit, font, text, back);

    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(text);
    format.setBackground(back);
    QTextCursor all(m_pRichEdit->document());
    // Selecting through a separate cursor leaves the edit's own cursor and selection alone.
    all.select(QTextCursor::Document);
    // Merging overwrites only the properties set in the format; others on the existing text
    // survive.
    all.mergeCharFormat(format);
    m_pRichEdit->setCurrentCharFormat(format);
}

void CShowChnDlg::SetText(const QString&) {}
