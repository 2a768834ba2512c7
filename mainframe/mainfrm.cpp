/*
 * Builds the main window out of ribbon, status bar, message bar, central view and four dock panes,
 * then routes commands, sizes and shut-down between them. LoadFrame drives the set-up; OnCreate
 * makes the bars, the view and the panes before it applies paths, settings and timers, because
 * those later steps act on the widgets already made. Clicks on the ribbon and the status bar meet
 * in OnCommand, which offers the id to one handler after another. Pane sizes end in SetPaneSize,
 * which works only on a pane that is docked and shown, so callers show first and size second. Much
 * of the state is shared through theApp. Closing runs RunCloseSequence once: players stop, panes
 * dock again, and only then are settings and layout saved.
 */
#include "mainframe/mainfrm.h"

#include "core/codepage.h"
#include "core/ui/searchdlg.h"
#include "core/ui/showmsgdlg.h"
#include "core/ui/uitext.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/inputnetadressdlg.h"
#include "library/panhtmlview.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "library/updatedlg.h"
#include "mainframe/mycaptionbar.h"
#include "mainframe/talklistids.h"
#include "mainframe/uisettingsfile.h"
#include "platform/profile.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "platform/stringcommandpost.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/purewmpdialog.h"
#include "playback/velmoraview.h"
#include "res/resource.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/minihtmldlg.h"
#include "vocabulary/wordonlineview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <xcb/xcb.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Profile section that holds the dock layout: OnCreate reads it and RunCloseSequence writes it, so
// a new name here would lose the layouts already saved.
const QString kWorkspaceSection = u"Workspace"_s;
// Shared by the start-up, poll, message pick-up, caption countdown and tree refresh timers;
// changing it alters the pace of all five.
constexpr int kTimerPeriod = 1000;

// Folders below the program folder that the program writes into.
const char16_t* const kWritableFolders[] = {
    u"AppData/UserData",
    u"AppData/Temp/Script",
    u"AppData/Temp/FileInfo",
    u"AppData/CommandExchange/Player2Downloader",
    u"AppData/CommandExchange/Downloader2Player",
    u"AppData/DataExchange/DownloaderData",
    u"CacheFolder",
    u"SubTitles",
};

} // namespace

// The fixed part of the window title. UpdateTitle puts the document's name before it, and the
// start-up problem box uses it alone.
QString CMainFrame::FrameTitle()
{
    return u"PelkJapanese[岚沃日语]"_s;
}

// Turns a numeric icon id into a picture from the built-in resources, so 316 gives
// ":/icons/folder.svg". A number that is not in the table gives a null icon instead of an error,
// so a button with a mistyped id just shows no picture.
QIcon CMainFrame::ResourceIcon(int number)
{
    // Built on the first call and kept; several ids may share one picture, as 112 and
    // IDI_MESSAGE_INFO do.
    static const QHash<int, QString> names = {
        {316, u"folder"_s},
        {319, u"player"_s},
        {359, u"sentence"_s},
        {360, u"ribbon"_s},
        {367, u"pause"_s},
        {368, u"play"_s},
        {369, u"stop"_s},
        {377, u"volume"_s},
        {421, u"reset"_s},
        {448, u"download"_s},
        {112, u"msg-info"_s},
        {IDI_MESSAGE_ERROR, u"msg-error"_s},
        {IDI_MESSAGE_INFO, u"msg-info"_s},
        {IDI_MESSAGE_WARNING, u"msg-warning"_s},
        {IDI_ADDRESS_ACCEPT, u"accept"_s},
        {IDI_ADDRESS_CANCEL, u"cancel"_s},
        {IDR_MAINFRAME, u"app"_s},
    };
    const QString name = names.value(number);
    return name.isEmpty() ? QIcon() : QIcon(u":/icons/"_s + name + u".svg"_s);
}

// Makes the dialogs and the timer set but no child panes; those wait for LoadFrame. The look
// number is read here because OnCreate applies it to the ribbon before anything else is loaded
// into it.
CMainFrame::CMainFrame(CVelmoraDoc* document, QWidget* parent, CManualClock* clock)
    : QMainWindow(parent), m_dlgUpdate(std::make_unique<CUpdateDlg>(nullptr, clock)),
      m_dlgNetAddress(std::make_unique<CInputNetAdressDlg>(nullptr, clock)), m_pDocument(document),
      m_timers([this](int id) { OnTimer(id); }, this, clock),
      m_dlgSearch(std::make_unique<CSearchDlg>(nullptr))
{
    setObjectName(u"MainFrame"_s);
    // theApp sends its commands through this pointer, which isn't owning; the destructor has to
    // take it back.
    theApp.m_pCommandSink = this;
    if (theApp.m_pProfile)
        theApp.g_nAppLook =
            theApp.m_pProfile->GetProfileInt(u"Settings"_s, u"ApplicationLook"_s, 216);
    else
        theApp.g_nAppLook = 216;
}

