// Example sentences played as clips of the lesson's media in the auxiliary player, one on a
// click or all of a word in turn.
#include "vocabulary/wordmanagementview.h"

#include "core/ui/mybutton.h"
#include "platform/windowtimers.h"
#include "playback/purewmpdialog.h"
#include "playback/vlcplayer.h"
#include "vocabulary/exercisedlg.h"
#include "vocabulary/exerhistorydlg.h"

#include <QFrame>

#include <QFileInfo>
#include <QTextBlock>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

// Plays the stretch of lesson media that belongs to an example sentence, and opens the exercise
// and history windows. A click picks an example, OpenClip works out its bounds and starts the
// shared auxiliary player, and timers take over from there. m_nCurExample holds the chosen example
// between calls, while flags in theApp record automatic play and whether the player window is
// shown. The player dialog may not exist, so a caller has to test the pointer returned here.
CVlcPlayer* CWordManagementView::AuxPlayer() const
{
    return theApp.g_pAuxPlayerDialog ? &theApp.g_pAuxPlayerDialog->Player() : nullptr;
}

void CWordManagementView::StopAuxPlayer()
{
    if (theApp.g_pAuxPlayerDialog)
        theApp.g_pAuxPlayerDialog->Stop();
}

CWordManagementView::ClipBounds CWordManagementView::ExampleClipBounds(const ExampleRecord& example)
{
    const auto record = [](int line) {
        // Clamping keeps a bad line number inside the table; it then reads the first or last
        // record.
        return theApp.SentenceRecords[size_t(qBound(0, line, kMaxSentences - 1))];
    };
    // With g_nPreRollUnit at 100 the margin is 500, so sentences from 10000 to 12000 play from
    // 9500 to 12500 before the subtitle offset shifts both ends.
    const int margin = 5 * theApp.g_nPreRollUnit;
    const int32_t start = record(example.firstLine).starttime - margin + theApp.SubtitleTimeOffset;
    const int32_t end = record(example.lastLine).endtime + margin + theApp.SubtitleTimeOffset;
    return {qint64(start), qint64(end)};
}

void CWordManagementView::OpenClip(int k)
{
    // k must already be a valid index. The bounds are stored even when there is no player.
    m_clip = ExampleClipBounds(m_examples[size_t(k)]);
    CVlcPlayer* player = AuxPlayer();
    if (!player)
        return;
    // Without the reset the first reading would run on from the previous clip's time.
    m_clipTime.Reset();
    player->OpenPath(theApp.FileApiTextToUtf8(theApp.g_strCurMediaPath));
    player->Play();
    // The seek follows Play because libvlc ignores a new time while no media is playing.
    player->SetTime(m_clip.start);
    m_pTimers->SetTimer(kTimerSubtitlesOff, 300);
}

void CWordManagementView::OnExampleClick(int index)
{
    QTextDocument* doc = m_pExamples->document();
    if (index >= 0) {
        for (int k = 0; k < ExampleCount(); ++k) {
            // Relies on the text holding one example a block, in the order of m_examples.
            const QTextBlock block = doc->findBlockByNumber(k);
            // A block's length counts its separator, so the ranges meet without gaps: a block at 0
            // with length 12 takes positions 0 to 11 and the next starts at 12.
            if (index < block.position() || index >= block.position() + block.length())
                continue;
            SelectExampleLine(k);
            m_pTimers->SetTimer(kTimerReselect, 300);
            m_pExamples->viewport()->setCursor(Qt::PointingHandCursor);
            m_nCurExample = k;
            ShowExampleInSentenceBox(k);
            break;
        }
    }
    // A click that hits no example keeps the earlier choice, which then plays again.
    if (m_nCurExample < 0 || m_nCurExample >= ExampleCount())
        return;
    // The old clip's timers go first so that they cannot act on the new one. If the media file is
    // missing, the method returns with the player stopped and neither timer running.
    m_pTimers->KillTimer(kTimerClipEnd);
    m_pTimers->KillTimer(kTimerSubtitlesOff);
    StopAuxPlayer();
    if (!QFileInfo::exists(theApp.g_strCurMediaPath))
        return;
    OpenClip(m_nCurExample);
    m_pTimers->SetTimer(kTimerClipEnd, 100);
}

