// The main window: its ribbon, status bar, panes, message bar, pane commands and close.
#include "core/ui/mybutton.h"
#include "core/ui/showmsgdlg.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/inputnetadressdlg.h"
#include "library/panhtmlview.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "library/updatedlg.h"
#include "mainframe/mainfrm.h"
#include "mainframe/mycaptionbar.h"
#include "mainframe/qttranslations.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "playback/velmoraview.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/ribbonreach.h"
#include "support/testutil.h"
#include "vocabulary/busyfilenotice.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/minihtmldlg.h"
#include "vocabulary/wordonlineview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QSlider>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>

using namespace Qt::Literals::StringLiterals;

namespace {

// A frame on a temporary program folder, with its timers on a hand clock.
class Frame : public ::testing::Test
{
protected:
    void Open(const QString& folder)
    {
        theApp.SetProgramFolder(folder);
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        document = theApp.m_pDocument;
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData"_s)));
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }
    void Tick(int seconds) { clock.Advance(qint64(seconds) * 1000); }

    QTemporaryDir dir;
    CManualClock clock;
    CVelmoraDoc* document = nullptr;
    CMainFrame* frame = nullptr;
};

TEST_F(Frame, StandsWithRibbonStatusBarAndHiddenPanes)
{
    Open(dir.path());
    EXPECT_EQ(frame->windowTitle(), u"未载入文件 - PelkJapanese[岚沃日语]"_s);
    EXPECT_TRUE(frame->StartupProblem().isEmpty());
    EXPECT_EQ(theApp.g_dScaleX, theApp.g_nScreenWidth / 1280.0);

    // Five categories; the third is hidden and cannot be chosen.
    CRibbonBar* ribbon = frame->RibbonBar();
    ASSERT_EQ(ribbon->GetCategoryCount(), 5);
    EXPECT_EQ(ribbon->VisibleCategories(), (QList<int>{0, 1, 3, 4}));
    EXPECT_EQ(ribbon->GetCategoryName(2), u"词汇管理"_s);
    EXPECT_FALSE(ribbon->SetActiveCategory(2));
    EXPECT_EQ(ribbon->GetActiveCategory(), 0);

    // Thirteen status-bar elements, in order, with their start texts and tooltips.
    struct Element
    {
        int id;
        const char16_t* text;
        const char16_t* tooltip;
        bool separator;
    };
    const Element elements[] = {
        {ID_FILENAME_PANE, u"未载入文件", u"", true},
        {ID_OPEN_MEDIA_FOLDER, u"", u"打开播放资源所在文件夹\n文件夹", true},
        {ID_SHOW_RIBBON, u"", u"显示或隐藏工具栏\n工具栏", true},
        {ID_PLAYER_PLAY, u"", u"", false},
        {ID_PLAYER_PAUSE, u"", u"", false},
        {ID_PLAYER_STOP, u"", u"停止播放\nStop", false},
        {ID_PLAYER_RESET, u"", u"重置播放.当播放器有异常时,请使用此功能.", false},
        {ID_STATUSBAR_PROGRESS_PANE, u"000:00/000:00", u"显示播放器\n播放器", false},
        {ID_PLAY_PROGRESS, u"", u"", true},
        {ID_VOLUME_ICON, u"", u"调节音量\n音量", false},
        {ID_VOLUME_SLIDER, u"", u"", true},
        {ID_SENTENCE_PROGRESS, u"第0000句/共0000句", u"显示当前句子播放进度\n句子进度", true},
        {ID_DOWNLOAD_INFO, u"速度:0000 KB/s  进度:0000%", u"播放网络视频时的缓冲速度\n下载信息",
         true},
    };
    CRibbonStatusBar* bar = frame->RibbonStatusBar();
    ASSERT_EQ(bar->ElementCount(), 13);
    for (int i = 0; i < 13; ++i) {
        const Element& e = elements[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(bar->ElementIds()[i], e.id);
        EXPECT_EQ(bar->ElementText(e.id), QString::fromUtf16(e.text));
        EXPECT_EQ(bar->ElementToolTip(e.id), QString::fromUtf16(e.tooltip));
        // What the tooltip shows is the title alone.
        EXPECT_FALSE(bar->FindElement(e.id)->toolTip().contains(u'\n'));
        EXPECT_EQ(bar->HasSeparatorAfter(e.id), e.separator);
    }
    EXPECT_EQ(bar->FindElement(ID_OPEN_MEDIA_FOLDER)->toolTip(), u"文件夹"_s);
    EXPECT_EQ(bar->FindElement(ID_PLAYER_RESET)->toolTip(),
              u"重置播放.当播放器有异常时,请使用此功能."_s);
    EXPECT_EQ(frame->RibbonBar()->FindById(ID_APP_ABOUT)->toolTip(), u"Help"_s);
    // The status tip of a hovered toolbar button leaves every field of the bar showing.
    frame->show();
    QCoreApplication::processEvents();
    QStatusTipEvent tip(u"返回首页"_s);
    QApplication::sendEvent(frame, &tip);
    for (const int id : bar->ElementIds())
        EXPECT_TRUE(bar->FindElement(id)->isVisible()) << id;
    frame->hide();
    EXPECT_EQ(bar->ElementLabel(ID_PLAYER_RESET), u"Reset Media Player"_s);
    const QSlider* progress = bar->FindSlider(ID_PLAY_PROGRESS);
    const QSlider* volume = bar->FindSlider(ID_VOLUME_SLIDER);
    ASSERT_TRUE(progress && volume);
    EXPECT_EQ(std::make_tuple(progress->minimum(), progress->maximum(), progress->value()),
              std::make_tuple(0, 10000, 0));
    EXPECT_EQ(std::make_tuple(volume->minimum(), volume->maximum(), volume->value()),
              std::make_tuple(0, 100, 75));
    EXPECT_EQ(theApp.g_strDownloadInfoText, u"速度:0000 KB/s  进度:0000%"_s);
    EXPECT_FALSE(qobject_cast<QToolButton*>(bar->FindElement(ID_PLAYER_PLAY))->icon().isNull());

    // Four panes on their own sides, hidden; only the player pane can be closed.
    struct Pane
    {
        QDockWidget* pane;
        const char16_t* caption;
        int id;
        Qt::DockWidgetArea side;
        bool closable;
    };
    const Pane panes[] = {
        {frame->PlayListPane(), u"播放列表", 602, Qt::LeftDockWidgetArea, false},
        {frame->WordPane(), u"词典窗口", 603, Qt::RightDockWidgetArea, true},
        {frame->PanPane(), u"网盘浏览器", 605, Qt::RightDockWidgetArea, false},
        {frame->PlayerPane(), u"播放器窗口", 604, Qt::LeftDockWidgetArea, true},
    };
    for (const Pane& p : panes) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(p.pane->windowTitle(), QString::fromUtf16(p.caption));
        EXPECT_EQ(p.pane->property("paneId").toInt(), p.id);
        EXPECT_EQ(frame->dockWidgetArea(p.pane), p.side);
        EXPECT_EQ(p.pane->allowedAreas(), Qt::DockWidgetAreas(p.side));
        EXPECT_EQ(p.pane->features().testFlag(QDockWidget::DockWidgetClosable), p.closable);
        EXPECT_TRUE(p.pane->isHidden());
        EXPECT_FALSE(p.pane->isFloating());
    }
    EXPECT_EQ(frame->WordPane()->BrowserView()->RequestedUrl(), QUrl::fromLocalFile(theApp.g_strStartPagePath));
    EXPECT_TRUE(frame->PanPane()->BrowserView()->IsSilent());

    // Hidden windows, the address bar's row, and the running timers.
    ASSERT_NE(theApp.g_dlgWordBrowser, nullptr);
    EXPECT_TRUE(theApp.g_dlgWordBrowser->isHidden());
    EXPECT_TRUE(frame->UpdateDlg()->isHidden());
    CInputNetAdressDlg* address = frame->NetAddressBar();
    EXPECT_TRUE(address->isHidden());
    const int half = theApp.g_nScreenWidth / 2;
    EXPECT_EQ(address->AddressEdit()->geometry(), QRect(0, 0, half, 25));
    EXPECT_EQ(address->AcceptButton()->geometry(), QRect(half, 0, 25, 25));
    EXPECT_EQ(address->CancelButton()->geometry(), QRect(half + 25, 0, 25, 25));
    for (int id : {900, 1300, 2400, 2500, 5000})
        EXPECT_TRUE(frame->Timers().IsRunning(id)) << id;
    Tick(1);
    EXPECT_FALSE(frame->Timers().IsRunning(900));
    EXPECT_TRUE(frame->CaptionBar()->isHidden());
}

// The web engine's helper processes that are children of this process.
int WebEngineHelpers()
{
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const QStringList rest = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (line.contains(u"(QtWebEngineProc"_s) && rest.size() > 1 && rest[1] == self)
            ++count;
    }
    return count;
}