CMainFrame::~CMainFrame()
{
    // Cleared only while it still points here, so a frame that registered itself later keeps its
    // place.
    if (theApp.m_pCommandSink == this)
        theApp.m_pCommandSink = nullptr;
    // RunCloseSequence does this too, but a frame can be destroyed without ever being closed, for
    // instance when LoadFrame failed. Timers go first so that no tick reaches a half-destroyed
    // frame.
    m_timers.KillAll();
    if (m_dlgUpdate)
        m_dlgUpdate->StopWorkers();
}

// Call once after construction. Returns false when the status bar, the message bar or the panes
// could not be made; a ribbon that fails to load does not count as a failure.
bool CMainFrame::LoadFrame()
{
    if (!PreCreateWindow())
        return false;
    if (OnCreate() != 0) {
        std::fputs("main window could not be created\n", stderr);
        return false;
    }
    // Reached only with a complete frame.
    WatchForQuit();
    return true;
}

bool CMainFrame::PreCreateWindow()
{
    // Set before the native window exists. Changing flags this way later would re-create that
    // window, which SetStaysOnTop takes care to avoid.
    setWindowFlags(Qt::Window);
    setWindowIcon(ResourceIcon(IDR_MAINFRAME));
    UpdateTitle();
    return true;
}

// Returns 0 for success and -1 for failure, the convention LoadFrame tests for. The order of the
// steps matters throughout: many of them use a widget or a theApp value that an earlier one has
// set.
int CMainFrame::OnCreate()
{
    // With no primary screen the width and height already in theApp stay as they are.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        theApp.g_nScreenWidth = screen->geometry().width();
        theApp.g_nScreenHeight = screen->geometry().height();
    }
    // Scale against a screen 1280 wide: 1920 gives 1.5. The divisor is a floating-point number so
    // that the fraction is not cut off.
    theApp.g_dScaleX = theApp.g_nScreenWidth / 1280.0;

    // The ribbon spans the window's whole width above the panes; the message bar shows over the
    // top of the central view, so no pane moves while it shows. The ribbon is made in its place
    // and takes the look before its elements exist: every later style sheet or parent change
    // would style all of them again.
    auto* top = new QWidget(this);
    m_wndRibbonBar = new CRibbonBar(top);
    OnApplicationLook(theApp.g_nAppLook);
    QString ribbonError;
    // A failed load is only logged and the window still opens, since the status bar and the
    // keyboard shortcuts send commands as well.
    if (!m_wndRibbonBar->LoadFromFile(u":/ribbon.xml"_s, &ribbonError))
        qWarning("ribbon not loaded: %s", qPrintable(ribbonError));
    connect(m_wndRibbonBar, &CRibbonBar::commandTriggered, this, &CMainFrame::OnCommand);

    if (!CreateRibbonStatusBar())
        return -1;
    if (!CreateCaptionBar())
        return -1;
    // ShowCaptionMessage brings it up when there is something to say.
    m_wndCaptionBar->hide();

    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(m_wndRibbonBar);
    setMenuWidget(top);

    m_pMainView = new CVelmoraView(m_pDocument, this, m_timers.Clock());
    m_pMainView->setProperty("viewId", CVelmoraView::kViewId);
    setCentralWidget(m_pMainView);
    m_wndCaptionBar->FloatOver(this);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

    if (!CreateDockingPanes()) {
        std::fputs("Failed to create tasks pane\n", stderr);
        return -1;
    }
    if (theApp.m_pProfile) {
        // Qt matches the saved state to panes by object name, so this has to follow
        // CreateDockingPanes, which sets the names. On a first run there is no state and the array
        // is empty.
        const QByteArray state =
            theApp.m_pProfile->GetProfileBinary(kWorkspaceSection, u"MainFrameState"_s);
        if (!state.isEmpty())
            restoreState(state);
    }
    // One row for each pane: the single side it may dock on, and whether the user may close it.
    struct Dock
    {
        QDockWidget* pane;
        Qt::DockWidgetArea area;
        bool closable;
    };
    const Dock docks[] = {
        {m_wndPlayList, Qt::LeftDockWidgetArea, false},
        // The word pane takes half the window: the learner closes it to read on.
        {m_wndWordPane, Qt::RightDockWidgetArea, true},
        {m_wndPanPane, Qt::RightDockWidgetArea, false},
        {m_wndPlayerPane, Qt::LeftDockWidgetArea, true},
    };
    // Runs after restoreState and has the last word on side, features and visibility: whatever was
    // restored, each pane ends up docked in its own area and hidden. On a first run DockAgain is
    // also what adds the panes to the frame.
    for (const Dock& d : docks) {
        d.pane->setAllowedAreas(d.area);
        DockAgain(d.pane, d.area);
        QDockWidget::DockWidgetFeatures features =
            QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
        if (d.closable)
            features |= QDockWidget::DockWidgetClosable;
        d.pane->setFeatures(features);
        d.pane->hide();
    }
    m_wndWordPane->BrowserView()->SetSilent(true);
    m_wndPanPane->BrowserView()->SetSilent(true);
    ConnectCentralView();
    RegisterTalkListUpdateHandlers();

    // Paths and defaults come first: the start page and the settings file below are found through
    // theApp's path fields, and the saved settings must be loaded after the defaults to win over
    // them.
    InitAppPathsAndDefaults();
    m_wndWordPane->BrowserView()->Navigate(theApp.g_strStartPagePath);
    m_nSubtitleWaitTicks = 0;
    m_nDownloaderStatusCountdown = 3;
    LoadUiSettings();
    // Needs the settings just loaded; this line and the next bring the transcript and the ribbon's
    // size box in line with them.
    ShowTranscriptFace(theApp.g_strSubtitleFontFace);
    m_wndRibbonBar->SetElementText(ID_FONT_FONTSIZE, QString::number(theApp.g_nSubtitleFontSize));
    m_wndPlayList->ApplyTreeColors();
    m_timers.SetTimer(TIMER_STARTUP, kTimerPeriod);
    m_timers.SetTimer(TIMER_POLL, kTimerPeriod);

    // The dialog is held in a global and has no owner here, so one that already exists is kept
    // instead of being replaced and leaked.
    if (!theApp.g_dlgWordBrowser) {
        theApp.g_dlgWordBrowser = new CMiniHtmlDlg(nullptr);
        theApp.g_dlgWordBrowser->hide();
    }
    theApp.CreateAuxPlayerDialog();
    m_wndRibbonBar->ShowCategory(2, false);
    theApp.CreateMessageWindow();

    CreateAccelerators();
    // The document may be null; UpdateTitle then shows the frame's own title alone.
    if (m_pDocument)
        connect(m_pDocument, &CVelmoraDoc::titleChanged, this, &CMainFrame::UpdateTitle);
    UpdateTitle();
    return 0;
}

