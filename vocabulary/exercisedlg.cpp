// The fill-in-the-blank exercise dialog.
#include "vocabulary/exercisedlg.h"

#include "core/codepage.h"
#include "core/ui/mybutton.h"
#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "platform/windowtimers.h"
#include "vocabulary/busyfilenotice.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/popuplookup.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs a fill-in-the-blank exercise on the lesson's sentences, from loading the questions to
// reviewing the scored answers. StartExercise gets the questions from CExerciseStore and
// LayoutQuestions brings up the controls; ShowQuestion then fills the boxes and plays the clip,
// which a polling timer ends. Question k, its answer slot and button id kFirstButtonId + k belong
// together. The handed-in flag in theApp switches the same methods from asking to reviewing, so it
// has to be set or cleared before they run. ColorQuestionButtons repaints the whole row and must
// come before ShowQuestion, which paints the shown button blue.
constexpr int kMargin = 10;
const QColor kWrong(255, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 119, 0);
const QColor kCurrent(0, 0, 255);
const QColor kGrey(238, 238, 238);
const QColor kUnanswered(153, 0, 0);
const QColor kBlank(46, 139, 87);

} // namespace

CExerciseDlg::CExerciseDlg(QWidget* parent, CManualClock* clock) : QDialog(parent, Qt::Window)
{
    setObjectName(u"381"_s);
    setWindowTitle(u"单词练习"_s);
    m_pTimers = new CWindowTimers([this](int id) { OnTimer(id); }, this, clock);
    m_pQuestion = new QTextEdit(this);
    m_pQuestion->setObjectName(u"1014"_s);
    m_pQuestion->setAcceptRichText(false);
    m_pQuestion->setReadOnly(true);
    // A text edit receives its mouse events through the viewport, so a filter on the edit itself
    // would miss the double-clicks.
    m_pQuestion->viewport()->installEventFilter(this);
    m_pResult = new QTextEdit(this);
    m_pResult->setObjectName(u"1018"_s);
    m_pResult->setAcceptRichText(false);
    m_pResult->setReadOnly(true);
    m_pAnswer = new QLineEdit(this);
    m_pAnswer->setObjectName(u"1093"_s);
    m_pAnswer->installEventFilter(this);
    m_pNext = new QPushButton(this);
    m_pNext->setObjectName(u"1094"_s);
    m_pNext->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    m_pPrev = new QPushButton(this);
    m_pPrev->setObjectName(u"1095"_s);
    m_pPrev->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    m_pHandIn = new CMyButton(u"交卷"_s, this);
    m_pHandIn->setObjectName(QString::number(kHandInId));
    m_pBrowser = new CWordOnlineView(this);
    m_pBrowser->setObjectName(u"1001"_s);
    m_pBrowser->SetSilent(true);
    m_pVideoFrame = new QFrame(this);
    m_pVideoFrame->setObjectName(u"1107"_s);
    m_pVideoFrame->setFrameShape(QFrame::Box);
    m_pVideoFrame->setStyleSheet(u"background: black"_s);
    // The buttons are created once and later just shown or hidden. Their ids run from 1033 to
    // 1092, right below the answer box's 1093.
    for (int k = 0; k < kMaxShown; ++k) {
        auto* button = new CMyButton(QString::number(k + 1), this);
        button->setObjectName(QString::number(kFirstButtonId + k));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, k] { OnQuestionButton(k); });
        m_buttons[size_t(k)] = button;
    }
    // In a QDialog push buttons are auto-default, and Enter would press one of them instead of
    // just storing the answer.
    for (QPushButton* b : {static_cast<QPushButton*>(m_pNext), static_cast<QPushButton*>(m_pPrev),
                           static_cast<QPushButton*>(m_pHandIn)})
        b->setAutoDefault(false);
    connect(m_pNext, &QPushButton::clicked, this, &CExerciseDlg::OnNextQuestion);
    connect(m_pPrev, &QPushButton::clicked, this, &CExerciseDlg::OnPrevQuestion);
    connect(m_pHandIn, &QPushButton::clicked, this, &CExerciseDlg::OnHandIn);
    resize(1000, 700);
    ApplyFormat();
    ResetExercise();
}

CExerciseDlg::~CExerciseDlg() = default;