TEST_F(Frame, WebViewsAndTheirHelpersWaitUntilAViewIsShown)
{
    Open(dir.path());
    frame->resize(1000, 700);
    frame->show();
    Tick(2);
    QApplication::processEvents();
    CWordOnlineView* view = frame->WordPane()->BrowserView();
    EXPECT_FALSE(view->HasWebView());
    EXPECT_FALSE(theApp.g_dlgWordBrowser->Browser()->HasWebView());
    EXPECT_EQ(WebEngineHelpers(), 0);

    // The start page asked for at start is the first page the shown pane loads.
    const QString start = theApp.g_strStartPagePath;
    WriteFile(start, "<html><body>start</body></html>");
    frame->WordPane()->ShowPane();
    ASSERT_TRUE(view->HasWebView());
    EXPECT_TRUE(WaitUntil(
        [&] { return view->url() == QUrl::fromLocalFile(start) && !view->page()->isLoading(); },
        20000));
    EXPECT_TRUE(WaitUntil([] { return WebEngineHelpers() > 0; }, 20000));
    EXPECT_FALSE(theApp.g_dlgWordBrowser->Browser()->HasWebView());
}

TEST_F(Frame, CloseDocksPanesAgainBeforeSavingAndWritesTheSettings)
{
    Open(dir.path());
    frame->show();
    frame->PlayerPane()->show();
    frame->PlayerPane()->setFloating(true);
    bool dockedAtSave = false;
    QObject::connect(frame, &CMainFrame::uiSettingsSaving, frame,
                     [&] { dockedAtSave = !frame->PlayerPane()->isFloating(); });
    theApp.g_nVolume = 33;
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(dockedAtSave);
    EXPECT_EQ(frame->Timers().IsRunning(1300), false);
    QFile ui(dir.filePath(u"AppData/UserData/UI.data"_s));
    ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
    EXPECT_EQ(ui.readAll().split('\n').value(8), "33");

    // The next start reads it back.
    theApp.ExitInstance();
    theApp.g_nVolume = 0;
    Open(dir.path());
    EXPECT_EQ(theApp.g_nVolume, 33);
}

