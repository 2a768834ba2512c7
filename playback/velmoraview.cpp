/*
 * Shows a lesson's transcript in a text edit and keeps the sentence being played highlighted and
 * in view, with a strip for its translation along the bottom edge. Timers drive it: OnTimer serves
 * repeats, click stops, following and delayed formatting, and following looks the player's time up
 * in theApp.SentenceRecords. Settings, the lesson's texts and the measured line counts are shared
 * through theApp. A layout rebuilds the whole text from ForeignLines and ChineseLines; outside the
 * bilingual one, sentence ranges hold only once MeasureSentencePositions has run. Commands enter
 * through OnCommand.
 */
#include "playback/velmoraview.h"

#include "core/codepage.h"
#include "core/ui/showchndlg.h"
#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "platform/windowtimers.h"
#include "playback/playbackclock.h"
#include "playback/transcriptedit.h"
#include "playback/vlcplaybackclock.h"
#include "res/resource.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEditMenuName = u"编辑"_s;
// Shared by all instances of the view: until RegisterEditMenu has run, OnContextMenu opens
// nothing.
bool g_bEditMenuRegistered = false;

const QString kSizeError = u"The number must be between 1 and 1638."_s;
const QString kUnknownFace = u"字体 %1 不存在。"_s;
const QString kPauseCommand = u"PelkSoftPlayerPause:"_s;
const QString kPlayCommand = u"PelkSoftPlayerPlay:"_s;

constexpr int kWheelLines = 10;
// Serves twice in ChangeMargins: as the pixels added or taken on each side, and as the least text
// width a widening must leave.
constexpr int kMarginStep = 20;

// -1 is the colour button's automatic choice: the system's colour for that role.
QColor ResolveColor(int colorRef, QPalette::ColorRole role)
{
    if (colorRef == -1)
        return QApplication::palette().color(QPalette::Active, role);
    return ColorRefToColor(colorRef);
}

// Appends `line` with every line feed in it as a blank.
void AppendWithoutLineFeeds(QString& text, const QString& line)
{
    // The start is noted before the append so that only the new part is scanned. One character
    // replaces one, so a text keeps its length and the measured sentence offsets still fit.
    const qsizetype from = text.size();
    text += line;
    // Taken after the append, which may have moved the buffer.
    QChar* c = text.data() + from;
    for (QChar* end = text.data() + text.size(); c != end; ++c)
        if (*c == u'\n')
            *c = u' ';
}

} // namespace

// Twentieths of a point, truncated: "10.5" gives 210. Two negative codes tell the caller why there
// is no size: -1 for blank text, -2 for text that is not a finite number.
int PointTextToTwips(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return -1;
    bool ok = false;
    const double points = t.toDouble(&ok);
    if (!ok || !std::isfinite(points))
        return -2;
    // A negative size becomes 0, which OnFontSize rejects as too small; a negative result would be
    // mistaken for one of the two codes above.
    if (points < 0)
        return 0;
    // The product is compared as a double first, because converting a value beyond int's range is
    // undefined.
    const double twips = points * 20;
    return twips >= double(INT_MAX) ? INT_MAX : int(twips);
}

// Rounds to the nearest half point and shows a decimal only when one is needed: 210 gives "10.5",
// 240 gives "12", and 215 rounds up to "11". A negative value gives an empty string.
QString TwipsToPointText(int twips)
{
    if (twips < 0)
        return QString();
    // Counted in half points, so an odd count is a size ending in .5: (210 + 5) / 10 is 21, shown
    // as 10.5.
    const int halfPoints = (twips + 5) / 10;
    if (halfPoints % 2 != 0)
        return QString::asprintf("%.1f", halfPoints / 2.0);
    return QString::number((twips + 5) / 20);
}

CVelmoraView::CVelmoraView(CVelmoraDoc* document, QWidget* parent, CManualClock* clock)
    : QWidget(parent), m_pDocument(document),
      m_pTimers(std::make_unique<CWindowTimers>([this](int id) { OnTimer(id); }, nullptr, clock))
{
    setObjectName(QString::number(kViewId));
    m_pEdit = new CTranscriptEdit(this);
    // Every layout wraps at the window edge: a sentence wider than the window (a large font,
    // wide margins) would be cut. Each sentence still begins a line of its own.
    m_pEdit->SetWrap(true);
    m_pEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area's mouse and wheel events arrive at its viewport, so the filter sits there and
    // not on the edit itself.
    m_pEdit->viewport()->installEventFilter(this);
    connect(m_pEdit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { OnContextMenu(m_pEdit->viewport()->mapToGlobal(p)); });
    connect(m_pEdit, &QTextEdit::selectionChanged, this, &CVelmoraView::OnSelChange);
    // Without tracking, move events come only while a button is held, and OnMouseMove would miss
    // plain hovering.
    m_pEdit->viewport()->setMouseTracking(true);
    // Has to run before the connection below, which needs m_pEditMenu to exist.
    CreateEditMenu();
    // The menu's commands act on what was selected when it opened: following moves the
    // selection on to each new sentence while the menu is open.
    connect(m_pEditMenu, &QMenu::aboutToShow, this, [this] {
        m_nMenuSelStart = m_pEdit->SelStart();
        m_nMenuSelEnd = m_pEdit->SelEnd();
        m_strMenuSelection = m_pEdit->SelectedText();
    });
    connect(this, &CVelmoraView::editMenuCommand, this, [this](int id) {
        // Raised only while a command from this menu runs, so that command can tell it should use
        // the selection saved above. A direct call to OnCommand leaves it down.
        m_bMenuSelection = true;
        OnCommand(id);
        m_bMenuSelection = false;
    });
}

CVelmoraView::~CVelmoraView()
{
    // Each tick calls back into this object, so the timers stop before its members go.
    m_pTimers->KillAll();
}

void CVelmoraView::RegisterEditMenu()
{
    g_bEditMenuRegistered = true;
}

bool CVelmoraView::IsEditMenuRegistered()
{
    return g_bEditMenuRegistered;
}

// The view borrows this player: the caller keeps it alive until another is set. A clock made
// earlier by SetMainPlayer is destroyed here, and m_pPlayer is replaced at once so that it never
// dangles.
void CVelmoraView::SetPlayer(CPlaybackClock* player)
{
    m_pOwnedPlayer.reset();
    m_pPlayer = player;
}

// Wraps the player in a clock that the view owns, with m_pPlayer pointing into it. A null player
// leaves the view without a clock, which the timer code checks for before it asks for the time.
void CVelmoraView::SetMainPlayer(CVlcPlayer* player)
{
    m_pOwnedPlayer.reset();
    m_pPlayer = nullptr;
    if (!player)
        return;
    m_pOwnedPlayer = std::make_unique<CVlcPlaybackClock>(*player);
    m_pPlayer = m_pOwnedPlayer.get();
}