// Fills the bar from two tables: the first makes the elements in order, the second gives them
// texts and tooltips by id. An element must therefore be added before the second loop names it.
bool CMainFrame::CreateRibbonStatusBar()
{
    m_wndStatusBar = new CRibbonStatusBar(this);
    setStatusBar(m_wndStatusBar);
    CRibbonStatusBar& bar = *m_wndStatusBar;

    struct Pane
    {
        int id;
        int icon; // 0: a text pane
        const char16_t* label;
        bool separator;
    };
    const Pane panes[] = {
        {ID_FILENAME_PANE, 0, u"", true},
        {ID_OPEN_MEDIA_FOLDER, 316, u"", true},
        {ID_SHOW_RIBBON, 360, u"", true},
        {ID_PLAYER_PLAY, 368, u"Play", false},
        {ID_PLAYER_PAUSE, 367, u"Pause", false},
        {ID_PLAYER_STOP, 369, u"Stop", false},
        {ID_PLAYER_RESET, 421, u"Reset Media Player", false},
        {ID_STATUSBAR_PROGRESS_PANE, 319, u"Play Progress", false},
    };
    // Icon number 0 chooses a text pane and any other number a button, so a button cannot be given
    // icon 0.
    for (const Pane& p : panes) {
        if (p.icon == 0)
            bar.AddTextPane(p.id, QString::fromUtf16(p.label));
        else
            bar.AddButton(p.id, ResourceIcon(p.icon), QString::fromUtf16(p.label));
        if (p.separator)
            bar.AddSeparator();
    }
    bar.AddSlider(ID_PLAY_PROGRESS, 100, 0, 10000, 0);
    bar.AddSeparator();
    bar.AddButton(ID_VOLUME_ICON, ResourceIcon(377), u"Volume"_s);
    bar.AddSlider(ID_VOLUME_SLIDER, 50, 0, 100, 75);
    bar.AddSeparator();
    bar.AddButton(ID_SENTENCE_PROGRESS, ResourceIcon(359), QString());
    bar.AddSeparator();
    bar.AddButton(ID_DOWNLOAD_INFO, ResourceIcon(448), QString());
    bar.AddSeparator();

    struct Text
    {
        int id;
        const char16_t* text;
        const char16_t* tooltip;
    };
    const Text texts[] = {
        {ID_FILENAME_PANE, u"未载入文件", u""},
        {ID_OPEN_MEDIA_FOLDER, u"", u"打开播放资源所在文件夹\n文件夹"},
        {ID_SHOW_RIBBON, u"", u"显示或隐藏工具栏\n工具栏"},
        {ID_PLAYER_STOP, u"", u"停止播放\nStop"},
        {ID_PLAYER_RESET, u"", u"重置播放.当播放器有异常时,请使用此功能."},
        {ID_STATUSBAR_PROGRESS_PANE, u"000:00/000:00", u"显示播放器\n播放器"},
        {ID_VOLUME_ICON, u"", u"调节音量\n音量"},
        {ID_SENTENCE_PROGRESS, u"第0000句/共0000句", u"显示当前句子播放进度\n句子进度"},
        {ID_DOWNLOAD_INFO, u"速度:0000 KB/s  进度:0000%", u"播放网络视频时的缓冲速度\n下载信息"},
    };
    // An empty text is passed on as well, not skipped: the Stop button is made with the label
    // "Stop" and then given an empty one. Play and Pause have no row here and keep their labels.
    for (const Text& t : texts) {
        bar.SetElementText(t.id, QString::fromUtf16(t.text));
        bar.SetElementToolTip(t.id, QString::fromUtf16(t.tooltip));
    }
    // Read back from the bar, so theApp starts with the same download text the user sees and the
    // wording stands in one place.
    theApp.g_strDownloadInfoText = bar.ElementText(ID_DOWNLOAD_INFO);
    connect(m_wndStatusBar, &CRibbonStatusBar::commandTriggered, this, &CMainFrame::OnCommand);
    return true;
}