// A pane across the whole width (the play list at the first start, the cloud pane) leaves the
// central view a sliver: a message then spans the window below the ribbon, over the pane, and
// goes back over the view once the view can hold it.
TEST(CaptionBar, ACentralViewTooNarrowForTheMessageLeavesTheBarTheWholeWidth)
{
    QMainWindow window;
    auto* ribbon = new QWidget;
    ribbon->setFixedHeight(40);
    window.setMenuWidget(ribbon);
    auto* pane = new QDockWidget;
    pane->setWidget(new QWidget);
    window.addDockWidget(Qt::LeftDockWidgetArea, pane);
    auto* view = new QWidget;
    view->setMaximumWidth(8);
    window.setCentralWidget(view);
    window.resize(800, 600);
    auto* caption = new CMyCaptionBar(&window);
    caption->FloatOver(&window);
    window.show();
    caption->show();
    caption->SetText(u"网络视频下载失败！"_s);
    QCoreApplication::processEvents();
    ASSERT_LE(view->width(), 8);
    EXPECT_EQ(caption->geometry().topLeft(), QPoint(0, ribbon->geometry().bottom() + 1));
    EXPECT_EQ(caption->width(), window.width());
    EXPECT_GT(caption->height(), 10);

    view->setMaximumWidth(QWIDGETSIZE_MAX);
    window.removeDockWidget(pane);
    EXPECT_TRUE(WaitUntil(
        [&] { return caption->geometry().topLeft() == view->geometry().topLeft(); }, 60000));
    EXPECT_EQ(caption->width(), view->width());
}

