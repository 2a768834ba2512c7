// The vocabulary view itself: controls, layout, fonts and colours, the mouse, the timer switch
// and the command table.
#include "vocabulary/wordmanagementview.h"

#include "core/codepage.h"
#include "core/ui/uitext.h"
#include "platform/windowtimers.h"
#include "playback/vlcplayer.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/exercisedlg.h"
#include "vocabulary/exerhistorydlg.h"
#include "vocabulary/popuplookup.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Works on a copy of the box's current palette, so the roles not set here keep their colours. Text
// and Base are the roles that text edits and line edits paint their characters and background
// with.
void SetBoxColors(QWidget* box, const QColor& text, const QColor& back)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, back);
    box->setPalette(palette);
}

// The box is owned by `parent`, which must be the view itself or another object with a suitable
// eventFilter(). The numeric id becomes the object name, so a box can be found by its control
// number. Turning rich text off makes pasted text arrive plain.
QTextEdit* MakeBox(QWidget* parent, int id)
{
    auto* box = new QTextEdit(parent);
    box->setObjectName(QString::number(id));
    box->setAcceptRichText(false);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    // A QTextEdit receives its mouse events on its viewport, so a filter on the box itself would
    // miss the presses.
    box->viewport()->installEventFilter(parent);
    return box;
}

} // namespace

CWordManagementView::CWordManagementView(QWidget* parent, CManualClock* clock) : QWidget(parent)
{
    setObjectName(u"428"_s);
    // A null `clock` means real time. Every timer set through this object comes back to OnTimer()
    // with its id.
    m_pTimers = new CWindowTimers([this](int id) { OnTimer(id); }, this, clock);
    m_pList = MakeBox(this, kWordListId);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pList->setLineWrapMode(QTextEdit::NoWrap);
    m_pCount = new QLineEdit(this);
    m_pCount->setObjectName(QString::number(kCountLabelId));
    m_pCount->setReadOnly(true);
    m_pExamples = MakeBox(this, kExamplesId);
    m_pExamples->setFrameShape(QFrame::NoFrame);
    m_pSentence = MakeBox(this, kSentenceBoxId);
    m_pSentence->setReadOnly(true);
    // A read-only box still keeps a mouse selection, which the context menu works on.
    m_pSentence->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Keeps the text edit's own context menu away, since OnRightRelease() opens the view's menu
    // for the same button.
    m_pSentence->setContextMenuPolicy(Qt::NoContextMenu);
    m_pBrowser = new CWordOnlineView(this);
    m_pBrowser->setObjectName(QString::number(kBrowserId));
    m_pBrowser->SetSilent(true);
    m_pRootBrowser = new CWordOnlineView(this);
    m_pRootBrowser->setObjectName(QString::number(kRootBrowserId));
    m_pRootBrowser->SetSilent(true);
    // Layout() does not place this browser, so resizing the view leaves it at this single pixel.
    m_pRootBrowser->setGeometry(180, 0, 1, 1);
    installEventFilter(this);

    m_chooseExportFile = [this] {
        return QFileDialog::getSaveFileName(this, u"保存生词"_s,
                                            theApp.g_strProgramFolder + u"生词库.txt"_s,
                                            u"文本文件 (*.txt)"_s);
    };
    m_chooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), theApp.g_strProgramFolder,
                                            u"文本文件 (*.txt)"_s);
    };
    // Anything but OK counts as a refusal, including closing the box.
    m_confirm = [this](const QString& text) {
        return QMessageBox::question(this, theApp.g_strProductName, text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    ApplyListFormat();
    ApplyFonts();
}

CWordManagementView::~CWordManagementView() = default;

// ---- Layout and look ------------------------------------------------------------------------

void CWordManagementView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(width(), height());
}

