// Space, Esc and the arrow keys steering playback from anywhere in the main window, and the
// look-up of a copied word or text in the word pane.
#include "core/velmora.h"
#include "mainframe/mainfrm.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "platform/ribbonbar.h"
#include "playback/vlcplayer.h"
#include "vocabulary/detailwordpane.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where typing goes to the widget: an editable text box (the word box among them) or a page of
// a browser view.
bool TakesTyping(const QWidget* w)
{
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    if (qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->inherits("QWebEngineView"))
            return true;
    return false;
}

bool InItemView(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}

bool IsFrameKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Sees every key press of the program before it is delivered and hands those aimed at the main
// window (or its player window in full screen) to the frame. It consumes no key, except that a
// key the frame acts on never also reaches a button, box or tab of the ribbon: Space would
// toggle a check box the learner clicked, the arrows switch the category.
class CFrameKeyFilter : public QObject
{
public:
    explicit CFrameKeyFilter(CMainFrame* frame) : QObject(frame), m_pFrame(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* target = static_cast<QWidget*>(watched);
        // A key the focused widget leaves travels on to its parents: it is taken once, at the
        // first receiver.
        QWidget* first = QApplication::focusWidget();
        if (first ? target != first : !target->isWindow())
            return false;
        if (QApplication::activeModalWidget())
            return false;
        QWidget* player = &m_pFrame->PlayerPane()->PlayerDlg();
        if (target->window() != m_pFrame && target->window() != player->window())
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        m_pFrame->PreTranslateKey(target, key);
        CRibbonBar* ribbon = m_pFrame->RibbonBar();
        return IsFrameKey(key) && ribbon && ribbon->isAncestorOf(target) &&
               !TakesTyping(target);
    }

private:
    CMainFrame* m_pFrame;
};

} // namespace

void CMainFrame::InstallShortcutKeys()
{
    qApp->installEventFilter(new CFrameKeyFilter(this));
}

void CMainFrame::PreTranslateKey(QWidget* target, int key)
{
    CPlayerDlg& player = m_wndPlayerPane->PlayerDlg();
    // The player window answers Space, Esc and Left and Right itself.
    const bool inPlayer = target && (target == &player || player.isAncestorOf(target));
    // Full screen hides the rest of the window, yet the keyboard may stay in a hidden widget
    // (the speech view shows each sentence in its list): Esc leaves it from anywhere.
    if (key == Qt::Key_Escape && !inPlayer && player.IsFullScreen()) {
        player.LeaveFullScreen();
        player.HideControlStrip();
        return;
    }
    if (target && TakesTyping(target))
        return;
    const bool onPlay = theApp.g_strPlayState == u"OnPlay"_s;
    // Arrows move through the rows of a list or tree that has the focus.
    const bool arrowsFree = !target || !InItemView(target);
    switch (key) {
    case Qt::Key_Space:
        if (inPlayer)
            return;
        if (MainPlayer().GetState() == CVlcPlayer::Playing)
            OnPlayerPause();
        else if (MainPlayer().GetState() == CVlcPlayer::Paused)
            OnPlayerPlay();
        break;
    case Qt::Key_Escape:
        if (!inPlayer && theApp.g_bMiniStyle && !MainPlayer().IsFullscreen()) {
            CancelMiniStyle();
            theApp.g_bMiniStyle = 0;
        }
        break;
    case Qt::Key_Left:
        if (onPlay && !inPlayer && arrowsFree)
            player.OnSeekBackward();
        break;
    case Qt::Key_Right:
        if (onPlay && !inPlayer && arrowsFree)
            player.OnSeekForward();
        break;
    case Qt::Key_Up:
        if (onPlay && arrowsFree)
            player.OnPlayPrevious();
        break;
    case Qt::Key_Down:
        if (onPlay && arrowsFree)
            player.OnPlayNext();
        break;
    default:
        break;
    }
}

void CMainFrame::LookupClipboardText()
{
    if (const QClipboard* clipboard = QGuiApplication::clipboard())
        m_strClipboardText = clipboard->text().trimmed();
    const QString text = m_strClipboardText;
    // Callers copy and ask twice in a row: the same text is looked up once.
    if (text.isEmpty() || text == m_strLastLookupText)
        return;
    if (text.contains(u' '))
        m_wndWordPane->TranslateOnline(text);
    else
        m_wndWordPane->LookUpWord(text);
    if (QLineEdit* box = m_wndWordPane->WordBox()) {
        box->setText(text);
        box->setFocus(Qt::OtherFocusReason);
    }
    m_strLastLookupText = text;
    m_wndWordPane->ShowPane();
    if (MainPlayer().GetState() == CVlcPlayer::Playing) {
        OnPlayerPause();
        m_timers.SetTimer(kTimerSubtitleDisplay, 200);
    }
}