TEST_F(Frame, TimedMessagesShowInTheCaptionBarForTheirSeconds)
{
    Open(dir.path());
    frame->show();
    struct Kind
    {
        int kind;
        QColor back;
        int icon;
    };
    const Kind kinds[] = {
        {1, QColor(255, 0, 0), IDI_MESSAGE_ERROR},
        {2, QColor(255, 153, 18), IDI_MESSAGE_WARNING},
        {3, QColor(0, 119, 0), IDI_MESSAGE_INFO},
        {7, QColor(0, 119, 0), IDI_MESSAGE_INFO},
    };
    CMyCaptionBar* caption = frame->CaptionBar();
    // What the panes and the central view cover, which a message never changes.
    frame->PlayListPane()->show();
    Tick(2);
    QCoreApplication::processEvents();
    auto layout = [&] {
        return QList<QRect>{frame->centralWidget()->geometry(),
                            frame->PlayListPane()->geometry()};
    };
    const QList<QRect> before = layout();
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        theApp.ShowTimedMessageCode(k.kind, u"保存成功！"_s, 2);
        Tick(1);
        EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
        EXPECT_TRUE(caption->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(layout(), before);
        // Over the top of the central view, and drawn above it; the mouse there reaches the view.
        const QRect view = frame->centralWidget()->geometry();
        EXPECT_EQ(caption->geometry().topLeft(), view.topLeft());
        EXPECT_EQ(caption->width(), view.width());
        EXPECT_GT(caption->height(), 10);
        const QRect bar = caption->geometry();
        EXPECT_EQ(frame->grab().toImage().pixelColor(bar.right() - 2, bar.top() + 1), k.back);
        QWidget* under = frame->childAt(bar.center());
        EXPECT_TRUE(under == frame->centralWidget() || frame->centralWidget()->isAncestorOf(under));
        EXPECT_EQ(caption->Text(), u"保存成功！"_s);
        EXPECT_EQ(caption->BarBackColor(), k.back);
        EXPECT_EQ(caption->BarTextColor(), QColor(Qt::white));
        EXPECT_EQ(caption->Icon().pixmap(16).toImage(),
                  CMainFrame::ResourceIcon(k.icon).pixmap(16).toImage());
        // The whole bar is one colour.
        const QImage shot = caption->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() - 2, 1), k.back);
        // Gone between its seconds and one second more after it appeared.
        Tick(1);
        EXPECT_TRUE(caption->isVisible());
        Tick(1);
        EXPECT_FALSE(caption->isVisible());
    }

    // One byte never shows and stays pending; one Chinese character is two bytes and shows.
    theApp.ShowTimedMessageCode(1, u"x"_s, 5);
    Tick(2);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"x"_s);
    EXPECT_FALSE(caption->isVisible());
    theApp.ShowTimedMessageCode(1, u"错"_s, 0);
    Tick(1); // shown, and a message of 0 seconds goes at the countdown tick that follows
    EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
    EXPECT_EQ(caption->Text(), u"错"_s);
    EXPECT_FALSE(caption->isVisible());

    // A newer message replaces the shown one and restarts the countdown.
    frame->ShowCaptionMessage(3, u"第一条"_s, 2);
    Tick(1);
    frame->ShowCaptionMessage(2, u"第二条"_s, 2);
    Tick(2);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->Text(), u"第二条"_s);

    // While the player is full screen the message is lost.
    Tick(5);
    theApp.g_bFullScreen = 1;
    theApp.ShowTimedMessageCode(1, u"全屏时的消息"_s, 5);
    Tick(1);
    theApp.g_bFullScreen = 0;
    EXPECT_TRUE(theApp.g_strTimedMessageText.isEmpty());
    EXPECT_FALSE(caption->isVisible());
}

