// The transcript view's reading modes: the mouse over the text (click-to-read, the held button,
// the selection menu), the repeat commands and the practice commands.
#include "core/codepage.h"
#include "core/ui/showchndlg.h"
#include "core/velmora.h"
#include "platform/windowtimers.h"
#include "playback/playbackclock.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "res/resource.h"

#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPauseCommand = u"PelkSoftPlayerPause:"_s;
const QString kPlayCommand = u"PelkSoftPlayerPlay:"_s;
constexpr int kPreRollUnits = 5;

bool IsClickToReadOn()
{
    return FlagOn(theApp.g_strClickToRead);
}

qint64 PreRoll()
{
    return qint64(kPreRollUnits) * theApp.g_nPreRollUnit;
}

} // namespace

void CVelmoraView::SeekAndPlay(qint64 ms)
{
    if (!m_pPlayer)
        return;
    m_pPlayer->Pause();
    m_pPlayer->SetTime(ms);
    m_pPlayer->Play();
}

void CVelmoraView::OnLeftButtonDown()
{
    m_strPopupArmed = u"true"_s;
    m_bButtonUp = 0;
    if (!theApp.g_strMediaStarted.isEmpty())
        m_pTimers->SetTimer(kHoldTimer, 600);
}

void CVelmoraView::OnLeftButtonUp(const QPoint& globalPos)
{
    m_bButtonUp = 1;

    if (m_strPopupArmed == u"true" && theApp.g_strClickToRead.isEmpty() &&
        theApp.g_strNetPlayBusy.isEmpty()) {
        m_strSelection = TrimmedSelection();
        // A selection of several words opens the menu once: a blank at index 0 or 1 is a
        // letter and a word, not two words.
        if (!m_strSelection.isEmpty() && m_strSelection != m_strLastPopupSelection &&
            m_strSelection.indexOf(u' ') >= 2) {
            m_strPopupArmed = u"false"_s;
            m_ptMouse = globalPos;
            OnContextMenu(m_ptMouse);
            m_strLastPopupSelection = m_strSelection;
        }
    }

    if (IsClickToReadOn()) {
        const int h = m_nHoverSentence;
        if (h < 0 || h >= SentenceCount())
            return;
        const SentenceRecord& r = theApp.SentenceRecords[size_t(h)];
        const qint64 off = theApp.SubtitleTimeOffset;
        theApp.g_nCurSentence = h - 1;
        SeekAndPlay(r.starttime + off - PreRoll());
        m_nClickStop = r.endtime + off;
        if (theApp.g_strClickMode == u"Pause") {
            m_pTimers->KillTimer(kClickStopTimer);
            m_pTimers->SetTimer(kClickStopTimer, 50);
        }
        // The player now plays: the lesson's state says so too, or following and the stop at
        // the sentence's end would wait for a play command that never comes.
        if (theApp.g_strPlayState != u"OnPlay")
            theApp.PostFrameStringCommand(kPlayCommand, QString());
    }
}

void CVelmoraView::OnMouseMove(const QPoint& viewportPos)
{
    if (FlagOn(theApp.g_strMediaStarted) && IsClickToReadOn()) {
        m_ptMouse = viewportPos;
        const int c = m_pEdit->cursorForPosition(viewportPos).position();
        const int count = SentenceCount();
        bool onSentence = false;
        for (int i = 0; i < count; ++i) {
            int start = 0;
            int end = 0;
            if (!SentenceRange(i, &start, &end) || c < start || c > end)
                continue;
            m_nSelStart = start;
            m_nSelEnd = end;
            m_pEdit->SetHighlight(start, end);
            m_pEdit->viewport()->setCursor(Qt::PointingHandCursor);
            m_nHoverSentence = i;
            if (!IsLayout(u"engchn"_s) && m_pCaptionWnd) {
                const QString chinese = theApp.ChineseLines.value(i);
                m_pCaptionWnd->RichEdit()->setPlainText(chinese);
                m_pCaptionWnd->SetText(chinese);
                AlignCaption();
            }
            onSentence = true;
            break;
        }
        if (!onSentence)
            m_pEdit->viewport()->setCursor(Qt::IBeamCursor);
    }
    m_nRestTicks = 0;
    m_strLastHoverWord.clear();
}

