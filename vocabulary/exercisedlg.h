#pragma once

#include "playback/vlcplayer.h"
#include "vocabulary/cliptime.h"
#include "vocabulary/exercisestore.h"

#include <QDialog>
#include <QStringList>

#include <array>

class CDetailWordPane;
class CManualClock;
class CMyButton;
class CWindowTimers;
class CWordOnlineView;
class QFrame;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The fill-in-the-blank exercise "单词练习" (dialog 381): up to 60 numbered question buttons, the
// chosen question's sentence with the word blanked and its Chinese line, its clip played in the
// dialog's own player, the answer box with previous and next, and the hand-in that scores the
// answers, shows the verdicts with each word's entry and writes one history row. Enter and Esc
// never close it; closing hides it. UI thread only.
class CExerciseDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxShown = 60;
    static constexpr int kFirstButtonId = 1033;
    static constexpr int kHandInId = 1103;
    enum TimerId { kTimerLookUp = 100, kTimerClipEnd = 300 };

    explicit CExerciseDlg(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CExerciseDlg() override;

    void SetWordPane(CDetailWordPane* pane) { m_pWordPane = pane; }

    // A new exercise on the current lesson and theApp.g_arrUnitWords ("没有相关练习！" when no
    // question can be made).
    void StartExercise();
    void ShowQuestion(int buttonId);
    void OnQuestionButton(int k);
    void OnPrevQuestion();
    void OnNextQuestion();
    // Enter in the answer box: stores the answer and goes on to the next question, wrapping.
    void OnAnswerEnter();
    void OnHandIn();
    void OnTimer(int id);
    void ApplyFormatIfChanged();
    void ApplyFormat();

    const ExerciseQuestions& Questions() const { return m_questions; }
    int ShownCount() const { return m_nShownCount; }
    int CurrentQuestion() const { return m_nCurQuestion; }
    int RightCount() const { return m_nRightCount; }
    QString Answer(int k) const { return m_strAnswers[size_t(k)]; }
    qint64 ClipStart() const { return m_nClipStart; }
    qint64 ClipEnd() const { return m_nClipEnd; }
    qint64 LastPlayerTime() const { return m_nPlayerTime; }
    // The time written into the next history row; tests fix it.
    void SetHandInTime(const QDateTime& time) { m_handInTime = time; }

    CVlcPlayer& Player() { return m_player; }
    CMyButton* QuestionButton(int k) const { return m_buttons[size_t(k)]; }
    CMyButton* HandInButton() const { return m_pHandIn; }
    QTextEdit* QuestionBox() const { return m_pQuestion; }
    QTextEdit* ResultBox() const { return m_pResult; }
    QLineEdit* AnswerBox() const { return m_pAnswer; }
    QPushButton* PrevButton() const { return m_pPrev; }
    QPushButton* NextButton() const { return m_pNext; }
    CWordOnlineView* Browser() const { return m_pBrowser; }
    QFrame* VideoFrame() const { return m_pVideoFrame; }

    void accept() override {}
    void reject() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ResetExercise();
    // A new exercise's buttons and boxes, the media opened, the first question current.
    void LayoutQuestions();
    // The controls placed for the dialog's size.
    void PlaceControls();
    void ColorQuestionButtons();
    void StoreAnswer();
    void MarkFirstParentheses(QTextEdit* box, const QColor& back);
    void ShowEntry(const QString& word);
    bool HandedIn() const;

    CVlcPlayer m_player;
    CClipTime m_clipTime;
    CWindowTimers* m_pTimers = nullptr;
    CDetailWordPane* m_pWordPane = nullptr;
    ExerciseSentences m_sentences;
    ExerciseQuestions m_questions;
    std::array<QString, CExerciseStore::kAnswerSlots> m_strAnswers;
    int m_nShownCount = 0;
    int m_nCurQuestion = 0;
    int m_nShownButtonId = 0;
    int m_nRightCount = 0;
    qint64 m_nClipStart = 0;
    qint64 m_nClipEnd = 0;
    qint64 m_nPlayerTime = 0;
    QDateTime m_handInTime;

    QTextEdit* m_pQuestion = nullptr;
    QTextEdit* m_pResult = nullptr;
    QLineEdit* m_pAnswer = nullptr;
    QPushButton* m_pPrev = nullptr;
    QPushButton* m_pNext = nullptr;
    CMyButton* m_pHandIn = nullptr;
    CWordOnlineView* m_pBrowser = nullptr;
    QFrame* m_pVideoFrame = nullptr;
    std::array<CMyButton*, kMaxShown> m_buttons{};
};