void CWordManagementView::OnPlayExampleSentence()
{
    if (!FlagOn(theApp.g_strAutoPlayExamples)) {
        m_nAutoPlay = 1;
        theApp.g_strAutoPlayExamples = u"true"_s;
        // Each start begins at the first example, wherever the last run stopped.
        m_nCurExample = 0;
        m_pTimers->SetTimer(kTimerAutoPlayStep, 100);
        // Automatic play and automatic word change exclude each other, so starting one ends the
        // other.
        if (FlagOn(theApp.g_strAutoChangeWord)) {
            theApp.g_strAutoChangeWord.clear();
            m_pTimers->KillTimer(kTimerAutoChange);
        }
        return;
    }
    m_nAutoPlay = 0;
    theApp.g_strAutoPlayExamples.clear();
    m_pTimers->KillTimer(kTimerAutoPlayStep);
    m_pTimers->KillTimer(kTimerAutoPlayEnd);
    StopAuxPlayer();
}

void CWordManagementView::OnOpenPlayerWnd()
{
    // The flag flips even when there is no dialog to show or hide.
    theApp.g_bAuxPlayerShown = theApp.g_bAuxPlayerShown ? 0 : 1;
    if (!theApp.g_pAuxPlayerDialog)
        return;
    if (theApp.g_bAuxPlayerShown)
        theApp.g_pAuxPlayerDialog->showNormal();
    else
        theApp.g_pAuxPlayerDialog->hide();
}

void CWordManagementView::OnPlayTalk()
{
    QString lesson = theApp.g_strCurSubtitlePath;
    // The chosen example's own lesson takes precedence; without a choice or a stored path, the
    // current subtitle's lesson is used.
    if (m_nCurExample >= 0 && m_nCurExample < ExampleCount() &&
        !m_examples[size_t(m_nCurExample)].lessonPath.isEmpty())
        lesson = m_examples[size_t(m_nCurExample)].lessonPath;
    const QString media = theApp.FindLessonMedia(lesson);
    if (media.isEmpty() || !QFileInfo::exists(media)) {
        theApp.ShowTimedMessage(u"视频文件不存在！"_s, u"error"_s, 5000);
        return;
    }
    // Reached only once the file is known to exist, so the error path leaves the auxiliary player
    // as it was.
    StopAuxPlayer();
    if (theApp.g_pAuxPlayerDialog)
        theApp.g_pAuxPlayerDialog->hide();
    theApp.g_bAuxPlayerShown = 0;
    if (m_playTalkFile)
        m_playTalkFile(media);
}

namespace {

// Hides the window without stopping playback, and clears the flag so that the next OnOpenPlayerWnd
// shows it again.
void HideAuxPlayerWindow()
{
    if (!theApp.g_bAuxPlayerShown)
        return;
    theApp.g_bAuxPlayerShown = 0;
    if (theApp.g_pAuxPlayerDialog)
        theApp.g_pAuxPlayerDialog->hide();
}

} // namespace

void CWordManagementView::OnGenerateExercise()
{
    // Either an empty flag or a missing object leads to a new dialog; if an old one is still held,
    // the assignment destroys it.
    if (theApp.g_strExerciseDlgCreated.isEmpty() || !m_pExerciseDlg) {
        theApp.g_strExerciseDlgCreated = u"true"_s;
        // A window of the main window's: it never keeps the program running on its own.
        m_pExerciseDlg = std::make_unique<CExerciseDlg>(this, m_pTimers->Clock());
        m_pExerciseDlg->hide();
    }
    // Handed over on each opening, since a reused dialog may hold an earlier pane.
    m_pExerciseDlg->SetWordPane(m_pWordPane);
    m_pExerciseDlg->StartExercise();
    m_pExerciseDlg->showNormal();
    m_pExerciseDlg->showMaximized();
    m_pExerciseDlg->HandInButton()->setEnabled(true);
    m_pExerciseDlg->Player().SetOutputWindow(m_pExerciseDlg->VideoFrame());
    m_pExerciseDlg->VideoFrame()->update();
    HideAuxPlayerWindow();
}

void CWordManagementView::OnCheckHistory()
{
    if (theApp.g_strHistoryDlgCreated.isEmpty() || !m_pHistoryDlg) {
        theApp.g_strHistoryDlgCreated = u"true"_s;
        m_pHistoryDlg = std::make_unique<CExerHistoryDlg>(this);
    }
    m_pHistoryDlg->showNormal();
    m_pHistoryDlg->showMaximized();
    // Loaded on every opening, so a reused window also shows results added since.
    m_pHistoryDlg->LoadHistory();
    HideAuxPlayerWindow();
}