// Entries emit editMenuCommand instead of calling OnCommand, so the constructor's handler can mark
// the command as coming from the menu.
void CVelmoraView::CreateEditMenu()
{
    m_pEditMenu = new QMenu(kEditMenuName, this);
    m_pEditMenu->setObjectName(QString::number(IDR_POPUP_EDIT));
    auto add = [this](QMenu* menu, const QString& text, int id) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { emit editMenuCommand(id); });
    };
    m_pEditMenu->addSeparator();
    QMenu* repeat = m_pEditMenu->addMenu(u"复读选中句"_s);
    // Relies on the repeat ids being consecutive: the label is twice the entry's place, so
    // ID_REPEAT_2 reads 2 and the id after it reads 4.
    for (int id = ID_REPEAT_2; id <= ID_REPEAT_12; ++id)
        add(repeat, u"复读%1次"_s.arg((id - ID_REPEAT_2 + 1) * 2), id);
    QMenu* translate = m_pEditMenu->addMenu(u"在线翻译"_s);
    add(translate, u"沪江小D"_s, ID_LOOKUP_ONLINE_DICT);
    add(translate, u"百度翻译"_s, ID_TRANSLATE_BAIDU);
    add(translate, u"谷歌翻译"_s, ID_TRANSLATE_GOOGLE);
    add(m_pEditMenu, u"本地词典查词"_s, ID_LOOKUP_LOCAL_DICT);
    add(m_pEditMenu, u"保存到生词库"_s, ID_SAVE_TO_WORDBOOK);
}

// ---- Loading -----------------------------------------------------------------------------------

TranscriptLoadResult CVelmoraView::LoadSubtitles()
{
    CTranscriptLoader loader(theApp, *this);
    return loader.LoadSubtitles();
}

TranscriptLoadResult CVelmoraView::LoadScriptLesson()
{
    CTranscriptLoader loader(theApp, *this);
    return loader.LoadScriptLesson(theApp.g_strCurSubtitlePath);
}

TranscriptLoadResult CVelmoraView::LoadSrt()
{
    CTranscriptLoader loader(theApp, *this);
    return loader.LoadSubtitleFile(theApp.g_strCurSubtitlePath, CTranscriptLoader::Format::Srt);
}

TranscriptLoadResult CVelmoraView::LoadAss()
{
    CTranscriptLoader loader(theApp, *this);
    return loader.LoadSubtitleFile(theApp.g_strCurSubtitlePath, CTranscriptLoader::Format::Ass);
}

TranscriptLoadResult CVelmoraView::LoadLrc()
{
    CTranscriptLoader loader(theApp, *this);
    return loader.LoadSubtitleFile(theApp.g_strCurSubtitlePath, CTranscriptLoader::Format::Lrc);
}

void CVelmoraView::SetUnwrappedLineWidth()
{
    // Each sentence's text ends in its own line break, so it begins a line of its own however
    // the text wraps (see the constructor); the positions are measured from the texts.
}

// Drops the lesson's word and phrase marks together with the sentence words. With
// m_nLastWordSentence back at -1, no sentence counts as already shown when words are next turned
// on.
void CVelmoraView::ClearLessonMarks()
{
    m_bLessonWordMarks = 0;
    m_bLessonPhraseMarks = 0;
    m_bShowSentenceWords = 0;
    m_arrSentenceWords.clear();
    m_nLastWordSentence = -1;
    ClearMarkTables();
}

// Replaces the text and resets what described the old one. It neither formats nor selects, so
// ApplyLayout does both afterwards.
void CVelmoraView::SetTranscriptText(const QString& text)
{
    m_pEdit->SetText(text);
    // Tells FollowPlayback that sentence 0 has not been highlighted yet, even though
    // g_nCurSentence may already be 0.
    m_nFollowedSentence = -1;
    // From here the new text depends on the document's default font alone, which lets
    // ApplyTextFormat leave out its merge over the whole text.
    m_bOwnFormats = false;
    ClearMarkTables(); // the marks went with the text
    ForgetMarkedBlocks();
    m_bTextMarks = false;
}

void CVelmoraView::StartPositionTimer()
{
    // Ticks every half second until playback has begun; the first tick that finds it playing
    // measures the positions and stops the timer.
    m_pTimers->SetTimer(kPositionTimer, 500);
}

// ---- Following ---------------------------------------------------------------------------------

void CVelmoraView::StartFollowing(const QString&)
{
    // Ten looks a second at the player's time. The timer runs on through pauses, and OnTimer
    // ignores its ticks while the state is not OnPlay.
    m_pTimers->SetTimer(kFollowTimer, 100);
    theApp.g_nCurSentence = 0;
    m_nFollowedSentence = -1;
    // A repeat of the previous lesson's sentences has no meaning in this one.
    theApp.g_nRepeatCount = 0;
    theApp.g_strRepeatStarted.clear();
    m_pTimers->KillTimer(kClickStopTimer);
    // Nor does the previous lesson's translation: following writes this lesson's own.
    if (m_pCaptionWnd) {
        // Emptying the text would otherwise emit textChanged and place the strip once more, just
        // before HideCaption does so.
        const QSignalBlocker quiet(m_pCaptionWnd->RichEdit());
        m_pCaptionWnd->RichEdit()->setPlainText(QString());
    }
    HideCaption();
}

// Dispatches by timer id. Some timers stop themselves after one useful tick, while the follow and
// rest timers keep running. A tick that arrives in the wrong play state returns before its timer
// is killed, so the work waits for the right state.
void CVelmoraView::OnTimer(int id)
{
    switch (id) {
    case kFollowTimer:
        if (theApp.g_strPlayState != u"OnPlay" || !theApp.g_bSubtitleLoaded)
            return;
        // Each crossing of the end rewinds and uses up one repeat. With a count of 2, the first
        // crossing rewinds and leaves 1, the second rewinds and leaves 0, and playback then runs
        // on past the end.
        if (theApp.g_nRepeatCount > 0 && m_pPlayer && m_pPlayer->GetTime() > theApp.g_nRepeatEnd) {
            m_pPlayer->Pause();
            m_pPlayer->SetTime(theApp.g_nRepeatStart);
            m_pPlayer->Play();
            if (--theApp.g_nRepeatCount == 0)
                theApp.g_strRepeatStarted.clear();
        }
        FollowPlayback();
        return;
    case kClickStopTimer:
        if (theApp.g_strPlayState != u"OnPlay" || !m_pPlayer)
            return;
        // The timer ends once the stop time is reached, whether or not the player was still
        // playing; otherwise it would pause again when the learner resumes.
        if (m_pPlayer->GetTime() >= m_nClickStop) {
            if (m_pPlayer->GetState() == CPlaybackClock::kPlaying)
                m_pPlayer->Pause();
            m_pTimers->KillTimer(kClickStopTimer);
        }
        return;
    case kHoldTimer:
        if (theApp.g_strPlayState != u"OnPlay")
            return;
        m_pTimers->KillTimer(kHoldTimer);
        // A button still held down when the tick comes during playback asks the frame to pause.
        // Setting the flag marks the press as dealt with.
        if (!m_bButtonUp) {
            theApp.PostFrameStringCommand(kPauseCommand, QString());
            m_bButtonUp = 1;
        }
        return;
    case kRestTimer:
        ++m_nRestTicks;
        return;
    case kHoverLookupTimer:
        OnHoverLookupTimer();
        return;
    case kPopupTimer:
        OnPopupTimer();
        return;
    case kPositionTimer:
        if (theApp.g_strPlayState != u"OnPlay")
            return;
        m_pTimers->KillTimer(kPositionTimer);
        // Measured before any layout is applied: para layout adds its shifts to these start
        // positions. The script layout needs no rebuilding here, as its text is the plain
        // concatenation the positions describe.
        ComputeLinesPerView();
        MeasureSentencePositions();
        if (IsLayout(u"para"_s))
            OnParaLayout();
        else if (IsLayout(u"engchn"_s))
            OnBilingualLayout();
        return;
    case kBoldTimer:
    case kItalicTimer:
    case kUnderlineTimer:
        // The second half of StartEffectCommand, run once: the whole text is still selected, so
        // the toggle covers it, and the selection is then dropped.
        m_pTimers->KillTimer(id);
        ToggleEffect(id == kBoldTimer     ? Effect::Bold
                     : id == kItalicTimer ? Effect::Italic
                                          : Effect::Underline);
        m_pEdit->SetSel(0, 0);
        if (theApp.g_strPlayState == u"OnPause")
            theApp.PostFrameStringCommand(kPlayCommand, QString());
        return;
    default:
        return;
    }
}