// The panes, views and windows the frame builds run their timers on the frame's clock: nothing
// moves while it is held, and each comes due the moment it is advanced.
TEST_F(Frame, ItsPanesViewsAndPlayerWindowRunOnItsClock)
{
    Open(dir.path());
    int lookups = 0;
    QObject::connect(frame->WordPane(), &CDetailWordPane::clipboardLookupRequested, frame,
                     [&] { ++lookups; });
    frame->WordPane()->StartClipboardLookup();
    clock.Advance(CDetailWordPane::kCopyDelayMs - 1);
    EXPECT_EQ(lookups, 0) << "the word pane's copy waits for the clock";
    clock.Advance(1);
    EXPECT_EQ(lookups, 1);
    clock.Advance(CDetailWordPane::kCopyDelayMs);
    EXPECT_EQ(lookups, 2) << "and copies once more";

    CVelmoraView* view = frame->MainView();
    view->OnFontItalic();
    clock.Advance(999);
    EXPECT_TRUE(view->Timers().IsRunning(CVelmoraView::kItalicTimer));
    clock.Advance(1);
    EXPECT_FALSE(view->Timers().IsRunning(CVelmoraView::kItalicTimer))
        << "the view's effect comes a second after its command";

    CPlayerDlg& player = frame->PlayerPane()->PlayerDlg();
    QToolButton* progress = player.Control(CPlayerDlg::IDC_PROGRESS_LABEL);
    ASSERT_NE(progress, nullptr);
    theApp.g_strPlayProgressText = u"001:02/003:04"_s;
    QCoreApplication::processEvents();
    EXPECT_NE(progress->text().toStdString(), "001:02/003:04");
    clock.Advance(1000);
    EXPECT_EQ(progress->text().toStdString(), "001:02/003:04")
        << "the player window's labels follow each second";
    theApp.g_strPlayProgressText.clear();
}

TEST_F(Frame, PaneCommandsShowAndSizeThePanes)
{
    Open(dir.path());
    theApp.g_nScreenWidth = 1366;
    frame->resize(1366, 768);
    frame->show();
    QCoreApplication::processEvents();
    const int tolerance = 8; // the dock separator
    auto width = [](QDockWidget* d) {
        QCoreApplication::processEvents();
        return d->width();
    };

    frame->PanPane()->show();
    frame->PlayerPane()->show();
    frame->WordPane()->show();
    frame->PlayListPane()->setFloating(true);
    frame->OnCommand(ID_PLAYLIST);
    EXPECT_FALSE(frame->PlayListPane()->isFloating());
    EXPECT_TRUE(frame->PlayListPane()->isVisible());
    EXPECT_NEAR(width(frame->PlayListPane()), 683, tolerance);
    EXPECT_TRUE(frame->WordPane()->isHidden());
    EXPECT_TRUE(frame->PlayerPane()->isHidden());
    EXPECT_TRUE(frame->PanPane()->isVisible());

    frame->OnCommand(ID_OPENDICT);
    EXPECT_TRUE(frame->WordPane()->isVisible());
    EXPECT_TRUE(frame->PlayListPane()->isVisible());

    frame->OnCommand(ID_PLAYFROMPAN);
    EXPECT_TRUE(frame->WordPane()->isHidden());
    EXPECT_TRUE(frame->PlayListPane()->isHidden());
    EXPECT_TRUE(frame->PanPane()->isVisible());
    const int panWidth = width(frame->PanPane());
    EXPECT_GT(panWidth, 1366 * 3 / 4); // as wide as the central view lets it be
    frame->OnCommand(ID_PLAYFROMPAN);
    EXPECT_EQ(width(frame->PanPane()), panWidth);

    // A hidden or floating pane keeps its size.
    frame->SetPlaylistPaneSize(300);
    EXPECT_TRUE(frame->PlayListPane()->isHidden());
    frame->PanPane()->setFloating(true);
    const int floating = width(frame->PanPane());
    frame->SetPanPaneSize(200);
    EXPECT_EQ(width(frame->PanPane()), floating);

    // The ribbon toggle folds the panels away and gives the transcript three more lines.
    const int lines = theApp.g_nLinesPerView;
    frame->OnCommand(ID_SHOW_RIBBON);
    EXPECT_TRUE(frame->RibbonBar()->ArePanelsHidden());
    EXPECT_EQ(theApp.g_nLinesPerView, lines + 3);
    frame->OnCommand(ID_SHOW_RIBBON);
    EXPECT_FALSE(frame->RibbonBar()->ArePanelsHidden());
    EXPECT_EQ(theApp.g_nLinesPerView, lines);

    // The "zell" edition gives the play list the whole width.
    theApp.g_strEdition = u"zell"_s;
    frame->OnCommand(ID_PLAYLIST);
    EXPECT_GT(width(frame->PlayListPane()), 1366 * 3 / 4);
}