// Gives the bar a first text, colours and icon. ShowCaptionMessage replaces these for each
// message, while the font is set only here.
bool CMainFrame::CreateCaptionBar()
{
    m_wndCaptionBar = new CMyCaptionBar(this);
    m_wndCaptionBar->SetText(u"这是一个例子！"_s);
    m_wndCaptionBar->SetBarTextColor(ColorRefToColor(theApp.g_nMessageTextColor));
    m_wndCaptionBar->SetBarBackColor(ColorRefToColor(theApp.g_nErrorBarColor));
    m_wndCaptionBar->SetIcon(ResourceIcon(112));
    QFont font = QApplication::font();
    font.setPixelSize(20);
    m_wndCaptionBar->setFont(font);
    m_wndCaptionBar->update();
    return true;
}

// Makes the panes as children of the frame, which then owns them. They are not docked yet;
// OnCreate does that after restoring the saved layout.
bool CMainFrame::CreateDockingPanes()
{
    struct Pane
    {
        QDockWidget* pane;
        const char16_t* caption;
        int id;
        const char16_t* name;
    };
    m_wndPlayList = new CPlayListPane(this);
    m_wndWordPane = new CDetailWordPane(this, m_timers.Clock());
    m_wndPanPane = new CPlayFromPanPane(this, m_timers.Clock());
    m_wndPlayerPane = new CPlayerPane(this, m_timers.Clock());
    // The player dialog lives inside its pane, so changes to its full-screen controls are passed
    // on to the frame.
    connect(&m_wndPlayerPane->PlayerDlg(), &CPlayerDlg::FullScreenControlsChanged, this,
            &CMainFrame::OnFullScreenControls);
    const Pane panes[] = {
        {m_wndPlayList, u"播放列表", IDW_PANE_PLAYLIST, u"PlayListPane"},
        {m_wndWordPane, u"词典窗口", IDW_PANE_WORD, u"WordPane"},
        {m_wndPanPane, u"网盘浏览器", IDW_PANE_PAN, u"PanPane"},
        {m_wndPlayerPane, u"播放器窗口", IDW_PANE_PLAYER, u"PlayerPane"},
    };
    for (const Pane& p : panes) {
        p.pane->setWindowTitle(QString::fromUtf16(p.caption));
        // Key for saveState and restoreState: a changed object name makes Qt lose that pane's
        // saved place, while the caption above can be reworded freely.
        p.pane->setObjectName(QString::fromUtf16(p.name));
        p.pane->setProperty("paneId", p.id);
        p.pane->resize(200, 400);
    }
    return true;
}

// On failure it shows a message and leaves m_strProgramFolder unchanged, and the caller carries on
// with that value.
void CMainFrame::GetProgramDirectory()
{
    const QString folder = theApp.ProgramFolder();
    if (folder.isEmpty()) {
        theApp.ShowTimedMessage(u"  获取当前目录失败！"_s, u"error"_s, 5000);
        return;
    }
    // CheckProgramFolder appends names such as "AppData" straight to this string, so it has to end
    // with a separator.
    m_strProgramFolder = folder;
}

// The program folder is found first, as the application paths are built from it, and the folder
// check follows once they are set. Timers are started after that, and the fields of the ribbon,
// playback rate and downloader queue are put in their starting state.
void CMainFrame::InitAppPathsAndDefaults()
{
    GetProgramDirectory();
    // Shows the dialog within its pane; nothing appears on the screen until the pane itself is
    // shown.
    m_wndPlayerPane->PlayerDlg().show();
    theApp.BuildAppPaths(m_strProgramFolder);
    theApp.ApplyStartupDefaults();
    theApp.LoadSiteSettings();
    CheckProgramFolder();

    m_timers.SetTimer(TIMER_MESSAGE_PICKUP, kTimerPeriod);
    m_timers.SetTimer(TIMER_CAPTION_COUNTDOWN, kTimerPeriod);

    m_dlgUpdate->hide();
    m_dlgNetAddress->hide();
    m_dlgNetAddress->AcceptButton()->setIcon(ResourceIcon(IDI_ADDRESS_ACCEPT));
    m_dlgNetAddress->CancelButton()->setIcon(ResourceIcon(IDI_ADDRESS_CANCEL));
    // Lays the address row out by hand: on a screen 1920 wide the edit takes 0 to 959, the accept
    // button starts at 960 and the cancel button at 985.
    const int half = theApp.g_nScreenWidth / 2;
    m_dlgNetAddress->AddressEdit()->setGeometry(0, 0, half, 25);
    m_dlgNetAddress->AcceptButton()->setGeometry(half, 0, 25, 25);
    m_dlgNetAddress->CancelButton()->setGeometry(half + 25, 0, 25, 25);

    // Kept as text, not as a bool; OnShowRibbon compares it with exactly this word.
    m_strRibbonShown = u"true"_s;
    m_fPlaybackRate = 1.0f;
    m_nRateStep = 0;
    m_arrDownloaderQueue.clear();
    // Fires once: OnPlaylistRefreshTimer kills it before building the tree, so start-up does not
    // wait for the play folders to be looked through.
    m_timers.SetTimer(TIMER_TREE_REFRESH, kTimerPeriod);
}