void CVelmoraView::MeasureSentencePositions()
{
    // Each sentence's text is one line ending in one line feed, and the loaded transcript is
    // their concatenation: line i starts where the texts before sentence i end.
    const int count = std::clamp(theApp.g_nSentenceCount, 0, int(theApp.ForeignLines.size()));
    int position = 0;
    // Texts of 12, 8 and 15 characters, line feeds included, start at 0, 12 and 20. The positions
    // know nothing of para layout's indents; SentenceRange adds those.
    for (int i = 0; i < count; ++i) {
        const int length = int(theApp.ForeignLines.at(i).size());
        theApp.SentenceRecords[size_t(i)].fgnstartpos = position;
        theApp.SentenceRecords[size_t(i)].fgntxtlen = length;
        position += length;
    }
}

// One step of following: skip a silence if asked to, find the sentence at the player's time, and
// select and scroll only when it is a new one. Subtitle times are shifted by SubtitleTimeOffset
// wherever they are compared with the player's time.
void CVelmoraView::FollowPlayback()
{
    if (theApp.g_strMediaStarted.isEmpty() || !m_pPlayer)
        return;
    const int count = std::clamp(theApp.g_nSentenceCount, 0, kMaxSentences);
    if (count == 0)
        return;
    const auto& records = theApp.SentenceRecords;
    const qint64 off = theApp.SubtitleTimeOffset;
    const int cur = theApp.g_nCurSentence;
    const qint64 t = m_pPlayer->GetTime();
    const bool skipSilence = !theApp.g_strSkipSilence.isEmpty();
    // Both limits are exclusive. A pause that is too short is not worth a jump, and one that is
    // too long is played as it stands.
    auto skippable = [](qint64 gap) {
        return gap > theApp.g_nSkipSilenceMin && gap < theApp.g_nSkipSilenceMax;
    };

    // Lands one second ahead of the speech: with sentence 0 due at 9000 and the time at 2000, a
    // gap of 7000 within the limits seeks to 8000. The search below still uses the time read
    // before the seek.
    if (skipSilence && cur == 0 && skippable(records[0].starttime + off - t))
        m_pPlayer->SetTime(records[0].starttime + off - 1000);
    // There is nothing to skip to after the last sentence, nor before the first.
    if (skipSilence && cur >= 0 && cur + 1 < count && t > records[size_t(cur)].endtime + off) {
        const qint64 next = records[size_t(cur) + 1].starttime + off;
        if (skippable(next - t))
            m_pPlayer->SetTime(next - 1000);
    }

    // Both ends count as inside, and where sentences overlap or touch the earlier one wins. No
    // match leaves i equal to count, meaning the time lies in a gap.
    int i = 0;
    while (i < count &&
           !(records[size_t(i)].starttime + off <= t && t <= records[size_t(i)].endtime + off))
        ++i;

    // In this click mode, following responds only to the sentence under the mouse, so playback
    // running on into the next one does not move the highlight.
    if (FlagOn(theApp.g_strClickToRead) && theApp.g_strClickMode == u"Pause" &&
        i != m_nHoverSentence)
        return;
    // During a repeat the player can briefly run past the last repeated sentence before the timer
    // rewinds it; the view stays within the repeated range.
    if (theApp.g_nRepeatCount > 0 && (i < m_nRepeatFirst || i > m_nRepeatLast))
        return;
    // In a gap the previous sentence keeps its highlight and its caption.
    if (i >= count)
        return;
    // Selected and scrolled once: the learner may select or scroll while it plays.
    if (i == cur && (cur != 0 || m_nFollowedSentence == 0)) {
        FollowTallSentence(i, t - off);
        return;
    }

    // Written before the caption is placed, because CaptionHeight leaves room for the sentence
    // that g_nCurSentence names.
    theApp.g_nCurSentence = i;
    if (!m_arrSentenceWords.isEmpty() && m_bShowSentenceWords && i != m_nLastWordSentence) {
        ShowSentenceWord(i);
        m_nLastWordSentence = i;
    }
    // The caption first: its height decides how much of the transcript is in view.
    const QString chinese = i < theApp.ChineseLines.size() ? theApp.ChineseLines.at(i) : QString();
    // A sentence without a translation gives an empty string and so hides the strip, handing its
    // room back to the transcript.
    if (Cp936Length(chinese.trimmed()) < 2 || !FlagOn(theApp.g_strShowChinese))
        HideCaption();
    else
        ShowCaptionText(chinese);
    SelectSentence(i);
    ScrollSentenceIntoView(m_nSelStart, m_nSelEnd);
}

// Gives the half-open character range of a sentence in the current layout. On false, the two
// outputs are left untouched.
bool CVelmoraView::SentenceRange(int i, int* start, int* end) const
{
    if (i < 0 || i >= SentenceCount())
        return false;
    if (IsLayout(u"engchn"_s)) {
        // ApplyLayout writes exactly two paragraphs for each sentence, so sentence 3 is paragraphs
        // 6 and 7. A sentence left out for want of a translation has no paragraph and gives false.
        const int first = m_pEdit->ParagraphStart(2 * i);
        if (first < 0)
            return false;
        // Both texts whole: the Chinese text need not end with a blank.
        const int second = m_pEdit->ParagraphStart(2 * i + 1);
        *start = first;
        *end = second < 0 ? first + m_pEdit->ParagraphLength(2 * i)
                          : second + m_pEdit->ParagraphLength(2 * i + 1);
        return true;
    }
    // The extra offset is 0 in script layout. In para layout it counts the characters inserted
    // before this sentence: with a measured start of 120 and a shift of 4, the range starts at
    // 124.
    const SentenceRecord& r = theApp.SentenceRecords[size_t(i)];
    *start = r.fgnstartpos + theApp.g_nLineExtraOffset[size_t(i)];
    *end = *start + r.fgntxtlen;
    return true;
}

int CVelmoraView::SentenceCount() const
{
    return std::clamp(theApp.g_nSentenceCount, 0, kMaxSentences);
}