// The left column is 180 wide and the rest goes to the right side. For a view of 1000 by 600 the
// examples take y 0 to 160, the sentence box 160 to 240 and the browser 240 to 600. Integer
// division can leave one pixel free at the bottom: with cy = 601 the browser still ends at 600.
void CWordManagementView::Layout(int cx, int cy)
{
    m_pList->setGeometry(0, 0, 180, cy - 30);
    m_pCount->setGeometry(0, cy - 30, 180, 30);
    m_pExamples->setGeometry(180, 0, cx - 180, cy / 3 - 40);
    m_pSentence->setGeometry(180, cy / 3 - 40, cx - 180, 80);
    m_pBrowser->setGeometry(180, cy / 3 + 40, cx - 180, 2 * cy / 3 - 40);
    m_cx = cx;
    m_cy = cy;
}

// The list's own look lives in the box's font and palette, so a list of any length takes it at
// once; character formats only mark the highlighted and the known lines. This is the format that
// puts a line back to the list's look.
QTextCharFormat CWordManagementView::ListFormat() const
{
    // An empty format sets no property, so text falls back to the document's default font and the
    // palette. It has to be applied with setCharFormat(); merging it would change nothing.
    return QTextCharFormat();
}

void CWordManagementView::ApplyFonts()
{
    m_pCount->setFont(ChineseFont(theApp.g_strSubtitleFontFace, 12, true));
    // The count label has fixed colours, while the sentence box below takes the shared text and
    // background colours.
    SetBoxColors(m_pCount, QColor(0, 0, 255), QColor(255, 153, 18));
    m_pCount->setReadOnly(true);

    m_pSentence->setFont(ChineseFont(u"Arial"_s, 14, true));
    SetBoxColors(m_pSentence, ColorRefToColor(theApp.g_nTextColor),
                 ColorRefToColor(theApp.g_nTextBackColor));
    m_pSentence->setReadOnly(true);
}

void CWordManagementView::ApplyListFormat()
{
    const QColor text = ColorRefToColor(theApp.g_nTextColor);
    const QColor back = ColorRefToColor(theApp.g_nTextBackColor);
    const QFont list = ChineseFont(theApp.g_strSubtitleFontFace, 12, true);
    m_pList->setFont(list);
    // Text without a character format is laid out in the document's default font, so it is set
    // together with the widget font.
    m_pList->document()->setDefaultFont(list);
    SetBoxColors(m_pList, text, back);

    const QFont examples = ChineseFont(theApp.g_strSubtitleFontFace, 12);
    m_pExamples->setFont(examples);
    m_pExamples->document()->setDefaultFont(examples);
    SetBoxColors(m_pExamples, text, back);
}

void CWordManagementView::RefreshLookIfChanged()
{
    // The counter works as a version number: with the counter at 5 and the seen mark at 4 the look
    // is applied once and the mark becomes 5, so the next call returns here. The mark is kept in
    // theApp, not in the view.
    if (theApp.g_nFormatCounter == theApp.g_nFormatSeenVocabulary)
        return;
    ApplyListFormat();
    ApplyFonts();
    theApp.g_nFormatSeenVocabulary = theApp.g_nFormatCounter;
}

int CWordManagementView::MeasureListLines()
{
    // The floor of 1 keeps the division below from dividing by zero. A viewport 570 high with
    // lines of 19 gives 30 visible lines, which the automatic word change uses to decide when to
    // scroll.
    int lineHeight = m_pList->fontMetrics().lineSpacing();
    if (lineHeight <= 0)
        lineHeight = 1;
    m_nVisibleLines = m_pList->viewport()->height() / lineHeight;
    return m_nVisibleLines;
}