TEST_F(Frame, MessageWindowFollowsTheBottomEdge)
{
    Open(dir.path());
    frame->setGeometry(100, 100, 900, 600);
    frame->show();
    frame->resize(1000, 700);
    QCoreApplication::processEvents();
    const QRect f = frame->frameGeometry();
    EXPECT_EQ(theApp.g_pMessageWindow->pos(), QPoint(f.left() + 10, f.bottom() - 60));
    EXPECT_EQ(theApp.g_pMessageWindow->size(), QSize(f.width() - 10, 30));
}

TEST_F(Frame, ProgramFolderWithBlanksChineseAndMediaSuffixWorks)
{
    const QString folder = dir.filePath(u"我的 程序.mp4"_s);
    ASSERT_TRUE(QDir().mkpath(folder + u"/AppData"_s));
    Open(folder);
    EXPECT_TRUE(frame->StartupProblem().isEmpty());
    EXPECT_EQ(theApp.g_strUserDataDbPath, folder + u"/AppData/UserData/UserData.script"_s);
    EXPECT_EQ(theApp.g_strCacheFolder, folder + u"/CacheFolder"_s);
    EXPECT_TRUE(QFileInfo(folder + u"/AppData/Temp/Script"_s).isDir());
    frame->close();
    EXPECT_TRUE(QFile::exists(folder + u"/AppData/UserData/UI.data"_s));
}