// Stores the range in m_nSelStart and m_nSelEnd, highlights it, and notes in m_tall whether the
// sentence is higher than the view. True means that the sentence has a range, which may still be
// empty.
bool CVelmoraView::SelectSentence(int i)
{
    if (!SentenceRange(i, &m_nSelStart, &m_nSelEnd))
        return false;
    // Before the positions are measured the range is empty: nothing is highlighted yet.
    if (m_nSelEnd > m_nSelStart)
        m_nFollowedSentence = i;
    // Drawn beside the selection: a word the learner selected stays selected.
    m_pEdit->SetHighlight(m_nSelStart, m_nSelEnd);
    // Measured once: following a sentence that fits costs nothing, and one that does not
    // moves on by its own lines, never back over the learner's scrolling.
    m_tall = TallSentence{};
    // A range of one character or none, such as a lone line break, has no lines worth following.
    if (m_nSelEnd - 1 <= m_nSelStart)
        return true;
    const int step = GetLineHeight();
    const int top = m_pEdit->PosFromChar(m_nSelStart).y();
    // How many pixels of the sentence would remain below the view if its first line stood at the
    // top: 14 lines of 30 pixels in a view of 300 leave 420 - 300 = 120. Zero or less means that
    // it fits.
    const int rise = m_pEdit->PosFromChar(m_nSelEnd - 1).y() + step - top -
                     m_pEdit->viewport()->height();
    if (rise > 0)
        m_tall = {i, m_pEdit->LineFromChar(m_nSelStart), rise, step, -1};
    return true;
}

void CVelmoraView::ScrollSentenceIntoView(int position, int end)
{
    // Refreshed first, as the caption or the window may have changed the view's height since the
    // last sentence.
    ComputeLinesPerView();
    const int line = m_pEdit->LineFromChar(position);
    const int first = m_pEdit->FirstVisibleLine();
    // Two lines per sentence leave less room; the shared line count stays as measured.
    int lines = theApp.g_nLinesPerView;
    if (IsLayout(u"engchn"_s))
        lines -= 5;
    // With few lines in view (a large font) the step is cut so the sentence's line stays.
    if (line - first > lines - 3 && line > first)
        m_pEdit->LineScroll(std::min(std::max(1, lines - 4), line - first));
    // A sentence drawn on several lines is shown to its last line, as long as its first stays
    // in view. The range ends after its line break, on the next line.
    if (end - 1 <= position)
        return;
    const int step = theApp.g_nLineHeight; // as just measured
    // The character before the range's end is the sentence's line break, which sits on its last
    // drawn line. A positive result is the number of pixels of that line hidden below the view.
    const int below = m_pEdit->PosFromChar(end - 1).y() + step - m_pEdit->viewport()->height();
    // Whole lines standing above the sentence's first line, which is the furthest the view can
    // scroll without hiding that line.
    const int above = m_pEdit->PosFromChar(position).y() / step;
    // The hidden pixels are rounded up to whole lines: 30 pixels at 20 a line ask for 2, but with
    // one line above only 1 is scrolled.
    if (below > 0 && above > 0)
        m_pEdit->LineScroll(std::min((below + step - 1) / step, above));
}

// Scrolls gradually through a sentence that SelectSentence found higher than the view, in step
// with its playing time. The time passed in already has the subtitle offset taken off.
void CVelmoraView::FollowTallSentence(int i, qint64 t)
{
    if (i != m_tall.sentence)
        return;
    // Paused, the view is the learner's.
    const int state = m_pPlayer->GetState();
    // A negative state is not taken as paused, so following goes on when the player gives no
    // usable state.
    if (state >= 0 && state != CPlaybackClock::kPlaying)
        return;
    const SentenceRecord& r = theApp.SentenceRecords[size_t(i)];
    const qint64 length = r.endtime - r.starttime;
    // Guards the division below against a sentence that lasts no time.
    if (length <= 0)
        return;
    // The last line is in view when four fifths of the sentence's time have gone by.
    const double share = std::clamp(double(t - r.starttime) / (0.8 * double(length)), 0.0, 1.0);
    // The line at the view's top: whole lines, the last one whole in view.
    const int target =
        m_tall.firstLine + (int(share * m_tall.rise) + m_tall.step - 1) / m_tall.step;
    // First from where the selection left the view, then forward by the target's rise only.
    const int from = m_tall.topLine < 0 ? m_pEdit->FirstVisibleLine() : m_tall.topLine;
    if (target > from)
        m_pEdit->LineScroll(target - from);
    // Remembers the target and not the view's real position, so lines the learner has scrolled by
    // hand are left alone: later steps add only the difference between targets.
    m_tall.topLine = std::max(from, target);
}

// ---- Line metrics ------------------------------------------------------------------------------

int CVelmoraView::GetLineHeight() const
{
    // A distance of 0 means there is nothing to measure, so 10 stands in for it and keeps
    // divisions by the height possible.
    const int distance = m_pEdit->LineDistance();
    return distance == 0 ? 10 : distance;
}

// Publishes the line height and the count of whole lines to theApp. The height is at least 1,
// which ScrollSentenceIntoView relies on when it divides by it: a view of 610 pixels with lines of
// 25 holds 24.
int CVelmoraView::ComputeLinesPerView()
{
    int height = GetLineHeight();
    if (height <= 0)
        height = 1;
    theApp.g_nLineHeight = height;
    theApp.g_nLinesPerView = m_pEdit->viewport()->height() / height;
    return theApp.g_nLinesPerView;
}

// ---- Layouts -----------------------------------------------------------------------------------

bool CVelmoraView::IsLayout(const QString& word) const
{
    return theApp.g_strTranscriptLayout == word;
}

void CVelmoraView::OnScriptLayout()
{
    theApp.g_strTranscriptLayout = u"script"_s;
    ApplyLayout();
}

void CVelmoraView::OnParaLayout()
{
    theApp.g_strTranscriptLayout = u"para"_s;
    ApplyLayout();
}

void CVelmoraView::OnBilingualLayout()
{
    theApp.g_strTranscriptLayout = u"engchn"_s;
    ApplyLayout();
}