void CVelmoraView::OnClickMode()
{
    if (IsClickToReadOn()) {
        theApp.g_strClickToRead.clear();
        m_pEdit->viewport()->setCursor(Qt::IBeamCursor);
        // A lesson the main window paused is resumed by its play command, so that its state
        // says so too.
        if (theApp.g_strPlayState != u"OnPlay")
            theApp.PostFrameStringCommand(kPlayCommand, QString());
        else if (m_pPlayer)
            m_pPlayer->Play();
        return;
    }
    m_pTimers->KillTimer(kClickStopTimer);
    theApp.g_strClickToRead = u"true"_s;
    theApp.g_nRepeatCount = 0;
    theApp.g_strRepeatStarted.clear();
}

void CVelmoraView::OnRepeatSelection(int id)
{
    if (id < ID_REPEAT_2 || id > ID_REPEAT_12)
        return;
    theApp.g_nRepeatCount = (id - ID_REPEAT_2 + 1) * 2;
    RepeatSelection();
}

void CVelmoraView::RepeatSelection()
{
    m_pTimers->KillTimer(kFollowTimer);
    // A clicked sentence's stop still pending would pause the first pass at that sentence's
    // end, short of the point where following jumps back; and a press made while paused whose
    // release the view never saw would pause the repeat as soon as it plays. The menu was
    // clicked since, so neither press is held.
    m_pTimers->KillTimer(kClickStopTimer);
    m_pTimers->KillTimer(kHoldTimer);
    m_nSelStart = SelectionStart();
    m_nSelEnd = SelectionEnd();
    const int s = m_nSelStart;
    const int e = m_nSelEnd;
    const int count = SentenceCount();
    int first = -1;
    int last = -1;
    if (IsLayout(u"engchn"_s)) {
        const int paragraphs = m_pEdit->ParagraphCount();
        auto firstParagraphAtOrAfter = [this, paragraphs](int position) {
            for (int k = 0; k < paragraphs; ++k)
                if (m_pEdit->ParagraphStart(k) >= position)
                    return k;
            return paragraphs;
        };
        first = firstParagraphAtOrAfter(s) / 2;
        last = (firstParagraphAtOrAfter(e) - 1) / 2;
        if (first >= count)
            first = -1;
        last = std::min(last, count - 1);
    } else {
        // The ranges as shown, so that "para" maps every paragraph as "script" does.
        for (int i = 0; i < count && (first < 0 || last < 0); ++i) {
            int start = 0;
            int end = 0;
            SentenceRange(i, &start, &end);
            if (first < 0 && start <= s && s < end)
                first = i;
            if (last < 0 && start < e && e <= end)
                last = i;
        }
    }
    // A selection outside the sentences repeats nothing, rather than an old stretch.
    if (first < 0 || last < first) {
        theApp.g_nRepeatCount = 0;
        m_pTimers->SetTimer(kFollowTimer, 100);
        return;
    }
    const qint64 off = theApp.SubtitleTimeOffset;
    const qint64 seek = theApp.SentenceRecords[size_t(first)].starttime + off;
    theApp.g_nRepeatStart = int(seek - PreRoll());
    m_nRepeatFirst = first;
    theApp.g_nRepeatEnd = int(theApp.SentenceRecords[size_t(last)].endtime + off + PreRoll());
    m_nRepeatLast = last;

    theApp.PostFrameStringCommand(kPauseCommand, QString());
    if (m_pPlayer)
        m_pPlayer->SetTime(seek);
    theApp.PostFrameStringCommand(kPlayCommand, QString());
    m_pTimers->SetTimer(kFollowTimer, 100);
}

