// The word-detail pane: its children, toolbar commands and the small word browser's mailbox.
#include "vocabulary/detailwordpane.h"

#include "core/scriptpackagestore.h"
#include "platform/windowtimers.h"
#include "vocabulary/minihtmldlg.h"
#include "vocabulary/navigatetoolbar.h"
#include "vocabulary/wordicons.h"
#include "vocabulary/wordonlineview.h"
#include "vocabulary/wordpages.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
// Builds the pane's widgets and turns clicks, keys and timer ticks into look-ups that share one
// history. Toolbar buttons call their handlers directly, while double clicks and pasted text wait
// on a timer that ends in OnTimer. The handlers change the history index or dictionary mode in
// theApp first and then call LookUpWord, which works from that state. UpdateCommandUi copies the
// same state back to the buttons, both on a polling timer and after a mode change, so
// CreateChildren must have made the toolbar before it first runs.
constexpr int kUpdateUiIntervalMs = 250;
constexpr int kWordBoxHeight = 30;
constexpr int kWordBoxFontPixels = 25;
} // namespace

CDetailWordPane::CDetailWordPane(QWidget* parent) : CDetailWordPane(parent, nullptr) {}

CDetailWordPane::CDetailWordPane(QWidget* parent, CManualClock* clock) : QDockWidget(parent)
{
    m_pTimers = new CWindowTimers([this](int id) { OnTimer(id); }, this, clock);
    CreateChildren();
    // The history belongs to theApp, so building a pane empties it for every window that uses it.
    // Index 0 with no words disables both step buttons, since 0 > 0 and 0 < -1 are both false.
    theApp.g_arrLookupHistory.clear();
    theApp.g_nLookupHistoryIndex = 0;
    // Other windows change the history and the mode directly; the buttons follow on a short
    // update pass.
    m_updateUiTimer.setInterval(kUpdateUiIntervalMs);
    connect(&m_updateUiTimer, &QTimer::timeout, this, &CDetailWordPane::UpdateCommandUi);
    m_updateUiTimer.start();
    // Without this call the buttons would keep their initial states until the first tick, 250 ms
    // later.
    UpdateCommandUi();
}

CDetailWordPane::~CDetailWordPane() = default;

void CDetailWordPane::CreateChildren()
{
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pToolBar = new CNavigateToolBar(body);
    m_pToolBar->setObjectName(u"ToolBar130"_s);
    // One row a button. Only the two dictionary modes are checkable, because UpdateCommandUi shows
    // the current mode through their check marks.
    const struct
    {
        int id;
        WordIcon icon;
        QString text;
        bool checkable;
        void (CDetailWordPane::*handler)();
    } commands[] = {
        {ID_PREVWORD, WordIcon::Previous, u"上一个生词\n上一个"_s, false,
         &CDetailWordPane::OnPrevWord},
        {ID_NEXTWORD, WordIcon::Next, u"下一次生词\n下一个"_s, false, &CDetailWordPane::OnNextWord},
        {ID_DICTWEB, WordIcon::OnlineDict, u"使用网络词典查词\n网络词典"_s, true,
         &CDetailWordPane::OnDictWeb},
        {ID_DICTLOCAL, WordIcon::LocalDict, u"使用本地词典查词\n本地词典"_s, true,
         &CDetailWordPane::OnDictLocal},
        {ID_SAVEWORD, WordIcon::SaveWord, QString(), false, &CDetailWordPane::OnSaveWord},
        {ID_DELETEWORD, WordIcon::DeleteWord, QString(), false, &CDetailWordPane::OnDeleteWord},
    };
    for (const auto& c : commands) {
        // The separators split the six buttons into three pairs: previous and next, online and
        // local, save and delete.
        if (c.id == ID_DICTWEB || c.id == ID_SAVEWORD)
            m_pToolBar->addSeparator();
        QAction* action =
            m_pToolBar->AddCommand(c.id, MakeWordIcon(c.icon, 23), c.text, c.checkable);
        // triggered comes from a user's activation and not from setChecked, so UpdateCommandUi can
        // change the check marks without starting a look-up.
        connect(action, &QAction::triggered, this, c.handler);
    }
    layout->addWidget(m_pToolBar);

    m_pWordBox = new QLineEdit(body);
    m_pWordBox->setObjectName(u"WordBox"_s);
    m_pWordBox->setFixedHeight(kWordBoxHeight);
    QFont font = QApplication::font();
    font.setPixelSize(kWordBoxFontPixels);
    m_pWordBox->setFont(font);
    // The filter sees each key before the line edit does, which is why a paste cannot be read from
    // the box at that moment.
    m_pWordBox->installEventFilter(this);
    layout->addWidget(m_pWordBox);

    m_pBrowser = new CWordOnlineView(body);
    m_pBrowser->SetSilent(true);
    connect(m_pBrowser, &CWordOnlineView::pageDoubleClicked, this,
            &CDetailWordPane::StartClipboardLookup);
    // The stretch factor gives the browser all the height that the toolbar and the fixed word box
    // leave.
    layout->addWidget(m_pBrowser, 1);

    setWidget(body);
}