// Moves the highlight: the line highlighted before gets its earlier look back, then [start, end)
// is marked and remembered for the next call. Positions are document offsets, as given by
// QTextBlock::position().
void CWordManagementView::HighlightListLine(int start, int end)
{
    QTextDocument* doc = m_pList->document();
    // The character count includes the closing paragraph separator, so this is the highest
    // position a cursor may take. For "cat" and "dog" on two lines the count is 8 and the last
    // position 7. Remembered offsets may come from a longer list, hence the checks against it.
    const int last = doc->characterCount() - 1;
    QTextCursor cursor(doc);
    if (m_nHighlightEnd > m_nHighlightStart && m_nHighlightStart < last) {
        cursor.setPosition(m_nHighlightStart);
        cursor.setPosition(qMin(m_nHighlightEnd, last), QTextCursor::KeepAnchor);
        QTextCursor probe(doc);
        // A cursor without a selection reports the format of the character before it, so the
        // position one past the start reads the line's first character. Italic is the sign of a
        // known line, which must go back to the known look instead of the plain one.
        probe.setPosition(m_nHighlightStart + 1);
        if (probe.charFormat().fontItalic())
            MarkKnownLine(m_nHighlightStart, m_nHighlightEnd);
        else
            cursor.setCharFormat(ListFormat());
    }
    QTextCharFormat selected;
    selected.setFontWeight(QFont::Bold);
    selected.setForeground(QColor(255, 255, 255));
    selected.setBackground(QColor(46, 139, 87));
    cursor.setPosition(qMin(start, last));
    cursor.setPosition(qMin(end, last), QTextCursor::KeepAnchor);
    // Merging leaves italic and strike-out in place. Replacing the format would lose the italic by
    // which the next call recognises a known line.
    cursor.mergeCharFormat(selected);
    m_nHighlightStart = start;
    m_nHighlightEnd = end;
}

void CWordManagementView::MarkKnownLine(int start, int end)
{
    QTextDocument* doc = m_pList->document();
    const int last = doc->characterCount() - 1;
    // Nothing can be selected from here on, for example when the offset belongs to a list that has
    // since become shorter.
    if (start >= last)
        return;
    QTextCharFormat known;
    known.setFontWeight(QFont::Bold);
    // HighlightListLine() recognises a known line by this italic alone, so the two methods must
    // change together.
    known.setFontItalic(true);
    known.setFontStrikeOut(true);
    known.setForeground(QColor(255, 255, 255));
    known.setBackground(QColor(255, 0, 0));
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    cursor.setPosition(qMin(end, last), QTextCursor::KeepAnchor);
    // Replaces the whole format, so marking a highlighted line as known also takes its highlight
    // colours away.
    cursor.setCharFormat(known);
}