// Rebuilds the text for the layout named in g_strTranscriptLayout. The text goes in first, then
// its format, and only then the selection and scrolling, because both depend on where the
// formatted lines fall.
void CVelmoraView::ApplyLayout()
{
    // Word marks live in the text being replaced.
    m_bLessonWordMarks = 0;
    ClearMarkTables();
    // Only para layout inserts characters and fills this in; stale shifts would misplace each
    // sentence in script layout.
    theApp.g_nLineExtraOffset.fill(0);

    const QStringList& foreign = theApp.ForeignLines;
    const qsizetype count = std::min<qsizetype>(foreign.size(), kMaxSentences);
    qsizetype size = 0;
    for (qsizetype i = 0; i < count; ++i)
        size += foreign.at(i).size() + theApp.ChineseLines.value(i).size() + 1;
    QString text;
    // Room for the texts, 4 characters for the first indent and 5 for each later paragraph. It
    // saves reallocations and does not limit the text.
    text.reserve(size + 4 + 5 * (count / 20 + 1));
    if (IsLayout(u"para"_s)) {
        const QString indent = u"    "_s;
        int shift = 0;
        int inParagraph = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const QString& line = foreign.at(i);
            if (i == 0) {
                text += indent;
                shift = 4;
            }
            // A paragraph breaks at the first sentence after 20 that opens with a capital from A
            // to Z. The earliest is sentence 20, where the shift goes from 4 to 9; sentences with
            // another opening join the running paragraph.
            ++inParagraph;
            // Sentence 0 carries its indent first, so it never starts a paragraph here.
            if (i > 0 && inParagraph > 20 && !line.isEmpty() && line.front() >= u'A' &&
                line.front() <= u'Z') {
                text += u'\n';
                text += indent;
                inParagraph = 0;
                // A line feed and four blanks, which must match the characters appended just
                // above.
                shift += 5;
            }
            // Stored after any break, so the shift includes the indent standing in front of this
            // very sentence.
            theApp.g_nLineExtraOffset[size_t(i)] = shift;
            AppendWithoutLineFeeds(text, line);
        }
    } else if (IsLayout(u"engchn"_s)) {
        // Sentences beyond the last translation are left out. Line feeds inside a text become
        // blanks, because an extra paragraph would upset the pairing that SentenceRange counts on.
        const qsizetype pairs = std::min(count, theApp.ChineseLines.size());
        for (qsizetype i = 0; i < pairs; ++i) {
            AppendWithoutLineFeeds(text, foreign.at(i));
            text += u'\n';
            AppendWithoutLineFeeds(text, theApp.ChineseLines.at(i));
            text += u'\n';
        }
    } else {
        for (qsizetype i = 0; i < count; ++i)
            text += foreign.at(i);
    }

    SetTranscriptText(text);
    ApplyTextFormat();
    m_pEdit->verticalScrollBar()->setValue(0);
    // In view at once: following scrolls only when the sentence changes.
    if (SelectSentence(theApp.g_nCurSentence))
        BringSentenceIntoView(m_nSelStart, m_nSelEnd);
}

void CVelmoraView::BringSentenceIntoView(int start, int end)
{
    ComputeLinesPerView();
    int lines = theApp.g_nLinesPerView;
    if (IsLayout(u"engchn"_s))
        lines -= 5;
    // Two lines below the top, where following's own scroll leaves a sentence (fewer when the
    // view holds only a few lines).
    const int below = std::clamp(lines - 3, 0, 2);
    const int line = m_pEdit->LineFromChar(start);
    const int first = m_pEdit->FirstVisibleLine();
    if (line - first > std::max(0, lines - 3))
        m_pEdit->LineScroll(line - first - below);
    ScrollSentenceIntoView(start, end);
}

// ---- Caption window ----------------------------------------------------------------------------

void CVelmoraView::CreateCaptionWindow()
{
    // Created at most once, so repeated calls keep the same window and its connection.
    if (m_pCaptionWnd)
        return;
    // A child over the view's bottom edge: it moves with the view and needs no screen
    // positions.
    m_pCaptionWnd = new CShowChnDlg(this);
    // Clears the dialog's own window flags, so it is embedded in the view and does not open as a
    // separate window.
    m_pCaptionWnd->setWindowFlags(Qt::Widget);
    // The text wraps and the strip grows to hold it; only a strip at its highest scrolls.
    QTextEdit* text = m_pCaptionWnd->RichEdit();
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pCaptionWnd->setGeometry(0, 0, 0, 0);
    m_pCaptionWnd->hide();
    // A new text, font or margin can need another height.
    connect(text, &QTextEdit::textChanged, this, [this] {
        if (!m_pCaptionWnd->isHidden())
            PlaceCaption();
    });
}

// The height its text needs at the view's width, at least kCaptionHeight and at most what the
// transcript can spare. Needs an existing caption window.
int CVelmoraView::CaptionHeight() const
{
    // Measured on a copy, so that trying another width does not lay out the visible text again.
    std::unique_ptr<QTextDocument> text(m_pCaptionWnd->RichEdit()->document()->clone());
    text->setTextWidth(width());
    // Asking for the size also completes the copy's layout, which the first line's height below
    // depends on.
    const int needed = int(std::ceil(text->size().height()));
    // The transcript keeps the room its current sentence needs, as long as the strip still
    // shows one line of its own (it scrolls then).
    const QTextLine line = text->firstBlock().layout()->lineAt(0);
    const int oneLine = line.isValid()
                            ? int(std::ceil(line.height() + 2 * text->documentMargin()))
                            : kCaptionHeight;
    // At the top of the text the first line stands below the document's margin.
    const int frame = m_pEdit->height() - m_pEdit->viewport()->height() +
                      int(std::ceil(m_pEdit->document()->documentMargin()));
    const int room = height() - frame - CurrentSentenceHeight();
    // With a view 600 high and 250 pixels of room, a text needing 400 gets 250 and scrolls; with
    // 500 of room it gets 300, half the view. One full line or kCaptionHeight prevails when the
    // room is smaller still.
    const int highest = std::max(std::max(kCaptionHeight, oneLine), std::min(height() / 2, room));
    return std::clamp(needed, kCaptionHeight, highest);
}

int CVelmoraView::CurrentSentenceHeight() const
{
    int start = 0;
    int end = 0;
    if (!SentenceRange(theApp.g_nCurSentence, &start, &end) || end - 1 <= start)
        return 0;
    QTextCursor c(m_pEdit->document());
    c.setPosition(std::clamp(end - 1, 0, m_pEdit->TextLength()));
    // Both values are measured from the top of the viewport, so the current scroll position
    // cancels out.
    return m_pEdit->cursorRect(c).bottom() + 1 - m_pEdit->PosFromChar(start).y();
}

// Divides the view between the transcript and the strip. Anything that shows, hides or resizes the
// strip has to end here, as no layout manages the two.
void CVelmoraView::PlaceCaption()
{
    // The transcript stands above the strip, so the strip never covers its last lines.
    const bool shown = m_pCaptionWnd && !m_pCaptionWnd->isHidden();
    // Its width first: where the current sentence wraps decides the room it needs.
    if (shown && m_pEdit->width() != width())
        m_pEdit->resize(width(), m_pEdit->height());
    const int strip = shown ? CaptionHeight() : 0;
    const QRect text(0, 0, width(), height() - strip);
    // Set only when it differs, sparing the transcript a needless new layout each time a caption
    // changes.
    if (m_pEdit->geometry() != text)
        m_pEdit->setGeometry(text);
    if (strip == 0)
        return;
    m_pCaptionWnd->setGeometry(0, height() - strip, width(), strip);
    m_pCaptionWnd->raise();
}

void CVelmoraView::OnShowChinese()
{
    // The setting is kept as text, empty meaning off. Turning it on shows the strip with the text
    // it already holds; following fills in a new one at the next sentence.
    if (theApp.g_strShowChinese.isEmpty()) {
        theApp.g_strShowChinese = u"true"_s;
        if (m_pCaptionWnd) {
            m_pCaptionWnd->show();
            PlaceCaption();
        }
    } else {
        theApp.g_strShowChinese.clear();
        HideCaption();
    }
}