void CDetailWordPane::ShowPane()
{
    show();
    raise();
}

void CDetailWordPane::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    UpdateCommandUi();
}

bool CDetailWordPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pWordBox && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // Qt reports the main Enter key and the keypad's as different keys. A paste only starts a
        // timer, since the text is not in the box until this event has gone on to the line edit.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            OnWordBoxEnter();
        else if (keyEvent->matches(QKeySequence::Paste))
            m_pTimers->SetTimer(kPastedWordTimer, kPastedWordDelayMs);
    }
    // The word box still receives the key.
    return QDockWidget::eventFilter(watched, event);
}

// A blank box skips the look-up, but the focus still returns to the box and the selection timer is
// still set.
void CDetailWordPane::OnWordBoxEnter()
{
    theApp.g_strPopupLookup.clear();
    const QString word = AsciiTrimmed(m_pWordBox->text());
    if (!word.isEmpty())
        LookUpWord(word);
    m_pWordBox->setFocus();
    m_pTimers->SetTimer(kSelectWordTimer, kSelectWordDelayMs);
}

void CDetailWordPane::StartClipboardLookup()
{
    // The double click selects the word first; the copy comes once the selection stands.
    m_pTimers->SetTimer(kCopyTimer, kCopyDelayMs);
}

void CDetailWordPane::CopyPageSelection()
{
    m_pBrowser->Trigger(CWebEngineView::Action::Copy);
}

void CDetailWordPane::OnTimer(int id)
{
    switch (id) {
    case kCopyTimer:
        // Each case kills its own timer first, so one request leads to one pass.
        m_pTimers->KillTimer(kCopyTimer);
        // The copy has to come before the signal, because the receiver reads the clipboard. With
        // both delays at 200 ms, a double click asks for a look-up after about 200 ms and again
        // after about 400 ms.
        CopyPageSelection();
        emit clipboardLookupRequested();
        m_pTimers->SetTimer(kCopyAgainTimer, kCopyDelayMs);
        return;
    case kCopyAgainTimer:
        // The first copy may not have reached the clipboard yet; the same text is looked up
        // only once.
        m_pTimers->KillTimer(kCopyAgainTimer);
        CopyPageSelection();
        emit clipboardLookupRequested();
        return;
    case kPastedWordTimer: {
        m_pTimers->KillTimer(kPastedWordTimer);
        // The box is read when the timer fires, so the word includes whatever was typed around the
        // pasted text in the meantime.
        const QString word = AsciiTrimmed(m_pWordBox->text());
        if (!word.isEmpty())
            LookUpWord(word);
        m_pWordBox->setFocus();
        return;
    }
    default:
        break;
    }
    if (id != kSelectWordTimer)
        return;
    m_pTimers->KillTimer(kSelectWordTimer);
    // The next word typed replaces the last one.
    m_pWordBox->selectAll();
    m_pWordBox->setFocus();
}

void CDetailWordPane::UpdateCommandUi()
{
    const int index = theApp.g_nLookupHistoryIndex;
    const int count = int(theApp.g_arrLookupHistory.size());
    // With three words, index 0 enables only Next, index 1 enables both and index 2 enables only
    // Previous.
    m_pToolBar->Command(ID_PREVWORD)->setEnabled(index > 0);
    m_pToolBar->Command(ID_NEXTWORD)->setEnabled(index < count - 1);
    // A mode text that matches neither name leaves both buttons unchecked.
    m_pToolBar->Command(ID_DICTWEB)->setChecked(theApp.g_strDictMode == u"OnWordWeb"_s);
    m_pToolBar->Command(ID_DICTLOCAL)->setChecked(theApp.g_strDictMode == u"OnWordHome"_s);
}

void CDetailWordPane::LookUpFromPane(const QString& word)
{
    // A look-up started here shows its result here, whatever a popup caller left behind.
    theApp.g_strPopupLookup.clear();
    // LookUpWord takes its argument by value, so it works on its own copy even though callers pass
    // a reference into the history or to g_strCurWord.
    LookUpWord(word);
}