bool CExerciseDlg::HandedIn() const
{
    return FlagOn(theApp.g_strExerciseHandedIn);
}

void CExerciseDlg::ApplyFormatIfChanged()
{
    // Noting the counter after applying means a format change is applied once here, however many
    // exercises follow.
    if (theApp.g_nFormatCounter == theApp.g_nFormatSeenExercise)
        return;
    ApplyFormat();
    theApp.g_nFormatSeenExercise = theApp.g_nFormatCounter;
}

void CExerciseDlg::ApplyFormat()
{
    const QColor text = ColorRefToColor(theApp.g_nTextColor);
    const QColor back = ColorRefToColor(theApp.g_nTextBackColor);
    for (QTextEdit* box : {m_pQuestion, m_pResult}) {
        // The question box stays at size 14, while the result box follows the setting: with 18 it
        // gets 18, with 0 or less it falls back to 14.
        const QFont font = ChineseFont(
            theApp.g_strSubtitleFontFace,
            box == m_pQuestion || theApp.g_nSubtitleFontSize <= 0 ? 14 : theApp.g_nSubtitleFontSize,
            true);
        box->setFont(font);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, back);
        box->setPalette(palette);
        box->setReadOnly(true);
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, back);
    setPalette(palette);
    setAutoFillBackground(true);
}

void CExerciseDlg::StartExercise()
{
    // Cleared before the layout, because the answer box's state and the button colours depend on
    // it.
    theApp.g_strExerciseHandedIn.clear();
    ApplyFormatIfChanged();
    // The sentence list is built once and reused while the flag is set. Emptying the flag is what
    // makes the next start read the lesson's lines again.
    if (theApp.g_strExerciseSentencesBuilt.isEmpty()) {
        m_sentences = CExerciseStore::BuildSentenceList();
        theApp.g_strExerciseSentencesBuilt = u"true"_s;
    }
    ResetExercise();
    // The word lists keep the book's stored form ("*" for an apostrophe); sentences hold "'".
    QStringList words = theApp.g_arrUnitWords;
    words.replaceInStrings(u"*"_s, u"'"_s);
    const bool usable = CExerciseStore::LoadExercise(words, m_sentences, m_questions);
    // Zero marks "no exercise" for resizeEvent and OnAnswerEnter, and it stays so if no question
    // was made.
    m_nShownCount = 0;
    if (m_questions.Count() > 0)
        LayoutQuestions();
    else if (usable) // an unusable file has told its own message
        theApp.ShowTimedMessage(u"没有相关练习！"_s, u"warning"_s, 5000);
}

// Brings the dialog back to its bare state: controls hidden, colours as before a hand-in, answers
// gone. PlaceControls and LayoutQuestions undo the hiding.
void CExerciseDlg::ResetExercise()
{
    m_nShownButtonId = 0;
    for (CMyButton* b : m_buttons)
        b->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPrev, m_pAnswer, m_pNext, m_pHandIn})
        w->hide();
    m_pQuestion->clear();
    m_pQuestion->hide();
    m_pResult->clear();
    m_pResult->hide();
    m_pBrowser->setGeometry(0, 0, 0, 0);
    m_pVideoFrame->hide();
    m_pHandIn->SetFillColor(kGreen);
    m_pHandIn->SetTextColor(kWhite);
    m_pHandIn->setEnabled(true);
    m_pPrev->setEnabled(true);
    // An answer left over would count for the new question with the same index.
    for (QString& a : m_strAnswers)
        a.clear();
}

void CExerciseDlg::LayoutQuestions()
{
    m_player.OpenPath(theApp.FileApiTextToUtf8(theApp.g_strCurMediaPath));
    // Questions past the sixtieth are loaded but neither shown nor scored: 75 loaded questions
    // give a total of 60.
    m_nShownCount = qMin(m_questions.Count(), kMaxShown);
    PlaceControls();
    m_pAnswer->setEnabled(!HandedIn());
    m_pPrev->setEnabled(false);
    for (int k = 0; k < kMaxShown; ++k)
        m_buttons[size_t(k)]->setVisible(k < m_nShownCount);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_pPrev, m_pAnswer, m_pNext, m_pHandIn,
                                                           m_pQuestion, m_pResult})
        widget->show();
    m_pAnswer->setFocus();
    m_nCurQuestion = 0;
    ColorQuestionButtons();
    if (m_nShownButtonId != 0) {
        CMyButton* shown = m_buttons[size_t(m_nShownButtonId - kFirstButtonId)];
        shown->SetFillColor(kCurrent);
        shown->SetTextColor(kWhite);
    }
}