void CMainFrame::CheckProgramFolder()
{
    // Every path lies below the program folder, so a folder the program cannot use is told at
    // once rather than failing quietly at each later write.
    m_strStartupProblem.clear();
    const QString appData = m_strProgramFolder + u"AppData"_s;
    // Must be read before the loop below, which creates AppData along with its subfolders and
    // would make a missing one look present.
    const bool hadAppData = QFileInfo(appData).isDir();
    bool writable = true;
    // mkpath stands left of the && so that it still runs for the remaining folders after one has
    // failed; swapped round, the first failure would skip the rest.
    for (const char16_t* folder : kWritableFolders)
        writable = QDir().mkpath(m_strProgramFolder + QString::fromUtf16(folder)) && writable;
    if (writable) {
        // mkpath also succeeds for a folder that exists but is read-only, so a real file is opened
        // to find out. QTemporaryFile removes it at the end of this block.
        QTemporaryFile probe(m_strProgramFolder + u"AppData/UserData/.write-test-XXXXXX"_s);
        writable = probe.open();
    }
    // A missing AppData is reported ahead of a write failure, and even when the folders could just
    // be created: they are new and empty, without the data that was meant to be there.
    if (!hadAppData)
        m_strStartupProblem =
            u"程序文件夹中缺少数据文件夹 AppData：\n%1\n词典、示例课程和帮助等数据将无法使用，请重新安装本软件。"_s
                .arg(QDir::toNativeSeparators(appData));
    else if (!writable)
        m_strStartupProblem =
            u"无法写入程序的数据文件夹：\n%1\n您的设置和学习记录将无法保存，请检查该文件夹的权限。"_s
                .arg(QDir::toNativeSeparators(appData));
    if (m_strStartupProblem.isEmpty())
        return;
    // Also written to stderr, so the reason can be found when no window comes up.
    std::fprintf(stderr, "%s\n", m_strStartupProblem.toLocal8Bit().constData());
    auto* box = new QMessageBox(QMessageBox::Warning, FrameTitle(), m_strStartupProblem,
                                QMessageBox::Ok, this);
    box->setObjectName(u"StartupProblemBox"_s);
    // The box deletes itself when closed, or goes with the frame, its parent. It is also the
    // context of the timer below, so the call is dropped if the box is gone by then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shown once the main window is up, without holding up its creation.
    QTimer::singleShot(0, box, [box] { box->open(); });
}

void CMainFrame::LoadUiSettings()
{
    CUiSettingsFile::Load(theApp.g_strUiDataPath, theApp);
}

// The signal comes before the write so that directly connected listeners can still put their
// current values into theApp; sent afterwards, their changes would miss the file.
void CMainFrame::SaveUiSettings()
{
    emit uiSettingsSaving();
    CUiSettingsFile::Save(theApp.g_strUiDataPath, theApp);
}

// Kind 1 is an error and 2 a warning; any other number is shown as information. A new message
// replaces the one on show and restarts the countdown with its own seconds.
void CMainFrame::ShowCaptionMessage(int kind, const QString& text, int seconds)
{
    // In full screen the message is dropped, not kept for later.
    if (theApp.g_bFullScreen || m_wndPlayerPane->PlayerDlg().Player().IsFullscreen())
        return;
    theApp.g_nTimedMessageCountdown = seconds;
    m_wndCaptionBar->show();
    m_wndCaptionBar->SetText(text);
    int icon = IDI_MESSAGE_INFO;
    int back = theApp.g_nInfoBarColor;
    if (kind == 1) {
        icon = IDI_MESSAGE_ERROR;
        back = theApp.g_nErrorBarColor;
    } else if (kind == 2) {
        icon = IDI_MESSAGE_WARNING;
        back = theApp.g_nWarningBarColor;
    }
    m_wndCaptionBar->SetBarTextColor(ColorRefToColor(theApp.g_nMessageTextColor));
    m_wndCaptionBar->SetBarBackColor(ColorRefToColor(back));
    m_wndCaptionBar->SetIcon(ResourceIcon(icon));
    // Paints at once instead of waiting for the event loop, so the message is visible even if the
    // caller goes on with long work.
    m_wndCaptionBar->repaint();
}

// Shows the text left in theApp by other code. Empty text and a single ASCII letter count below 2
// and are passed over, while one Chinese character counts 2 and is shown.
void CMainFrame::PickUpTimedMessage()
{
    // The old program counted bytes of code page 936, so one Chinese character is enough.
    if (Cp936Length(theApp.g_strTimedMessageText) < 2)
        return;
    ShowCaptionMessage(theApp.g_nTimedMessageKind, theApp.g_strTimedMessageText,
                       theApp.g_nTimedMessageSeconds);
    // Emptied so that the next pick-up does not show it again. This happens even when full screen
    // kept the message from being shown.
    theApp.g_strTimedMessageText.clear();
}