void CDetailWordPane::OnPrevWord()
{
    // An index equal to the size is accepted because the step down comes before the read: with
    // three words, index 3 becomes 2, the last word.
    if (theApp.g_nLookupHistoryIndex < 1 ||
        theApp.g_nLookupHistoryIndex > theApp.g_arrLookupHistory.size())
        return;
    // The index moves before the look-up. The word is already in the history, so LookUpWord leaves
    // the index where this step puts it.
    --theApp.g_nLookupHistoryIndex;
    LookUpFromPane(theApp.g_arrLookupHistory.at(theApp.g_nLookupHistoryIndex));
}

void CDetailWordPane::OnNextWord()
{
    const int count = int(theApp.g_arrLookupHistory.size());
    // An index of -1 is allowed and steps to 0, the first word. An empty history returns here,
    // since its count - 1 is -1; anything below -1 would still be negative after the step.
    if (theApp.g_nLookupHistoryIndex >= count - 1 || theApp.g_nLookupHistoryIndex < -1)
        return;
    ++theApp.g_nLookupHistoryIndex;
    LookUpFromPane(theApp.g_arrLookupHistory.at(theApp.g_nLookupHistoryIndex));
}

void CDetailWordPane::OnDictWeb()
{
    // The mode is set first because LookUpWord picks the dictionary by it.
    theApp.g_strDictMode = u"OnWordWeb"_s;
    if (!theApp.g_strCurWord.isEmpty())
        LookUpFromPane(theApp.g_strCurWord);
    // Clicking a checkable button toggles its mark, so a click on the mode already in use would
    // clear it. This puts both marks back in line with the mode.
    UpdateCommandUi();
}

void CDetailWordPane::OnDictLocal()
{
    theApp.g_strDictMode = u"OnWordHome"_s;
    if (!theApp.g_strCurWord.isEmpty())
        LookUpFromPane(theApp.g_strCurWord);
    UpdateCommandUi();
}

bool CDetailWordPane::ExecuteWordBrowserCommand(const QString& command)
{
    QStringList& history = theApp.g_arrLookupHistory;
    // A reference, so a step taken here also moves the position that the toolbar's buttons use.
    int& index = theApp.g_nLookupHistoryIndex;
    const int count = int(history.size());
    bool step = false;
    if (command == u"OnBnClickedButtonPreword:"_s) {
        // Wraps to the end: with three words, index 0 becomes 3 and then steps down to 2. With no
        // words the index stays 0 and no step is taken.
        if (index < 1)
            index = count;
        if (index > 0 && index <= count) {
            --index;
            step = true;
        }
    } else if (command == u"OnBnClickedButtonNextword:"_s) {
        // Wraps to the start: with three words, index 2 becomes -1 and then steps up to 0. With no
        // words the index is left at -1, a value OnNextWord accepts.
        if (index >= count - 1)
            index = -1;
        if (index < count - 1) {
            ++index;
            step = true;
        }
    } else if (command == u"OnBnClickedButtonSaveword:"_s) {
        OnSaveWord();
        return true;
    } else if (command == u"OnBnClickedButtonDelword:"_s) {
        OnDeleteWord();
        return true;
    } else {
        return false;
    }
    if (!step)
        return true; // an empty history: nothing to look up or show
    // A copy, since the word is needed again for the address after LookUpWord has run.
    const QString word = history.at(index);
    LookUpWord(word);
    CMiniHtmlDlg* browser = theApp.g_dlgWordBrowser;
    // Without the small browser the step and the look-up still count; only its page is left out.
    if (browser == nullptr)
        return true;
    // The entry page only when this look-up found the word locally; it still holds an older
    // word after a miss or an online look-up.
    if (theApp.g_strDictMode == u"OnWordHome"_s && theApp.g_strLookupResult == u"true"_s)
        browser->Navigate(theApp.g_strDictEntryPagePath);
    else
        browser->Navigate(SearchDictionaryAddress(word));
    return true;
}

// This and the four methods below make a store object for the one call, so the pane keeps no
// package state between calls.
bool CDetailWordPane::HasScriptPackage(const QString& key) const
{
    return CScriptPackageStore().HasScriptPackage(key);
}

QString CDetailWordPane::FindScriptPackage(const QString& mediaPath, const QString& key) const
{
    return CScriptPackageStore().FindScriptPackage(mediaPath, key);
}

QString CDetailWordPane::LoadScriptPackageForMedia() const
{
    return CScriptPackageStore().LoadScriptPackageForMedia();
}

bool CDetailWordPane::StoreScriptPackage(const QString& key) const
{
    return CScriptPackageStore().StoreScriptPackage(key);
}

bool CDetailWordPane::StoreScriptPackageForMedia() const
{
    return CScriptPackageStore().StoreScriptPackageForMedia();
}