TEST_F(Frame, UnusableProgramFolderIsToldAtStart)
{
    // No AppData at all: the shipped data is missing.
    const QString bare = dir.filePath(u"bare"_s);
    ASSERT_TRUE(QDir().mkpath(bare));
    Open(bare);
    EXPECT_TRUE(frame->StartupProblem().contains(u"AppData"_s));
    EXPECT_TRUE(WaitUntil([&] {
        auto* box = frame->findChild<QMessageBox*>(u"StartupProblemBox"_s);
        return box && box->isVisible() && box->text() == frame->StartupProblem();
    }));
    theApp.ExitInstance();

    // AppData that cannot hold the user's files.
    const QString blocked = dir.filePath(u"blocked"_s);
    ASSERT_TRUE(QDir().mkpath(blocked + u"/AppData"_s));
    QFile file(blocked + u"/AppData/UserData"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Open(blocked);
    EXPECT_TRUE(frame->StartupProblem().startsWith(u"无法写入"_s));
}

// At the smallest width the main window allows, every ribbon command can be reached, and 显示中文
// chosen from the collapsed layouts panel (字幕显示) reaches the transcript view through the frame,
// with the box checked by the next update pass; a 1920 px window collapses no panel.
TEST_F(Frame, EveryRibbonCommandIsReachableAtTheSmallestWidth)
{
    Open(dir.path());
    frame->show();
    frame->resize(1920, 1000);
    QApplication::processEvents();
    CRibbonBar& ribbon = *frame->RibbonBar();
    EXPECT_EQ(ExpectEveryRibbonElementReachable(ribbon), 0) << "nothing collapses at 1920 px";

    frame->resize(1, 700);
    QApplication::processEvents();
    const int smallest = frame->width();
    EXPECT_EQ(smallest, frame->minimumSize().width());
    EXPECT_EQ(ribbon.width(), smallest);
    EXPECT_GT(ExpectEveryRibbonElementReachable(ribbon), 0) << "at " << smallest << " px";

    theApp.g_strTranscriptLoaded = u"true"_s;
    theApp.g_bSubtitleLoaded = 1;
    theApp.g_strShowChinese.clear();
    ASSERT_TRUE(ribbon.SetActiveCategory(0));
    QApplication::processEvents();
    auto* chinese = qobject_cast<QCheckBox*>(ribbon.FindById(ID_SHOWCHN));
    ASSERT_NE(chinese, nullptr);
    QToolButton* layouts = ribbon.CollapsedPanelButton(chinese);
    ASSERT_NE(layouts, nullptr) << "the layouts panel collapses at " << smallest << " px";
    QWidget* popup = OpenCollapsedPanel(layouts);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(chinese->isEnabled()) << "the update pass ran as the panel opened";
    QTest::mouseClick(chinese, Qt::LeftButton, {}, chinese->rect().center());
    EXPECT_EQ(theApp.g_strShowChinese, u"true"_s);
    EXPECT_FALSE(popup->isVisible());
    chinese->setChecked(false);
    frame->RunCommandUpdatePass();
    EXPECT_TRUE(ribbon.IsElementChecked(ID_SHOWCHN));
}

// At the smallest width the main window allows, and at 1280 px, a waiting line in the state pane
// shows whole: the elements at the end of the row give way while it stands, the window keeps its
// width, and they come back with the short state text.
TEST_F(Frame, TheWaitingLineShowsWholeInTheStatePaneAtTheSmallestWidth)
{
    Open(dir.path());
    frame->show();
    CRibbonStatusBar* bar = frame->RibbonStatusBar();
    auto* pane = qobject_cast<QLabel*>(bar->FindElement(ID_FILENAME_PANE));
    ASSERT_NE(pane, nullptr);
    auto shownElements = [&] {
        QList<int> ids;
        for (int id : bar->ElementIds())
            if (bar->FindElement(id)->isVisible())
                ids.append(id);
        return ids;
    };
    const QString build = qEnvironmentVariable("VELMORA_BUILD_DIR");
    for (const int wanted : {1, 1280}) {
        frame->resize(wanted, 700);
        QApplication::processEvents();
        const int width = frame->width();
        if (wanted == 1) {
            ASSERT_EQ(width, frame->minimumSize().width());
        }
        SCOPED_TRACE(width);
        bar->SetElementText(ID_FILENAME_PANE, u"播放中"_s);
        QApplication::processEvents();
        const QList<int> shown = shownElements();
        ASSERT_EQ(shown, bar->ElementIds());
        for (const QString& text :
             {CBusyFileNotice::BookText(), CBusyFileNotice::ExerciseStoreText()}) {
            SCOPED_TRACE(text.toStdString());
            bar->SetElementText(ID_FILENAME_PANE, text);
            QApplication::processEvents();
            EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(text))
                << "the pane is " << pane->width() << " px wide";
            EXPECT_TRUE(bar->rect().contains(
                pane->geometry().translated(pane->parentWidget()->mapTo(bar, QPoint()))));
            EXPECT_EQ(frame->width(), width) << "the window keeps its width";
            if (!build.isEmpty() && wanted == 1 && text == CBusyFileNotice::BookText()) {
                QDir().mkpath(build + u"/screens"_s);
                frame->grab().save(build + u"/screens/waiting-line-smallest.png"_s);
            }
            bar->SetElementText(ID_FILENAME_PANE, u"暂停"_s);
            QApplication::processEvents();
            EXPECT_EQ(shownElements(), shown) << "every element is back";
        }
    }
}

TEST_F(Frame, RendersToAPngWithChineseFonts)
{
    Open(dir.path());
    frame->resize(1280, 800);
    frame->show();
    frame->PlayListPane()->show();
    frame->ShowCaptionMessage(3, u"检测到有新版本软件可用"_s, 5);
    QCoreApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1280, 800));
    const QString png = QDir::current().filePath(u"mainframe.png"_s);
    ASSERT_TRUE(shot.save(png));

    // The fonts the ribbon's tabs and the message bar draw with hold the Chinese glyphs.
    auto* tabs = frame->RibbonBar()->findChild<QTabBar*>(u"RibbonTabs"_s);
    ASSERT_NE(tabs, nullptr);
    for (const QFont& font : {tabs->font(), frame->CaptionBar()->font()}) {
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
        ASSERT_TRUE(raw.isValid());
        for (char32_t c : {U'主', U'页', U'词', U'检'})
            EXPECT_TRUE(raw.supportsCharacter(c)) << raw.familyName().toStdString();
    }
}