// Tries the handlers in turn: view, playback, talk list, the switch below, and last the keyboard
// actions. The first that takes the id ends the search, so an id claimed early never reaches the
// switch.
void CMainFrame::OnCommand(int id)
{
    // A command its update handler disables does nothing, whoever sends it.
    CommandUiState state;
    // A false return means that no update handler knows the id; the state then says nothing and
    // the command goes ahead.
    if (OnUpdateCommand(id, state) && !state.enabled)
        return;
    if (RouteViewCommand(id) || RunPlaybackCommand(id))
        return;
    if (OnTalkListCommand(id))
        return;
    switch (id) {
    case ID_PLAYLIST:
        OnPlaylist();
        break;
    case ID_OPENDICT:
        OnOpenDict();
        break;
    case ID_PLAYFROMPAN:
        OnPlayFromPan();
        break;
    case ID_SHOW_RIBBON:
        OnShowRibbon();
        break;
    case ID_OPEN_MEDIA_FOLDER:
        if (QFileInfo(theApp.g_strProgramFolder).isDir())
            theApp.OpenFolderOrSay(theApp.g_strProgramFolder);
        break;
    case ID_APP_ABOUT:
        theApp.OnAppAbout();
        break;
    case ID_PLAYER_PLAY:
        OnPlayerPlay();
        break;
    case ID_PLAYER_PAUSE:
        OnPlayerPause();
        break;
    case ID_PLAYER_STOP:
        OnPlayerStop();
        break;
    case ID_PLAYER_RESET:
        OnPlayerReset();
        break;
    case ID_PLAY_PROGRESS:
        OnSeek();
        break;
    case ID_VOLUME_ICON:
        OnVolume();
        break;
    case ID_VOLUME_SLIDER:
        OnVolumeSlider();
        break;
    case ID_DICT_WEB:
        OnDictWeb();
        break;
    case ID_DICT_LOCAL:
        OnDictLocal();
        break;
    case ID_DOUBLE_LANG_VIEW:
        OnDoubleLangView();
        break;
    case ID_UPDATE_SOFT:
        // The check runs from its timer, so the ribbon's click returns at once.
        m_timers.SetTimer(kTimerManualUpdate, 1000);
        break;
    // Ids known only through CreateAccelerators, such as ID_FILE_NEW or ID_EDIT_COPY, are run
    // here. An unknown id gives a null action and is ignored.
    default:
        if (QAction* action = m_actions.value(id))
            action->trigger();
        break;
    }
}

// Folds or unfolds the ribbon's panels. The space gained counts as three more lines per view, and
// unfolding takes the same three away, so repeated clicks do not drift.
void CMainFrame::OnShowRibbon()
{
    const bool shown = m_strRibbonShown == u"true"_s;
    m_strRibbonShown = shown ? u"false"_s : u"true"_s;
    m_wndRibbonBar->SetPanelsHidden(shown);
    theApp.g_nLinesPerView += shown ? 3 : -3;
}

// Brings a floating pane back and puts it on the wanted side. A pane already there is not added
// again, which would move it within its area; one never added reports no area and is therefore
// added.
void CMainFrame::DockAgain(QDockWidget* pane, Qt::DockWidgetArea area)
{
    if (pane->isFloating())
        pane->setFloating(false);
    if (dockWidgetArea(pane) != area)
        addDockWidget(area, pane);
}

void CMainFrame::SetStaysOnTop(bool on)
{
    // QWidget::setWindowFlag would destroy and re-create the window, and with it the player's
    // native video window that libvlc draws into; the native window takes the hint as it is.
    overrideWindowFlags(on ? windowFlags() | Qt::WindowStaysOnTopHint
                           : windowFlags() & ~Qt::WindowStaysOnTopHint);
    // Before the native window exists the handle is null; the overridden flags are then used when
    // it is created.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
}

// The pane is shown before it is sized because SetPaneSize ignores a hidden one. It gets half the
// screen's width, or all of it in one edition.
void CMainFrame::OnPlaylist()
{
    m_wndPlayList->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_wndPlayList->show();
    DockAgain(m_wndPlayList, Qt::LeftDockWidgetArea);
    SetPlaylistPaneSize(theApp.g_strEdition == u"zell"_s ? theApp.g_nScreenWidth
                                                         : theApp.g_nScreenWidth / 2);
    m_wndWordPane->hide();
    m_wndPlayerPane->hide();
}

void CMainFrame::OnOpenDict()
{
    DockAgain(m_wndWordPane, Qt::RightDockWidgetArea);
    m_wndWordPane->show();
    // Half the screen is only the wish; SetDictionaryPaneSize cuts it down when the transcript
    // would be left narrower than the pane.
    SetDictionaryPaneSize(theApp.g_nScreenWidth / 2);
}