void CVelmoraView::AlignCaption()
{
    if (!m_pCaptionWnd)
        return;
    QTextCursor c(m_pCaptionWnd->RichEdit()->document());
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    c.mergeBlockFormat(format);
}

// Replaces the strip's text and fits the strip to it. Without a caption window it does nothing.
void CVelmoraView::ShowCaptionText(const QString& text)
{
    if (!m_pCaptionWnd)
        return;
    // Shown before it is placed, because PlaceCaption gives a hidden strip no height.
    if (!m_pCaptionWnd->isVisible())
        m_pCaptionWnd->show();
    // The line break a translation ends with would only make the strip a line higher.
    QString shown = text;
    while (shown.endsWith(u'\n') || shown.endsWith(u'\r'))
        shown.chop(1);
    {
        // Placed once, when the text, its margins and alignment all stand.
        const QSignalBlocker quiet(m_pCaptionWnd->RichEdit());
        m_pCaptionWnd->RichEdit()->setPlainText(shown);
        m_pCaptionWnd->SetText(shown);
        // Margins and alignment are formats inside the document whose contents were just replaced,
        // so they are applied again for each text.
        ApplyCaptionMargins();
        AlignCaption();
    }
    PlaceCaption();
}

void CVelmoraView::HideCaption()
{
    if (!m_pCaptionWnd || m_pCaptionWnd->isHidden())
        return;
    // Hidden first: PlaceCaption then counts no strip and gives the transcript the full height.
    m_pCaptionWnd->hide();
    PlaceCaption();
}

// While a readable width is asked for, it is kReadableChars characters in the subtitle font plus
// frame, margins and scroll bar, but at most half the screen: 960 on a screen 1920 wide. The
// height is left free.
QSize CVelmoraView::minimumSizeHint() const
{
    if (!m_bKeepReadableWidth)
        return QSize(0, 0);
    const QFont font = ChineseFont(theApp.g_strSubtitleFontFace, theApp.g_nSubtitleFontSize, true);
    const int line = QFontMetrics(font).horizontalAdvance(QString(kReadableChars, u'字'));
    const int chrome = 2 * m_pEdit->frameWidth() +
                       int(std::ceil(2 * m_pEdit->document()->documentMargin())) +
                       m_pEdit->verticalScrollBar()->sizeHint().width();
    int width = line + chrome;
    if (const QScreen* shown = screen())
        width = std::min(width, shown->availableGeometry().width() / 2);
    return QSize(width, 0);
}

void CVelmoraView::KeepReadableWidth(bool keep)
{
    if (keep == m_bKeepReadableWidth)
        return;
    m_bKeepReadableWidth = keep;
    updateGeometry();
}

void CVelmoraView::resizeEvent(QResizeEvent* event)
{
    PlaceCaption();
    QWidget::resizeEvent(event);
}

// Sees the viewport's events before the edit does. The wheel is consumed, since the edit would
// otherwise scroll by its own amount as well; button and move events are passed on, so selecting
// text still works.
bool CVelmoraView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pEdit->viewport()) {
        switch (event->type()) {
        case QEvent::Wheel:
            OnMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                OnLeftButtonDown();
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                OnLeftButtonUp(mouse->globalPosition().toPoint());
            break;
        }
        case QEvent::MouseMove:
            OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CVelmoraView::OnMouseWheel(int delta)
{
    // Only the direction counts, not how far the wheel turned: a negative delta moves towards
    // later lines.
    m_pEdit->LineScroll(delta < 0 ? kWheelLines : -kWheelLines);
}

void CVelmoraView::OnContextMenu(const QPoint& globalPos)
{
    if (!theApp.g_bSubtitleLoaded || !g_bEditMenuRegistered)
        return;
    // Does not wait for the menu to close, so playback and following go on behind it.
    m_pEditMenu->popup(globalPos);
}

// ---- Formatting --------------------------------------------------------------------------------

void CVelmoraView::ApplyTextFormat()
{
    // Brings the transcript's font and colours in line with the settings in theApp, then clears
    // the selection.
    const QFont font = ChineseFont(theApp.g_strSubtitleFontFace, theApp.g_nSubtitleFontSize, true);
    const QColor text = ResolveColor(theApp.g_nTextColor, QPalette::Text);
    const QColor back = ResolveColor(theApp.g_nTextBackColor, QPalette::Base);
    // A change of palette or default font lays the whole text out again: only real changes.
    QPalette palette = m_pEdit->palette();
    // Both groups get the colours, so the text looks the same when its window loses the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, back);
    }
    if (palette != m_pEdit->palette())
        m_pEdit->setPalette(palette);
    // The whole text takes the document's default font; only text that carries formats of
    // its own needs them overwritten.
    if (m_pEdit->document()->defaultFont() != font) {
        m_pEdit->document()->setDefaultFont(font);
        // The narrowest width follows the font.
        updateGeometry();
    }
    if (m_bOwnFormats) {
        QTextCharFormat format;
        format.setFontFamilies(font.families());
        // A font sized in pixels reports -1 here, which must not be merged as a point size.
        if (font.pointSizeF() > 0)
            format.setFontPointSize(font.pointSizeF());
        format.setFontWeight(QFont::Bold);
        format.setForeground(text);
        MergeWholeText(format);
    }
    m_pEdit->SetSel(0, 0);
}