// The rows above the browser have fixed heights, and the lower area is split in half. At 1000 by
// 700 the browser is 490 wide and 420 high, and the video frame starts at x = 500.
void CExerciseDlg::PlaceControls()
{
    const int w = width();
    const int h = height();
    const int m = kMargin;
    m_pQuestion->setGeometry(m, 130, w - 2 * m, 80);
    m_pPrev->setGeometry(m, 220, 32, 32);
    m_pAnswer->setGeometry(m + 37, 220, 200, 32);
    m_pNext->setGeometry(m + 242, 220, 32, 32);
    m_pHandIn->setGeometry(m + 290, 220, 96, 32);
    m_pResult->setGeometry(m + 390, 220, w - 2 * m - 390, 40);
    m_pBrowser->setGeometry(m, 270, (w - 2 * m) / 2, h - 280);
    m_pBrowser->show();
    m_pVideoFrame->setGeometry(m + (w - 2 * m) / 2, 270, (w - 2 * m) / 2, h - 280);
    m_pVideoFrame->show();
    // Twenty buttons to a row at a pitch of 40: k = 25 is column 5 of row 1, at (210, 50). The
    // third row ends at y = 120, above the question box at 130.
    for (int k = 0; k < kMaxShown; ++k)
        m_buttons[size_t(k)]->setGeometry(10 + (k % 20) * 40, 10 + (k / 20) * 40, 30, 30);
}

// Before the hand-in the colours tell answered from unanswered and give away nothing about
// correctness; afterwards they show the verdicts and the score is counted along the way.
void CExerciseDlg::ColorQuestionButtons()
{
    if (!HandedIn()) {
        for (int k = 0; k < m_nShownCount; ++k) {
            const bool answered = !m_strAnswers[size_t(k)].isEmpty();
            m_buttons[size_t(k)]->SetFillColor(answered ? kGreen : kGrey);
            m_buttons[size_t(k)]->SetTextColor(answered ? kWhite : kUnanswered);
        }
        return;
    }
    // Counted afresh on each repaint, so that browsing the reviewed questions does not add to the
    // score.
    m_nRightCount = 0;
    for (int k = 0; k < m_nShownCount; ++k) {
        // The comparison is exact, case included. An empty answer is wrong, since LoadExercise
        // lets no empty keyword through.
        const bool right = m_strAnswers[size_t(k)] == m_questions.keywords[k];
        m_nRightCount += right ? 1 : 0;
        m_buttons[size_t(k)]->SetFillColor(right ? kGreen : kWrong);
        m_buttons[size_t(k)]->SetTextColor(kWhite);
    }
}