// The other three panes are hidden first so that this one can take the full width. Passing exactly
// the screen's width also lifts the transcript's minimum in SetPaneSize.
void CMainFrame::OnPlayFromPan()
{
    m_wndWordPane->hide();
    m_wndPlayerPane->hide();
    m_wndPlayList->hide();
    DockAgain(m_wndPanPane, Qt::RightDockWidgetArea);
    m_wndPanPane->show();
    SetPanPaneSize(theApp.g_nScreenWidth);
    // What the learner types next is an address.
    m_wndPanPane->AddressBox()->setFocus(Qt::OtherFocusReason);
}

// Size means width for a pane on the left or right and height for one at the top or bottom. A
// null, floating, hidden or undocked pane is left alone without notice, so callers must dock and
// show it first.
void CMainFrame::SetPaneSize(QDockWidget* pane, int size)
{
    if (!pane || pane->isFloating() || pane->isHidden())
        return;
    const Qt::DockWidgetArea area = dockWidgetArea(pane);
    if (area == Qt::NoDockWidgetArea)
        return;
    const Qt::Orientation orientation =
        (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) ? Qt::Horizontal
                                                                            : Qt::Vertical;
    // A pane given the whole screen's width covers the transcript, as it is meant to; any other
    // size leaves the transcript a width its sentences can be read in.
    if (m_pMainView)
        m_pMainView->KeepReadableWidth(size < theApp.g_nScreenWidth);
    // Comes after KeepReadableWidth because Qt fits dock sizes around what the central widget
    // demands; the rule for the view has to be in force by then.
    resizeDocks({pane}, {size}, orientation);
}

void CMainFrame::SetPlaylistPaneSize(int size)
{
    SetPaneSize(m_wndPlayList, size);
}

void CMainFrame::SetDictionaryPaneSize(int size)
{
    // Beside the panes on the left (the player's video, the play list) the transcript keeps at
    // least the pane's own width.
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    // Becomes the x at which the transcript starts: the right edge of the furthest visible left
    // pane plus the separator, or 0 without one.
    int left = 0;
    for (QDockWidget* pane : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
        if (pane != m_wndWordPane && pane->isVisible() && !pane->isFloating() &&
            dockWidgetArea(pane) == Qt::LeftDockWidgetArea)
            left = std::max(left, pane->geometry().right() + 1 + separator);
    }
    // The rest is shared equally. In a window 1600 wide with a left pane ending at x 499 and a
    // separator of 6, left is 506 and (1600 - 506 - 6) / 2 gives 544, so a wish for 960 becomes
    // 544.
    SetPaneSize(m_wndWordPane, std::min(size, (width() - left - separator) / 2));
}

void CMainFrame::SetPlayerPaneSize(int size)
{
    SetPaneSize(m_wndPlayerPane, size);
}

void CMainFrame::SetPanPaneSize(int size)
{
    SetPaneSize(m_wndPanPane, size);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The message window is placed in screen coordinates, hence frameGeometry below. Both the
    // creation mark and the pointer are tested, since resizes also arrive during set-up.
    if (theApp.g_strMessageWindowCreated.size() >= 3 && theApp.g_pMessageWindow) {
        // A strip along the bottom edge of the frame.
        const QRect frame = frameGeometry();
        theApp.g_pMessageWindow->move(frame.left() + 10, frame.bottom() - 60);
        theApp.g_pMessageWindow->resize(frame.width() - 10, 30);
        theApp.g_pMessageWindow->update();
    }
    // In compact style the player pane follows the window's whole new width.
    if (theApp.g_bMiniStyle)
        SetPlayerPaneSize(event->size().width());
    // Back from compact style: the window manager's size (wider than the compact window) may
    // come before or after the player pane is shown again; the widths are given back on both,
    // and owed no longer after both.
    if (!m_compactPaneWidths.isEmpty() && !m_compactGeometry.isValid() &&
        event->size().width() > theApp.g_nScreenWidth / 4) {
        // Records that the wide size has arrived. The argument below is true once the timer that
        // shows the player pane has stopped: both events are then over and the widths are no
        // longer owed. On a screen 1920 wide, "wide" means more than 480.
        m_bWideAgain = true;
        GivePaneWidthsBack(!m_timers.IsRunning(kTimerShowPlayerPane));
    }
}

// A valid m_compactGeometry stands for a compact size that is still wanted. It is asked for again
// only in the normal state, never while maximised, full screen or minimised.
void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A window manager gives a window that leaves the maximised state its earlier size back,
    // after the compact size was asked for; so it is asked for again once the state changed.
    if (event->type() == QEvent::WindowStateChange && m_compactGeometry.isValid() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        setGeometry(m_compactGeometry);
}

// The event type is checked before the cast, as the message has this layout only under xcb. The
// mask 0x7f drops the top bit, which X sets on events sent by another client; window managers
// report moves that way too. The follow-up is queued so that Qt handles the event first, and the
// event is still passed on.
bool CMainFrame::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // Qt keeps only the last of a burst of the X server's configure reports, and delivers none
    // when that one matches the geometry reported before the burst, even when the frame was
    // resized from here in between: leaving compact style under load then left the window
    // maximised on the screen with its contents laid out at the compact size.
    if (eventType == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) ==
            XCB_CONFIGURE_NOTIFY)
        QMetaObject::invokeMethod(this, &CMainFrame::FollowNativeWindow, Qt::QueuedConnection);
    return QMainWindow::nativeEvent(eventType, message, result);
}