// Merging changes only the properties set in the format, so italic or underlined passages stay so
// when a colour is applied. The flag then makes ApplyTextFormat overwrite those formats later.
void CVelmoraView::MergeWholeText(const QTextCharFormat& format)
{
    QTextCursor all(m_pEdit->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    m_bOwnFormats = true;
}

// Compares the shared format counter with the value this view last applied, so several changes
// made in between cost one pass.
void CVelmoraView::ApplyFormatIfChanged()
{
    if (theApp.g_nFormatSeenTranscript == theApp.g_nFormatCounter)
        return;
    ApplyTextFormat();
    if (FlagOn(theApp.g_strTranscriptViewReady) && m_pCaptionWnd)
        m_pCaptionWnd->ApplySubtitleFont();
    theApp.g_nFormatSeenTranscript = theApp.g_nFormatCounter;
}

// The colour is stored for later texts and merged into the present one. The raised counter lets
// ApplyFormatIfChanged notice the change.
void CVelmoraView::OnFontColor(int colorRef)
{
    theApp.g_nTextColor = colorRef;
    emit textColorsChanged();
    QTextCharFormat format;
    format.setForeground(ResolveColor(colorRef, QPalette::Text));
    MergeWholeText(format);
    m_pEdit->SetSel(0, 0);
    ++theApp.g_nFormatCounter;
}

void CVelmoraView::OnBackColor(int colorRef)
{
    QPalette palette = m_pEdit->palette();
    const QColor back = ResolveColor(colorRef, QPalette::Base);
    palette.setColor(QPalette::Active, QPalette::Base, back);
    palette.setColor(QPalette::Inactive, QPalette::Base, back);
    // The background belongs to the palette alone, so no character formats are touched and
    // m_bOwnFormats stays as it is.
    m_pEdit->setPalette(palette);
    theApp.g_nTextBackColor = colorRef;
    ++theApp.g_nFormatCounter;
    emit textColorsChanged();
}

void CVelmoraView::OnFontBold()
{
    StartEffectCommand(kBoldTimer);
}

void CVelmoraView::OnFontItalic()
{
    StartEffectCommand(kItalicTimer);
}

void CVelmoraView::OnFontUnderline()
{
    StartEffectCommand(kUnderlineTimer);
}

// Selects the whole text and leaves the change to OnTimer a second later. Bold, italic and
// underline therefore cover the whole transcript, unlike strike-through, which acts at once on the
// learner's selection.
void CVelmoraView::StartEffectCommand(int timerId)
{
    if (theApp.g_strPlayState == u"OnPlay")
        theApp.PostFrameStringCommand(kPauseCommand, QString());
    m_pEdit->setFocus();
    m_pEdit->SetSel(0, m_pEdit->TextLength());
    m_pTimers->SetTimer(timerId, 1000);
}

void CVelmoraView::OnStrikeThrough()
{
    ToggleEffect(Effect::StrikeOut);
}

namespace {

// The number is the int value of Effect, so the cases have to follow that enum's order. A format
// that says nothing about the effect takes it from the document's default font.
bool HasEffect(const QTextCharFormat& format, const QFont& base, int effect)
{
    switch (effect) {
    case 0:
        return format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() >= QFont::Bold
                                                           : base.bold();
    case 1:
        return format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : base.italic();
    case 2:
        return format.hasProperty(QTextFormat::FontUnderline) ? format.fontUnderline()
                                                              : base.underline();
    default:
        return format.hasProperty(QTextFormat::FontStrikeOut) ? format.fontStrikeOut()
                                                              : base.strikeOut();
    }
}

} // namespace

bool CVelmoraView::SelectionHasEffect(Effect effect) const
{
    const QTextCursor selection = m_pEdit->SelectionCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const QFont base = m_pEdit->document()->defaultFont();
    const int e = int(effect);
    // Nothing is selected, so the format at the caret decides.
    if (start == end)
        return HasEffect(selection.charFormat(), base, e);
    for (QTextBlock b = m_pEdit->document()->findBlock(start); b.isValid() && b.position() < end;
         b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Skips runs that only touch the range: for a selection from 10 to 20, a run from 5 to
            // 10 is outside and one from 18 to 25 counts.
            if (f.position() + f.length() <= start || f.position() >= end)
                continue;
            if (!HasEffect(f.charFormat(), base, e))
                return false;
        }
    }
    return true;
}

void CVelmoraView::ToggleEffect(Effect effect)
{
    QTextCursor selection = m_pEdit->SelectionCursor();
    if (!selection.hasSelection())
        return;
    // When the whole selection agrees it flips; otherwise the effect goes on.
    const bool on = !SelectionHasEffect(effect);
    QTextCharFormat format;
    switch (effect) {
    case Effect::Bold:
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case Effect::Italic:
        format.setFontItalic(on);
        break;
    case Effect::Underline:
        format.setFontUnderline(on);
        break;
    case Effect::StrikeOut:
        format.setFontStrikeOut(on);
        break;
    }
    // Only the one property set above changes, so other effects in the selection survive.
    selection.mergeCharFormat(format);
    m_bOwnFormats = true;
}

// Moves both side margins by the step, judging the transcript and the caption separately, so one
// can stop while the other still moves.
void CVelmoraView::ChangeMargins(int step)
{
    // Narrowing stops while the text would keep less than kMarginStep pixels; widening stops
    // at the window's sides.
    auto allowed = [step](const QRect& r) {
        // For a step of 20 the width must exceed 60: at 61 the two sides take 40 and leave 21, and
        // at 60 nothing changes. A negative step always passes, and the margins stop at 0.
        return step < 0 || (r.width() > 2 * step + kMarginStep && r.height() > kMarginStep);
    };
    if (allowed(m_pEdit->viewport()->rect())) {
        const QMargins m = m_pEdit->TextMargins();
        m_pEdit->SetTextMargins(std::max(0, m.left() + step), std::max(0, m.right() + step));
    }
    if (m_pCaptionWnd) {
        QTextEdit* caption = m_pCaptionWnd->RichEdit();
        // The caption's margins lie inside its document, so its viewport does not shrink with
        // them; they are taken off here to get the width the text really has.
        QRect r = caption->viewport()->rect().marginsRemoved(
            QMargins(m_nCaptionMargin, 0, m_nCaptionMargin, 0));
        if (allowed(r)) {
            m_nCaptionMargin = std::max(0, m_nCaptionMargin + step);
            ApplyCaptionMargins();
        }
    }
    ComputeLinesPerView();
}

void CVelmoraView::ApplyCaptionMargins()
{
    QTextFrame* root = m_pCaptionWnd->RichEdit()->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setLeftMargin(m_nCaptionMargin);
    format.setRightMargin(m_nCaptionMargin);
    root->setFrameFormat(format);
}

void CVelmoraView::OnIncrease()
{
    ChangeMargins(kMarginStep);
}

void CVelmoraView::OnDecrease()
{
    ChangeMargins(-kMarginStep);
}

// An installed face is stored and applied to transcript and caption. For an unknown one nothing
// changes: the face in use is sent back for display, a warning appears and the result is false.
bool CVelmoraView::OnFontFace(const QString& face)
{
    if (!QFontDatabase::families().contains(face)) {
        const QTextCharFormat format = m_pEdit->SelectionCursor().charFormat();
        const QStringList families = format.fontFamilies().toStringList();
        emit fontFaceShown(families.isEmpty() ? m_pEdit->document()->defaultFont().family()
                                              : families.first());
        theApp.ShowTimedMessage(kUnknownFace.arg(face), u"warning"_s, 5000);
        return false;
    }
    theApp.g_strSubtitleFontFace = face;
    ++theApp.g_nFormatCounter;
    ApplyTextFormat();
    // The caption shows the same face.
    if (m_pCaptionWnd)
        m_pCaptionWnd->ApplySubtitleFont();
    ComputeLinesPerView();
    return true;
}

// Accepts 20 to 32760 twips, which is 1 to 1638 points. Anything else shows the present size again
// with an error. Blank text is no error: it returns true and changes nothing.
bool CVelmoraView::OnFontSize(const QString& text)
{
    const int twips = PointTextToTwips(text);
    if (twips == -2 || (twips >= 0 && twips < 20) || twips > 32760) {
        const QTextCharFormat format = m_pEdit->SelectionCursor().charFormat();
        const double points = format.hasProperty(QTextFormat::FontPointSize)
                                  ? format.fontPointSize()
                                  : m_pEdit->document()->defaultFont().pointSizeF();
        emit fontSizeShown(TwipsToPointText(int(std::lround(points * 20))));
        theApp.ShowTimedMessage(kSizeError, u"error"_s, 5000);
        return false;
    }
    if (twips >= 20) {
        // Whole points are stored here while the text takes the exact size: "10.5" is 210 twips,
        // stored as 10 and merged as 10.5.
        theApp.g_nSubtitleFontSize = twips / 20;
        QTextCharFormat format;
        format.setFontPointSize(twips / 20.0);
        MergeWholeText(format);
        m_pEdit->SetSel(0, 0);
        // The narrowest width is worked out from the stored size, so the layout has to ask for it
        // again.
        updateGeometry();
        ++theApp.g_nFormatCounter;
        if (m_pCaptionWnd)
            m_pCaptionWnd->ApplySubtitleFont();
    }
    ComputeLinesPerView();
    return true;
}

