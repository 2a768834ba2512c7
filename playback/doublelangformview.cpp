/*
 * Builds the numbered bilingual text and keeps its highlight in step with the player.
 * FillBilingualText joins the two line lists into one string, formats it and starts the follow
 * timer. From then on each tick compares theApp.g_nCurSentence with m_nLastSentence and, on a
 * change, finds the entry by its number in the text, selects and scrolls. A double click only
 * starts a second timer, which hands the selected word to m_lookUp.
 */
#include "playback/doublelangformview.h"

#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "playback/transcriptedit.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// -1 is the colour button's automatic choice: the system's colour for that role.
QColor ResolveColor(int colorRef, QPalette::ColorRole role)
{
    if (colorRef == -1)
        return QApplication::palette().color(QPalette::Active, role);
    return ColorRefToColor(colorRef);
}

QString EntryNumber(int sentence)
{
    return QString::number(sentence + 1) + u"."_s;
}

} // namespace

CDoubleLangFormView::CDoubleLangFormView(QWidget* parent, CManualClock* clock)
    : QWidget(parent), m_timers([this](int id) { OnTimer(id); }, this, clock)
{
    setObjectName(QString::number(kViewId));
    setFont(ChineseFont(u"楷体"_s, 16));
    m_wndList = new QListWidget(this);
    m_wndList->setObjectName(QString::number(kListId));
    m_wndText = new CTranscriptEdit(this);
    m_wndText->setObjectName(QString::number(kTextId));
    m_wndText->viewport()->installEventFilter(this);
}

CDoubleLangFormView::~CDoubleLangFormView() = default;

void CDoubleLangFormView::FillBilingualText()
{
    m_wndList->hide();
    m_strText.clear();
    // Only full pairs are listed: 10 foreign and 8 Chinese lines give 8 entries.
    const qsizetype count = std::min(theApp.ForeignLines.size(), theApp.ChineseLines.size());
    for (qsizetype i = 0; i < count; ++i) {
        QString foreign = theApp.ForeignLines[i];
        if (!foreign.endsWith(u'\n'))
            foreign += u'\n';
        QString chinese = theApp.ChineseLines[i];
        // Each entry takes its two lines even where the Chinese text has no line end.
        if (!chinese.endsWith(u'\n'))
            chinese += u'\n';
        m_strEntry = EntryNumber(int(i)) + foreign + (i <= 9 ? u"  "_s : u"    "_s) + chinese;
        m_strText += m_strEntry;
    }
    m_wndText->show();
    // The text goes in before ApplyFormat, which merges its format into the characters that are
    // there at that moment.
    m_wndText->SetText(m_strText);
    ApplyFormat();
    m_timers.SetTimer(kFollowTimer, kFollowPeriodMs);
    m_nLastSentence = 0;
    m_wndText->SetSel(0, 0);
}

void CDoubleLangFormView::ApplyFormatIfChanged()
{
    // The counter works as a version number. Formatting also puts the selection back to the start,
    // so it is skipped while nothing has changed.
    if (theApp.g_nFormatSeenList == theApp.g_nFormatCounter)
        return;
    ApplyFormat();
    theApp.g_nFormatSeenList = theApp.g_nFormatCounter;
}

void CDoubleLangFormView::ApplyFormat()
{
    const QFont font = ChineseFont(theApp.g_strSubtitleFontFace.left(31),
                                   theApp.g_nSubtitleFontSize, true);
    const QColor text = ResolveColor(theApp.g_nTextColor, QPalette::Text);
    const QColor back = ResolveColor(theApp.g_nTextBackColor, QPalette::Base);
    QPalette palette = m_wndText->palette();
    // Both groups are set so that the colours stay the same when the window loses the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, back);
    }
    m_wndText->setPalette(palette);
    m_wndText->document()->setDefaultFont(font);
    QTextCharFormat format;
    format.setFontFamilies(font.families());
    // A font sized in pixels reports -1 here; the characters then keep the size they have.
    if (font.pointSizeF() > 0)
        format.setFontPointSize(font.pointSizeF());
    format.setFontWeight(QFont::Bold);
    format.setForeground(text);
    QTextCursor all(m_wndText->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    m_wndText->SetSel(0, 0);
}

void CDoubleLangFormView::OnTimer(int id)
{
    if (id == kFollowTimer)
        OnFollowTimer();
    else if (id == kLookUpTimer)
        OnLookUpTimer();
}

void CDoubleLangFormView::OnFollowTimer()
{
    const int current = theApp.g_nCurSentence;
    if (current == m_nLastSentence)
        return;
    m_nLastSentence = current;
    // Before the first sentence is followed there is no entry to look for.
    if (current < 0)
        return;
    m_strEntry = EntryNumber(current);
    const qsizetype p = m_wndText->Text().indexOf(m_strEntry);
    if (p > 0) {
        // From the entry found at the previous change up to the character before this one.
        if (theApp.g_nListViewLine > 1)
            m_wndText->SetSel(theApp.g_nListViewLine + 1, int(p) - 1);
        else
            m_wndText->SetSel(int(p), int(p + m_strEntry.size()));
        // Stored as one less than the position and restored by the + 1 above: an entry found at 40
        // leaves 39, and if the next is found at 75 the selection runs from 40 to 74.
        theApp.g_nListViewLine = int(p) - 1;
    }
    const int lines = theApp.g_nLinesPerView;
    if (2 * current - m_wndText->FirstVisibleLine() > lines - 4)
        m_wndText->LineScroll(lines - 6);
}

void CDoubleLangFormView::OnLookUpTimer()
{
    // The timer would tick again, so it is stopped first: one double click gives one look-up.
    m_timers.KillTimer(kLookUpTimer);
    const int start = m_wndText->SelStart();
    const int end = m_wndText->SelEnd();
    if (start >= end)
        return;
    const QString word = m_wndText->SelectedText().trimmed();
    if (word.isEmpty() || !m_lookUp)
        return;
    m_lookUp(word);
}

bool CDoubleLangFormView::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the text control handles the click, so the word is not selected yet;
    // the delay lets that happen before the selection is read.
    if (watched == m_wndText->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        m_timers.SetTimer(kLookUpTimer, kLookUpDelayMs);
    return QWidget::eventFilter(watched, event);
}

void CDoubleLangFormView::resizeEvent(QResizeEvent* event)
{
    if (m_wndText)
        m_wndText->setGeometry(0, 0, width(), height());
    QWidget::resizeEvent(event);
}