void CVelmoraView::OnFollowReading()
{
    theApp.g_nPracticeMode = 1;
}

void CVelmoraView::OnRepeatReading()
{
    theApp.g_nPracticeMode = 2;
}

void CVelmoraView::OnListeningTest()
{
    theApp.g_nPracticeMode = 3;
}

void CVelmoraView::OnListenCountCombo(const QString& text)
{
    if (theApp.g_nPracticeMode != 3)
        return;
    // The leading number of the item, "1" to "10".
    QString digits;
    for (const QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (ok && n >= 1 && n <= 10)
        theApp.g_nModeCount = n;
}

void CVelmoraView::OnPauseFactorCombo(const QString& text)
{
    if (theApp.g_nPracticeMode != 1)
        return;
    theApp.g_dPauseFactor = 0.0;
    if (text.contains(u"0.0"_s))
        return;
    for (const double factor : {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}) {
        if (text.contains(QString::number(factor, 'f', 1))) {
            theApp.g_dPauseFactor = factor;
            return;
        }
    }
}

void CVelmoraView::OnRepeatCountCombo(const QString& text)
{
    int n = 0;
    for (int digit = 0; digit <= 8; ++digit) {
        if (text.contains(QString::number(digit))) {
            n = digit;
            break;
        }
    }
    theApp.g_nRepeatCount = n;
    m_pTimers->KillTimer(kFollowTimer);
    m_pTimers->KillTimer(kClickStopTimer);
    if (n == 0) {
        theApp.g_strRepeatStarted.clear();
        m_pTimers->SetTimer(kFollowTimer, 100);
        theApp.g_strPlayState = u"OnPlay"_s;
        theApp.PostFrameStringCommand(kPlayCommand, QString());
        theApp.g_dPauseFactor = 0.0;
        emit pauseFactorShown(u"0.0倍句长"_s);
        return;
    }
    theApp.g_strRepeatStarted = u"true"_s;
    RepeatCurrentSentence();
}

void CVelmoraView::RepeatCurrentSentence()
{
    const int c = theApp.g_nCurSentence;
    if (c < 0 || c >= SentenceCount()) {
        theApp.g_nRepeatCount = 0;
        theApp.g_strRepeatStarted.clear();
        m_pTimers->SetTimer(kFollowTimer, 100);
        return;
    }
    const SentenceRecord& r = theApp.SentenceRecords[size_t(c)];
    const qint64 off = theApp.SubtitleTimeOffset;
    const qint64 seek = r.starttime + off - PreRoll();
    SeekAndPlay(seek);
    m_nClickStop = r.endtime + off;
    // The sentence is the repeated stretch: following jumps back to its start as often as the
    // count says, then plays on.
    theApp.g_nRepeatStart = int(seek);
    theApp.g_nRepeatEnd = int(r.endtime + off + PreRoll());
    m_nRepeatFirst = c;
    m_nRepeatLast = c;
    m_pTimers->SetTimer(kFollowTimer, 100);

    SelectSentence(c);
    m_nSelStart = m_pEdit->SelStart();
    m_nSelEnd = m_pEdit->SelEnd();
    ScrollSentenceIntoView(m_nSelStart, m_nSelEnd);
    const QString chinese = theApp.ChineseLines.value(c);
    if (Cp936Length(chinese.trimmed()) >= 2 && m_pCaptionWnd) {
        m_pCaptionWnd->RichEdit()->setPlainText(chinese);
        m_pCaptionWnd->SetText(chinese);
        AlignCaption();
    }
}

QString CVelmoraView::TrimmedSelection() const
{
    QString text = m_bMenuSelection ? m_strMenuSelection : m_pEdit->SelectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text.trimmed();
}

int CVelmoraView::SelectionStart() const
{
    return m_bMenuSelection ? m_nMenuSelStart : m_pEdit->SelStart();
}

int CVelmoraView::SelectionEnd() const
{
    return m_bMenuSelection ? m_nMenuSelEnd : m_pEdit->SelEnd();
}