TEST(MyButton, PaintsItsFillCaptionAndEdge)
{
    CMyButton button(u"认识"_s);
    button.resize(80, 30);
    EXPECT_EQ(button.TextColor(), QColor(220, 0, 0));
    EXPECT_EQ(button.FillColor(), button.palette().color(QPalette::Button));
    auto shot = [&] { return button.grab().toImage(); };
    auto hasColour = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    // Raised: light top-left edge; sunken while pressed: dark top-left edge.
    const QColor raisedCorner = shot().pixelColor(0, 0);
    button.setDown(true);
    const QColor sunkenCorner = shot().pixelColor(0, 0);
    button.setDown(false);
    EXPECT_GT(raisedCorner.lightness(), sunkenCorner.lightness());

    button.SetFillColor(QColor(0, 255, 0));
    const QImage green = shot();
    EXPECT_EQ(green.pixelColor(40, 4), QColor(0, 255, 0));
    EXPECT_TRUE(hasColour(green, QColor(220, 0, 0))); // the caption keeps its colour

    // A long caption stays on one line: nothing drawn in the lower third.
    button.setText(u"很长很长很长很长很长很长的\n第二行"_s);
    button.resize(80, 60);
    const QImage longShot = shot();
    bool lowerClean = true;
    for (int y = 44; y < 56; ++y)
        for (int x = 4; x < 76; ++x)
            lowerClean = lowerClean && longShot.pixelColor(x, y) == QColor(0, 255, 0);
    EXPECT_TRUE(lowerClean);
}

} // namespace

// Qt's own dialogs and the menus of text boxes speak Chinese, as the program does.
TEST(QtTranslations, DialogsAndTextBoxMenusAreChinese)
{
    ASSERT_TRUE(InstallQtTranslations());
    auto chinese = [](const QString& text) {
        for (const QChar c : text)
            if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
                return true;
        return false;
    };
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::YesToAll);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), u"确定"_s);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), u"取消"_s);
    EXPECT_TRUE(chinese(box.button(QMessageBox::YesToAll)->text()))
        << box.button(QMessageBox::YesToAll)->text().toStdString();

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_TRUE(chinese(menu->actions().first()->text()))
        << menu->actions().first()->text().toStdString();

    QFileDialog chooser;
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = chooser.findChild<QLabel*>(u"lookInLabel"_s);
    ASSERT_NE(lookIn, nullptr);
    EXPECT_TRUE(chinese(lookIn->text())) << lookIn->text().toStdString();
}

// The progress slider takes no seek while no lesson plays, and says so in every look: its
// handle is drawn apart from an enabled one's, and the played part of its track turns grey.
TEST_F(Frame, TheProgressSliderLooksDisabledWhileItTakesNoSeek)
{
    Open(dir.path());
    frame->show();
    QSlider* slider = frame->RibbonStatusBar()->FindSlider(ID_PLAY_PROGRESS);
    ASSERT_NE(slider, nullptr);
    slider->setValue(5000);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    option.orientation = slider->orientation();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    const QPoint played(slider->width() / 4, handle.center().y());
    // How far the handle stands out from the bar behind it: its strongest pixel. Faded, it
    // stands out by at most two thirds as much.
    auto handleContrast = [&](const QImage& shot) {
        const QColor back = shot.pixelColor(0, 0);
        const QRect area = handle.intersected(shot.rect());
        int strongest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                strongest = std::max(strongest, std::abs(c.red() - back.red()) +
                                                    std::abs(c.green() - back.green()) +
                                                    std::abs(c.blue() - back.blue()));
            }
        }
        return strongest;
    };
    for (const int look : {205, 216, 219}) {
        SCOPED_TRACE(look);
        frame->OnApplicationLook(look);
        frame->RunCommandUpdatePass();
        ASSERT_FALSE(slider->isEnabled()) << "no lesson plays";
        const QImage disabled = slider->grab().toImage();
        slider->setEnabled(true);
        const QImage enabled = slider->grab().toImage();
        EXPECT_LT(handleContrast(disabled) * 3, handleContrast(enabled) * 2)
            << "the handle, disabled " << handleContrast(disabled) << ", enabled "
            << handleContrast(enabled);
        EXPECT_GT(enabled.pixelColor(played).hsvSaturation(), 100) << "the played part";
        EXPECT_LT(disabled.pixelColor(played).hsvSaturation(), 30) << "the played part";
        frame->RunCommandUpdatePass();
    }
}