// Highlights from the first "(" through the first ")", both included. In a question that is the
// blank, because the store has turned the sentence's own parentheses into spaces. Without such a
// pair the text stays as it is.
void CExerciseDlg::MarkFirstParentheses(QTextEdit* box, const QColor& back)
{
    const QString text = box->toPlainText();
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.indexOf(u')');
    if (open < 0 || close < open)
        return;
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(kWhite);
    format.setBackground(back);
    QTextCursor cursor(box->document());
    cursor.setPosition(int(open));
    cursor.setPosition(int(close + 1), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
}

void CExerciseDlg::ShowEntry(const QString& word)
{
    theApp.g_strPopupLookup = u"true"_s;
    // The local dictionary is used just in the "OnWordHome" mode and with a word pane set;
    // otherwise the word goes to the online dictionary.
    if (theApp.g_strDictMode != u"OnWordHome"_s || !m_pWordPane)
        m_pBrowser->Navigate(OnlineDictionaryAddress(word));
    else if (m_pWordPane->LookUpWord(word))
        m_pBrowser->Navigate(theApp.g_strDictEntryPagePath);
    else
        m_pBrowser->ShowMissingWord(word);
}

void CExerciseDlg::ShowQuestion(int buttonId)
{
    // The argument is a button id, not an index: 1035 means k = 2. Ids outside the shown questions
    // are ignored.
    const int k = buttonId - kFirstButtonId;
    if (k < 0 || k >= m_nShownCount)
        return;
    m_nShownButtonId = buttonId;
    // The previous clip's timer has to go first, or it could still pause the player during the new
    // clip.
    m_pTimers->KillTimer(kTimerClipEnd);
    if (m_player.GetState() == CVlcPlayer::Playing)
        m_player.Pause();
    m_pAnswer->clear();
    m_pAnswer->setFocus();
    m_nCurQuestion = k;

    const QString keyword = m_questions.keywords[k];
    QString text = m_questions.text[k];
    // The blank is six spaces between parentheses. Filling the spaces and keeping the parentheses
    // leaves "(word)" for the highlight below.
    if (HandedIn())
        text.replace(u"      "_s, keyword);
    m_pQuestion->setPlainText(text + u'\n' + m_questions.chinese[k] + u'\n');
    MarkFirstParentheses(m_pQuestion, kBlank);
    // The entry would reveal the answer, so it waits for the hand-in.
    if (HandedIn())
        ShowEntry(keyword);
    m_buttons[size_t(k)]->SetFillColor(kCurrent);
    m_buttons[size_t(k)]->SetTextColor(kWhite);

    // The clip is widened by the same margin at both ends: with a unit of 100, no subtitle offset
    // and a sentence from 4000 to 6000, it runs from 3500 to 6500.
    const int margin = 5 * theApp.g_nPreRollUnit;
    m_nClipStart =
        qint64(int32_t(m_questions.start[size_t(k)] - margin + theApp.SubtitleTimeOffset));
    m_nClipEnd = qint64(int32_t(m_questions.end[size_t(k)] + margin + theApp.SubtitleTimeOffset));
    m_clipTime.Reset();
    m_player.Play();
    m_player.SetTime(m_nClipStart);
    // The end is found by polling every 100 ms, so playback can run slightly past m_nClipEnd.
    m_pTimers->SetTimer(kTimerClipEnd, 100);

    if (HandedIn()) {
        const QString answer = m_strAnswers[size_t(k)];
        const bool right = answer == keyword;
        m_pResult->setPlainText(u"正确答案是："_s + keyword + u"，"_s +
                                (answer.isEmpty() ? u"您提交的答案是：( 空白 )"_s
                                                  : u"您提交的答案是：( "_s + answer + u" )"_s) +
                                u"，"_s + (right ? u"答对了！"_s : u"答错了！"_s));
        m_pResult->show();
        m_pAnswer->setEnabled(false);
        // The first parentheses in the result enclose the submitted answer, or the word for
        // "blank", which thus gets the verdict's colour.
        MarkFirstParentheses(m_pResult, right ? kGreen : kWrong);
    }
    m_pPrev->setEnabled(k > 0);
    m_pNext->setEnabled(k < m_nShownCount - 1);
}

void CExerciseDlg::StoreAnswer()
{
    const QString answer = m_pAnswer->text().trimmed();
    // One Chinese character (2 bytes) is enough, one Latin letter is not. Shorter text leaves the
    // stored answer alone; since ShowQuestion empties the box, passing through a question again
    // does not wipe its answer.
    if (Cp936Length(answer) >= 2 && m_nCurQuestion >= 0 &&
        m_nCurQuestion < CExerciseStore::kAnswerSlots)
        m_strAnswers[size_t(m_nCurQuestion)] = answer;
}

void CExerciseDlg::OnAnswerEnter()
{
    if (HandedIn() || m_nShownCount <= 0)
        return;
    // Must run before m_nCurQuestion moves, because the text belongs to the question being left.
    StoreAnswer();
    // With 10 questions, index 9 is followed by 0.
    m_nCurQuestion = m_nCurQuestion + 1 < m_nShownCount ? m_nCurQuestion + 1 : 0;
    ColorQuestionButtons();
    ShowQuestion(kFirstButtonId + m_nCurQuestion);
    m_pAnswer->clear();
    m_pAnswer->setFocus();
}

void CExerciseDlg::OnPrevQuestion()
{
    if (m_nCurQuestion <= 0) {
        m_pPrev->setEnabled(false);
        return;
    }
    StoreAnswer();
    --m_nCurQuestion;
    ColorQuestionButtons();
    ShowQuestion(kFirstButtonId + m_nCurQuestion);
    m_pAnswer->clear();
    m_pPrev->setEnabled(m_nCurQuestion > 0);
    if (m_nCurQuestion < m_nShownCount - 1)
        m_pNext->setEnabled(true);
    m_pAnswer->setFocus();
}

void CExerciseDlg::OnNextQuestion()
{
    // Unlike Enter, this button stops at the last question instead of wrapping.
    if (m_nCurQuestion >= m_nShownCount - 1) {
        m_pNext->setEnabled(false);
        return;
    }
    StoreAnswer();
    ++m_nCurQuestion;
    ColorQuestionButtons();
    ShowQuestion(kFirstButtonId + m_nCurQuestion);
    m_pAnswer->clear();
    m_pNext->setEnabled(m_nCurQuestion < m_nShownCount - 1);
    if (m_nCurQuestion > 0)
        m_pPrev->setEnabled(true);
    m_pAnswer->setFocus();
}

void CExerciseDlg::OnQuestionButton(int k)
{
    ColorQuestionButtons();
    ShowQuestion(kFirstButtonId + k);
}

void CExerciseDlg::OnHandIn()
{
    // Set before the repaint, because ColorQuestionButtons counts the right answers only in the
    // handed-in state.
    theApp.g_strExerciseHandedIn = u"true"_s;
    m_pHandIn->setEnabled(false);
    m_pHandIn->SetFillColor(kGrey);
    m_pHandIn->SetTextColor(kGreen);
    ColorQuestionButtons();
    const int n = m_nShownCount;
    // The percentage is cut, not rounded: 2 of 3 gives 66. No questions give 0 instead of a
    // division by zero.
    const int p = n > 0 ? m_nRightCount * 100 / n : 0;
    m_pResult->setPlainText(u"当前共有%1题,您答对了其中的%2题,您的答题正确率是：%3%  。"_s.arg(n)
                                .arg(m_nRightCount)
                                .arg(p));
    m_pResult->show();
    m_pAnswer->setEnabled(false);
    // The notice is a local object that lives until the method returns, so it spans the database
    // write.
    const CBusyFileNotice notice(this, CBusyFileNotice::ExerciseStoreText());
    // The row keeps the first question and its answer as a sample, together with the score and the
    // total.
    CExerciseStore::WriteHistoryRow(m_questions, m_strAnswers[0], p, n,
                                    m_handInTime.isValid() ? m_handInTime
                                                           : QDateTime::currentDateTime());
}

void CExerciseDlg::OnTimer(int id)
{
    if (id == kTimerLookUp) {
        // Killed at once, so that one double-click gives one lookup.
        m_pTimers->KillTimer(id);
        LookUpIntoBrowser(m_pWordPane, m_pBrowser,
                          m_pQuestion->textCursor().selectedText().trimmed());
    } else if (id == kTimerClipEnd) {
        m_nPlayerTime = m_clipTime.Read(m_player);
        // The clip has not reached its end yet; the timer keeps running and asks again.
        if (m_nPlayerTime < m_nClipEnd)
            return;
        if (m_player.GetState() == CVlcPlayer::Playing)
            m_player.Pause();
        m_pTimers->KillTimer(id);
    }
}

bool CExerciseDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pAnswer && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnAnswerEnter();
            // Swallowing the key keeps it from the line edit and from the dialog's own Enter
            // handling.
            return true;
        }
    }
    // The filter runs before the text box has handled the double-click, so the word is not
    // selected yet; the 200 ms delay lets the selection happen before OnTimer reads it.
    if (event->type() == QEvent::MouseButtonDblClick)
        m_pTimers->SetTimer(kTimerLookUp, 200);
    return QDialog::eventFilter(watched, event);
}

void CExerciseDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only the places change: the shown question, its answer and its clip stay.
    if (m_nShownCount > 0)
        PlaceControls();
}

void CExerciseDlg::closeEvent(QCloseEvent* event)
{
    // The dialog object outlives the closing, so clip polling and playback have to be ended here;
    // questions and answers are kept.
    m_pTimers->KillTimer(kTimerClipEnd);
    m_player.Stop();
    hide();
    event->accept();
}
