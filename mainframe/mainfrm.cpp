#include "mainframe/mainfrm.h"

#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "platform/profile.h"
#include "platform/stringcommandpost.h"
#include "res/resource.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kWorkspaceSection = u"Workspace"_s;
}

CMainFrame::CMainFrame(CVelmoraDoc* document, QWidget* parent)
    : QMainWindow(parent), m_pDocument(document), m_timers([this](int id) { OnTimer(id); }, this)
{
    setObjectName(u"MainFrame"_s);
    theApp.m_pCommandSink = this;
}

CMainFrame::~CMainFrame()
{
    if (theApp.m_pCommandSink == this)
        theApp.m_pCommandSink = nullptr;
}

bool CMainFrame::LoadFrame()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        theApp.g_nScreenWidth = screen->geometry().width();
        theApp.g_nScreenHeight = screen->geometry().height();
        theApp.g_dScaleX = theApp.g_nScreenWidth / 1280.0;
    }
    if (theApp.m_pProfile)
        theApp.g_nAppLook =
            theApp.m_pProfile->GetProfileInt(u"Settings"_s, u"ApplicationLook"_s, 216);
    InitAppPathsAndDefaults();
    theApp.CreateAuxPlayerDialog();
    CreateAccelerators();
    setCentralWidget(new QWidget(this));
    setAcceptDrops(true);
    if (m_pDocument)
        connect(m_pDocument, &CVelmoraDoc::titleChanged, this, &CMainFrame::UpdateTitle);
    UpdateTitle();
    if (theApp.m_pProfile) {
        const QByteArray state =
            theApp.m_pProfile->GetProfileBinary(kWorkspaceSection, u"MainFrameState"_s);
        if (!state.isEmpty())
            restoreState(state);
    }
    theApp.CreateMessageWindow();
    return true;
}

void CMainFrame::GetProgramDirectory()
{
    const QString folder = theApp.ProgramFolder();
    if (folder.isEmpty()) {
        theApp.ShowTimedMessage(u"  获取当前目录失败！"_s, u"error"_s, 5000);
        return;
    }
    m_strProgramFolder = folder;
}

void CMainFrame::InitAppPathsAndDefaults()
{
    GetProgramDirectory();
    theApp.BuildAppPaths(m_strProgramFolder);
    theApp.ApplyStartupDefaults();
    theApp.LoadSiteSettings();
}

void CMainFrame::OnTimer(int id)
{
    Q_UNUSED(id);
}

void CMainFrame::PostStringCommand(const QString& command, const QString& argument)
{
    PostStringCommandTo(this, &CMainFrame::ExecuteCommandString, command, argument);
}

void CMainFrame::ExecuteCommandString(const QString& command, const QString& argument)
{
    Q_UNUSED(argument);
    emit stringCommandExecuted(command);
}

void CMainFrame::UpdateTitle()
{
    const QString doc = m_pDocument ? m_pDocument->GetTitle() : QString();
    setWindowTitle(doc.isEmpty() ? u"Velmora"_s : doc + u" - Velmora"_s);
}

void CMainFrame::CreateAccelerators()
{
    struct Accel
    {
        int id;
        QList<QKeySequence> keys;
    };
    const Accel table[] = {
        {ID_FILE_NEW, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {ID_FILE_OPEN, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {ID_FILE_SAVE, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {ID_FILE_PRINT, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {ID_EDIT_UNDO,
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {ID_EDIT_CUT,
         {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {ID_EDIT_COPY,
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {ID_EDIT_PASTE,
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)}},
        {ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
    };
    for (const Accel& a : table) {
        auto* action = new QAction(this);
        action->setShortcuts(a.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        m_actions.insert(a.id, action);
    }
    connect(m_actions[ID_FILE_NEW], &QAction::triggered, this, [] { theApp.OnFileNew(); });
    connect(m_actions[ID_FILE_OPEN], &QAction::triggered, this, [] { theApp.OnFileOpen(); });
    // The document stores nothing, so a save has nothing to write.
    connect(m_actions[ID_FILE_SAVE], &QAction::triggered, this, [] {});
    connect(m_actions[ID_NEXT_PANE], &QAction::triggered, this, [this] { CyclePaneFocus(true); });
    connect(m_actions[ID_PREV_PANE], &QAction::triggered, this, [this] { CyclePaneFocus(false); });
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        connect(m_actions[id], &QAction::triggered, this, [this, id] { ForwardEditCommand(id); });

    auto* about = new QAction(this);
    about->setToolTip(u"显示帮助信息\nHelp"_s);
    addAction(about);
    m_actions.insert(ID_APP_ABOUT, about);
    connect(about, &QAction::triggered, this, [] { theApp.OnAppAbout(); });
}

void CMainFrame::ForwardEditCommand(int id)
{
    QWidget* focus = QApplication::focusWidget();
    auto apply = [id](auto* edit) {
        switch (id) {
        case ID_EDIT_UNDO:
            edit->undo();
            break;
        case ID_EDIT_CUT:
            edit->cut();
            break;
        case ID_EDIT_COPY:
            edit->copy();
            break;
        case ID_EDIT_PASTE:
            edit->paste();
            break;
        }
    };
    if (auto* e = qobject_cast<QLineEdit*>(focus))
        apply(e);
    else if (auto* t = qobject_cast<QTextEdit*>(focus))
        apply(t);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(focus))
        apply(p);
}

void CMainFrame::CyclePaneFocus(bool forward)
{
    QList<QWidget*> panes;
    if (centralWidget())
        panes.append(centralWidget());
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        if (dock->isVisible() && dock->widget())
            panes.append(dock->widget());
    if (panes.isEmpty())
        return;
    qsizetype current = -1;
    QWidget* focus = QApplication::focusWidget();
    for (qsizetype i = 0; i < panes.size(); ++i)
        if (focus && (focus == panes[i] || panes[i]->isAncestorOf(focus)))
            current = i;
    const qsizetype n = panes.size();
    const qsizetype next = current < 0 ? 0 : (current + (forward ? 1 : n - 1)) % n;
    panes[next]->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    m_timers.KillAll();
    if (theApp.m_pProfile) {
        theApp.m_pProfile->WriteProfileBinary(kWorkspaceSection, u"MainFrameState"_s, saveState());
        theApp.m_pProfile->Flush();
    }
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    theApp.g_arrPlayQueue = files;
    theApp.g_nPlayQueueIndex = 0;
    PostStringCommand(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
}

void PostFrameStringCommand(const QString& command, const QString& argument)
{
    theApp.PostFrameStringCommand(command, argument);
}