QStringList CWordManagementView::ListedWords() const
{
    QStringList words = m_pList->toPlainText().split(u'\n');
    // A list ending in a line break splits into one empty item too many: "cat\ndog\n" gives three,
    // of which two are kept. An empty box yields an empty list. Blank lines further up stay in, so
    // indexes still match the lines.
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

void CWordManagementView::ShowCountLabel(const QString& text)
{
    m_pCount->setText(text);
}

// ---- Mouse ----------------------------------------------------------------------------------

bool CWordManagementView::eventFilter(QObject* watched, QEvent* event)
{
    // Runs before the box handles the event. Apart from a left press in the examples box the event
    // is passed on, so the boxes still do their own caret and selection work. Qt reports the
    // second press of a double click as MouseButtonDblClick, so it does not count as another list
    // press.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
        type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            if (watched == m_pList->viewport())
                OnListPress(mouse->position().toPoint());
            else if (watched == m_pExamples->viewport()) {
                // Mouse position, cursorForPosition() and cursorRect() all use viewport
                // coordinates, so they can be compared without conversion.
                const QPoint pos = mouse->position().toPoint();
                const QTextCursor at = m_pExamples->cursorForPosition(pos);
                // Below the last line there is no character; the current example replays.
                const QRect lastLine =
                    m_pExamples->cursorRect(QTextCursor(m_pExamples->document()->lastBlock()));
                OnExampleClick(pos.y() > lastLine.bottom() ? -1 : at.position());
                // The box's own handling would move the caret off the selected example.
                return true;
            }
        } else if (type == QEvent::MouseButtonDblClick) {
            OnDoubleClick();
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton) {
            // The menu opens at a screen position, so the global coordinates are passed on.
            OnRightRelease(mouse->globalPosition().toPoint());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CWordManagementView::OnListPress(const QPoint& pos)
{
    const QTextCursor at = m_pList->cursorForPosition(pos);
    // Block numbers start at 0 and the label at 1, so a press on the first of 50 words shows 1 of
    // 50. A line at or past the word count, such as an empty last line, shows the "no word" text.
    const int line = at.blockNumber();
    if (m_nWordCount > 0 && line < m_nWordCount)
        ShowCountLabel(u"第%1个/共%2个"_s.arg(line + 1).arg(m_nWordCount));
    else
        ShowCountLabel(u"没有单词"_s);
    m_pSentence->clear();

    const QTextBlock block = at.block();
    if (!block.isValid())
        return;
    const int start = block.position();
    // For "cat" at position 0 the block length is 4, so the end is 4, where the next line starts.
    const int end = start + block.length(); // with the line break
    HighlightListLine(start, end);
    m_pList->viewport()->setCursor(Qt::PointingHandCursor);
    m_nClickedStart = start;
    m_nClickedEnd = end;
    const QString word = AsciiTrimmed(block.text());
    // A blank line has been highlighted and remembered by now, but the current word, its examples
    // and a running automatic play stay as they were.
    if (word.isEmpty())
        return;
    ChooseWord(word);
    // A run started for the previous word counts through that word's examples, so both of its
    // timers stop before a new run may begin at example 0.
    m_pTimers->KillTimer(kTimerAutoPlayStep);
    m_pTimers->KillTimer(kTimerAutoPlayEnd);
    // Examples do not start by themselves while words change automatically.
    if (!FlagOn(theApp.g_strAutoChangeWord) && m_nAutoPlay == 1 && ExampleCount() > 0) {
        m_nCurExample = 0;
        m_pTimers->SetTimer(kTimerAutoPlayStep, 300);
    }
}

// The word chosen in the list: its examples and its entry.
void CWordManagementView::ChooseWord(const QString& word)
{
    // The current word is kept in its stored form, whereas the examples and the entry are looked
    // up with the word as it was listed. The old examples go first so that the new ones do not add
    // to them.
    m_strCurWord = StoredWordForm(word);
    ClearExamples();
    FindExamples(word);
    theApp.g_strPopupLookup = u"true"_s;
    ShowWordEntry(word);
}

void CWordManagementView::ShowWordEntry(const QString& word)
{
    if (theApp.g_strDictMode == u"OnWordHome"_s) {
        // The look-up must precede navigation because its result picks the page. Without a word
        // pane the browser shows the missing-word page, just as for a word the pane does not find.
        if (m_pWordPane && m_pWordPane->LookUpWord(word))
            m_pBrowser->Navigate(theApp.g_strDictEntryPagePath);
        else
            m_pBrowser->ShowMissingWord(word);
        return;
    }
    m_pBrowser->Navigate(OnlineDictionaryAddress(word));
}

void CWordManagementView::OnDoubleClick()
{
    // The event filter sees the double click before the box has selected the word under the mouse.
    // The delay lets that happen, and the timer then reads the selection.
    m_pTimers->SetTimer(kTimerLookUpSelection, 200);
}

bool CWordManagementView::OnRightRelease(const QPoint& globalPos)
{
    // The length is taken in code page 936, where a Chinese character has two bytes, so one such
    // character is enough for the menu but one Latin letter is not. The sentence box's selection
    // decides, whichever watched box the button was released over.
    if (Cp936Length(m_pSentence->textCursor().selectedText()) < 2)
        return false;
    QMenu menu(this);
    QMenu* lookUp = menu.addMenu(u"查词"_s);
    const std::pair<int, QString> items[] = {
        {ID_WORD_DICT_ONLINE, u"沪江小D"_s},
        {ID_WORD_TRANSLATE_1, u"百度翻译"_s},
        {ID_WORD_TRANSLATE_2, u"谷歌翻译"_s},
        {ID_WORD_DICT_LOCAL, u"本地词典"_s},
    };
    // Each action carries its command id as data, so a menu choice takes the same path through
    // OnCommand() as any other command.
    for (const auto& [id, text] : items)
        lookUp->addAction(text)->setData(id);
    menu.addAction(u"保存到生词库"_s)->setData(ID_WORD_SAVE_SELECTION);
    // exec() returns null when the menu is dismissed; the method still reports that a menu was
    // shown.
    if (QAction* chosen = menu.exec(globalPos))
        OnCommand(chosen->data().toInt());
    return true;
}

// ---- Timers ---------------------------------------------------------------------------------

void CWordManagementView::OnTimer(int id)
{
    // Timers repeat until killed. The two end watches rely on this to poll the player, and the
    // one-shot cases kill their own timer before doing their work.
    switch (id) {
    case kTimerClipEnd:
    case kTimerAutoPlayEnd: {
        CVlcPlayer* player = AuxPlayer();
        if (!player)
            return;
        m_nPlayerTime = m_clipTime.Read(*player);
        // The clip ends only once the time has passed its end: with an end of 5000 a reading of
        // 5000 plays on and 5001 stops it.
        if (m_nPlayerTime <= m_clip.end)
            return;
        // A click during automatic play runs both watches on one clip; whichever sees its end
        // first ends it for both, so the run goes on after the clicked example.
        const bool autoRun = m_pTimers->IsRunning(kTimerAutoPlayEnd);
        m_pTimers->KillTimer(kTimerClipEnd);
        m_pTimers->KillTimer(kTimerAutoPlayEnd);
        StopAuxPlayer();
        if (autoRun) {
            ++m_nCurExample;
            m_pTimers->SetTimer(kTimerAutoPlayStep, 100);
        }
        return;
    }
    case kTimerAutoChange: {
        // Once another view is active the automatic change ends for good: the flag is cleared
        // along with the timer, so coming back does not resume it.
        if (theApp.g_strActiveView != u"CWordManagementView"_s) {
            m_pTimers->KillTimer(id);
            theApp.g_strAutoChangeWord.clear();
            return;
        }
        QTextDocument* doc = m_pList->document();
        // The index may be left over from a longer list. With index 80 and 50 lines the block is
        // invalid, no word is shown, and the wrap at the end of this case sets the index back to
        // 0.
        const QTextBlock block = doc->findBlockByNumber(theApp.g_nAutoChangeIndex);
        QString word;
        if (block.isValid()) {
            QTextCursor cursor(block);
            // The block length counts the line break, so one less selects just the word.
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            m_pList->setTextCursor(cursor);
            m_pList->setFocus();
            word = AsciiTrimmed(block.text());
        }
        if (!word.isEmpty()) {
            m_strCurWord = StoredWordForm(word);
            ClearExamples();
            FindExamples(word);
            theApp.g_strPopupLookup = u"true"_s;
            if (m_pWordPane)
                m_pWordPane->LookUpWord(word);
            // Unlike ShowWordEntry(), this opens the entry page whatever the dictionary mode and
            // whatever the look-up returned.
            m_pBrowser->Navigate(theApp.g_strDictEntryPagePath);
            ShowCountLabel(
                u"  第%1个/共%2个"_s.arg(theApp.g_nAutoChangeIndex + 1).arg(m_nWordCount));
        }
        if (FlagOn(theApp.g_strAutoChangeWord) && block.isValid()) {
            const int step = m_nVisibleLines - 3;
            const int firstVisible = m_pList->cursorForPosition(QPoint(0, 0)).blockNumber();
            if (step > 0 && block.blockNumber() - firstVisible > step) {
                QScrollBar* bar = m_pList->verticalScrollBar();
                bar->setValue(bar->value() + step * m_pList->fontMetrics().lineSpacing());
                MeasureListLines();
            }
        }
        // After the last line the run starts again at the first. A blank line is passed over
        // without touching the current word.
        if (theApp.g_nAutoChangeIndex < doc->blockCount() - 1)
            ++theApp.g_nAutoChangeIndex;
        else
            theApp.g_nAutoChangeIndex = 0;
        return;
    }
    case kTimerLookUpSelection: {
        m_pTimers->KillTimer(id);
        LookUpIntoBrowser(m_pWordPane, m_pBrowser, m_pSentence->textCursor().selectedText());
        return;
    }
    case kTimerAutoPlayStep:
        m_pTimers->KillTimer(id);
        // This is how a run ends: with three examples the index goes 0, 1, 2, and at 3 no timer is
        // set again. It also covers an index that no longer fits the current examples.
        if (m_nCurExample < 0 || m_nCurExample >= ExampleCount())
            return;
        OpenClip(m_nCurExample);
        SelectExampleLine(m_nCurExample);
        m_pExamples->setFocus();
        ShowExampleInSentenceBox(m_nCurExample);
        m_pTimers->SetTimer(kTimerAutoPlayEnd, 100);
        return;
    case kTimerReselect: {
        m_pTimers->KillTimer(id);
        QTextCursor cursor(m_pExamples->document());
        const int last = m_pExamples->document()->characterCount() - 1;
        // The text may have become shorter since the range was remembered, so both ends are
        // limited to the last valid position.
        cursor.setPosition(qMin(m_nReselectStart, last));
        cursor.setPosition(qMin(m_nReselectEnd, last), QTextCursor::KeepAnchor);
        m_pExamples->setTextCursor(cursor);
        return;
    }
    case kTimerSubtitlesOff:
        m_pTimers->KillTimer(id);
        // Track -1 is how VLC turns subtitles off. The timer is already gone, so nothing is tried
        // again when there is no player.
        if (CVlcPlayer* player = AuxPlayer())
            player->SetSpu(-1);
        return;
    default:
        return;
    }
}

// ---- Commands -------------------------------------------------------------------------------

const std::vector<int>& CWordManagementView::CommandIds()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<int> ids = {
        ID_UNKOWNWORD,          ID_RANDOMDIVIDE,       ID_CURRENTUNITUNKOWNW,  ID_OUTLINE,
        ID_REALEXAMWORD,        ID_REALEXAMIDIOMS,     ID_JUDGEUNKOWN,         ID_JUDGEKOWN,
        ID_AUTOCHANGEWORD,      ID_AUTOCHANGEINTERVAL, ID_EXPORT_WORD,         ID_IMPORT_WORD,
        ID_DELETE_ALLWORD,      ID_PLAYTALK,           ID_PLAYEXAMPLESENTENCE, ID_OPENPLAYERWND,
        ID_WORD_DICT_ONLINE,    ID_WORD_TRANSLATE_1,   ID_WORD_TRANSLATE_2,    ID_WORD_DICT_LOCAL,
        ID_WORD_SAVE_SELECTION, ID_GENERATEEXERCISE,   ID_CHECKHISTORY,        ID_CURRENTUNIT_WORD,
        ID_CURRENTUNIT_PHASE,
    };
    return ids;
}

bool CWordManagementView::OnCommand(int id)
{
    // ID_AUTOCHANGEINTERVAL has no case because its handler, OnAutoChangeInterval(), needs a text
    // and an id carries none. It returns false here although UpdateCommand() answers for it.
    switch (id) {
    case ID_UNKOWNWORD:
        OnUnkownWord();
        break;
    case ID_RANDOMDIVIDE:
        OnRandomDivide();
        break;
    case ID_CURRENTUNITUNKOWNW:
        OnCurrentUnitUnkownWord();
        break;
    case ID_OUTLINE:
        OnOutline();
        break;
    case ID_REALEXAMWORD:
        OnRealExamWord();
        break;
    case ID_REALEXAMIDIOMS:
        OnRealExamIdioms();
        break;
    case ID_JUDGEUNKOWN:
        OnJudgeUnkown();
        break;
    case ID_JUDGEKOWN:
        OnJudgeKown();
        break;
    case ID_AUTOCHANGEWORD:
        OnAutoChangeWord();
        break;
    case ID_EXPORT_WORD:
        OnExportWord();
        break;
    case ID_IMPORT_WORD:
        OnImportWord();
        break;
    case ID_DELETE_ALLWORD:
        OnDeleteAllWord();
        break;
    case ID_PLAYTALK:
        OnPlayTalk();
        break;
    case ID_PLAYEXAMPLESENTENCE:
        OnPlayExampleSentence();
        break;
    case ID_OPENPLAYERWND:
        OnOpenPlayerWnd();
        break;
    case ID_WORD_DICT_ONLINE:
        OnLookUpOnlineDict();
        break;
    case ID_WORD_TRANSLATE_1:
        OnTranslateBaidu();
        break;
    case ID_WORD_TRANSLATE_2:
        OnTranslateGoogle();
        break;
    case ID_WORD_DICT_LOCAL:
        OnLookUpLocalDict();
        break;
    case ID_WORD_SAVE_SELECTION:
        OnSaveSelection();
        break;
    case ID_GENERATEEXERCISE:
        OnGenerateExercise();
        break;
    case ID_CURRENTUNIT_WORD:
        OnCurrentUnitWord();
        break;
    case ID_CURRENTUNIT_PHASE:
        OnCurrentUnitPhase();
        break;
    case ID_CHECKHISTORY:
        OnCheckHistory();
        break;
    default:
        return false;
    }
    return true;
}

bool CWordManagementView::UpdateCommand(int id, CommandState& state) const
{
    const QString& mode = theApp.g_strWordListMode;
    const bool hasWord = Cp936Length(m_strCurWord) >= 2;
    // Starts from enabled and unchecked, so each case sets only what differs. An id that ends in
    // the default case has had its state reset too.
    state = {};
    switch (id) {
    case ID_UNKOWNWORD:
        state.checked = mode == u"UNKOWNWORD"_s;
        break;
    case ID_RANDOMDIVIDE:
        // A random group can be drawn from the new-word list or drawn again while one is showing,
        // but not from the other lists.
        state.enabled = mode == u"UNKOWNWORD"_s || mode == u"RANDOMDIVIDE"_s;
        state.checked = mode == u"RANDOMDIVIDE"_s;
        break;
    case ID_CURRENTUNITUNKOWNW:
        state.checked = mode == u"UNITUNKOWNWORD"_s;
        break;
    case ID_OUTLINE:
        state.checked = mode == u"OUTLINE"_s;
        break;
    case ID_REALEXAMWORD:
        state.checked = mode == u"REALEXAMWORD"_s;
        break;
    case ID_REALEXAMIDIOMS:
        state.checked = mode == u"REALEXAMIDIOMS"_s;
        break;
    case ID_JUDGEUNKOWN:
    case ID_JUDGEKOWN:
        state.enabled = hasWord;
        break;
    case ID_AUTOCHANGEWORD:
        state.checked = FlagOn(theApp.g_strAutoChangeWord);
        break;
    case ID_AUTOCHANGEINTERVAL:
        state.enabled = FlagOn(theApp.g_strAutoChangeWord);
        break;
    case ID_EXPORT_WORD:
    case ID_IMPORT_WORD:
    case ID_DELETE_ALLWORD:
        // These act on the book as a whole, so they are offered only while the list shows it and
        // not, for instance, a random group.
        state.enabled = mode == u"UNKOWNWORD"_s;
        break;
    case ID_PLAYEXAMPLESENTENCE:
        state.checked = FlagOn(theApp.g_strAutoPlayExamples);
        break;
    case ID_OPENPLAYERWND:
        state.checked = theApp.g_bAuxPlayerShown != 0;
        break;
    case ID_GENERATEEXERCISE:
    // Both keep the initial state; the case exists so that the method returns true for them.
    case ID_CHECKHISTORY:
        break;
    case ID_CURRENTUNIT_WORD:
    case ID_CURRENTUNIT_PHASE:
        state.enabled = FlagOn(theApp.g_strTranscriptLoaded);
        // The mode text can still name a lesson list after the transcript is gone, so the check
        // mark also requires the command to be enabled.
        state.checked =
            state.enabled &&
            mode == (id == ID_CURRENTUNIT_WORD ? u"CURRENTUNITWORD"_s : u"CURRENTUNITPHASE"_s);
        break;
    default:
        return false;
    }
    return true;
}