// Brings the widget's geometry in line with its native window when the two differ. A burst may
// queue many calls: the first repairs the difference and the others find nothing to do.
void CMainFrame::FollowNativeWindow()
{
    QWindow* window = windowHandle();
    if (!window || window->geometry() == geometry())
        return;
    // The events Qt would have delivered: the frame takes its window's geometry, and nothing
    // is asked of the window manager.
    QMoveEvent move(window->position(), geometry().topLeft());
    QCoreApplication::sendEvent(window, &move);
    QResizeEvent resize(window->size(), size());
    QCoreApplication::sendEvent(window, &resize);
}

void CMainFrame::PostStringCommand(const QString& command, const QString& argument)
{
    PostStringCommandTo(this, &CMainFrame::ExecuteCommandString, command, argument);
}

// Gives "name - frame title", or the frame title alone when there is no document or its title is
// empty. Called during set-up and on each titleChanged.
void CMainFrame::UpdateTitle()
{
    const QString doc = m_pDocument ? m_pDocument->GetTitle() : QString();
    setWindowTitle(doc.isEmpty() ? FrameTitle() : doc + u" - "_s + FrameTitle());
}

// Makes one action for each id and stores it in m_actions, where OnCommand looks up ids it does
// not handle itself. An action may have two key sequences, such as Ctrl+C and Ctrl+Insert for
// copy.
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
    // The connections index m_actions directly, so each id used here needs its row in the table; a
    // missing one would insert a null action.
    connect(m_actions[ID_FILE_NEW], &QAction::triggered, this, [] { theApp.OnFileNew(); });
    connect(m_actions[ID_FILE_OPEN], &QAction::triggered, this, [] { theApp.OnFileOpen(); });
    // The document stores nothing, so a save has nothing to write.
    connect(m_actions[ID_FILE_SAVE], &QAction::triggered, this, [] {});
    // Printing acts only on a print preview, and this system has none: Ctrl+P does nothing.
    connect(m_actions[ID_FILE_PRINT], &QAction::triggered, this, [] {});
    connect(m_actions[ID_NEXT_PANE], &QAction::triggered, this, [this] { CyclePaneFocus(true); });
    connect(m_actions[ID_PREV_PANE], &QAction::triggered, this, [this] { CyclePaneFocus(false); });
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        connect(m_actions[id], &QAction::triggered, this, [this, id] { ForwardEditCommand(id); });

    // Has no shortcut.
    auto* about = new QAction(this);
    about->setToolTip(u"显示帮助信息\nHelp"_s);
    addAction(about);
    m_actions.insert(ID_APP_ABOUT, about);
    connect(about, &QAction::triggered, this, [] { theApp.OnAppAbout(); });
}

// Passes an edit command to the text field that has the focus. The three Qt editors share no base
// class with these methods, hence the generic lambda and one cast for each. With the focus
// elsewhere, or nowhere, nothing happens.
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

// Moves the focus round the central view and the visible docks, the central view being first in
// the ring.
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
    // Going back adds n - 1 instead of subtracting 1, so the remainder never turns negative: with
    // four panes, back from 0 gives (0 + 3) % 4 = 3. With the focus in none of them both
    // directions start at pane 0.
    const qsizetype next = current < 0 ? 0 : (current + (forward ? 1 : n - 1)) % n;
    panes[next]->setFocus(Qt::OtherFocusReason);
}

// The close is never refused; all saving is done before the event is accepted.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    RunCloseSequence();
    event->accept();
}

void CMainFrame::RunCloseSequence()
{
    if (m_bCloseSequenceRun)
        return;
    // Set before the work starts, so a second close that arrives during the steps below returns at
    // once.
    m_bCloseSequenceRun = true;
    // Full screen has to be left and the panes docked again before saveState, or the next start
    // would be given a passing arrangement as its layout.
    if (m_wndPlayerPane->PlayerDlg().IsFullScreen())
        m_wndPlayerPane->PlayerDlg().LeaveFullScreen();
    m_wndPlayerPane->PlayerDlg().Player().Stop();
    if (theApp.g_pAuxPlayerDialog)
        theApp.g_pAuxPlayerDialog->Player().Stop();
    DockAgain(m_wndPlayList, Qt::LeftDockWidgetArea);
    DockAgain(m_wndWordPane, Qt::RightDockWidgetArea);
    DockAgain(m_wndPlayerPane, Qt::LeftDockWidgetArea);
    // Runs while the panes still exist and before the timers stop, so listeners to
    // uiSettingsSaving can still read their widgets.
    SaveUiSettings();

    m_timers.KillAll();
    m_dlgUpdate->StopWorkers();
    if (theApp.m_pProfile) {
        theApp.m_pProfile->WriteProfileBinary(kWorkspaceSection, u"MainFrameState"_s, saveState());
        // Written out now because main may end through _Exit when a player's stop is still
        // running, and static clean-up would then not run.
        theApp.m_pProfile->Flush();
    }
}