void CVelmoraView::OnSelChange()
{
    // Selections changed while the focus is elsewhere leave the font boxes alone, so a value being
    // typed there is not overwritten.
    if (m_pEdit->hasFocus())
        SyncFontCombos();
}

// Sends out the face and size at the selection. The face is empty when the selected runs differ;
// the size comes from the cursor's own format alone.
void CVelmoraView::SyncFontCombos()
{
    const QTextCursor selection = m_pEdit->SelectionCursor();
    const QFont base = m_pEdit->document()->defaultFont();
    auto faceOf = [&base](const QTextCharFormat& f) {
        const QStringList families = f.fontFamilies().toStringList();
        return families.isEmpty() ? base.family() : families.first();
    };
    QString face = faceOf(selection.charFormat());
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    for (QTextBlock b = m_pEdit->document()->findBlock(start); b.isValid() && b.position() < end;
         b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Once cleared, the face stays empty whatever the remaining runs hold.
            if (f.position() + f.length() > start && f.position() < end &&
                faceOf(f.charFormat()) != face)
                face.clear();
        }
    emit fontFaceShown(face);
    const QTextCharFormat format = selection.charFormat();
    const double points =
        format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : base.pointSizeF();
    emit fontSizeShown(TwipsToPointText(int(std::lround(points * 20))));
}

// ---- Commands ----------------------------------------------------------------------------------

CVelmoraView::CommandState CVelmoraView::UpdateCommand(int id) const
{
    const bool transcript = FlagOn(theApp.g_strTranscriptLoaded) && theApp.g_bSubtitleLoaded;
    switch (id) {
    case ID_SCRIPT_SCRIPT:
        return {transcript, IsLayout(u"script"_s)};
    case ID_SCRIPT_PARA:
        return {transcript, IsLayout(u"para"_s)};
    case ID_SCRIPT_DOUBLE:
        return {transcript, IsLayout(u"engchn"_s)};
    case ID_SHOWCHN:
        return {transcript, !theApp.g_strShowChinese.isEmpty()};
    case ID_FONT_COLOR:
    case ID_BUTTON_BACKCOLOR:
    case ID_INCREASE:
    case ID_DECREASE:
        return {FlagOn(theApp.g_strTranscriptLoaded), false};
    case ID_FONT_BOLD:
    case ID_FONT_ITALIC:
    case ID_FONT_UNDERLINE:
        return {true, false};
    case ID_FONT_FONT:
    case ID_FONT_FONTSIZE:
        return {!theApp.g_strTranscriptLoaded.isEmpty(), false};
    case ID_FONT_STRIKEOUT:
        return {true, SelectionHasEffect(Effect::StrikeOut)};
    case kClickModeCommand:
        return {FlagOn(theApp.g_strMediaStarted) && theApp.g_strRepeatStarted.isEmpty() &&
                    theApp.g_strNetPlayBusy.isEmpty() && theApp.g_bSubtitleLoaded != 0,
                FlagOn(theApp.g_strClickToRead)};
    case kFollowReadingCommand:
        return {true, theApp.g_nPracticeMode == 1};
    case kRepeatReadingCommand:
        return {true, theApp.g_nPracticeMode == 2};
    case kListeningTestCommand:
        return {true, theApp.g_nPracticeMode == 3};
    case kPauseFactorCommand:
        // Available only while a repeat is running during playback.
        return {FlagOn(theApp.g_strMediaStarted) && theApp.g_strPlayState == u"OnPlay" &&
                    theApp.g_nRepeatCount >= 1,
                false};
    case kRepeatCountCommand:
        return {FlagOn(theApp.g_strMediaStarted) && theApp.g_strPlayState == u"OnPlay" &&
                    theApp.g_strClickToRead.isEmpty(),
                false};
    case kMouseWordCommand:
        return {transcript, FlagOn(theApp.g_strMouseWordCapture)};
    case kShowSentenceWordsCommand:
        return {true, m_bShowSentenceWords != 0};
    default:
        // Word lists have no cases of their own: an id belongs to one when WordListName gives it a
        // name, the same test that OnCommand uses.
        if (!WordListName(id).isEmpty())
            return {true, theApp.g_strMarkedWordList == WordListName(id)};
        return {};
    }
}

// Runs a command and returns true when the id is known here, even if the method called found
// nothing to do. Colour, face and size have no case, since their methods need a value that an id
// cannot carry.
bool CVelmoraView::OnCommand(int id)
{
    switch (id) {
    case ID_SCRIPT_SCRIPT:
        OnScriptLayout();
        return true;
    case ID_SCRIPT_PARA:
        OnParaLayout();
        return true;
    case ID_SCRIPT_DOUBLE:
        OnBilingualLayout();
        return true;
    case ID_SHOWCHN:
        OnShowChinese();
        return true;
    case ID_FONT_BOLD:
        OnFontBold();
        return true;
    case ID_FONT_ITALIC:
        OnFontItalic();
        return true;
    case ID_FONT_UNDERLINE:
        OnFontUnderline();
        return true;
    case ID_FONT_STRIKEOUT:
        OnStrikeThrough();
        return true;
    case ID_INCREASE:
        OnIncrease();
        return true;
    case ID_DECREASE:
        OnDecrease();
        return true;
    case kClickModeCommand:
        OnClickMode();
        return true;
    case kFollowReadingCommand:
        OnFollowReading();
        return true;
    case kRepeatReadingCommand:
        OnRepeatReading();
        return true;
    case kListeningTestCommand:
        OnListeningTest();
        return true;
    case ID_LOOKUP_ONLINE_DICT:
        OnHujiangDict();
        return true;
    case ID_TRANSLATE_BAIDU:
        OnBaiduTranslate();
        return true;
    case ID_TRANSLATE_GOOGLE:
        OnGoogleTranslate();
        return true;
    case ID_LOOKUP_LOCAL_DICT:
        OnLocalDictLookup();
        return true;
    case ID_SAVE_TO_WORDBOOK:
        OnSaveSelectionToWordBook();
        return true;
    case kTranslateSelectionCommand:
        OnTranslateSelection();
        return true;
    case kMouseWordCommand:
        OnMouseWordCapture();
        return true;
    case kMarkLessonWordsCommand:
        OnMarkLessonWords();
        return true;
    case kMarkLessonPhrasesCommand:
        OnMarkLessonPhrases();
        return true;
    case kShowSentenceWordsCommand:
        OnShowSentenceWords();
        return true;
    case kClearWordMarksCommand:
        OnClearWordMarks();
        return true;
    default:
        if (id >= ID_REPEAT_2 && id <= ID_REPEAT_12) {
            OnRepeatSelection(id);
            return true;
        }
        if (!WordListName(id).isEmpty()) {
            OnMarkWordList(id);
            return true;
        }
        return false;
    }
}
