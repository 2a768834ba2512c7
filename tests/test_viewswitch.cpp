// The main window's central view by ribbon category, the player pane on demand, the looks and
// the update pass, and the ribbon side of the transcript view's formatting commands.
#include "core/ui/showchndlg.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "library/localviewtree.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "platform/facenames.h"
#include "platform/profile.h"
#include "platform/ribbonbar.h"
#include "platform/ribbonstatusbar.h"
#include "playback/playerdlg.h"
#include "playback/playbackclock.h"
#include "playback/playerpane.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "playback/vlcplayer.h"
#include "res/resource.h"
#include "vocabulary/detailwordpane.h"

#include "support/frametest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

enum Category { Home = 0, Playlist = 1, Speech = 3, Settings = 4 };

// A frame on a temporary program folder with its own profile; timers on a hand clock.
class Views : public ::testing::Test
{
protected:
    void Open()
    {
        theApp.SetProgramFolder(dir.path());
        theApp.m_pProfile = std::make_unique<CProfile>(
            dir.filePath(u"AppData/UserData/Profile.ini"_s), u"Velmora"_s);
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        document = theApp.m_pDocument;
        theApp.g_nScreenWidth = 1366;
        frame->resize(1366, 768);
        frame->show();
        QCoreApplication::processEvents();
        QObject::connect(frame, &CMainFrame::stringCommandExecuted, frame,
                         [this](const QString& c) { posted.append(c); });
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/UserData"_s)));
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
        theApp.g_strCurMediaPath.clear();
        theApp.g_strCurSubtitlePath.clear();
        theApp.g_bSubtitleLoaded = 0;
        theApp.g_strTranscriptLoaded.clear();
        theApp.g_strNetPlayBusy.clear();
        theApp.g_strPlayState.clear();
    }
    // The shipped local dictionary, for look-ups that show the word pane.
    void OpenWithDictionary()
    {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/BasicDict"_s)));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                    u"/res/AppData/BasicDict/theBaseDict.script"_s,
                                dir.filePath(u"AppData/BasicDict/theBaseDict.script"_s)));
        Open();
    }
    // A real lesson transcript is loaded (or the blank one).
    void Lesson(bool real)
    {
        theApp.g_strCurMediaPath = dir.filePath(u"lesson.mp4"_s);
        theApp.g_strCurSubtitlePath =
            real ? dir.filePath(u"lesson.script"_s) : theApp.g_strBlankScriptPath;
        theApp.g_bSubtitleLoaded = 1;
        theApp.g_strTranscriptLoaded = u"true"_s;
    }
    void Choose(int category)
    {
        // A category change is a change: move elsewhere first when it is already shown.
        CRibbonBar* ribbon = frame->RibbonBar();
        if (ribbon->GetActiveCategory() == category)
            ribbon->SetActiveCategory(category == Home ? Playlist : Home);
        ribbon->SetActiveCategory(category);
        QCoreApplication::processEvents();
    }
    int Width(QDockWidget* d)
    {
        QCoreApplication::processEvents();
        return d->width();
    }

    QTemporaryDir dir;
    CManualClock clock;
    CVelmoraDoc* document = nullptr;
    CMainFrame* frame = nullptr;
    QStringList posted;
};

TEST_F(Views, CategoriesShowTheirViewAndPanes)
{
    Open();
    struct Case
    {
        const char* what;
        int category;
        bool realSubtitle;
        const char16_t* netBusy;
        const char16_t* activeBefore;
        int ribbonCategory;
        const char16_t* activeAfter;
        // Panes left visible (all four are shown before the change).
        bool playlist, word, pan, player;
    };
    const Case cases[] = {
        {"play list from settings", Playlist, true, u"", u"CUpdateFormView", 1, u"CVelmoraView",
         true, false, true, false},
        {"play list again", Playlist, true, u"", u"CVelmoraView", 1, u"CVelmoraView", true, true,
         true, true},
        {"speech with the blank subtitle", Speech, false, u"", u"CVelmoraView", 3, u"CVelmoraView",
         true, true, true, true},
        {"speech while a download plays", Speech, true, u"ab", u"CVelmoraView", 3, u"CVelmoraView",
         true, true, true, true},
        {"speech", Speech, true, u"", u"CVelmoraView", 3, u"CSpeechFormView", false, false, false,
         true},
        {"settings", Settings, false, u"", u"CVelmoraView", 4, u"CUpdateFormView", false, false,
         false, false},
        {"settings again", Settings, false, u"", u"CUpdateFormView", 4, u"CUpdateFormView", true,
         true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lesson(c.realSubtitle);
        theApp.g_strNetPlayBusy = QString::fromUtf16(c.netBusy);
        theApp.g_strCurMediaPath.clear(); // no resume on the home category
        QCoreApplication::processEvents();
        for (QDockWidget* d : {static_cast<QDockWidget*>(frame->PlayListPane()),
                               static_cast<QDockWidget*>(frame->WordPane()),
                               static_cast<QDockWidget*>(frame->PanPane()),
                               static_cast<QDockWidget*>(frame->PlayerPane())})
            d->show();
        theApp.g_strActiveView = QString::fromUtf16(c.activeBefore);
        if (frame->RibbonBar()->GetActiveCategory() == c.category)
            frame->OnRibbonCategoryChanged();
        else
            Choose(c.category);
        EXPECT_EQ(theApp.g_nRibbonCategory, c.ribbonCategory);
        EXPECT_EQ(theApp.g_strActiveView, QString::fromUtf16(c.activeAfter));
        const QString after = QString::fromUtf16(c.activeAfter);
        if (after == u"CSpeechFormView"_s) {
            EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kSpeechViewId);
        } else if (after == u"CUpdateFormView"_s) {
            EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kSettingsViewId);
        } else {
            EXPECT_EQ(frame->ActiveView(), frame->MainView());
            EXPECT_TRUE(frame->MainView()->isVisible());
        }
        EXPECT_EQ(frame->PlayListPane()->isVisible(), c.playlist);
        EXPECT_EQ(frame->WordPane()->isVisible(), c.word);
        EXPECT_EQ(frame->PanPane()->isVisible(), c.pan);
        EXPECT_EQ(frame->PlayerPane()->isVisible(), c.player);
    }

    // A view this program lacks leaves the current one in place; the transcript view is one
    // object however often it is chosen.
    EXPECT_FALSE(frame->SwitchView(12345));
    EXPECT_TRUE(frame->SwitchView(CMainFrame::kVocabularyViewId));
    EXPECT_TRUE(frame->SwitchView(CMainFrame::kSpeechViewId));
    EXPECT_TRUE(frame->SwitchView(CMainFrame::kSettingsViewId));
    // The bilingual list is a view of its own.
    EXPECT_TRUE(frame->SwitchView(CMainFrame::kBilingualViewId));
    EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kBilingualViewId);
    EXPECT_FALSE(frame->MainView()->isVisible());
    EXPECT_TRUE(frame->SwitchView(CMainFrame::kTranscriptViewId));
    EXPECT_EQ(frame->ActiveView(), frame->MainView());
    EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kTranscriptViewId);
}

TEST_F(Views, LeavingHomePausesAndComingBackResumesAtTheSavedTime)
{
    Open();
    // Nothing opened yet: coming home shows no empty player over the transcript.
    Choose(Settings);
    Choose(Home);
    EXPECT_TRUE(frame->PlayerPane()->isHidden());
    EXPECT_TRUE(posted.isEmpty());

    Lesson(true);
    theApp.g_strActiveView = u"CVelmoraView"_s;
    theApp.g_strPlayState = u"OnPlay"_s;
    Choose(Settings);
    // The frame pauses the lesson itself as the category changes (no command is posted, which
    // would come after what the new category starts); the speech frame's tests play one.
    EXPECT_TRUE(posted.isEmpty()) << posted.join(u' ').toStdString();

    posted.clear();
    theApp.g_strPlayState = u"OnPause"_s;
    theApp.g_nSavedPlayTime = 1500;
    CVlcPlayer& player = frame->PlayerPane()->PlayerDlg().Player();
    Choose(Home);
    EXPECT_EQ(theApp.g_strActiveView, u"CVelmoraView"_s);
    EXPECT_EQ(posted, QStringList{u"PelkSoftPlayerPlay:"_s});
    ASSERT_TRUE(player.IsValid());
    EXPECT_TRUE(player.GetMrl().endsWith(u"lesson.mp4"_s)) << player.GetMrl().toStdString();
    EXPECT_TRUE(frame->Timers().IsRunning(400));
    // A video with a real subtitle: the player pane takes half the screen.
    EXPECT_TRUE(frame->PlayerPane()->isVisible());
    EXPECT_NEAR(Width(frame->PlayerPane()), 683, 8);

    // Back from the play-list category the view is already there: a paused lesson stays paused.
    posted.clear();
    theApp.g_strPlayState = u"OnPause"_s;
    Choose(Playlist);
    Choose(Home);
    EXPECT_TRUE(posted.isEmpty());

    // A lesson the learner paused stays paused when they come back, with the play list where
    // it was.
    frame->PlayerPane()->hide();
    frame->PlayListPane()->show();
    Choose(Settings);
    EXPECT_TRUE(posted.isEmpty());
    Choose(Home);
    EXPECT_TRUE(posted.isEmpty()) << posted.join(u' ').toStdString();
    EXPECT_EQ(theApp.g_strPlayState, u"OnPause"_s);
    EXPECT_TRUE(frame->PlayListPane()->isVisible());
    EXPECT_TRUE(frame->PlayerPane()->isHidden());
}

TEST_F(Views, PlayerPaneHidesForAudioAndTakesTheWidthTheSubtitleLeaves)
{
    Open();
    struct Case
    {
        const char16_t* media;
        bool realSubtitle;
        bool shown;
        int width;
    };
    const Case cases[] = {
        {u"talk.mp4", true, true, 683}, {u"talk.mp4", false, true, 1366},
        {u"talk.mp3", true, false, 0},  {u"TALK.MP3", true, false, 0},
        {u"talk.m4a", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.media).toStdString() + (c.realSubtitle ? " +" : " -"));
        Lesson(c.realSubtitle);
        theApp.g_strCurMediaPath = dir.filePath(QString::fromUtf16(c.media));
        frame->PlayListPane()->show();
        frame->PanPane()->show();
        frame->OnCommand(ID_STATUSBAR_PROGRESS_PANE);
        EXPECT_TRUE(frame->PlayListPane()->isHidden());
        EXPECT_TRUE(frame->PanPane()->isHidden());
        EXPECT_EQ(frame->PlayerPane()->isVisible(), c.shown);
        if (c.shown) {
            // Without a subtitle the pane is as wide as the central view lets it be.
            const int w = Width(frame->PlayerPane());
            if (c.width == 683)
                EXPECT_NEAR(w, 683, 8);
            else
                EXPECT_GT(w, 1366 * 3 / 4);
        }
    }
}

// A word looked up from the transcript shows the word pane over half the window. Its title bar
// closes it and the transcript takes its width back; the commands that show the play list or
// the cloud pane put it away too.
TEST_F(Views, WordPaneClosesAndTheTranscriptTakesItsWidthBack)
{
    OpenWithDictionary();
    CVelmoraView* view = frame->MainView();
    CDetailWordPane* pane = frame->WordPane();
    view->SetTranscriptText(u"食べる\n"_s);
    QCoreApplication::processEvents();
    const int width = view->width();
    ASSERT_FALSE(pane->isVisible());
    auto lookUp = [&] {
        view->Edit()->SetSel(0, 3);
        view->OnLocalDictLookup();
        QCoreApplication::processEvents();
    };
    lookUp();
    ASSERT_TRUE(pane->isVisible());
    EXPECT_NEAR(Width(pane), 1366 / 2, 8);
    EXPECT_LT(view->width(), width - 600);

    auto* close = pane->findChild<QAbstractButton*>(u"qt_dockwidget_closebutton"_s);
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(view->width(), width);
    // The next look-up shows it again at its size.
    lookUp();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_NEAR(Width(pane), 1366 / 2, 8);

    for (const int id : {ID_PLAYLIST, ID_PLAYFROMPAN}) {
        SCOPED_TRACE(id);
        lookUp();
        ASSERT_TRUE(pane->isVisible());
        frame->OnCommand(id);
        QCoreApplication::processEvents();
        EXPECT_FALSE(pane->isVisible());
    }
}

// Beside the player pane of a video lesson, in windows of 1280 x 800 and 1920 x 1080, the word
// pane opens at a width that leaves the transcript at least as wide, and closing it gives the
// player pane and the transcript their widths back, however often it opens.
TEST_F(Views, WordPaneBesideThePlayerLeavesTheTranscriptAndGivesTheWidthsBack)
{
    OpenWithDictionary();
    CVelmoraView* view = frame->MainView();
    CDetailWordPane* pane = frame->WordPane();
    QDockWidget* player = frame->PlayerPane();
    view->SetTranscriptText(u"食べる\n"_s);
    auto* close = pane->findChild<QAbstractButton*>(u"qt_dockwidget_closebutton"_s);
    ASSERT_NE(close, nullptr);
    for (const QSize window : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        theApp.g_nScreenWidth = window.width();
        frame->resize(window);
        Lesson(true);
        frame->OnCommand(ID_STATUSBAR_PROGRESS_PANE);
        ASSERT_TRUE(player->isVisible());
        const int playerWidth = Width(player);
        const int transcriptWidth = view->width();
        EXPECT_NEAR(playerWidth, window.width() / 2, 8);
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            view->Edit()->SetSel(0, 3);
            view->OnLocalDictLookup();
            ASSERT_TRUE(pane->isVisible());
            const int paneWidth = Width(pane);
            EXPECT_GE(paneWidth, window.width() / 5);
            // A transcript squeezed out of the window keeps its last size off the frame.
            EXPECT_TRUE(frame->rect().contains(QRect(view->mapTo(frame, QPoint()), view->size())));
            EXPECT_GE(view->width(), paneWidth);
            EXPECT_EQ(Width(player), playerWidth);
            QTest::mouseClick(close, Qt::LeftButton);
            ASSERT_FALSE(pane->isVisible());
            EXPECT_EQ(Width(player), playerWidth);
            EXPECT_EQ(view->width(), transcriptWidth);
        }
    }
}

// At the largest size the ribbon offers, in windows of 1280 x 800 and 1920 x 1080 beside the
// player pane, with the margins as they start and widened ("增加" five times), and "显示中文" on:
// in every layout each sentence of the sample lesson, followed in turn to the last, is drawn
// whole inside the transcript (from its first line when it is taller), and the caption below it
// holds its whole text or scrolls. The windows are saved under screens/ in the build folder.
TEST_F(Views, AtTheLargestSizeEveryLayoutShowsEachSentenceWhole)
{
    struct Clock : CPlaybackClock
    {
        qint64 GetTime() const override { return time; }
        void SetTime(qint64 ms) override { time = ms; }
        void Pause() override {}
        void Play() override {}
        qint64 time = 0;
    } player;
    Open();
    CVelmoraView* view = frame->MainView();
    view->SetPlayer(&player);
    Lesson(true);
    theApp.g_strCurSubtitlePath =
        qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/Playlist/Lesson01_Weekend.script"_s;
    ASSERT_TRUE(view->LoadSubtitles().Ok());
    view->MeasureSentencePositions();
    theApp.g_strMediaStarted = u"true"_s;
    theApp.g_strPlayState = u"OnPlay"_s;
    view->CreateCaptionWindow();
    theApp.g_strTranscriptViewReady = u"true"_s;
    auto* size = qobject_cast<QComboBox*>(frame->RibbonBar()->FindById(ID_FONT_FONTSIZE));
    ASSERT_NE(size, nullptr);
    const QString largest = size->itemText(size->count() - 1);
    EXPECT_EQ(largest, u"48"_s);
    size->setEditText(largest);
    frame->OnCommand(ID_FONT_FONTSIZE);
    ASSERT_EQ(theApp.g_nSubtitleFontSize, 48);
    view->OnShowChinese();
    EXPECT_FALSE(frame->WordPane()->isVisible());

    const int count = theApp.g_nSentenceCount;
    ASSERT_GT(count, 5);
    CTranscriptEdit* edit = view->Edit();
    CShowChnDlg* caption = view->CaptionWindow();
    auto caretAt = [edit](int position) {
        QTextCursor c(edit->document());
        c.setPosition(position);
        return edit->cursorRect(c);
    };
    const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
    QDir().mkpath(folder);
    int widened = 0;
    for (const int margins : {0, 5})
        for (const QSize window : {QSize(1280, 800), QSize(1920, 1080)}) {
            for (; widened < margins; ++widened)
                view->OnCommand(ID_INCREASE);
            theApp.g_nScreenWidth = window.width();
            frame->resize(window);
            // A video lesson: the player pane takes half the width beside the transcript.
            frame->OnCommand(ID_STATUSBAR_PROGRESS_PANE);
            QCoreApplication::processEvents();
            ASSERT_TRUE(frame->PlayerPane()->isVisible());
            for (int id : {ID_SCRIPT_SCRIPT, ID_SCRIPT_PARA, ID_SCRIPT_DOUBLE}) {
                SCOPED_TRACE(id);
                SCOPED_TRACE(window.width());
                SCOPED_TRACE(margins);
                view->OnCommand(id);
                // The new layout shows the last sentence; the walk starts again at the top.
                edit->verticalScrollBar()->setValue(0);
                EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);
                for (int i = 0; i < count; ++i) {
                    const SentenceRecord& r = theApp.SentenceRecords[size_t(i)];
                    theApp.g_nCurSentence = i == 0 ? 0 : i - 1;
                    player.time = r.starttime + 10;
                    view->FollowPlayback();
                    ASSERT_EQ(theApp.g_nCurSentence, i);
                    const QRect first = caretAt(view->m_nSelStart);
                    const QRect last = caretAt(view->m_nSelEnd - 1);
                    const int shown = edit->viewport()->height();
                    EXPECT_GE(first.top(), 0) << i;
                    EXPECT_LE(first.bottom(), shown) << i;
                    EXPECT_LE(last.right(), edit->viewport()->width()) << i;
                    ASSERT_TRUE(caption->isVisible());
                    QTextEdit* text = caption->RichEdit();
                    const qreal captionLine =
                        text->document()->firstBlock().layout()->lineAt(0).height();
                    // Cut short only when even a caption of one line leaves too little room:
                    // then from its first line, at the top.
                    if (last.bottom() > shown) {
                        EXPECT_LE(first.top(), edit->document()->documentMargin() + 1) << i;
                        EXPECT_LT(caption->height(), 2 * captionLine) << i;
                    }
                    // The sample's longest sentence at the first size and the widest margins.
                    if (i == 7 && margins == 5 && window.width() == 1280 && id == ID_SCRIPT_DOUBLE)
                        frame->grab().save(folder + u"/largest-font-current.png"_s);
                    // The caption holds its whole text below the transcript, or scrolls where
                    // the transcript needs the room.
                    if (text->document()->size().height() > text->viewport()->height()) {
                        EXPECT_GT(text->verticalScrollBar()->maximum(), 0) << i;
                    }
                    EXPECT_LE(text->document()->idealWidth(), text->viewport()->width()) << i;
                    EXPECT_EQ(caption->geometry().bottom(), view->height() - 1);
                    EXPECT_LE(edit->geometry().bottom(), caption->geometry().top() - 1);
                }
                frame->grab().save(folder + u"/transcript-largest-%1-%2x%3-m%4.png"_s
                                                .arg(theApp.g_strTranscriptLayout)
                                                .arg(window.width())
                                                .arg(window.height())
                                                .arg(margins));
            }
        }
    view->OnShowChinese();
    theApp.g_strTranscriptViewReady.clear();
    theApp.g_strMediaStarted.clear();
}

TEST_F(Views, LookIsAppliedKeptInTheProfileAndMarked)
{
    Open();
    // The default look.
    EXPECT_EQ(theApp.g_nAppLook, 216);
    EXPECT_EQ(frame->CurrentLook().manager, CVisualLook::Manager::Office2007);
    EXPECT_EQ(frame->CurrentLook().style, CVisualLook::Office2007Style::ObsidianBlack);

    struct Case
    {
        int id;
        CVisualLook::Manager manager;
        CVisualLook::Office2007Style style;
        bool windows7;
    };
    using M = CVisualLook::Manager;
    using S = CVisualLook::Office2007Style;
    const Case cases[] = {
        {219, M::Windows7, S::ObsidianBlack, true}, {217, M::Office2007, S::Silver, false},
        {212, M::Office2007, S::Silver, false}, // no element: the current style stays
        {215, M::Office2007, S::LunaBlue, false},   {207, M::WindowsXP, S::LunaBlue, false},
        {205, M::Classic, S::LunaBlue, false},
    };
    QMenu* looks = qobject_cast<QToolButton*>(frame->RibbonBar()->FindById(32840))->menu();
    ASSERT_NE(looks, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        theApp.g_nTextColor = 0x0000FF; // the user's own colours go
        theApp.g_nTextBackColor = 0xFFFFFF;
        if (QAction* item = frame->RibbonBar()->FindMenuItem(c.id))
            item->trigger();
        else
            frame->OnCommand(c.id);
        EXPECT_EQ(theApp.g_nAppLook, c.id);
        EXPECT_EQ(frame->CurrentLook().manager, c.manager);
        EXPECT_EQ(frame->CurrentLook().style, c.style);
        EXPECT_EQ(frame->RibbonBar()->IsWindows7Look(), c.windows7);
        EXPECT_EQ(theApp.g_nTextColor, 0xF0FBFF);
        EXPECT_EQ(theApp.g_nTextBackColor, 0x535353);
        EXPECT_EQ(frame->PlayListPane()->Tree()->palette().color(QPalette::Base),
                  QColor(0x53, 0x53, 0x53));
        EXPECT_EQ(theApp.m_pProfile->GetProfileInt(u"Settings"_s, u"ApplicationLook"_s, 0), c.id);
        // The radio mark follows the look as the menu opens.
        QMetaObject::invokeMethod(looks, "aboutToShow");
        for (int id : {205, 215, 216, 217, 219})
            EXPECT_EQ(frame->RibbonBar()->IsElementChecked(id), id == c.id) << id;
    }
    const QColor classic = frame->palette().color(QPalette::Window);
    frame->OnCommand(300); // not a look
    EXPECT_EQ(theApp.g_nAppLook, 205);

    // The next start shows the saved look.
    frame->close();
    theApp.ExitInstance();
    theApp.g_nAppLook = 0;
    Open();
    EXPECT_EQ(theApp.g_nAppLook, 205);
    EXPECT_EQ(frame->CurrentLook().manager, CVisualLook::Manager::Classic);
    EXPECT_EQ(frame->palette().color(QPalette::Window), classic);
}

TEST_F(Views, UpdatePassSetsElementsFromTheSharedState)
{
    Open();
    CRibbonBar* ribbon = frame->RibbonBar();
    struct Case
    {
        int id;
        bool enabled, checked;
    };
    auto expect = [ribbon](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(ribbon->IsElementEnabled(c.id), c.enabled);
            EXPECT_EQ(ribbon->IsElementChecked(c.id), c.checked);
        }
    };
    frame->RunCommandUpdatePass();
    // The layout's mark shows even while the command rests.
    expect({{ID_SCRIPT_SCRIPT, false, true},
            {ID_SHOWCHN, false, false},
            {ID_FONT_COLOR, false, false},
            {ID_FONT_FONTSIZE, false, false},
            {ID_FONT_BOLD, true, false},
            {216, true, true},
            {ID_PLAYLIST, true, false}}); // a pane command is always enabled

    // A disabled command does nothing even when it reaches the frame.
    const QMargins margins = frame->MainView()->Edit()->TextMargins();
    frame->OnCommand(ID_INCREASE);
    EXPECT_EQ(frame->MainView()->Edit()->TextMargins(), margins);

    Lesson(true);
    theApp.g_strTranscriptLayout = u"para"_s;
    theApp.g_strShowChinese = u"true"_s;
    frame->RunCommandUpdatePass();
    expect({{ID_SCRIPT_SCRIPT, true, false},
            {ID_SCRIPT_PARA, true, true},
            {ID_SCRIPT_DOUBLE, true, false},
            {ID_SHOWCHN, true, true},
            {ID_FONT_COLOR, true, false},
            {ID_FONT_FONTSIZE, true, false}});
    // The update timer does the same on its own.
    theApp.g_strShowChinese.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ribbon->IsElementChecked(ID_SHOWCHN); }, 60000));

    // Handlers of other commands take part, on the status bar as well.
    bool playable = false;
    frame->AddCommandUpdateHandler(ID_PLAYER_PLAY, [&playable] {
        return CMainFrame::CommandUiState{playable, false};
    });
    frame->RunCommandUpdatePass();
    EXPECT_FALSE(frame->RibbonStatusBar()->FindElement(ID_PLAYER_PLAY)->isEnabled());
    playable = true;
    frame->RunCommandUpdatePass();
    EXPECT_TRUE(frame->RibbonStatusBar()->FindElement(ID_PLAYER_PLAY)->isEnabled());
}

TEST_F(Views, RibbonFormattingReachesTheTranscriptAndItsCaption)
{
    Open();
    Lesson(true);
    CVelmoraView* view = frame->MainView();
    view->SetTranscriptText(u"一つ目の文です。\n二つ目の文です。"_s);
    view->ApplyTextFormat();
    view->CreateCaptionWindow();
    theApp.g_strTranscriptViewReady = u"true"_s;
    frame->RunCommandUpdatePass();
    CRibbonBar* ribbon = frame->RibbonBar();

    // The size typed into the ribbon's combo.
    auto* size = qobject_cast<QComboBox*>(ribbon->FindById(ID_FONT_FONTSIZE));
    ASSERT_NE(size, nullptr);
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), u"26"_s);
    QTest::keyClick(size->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(theApp.g_nSubtitleFontSize, 26);
    EXPECT_DOUBLE_EQ(
        view->Edit()->document()->begin().begin().fragment().charFormat().fontPointSize(), 26);
    EXPECT_EQ(view->CaptionWindow()->RichEdit()->font().pointSize(), 26);

    // A size out of range: the combo shows the text's size again.
    size->setEditText(u"0.5"_s);
    frame->OnCommand(ID_FONT_FONTSIZE);
    EXPECT_EQ(size->currentText(), u"26"_s);
    EXPECT_EQ(theApp.g_nSubtitleFontSize, 26);

    // A face the system lacks: the combo shows the text's face again.
    auto* face = qobject_cast<QComboBox*>(ribbon->FindById(ID_FONT_FONT));
    ASSERT_NE(face, nullptr);
    const QString before = theApp.g_strSubtitleFontFace;
    face->setEditText(u"No Such Face 123"_s);
    frame->OnCommand(ID_FONT_FONT);
    EXPECT_EQ(theApp.g_strSubtitleFontFace, before);
    EXPECT_NE(face->currentText(), u"No Such Face 123"_s);

    // A colour from the colour button's menu: the text and the play-folder tree take it.
    auto* colour = qobject_cast<QToolButton*>(ribbon->FindById(ID_FONT_COLOR));
    ASSERT_TRUE(colour && colour->menu());
    QAction* red = nullptr;
    for (QAction* a : colour->menu()->actions())
        if (a->text() == u"#ff0000"_s)
            red = a;
    ASSERT_NE(red, nullptr);
    red->trigger();
    EXPECT_EQ(theApp.g_nTextColor, 0x0000FF);
    EXPECT_EQ(
        view->Edit()->document()->begin().begin().fragment().charFormat().foreground().color(),
        QColor(Qt::red));
    EXPECT_EQ(frame->PlayListPane()->Tree()->palette().color(QPalette::Text), QColor(Qt::red));
    // The automatic choice stores -1.
    colour->menu()->actions().first()->trigger();
    EXPECT_EQ(theApp.g_nTextColor, -1);

    // Layout and caption commands through their check boxes.
    auto* chinese = qobject_cast<QAbstractButton*>(ribbon->FindById(ID_SHOWCHN));
    ASSERT_NE(chinese, nullptr);
    theApp.g_strShowChinese.clear();
    frame->RunCommandUpdatePass();
    chinese->click();
    EXPECT_EQ(theApp.g_strShowChinese, u"true"_s);
    EXPECT_TRUE(chinese->isChecked());
    chinese->click();
    EXPECT_TRUE(theApp.g_strShowChinese.isEmpty());
    EXPECT_FALSE(chinese->isChecked());

    // The selection's size shows in the combo.
    view->SyncFontCombos();
    EXPECT_EQ(size->currentText(), u"26"_s);
}

// The font box names the family the transcript is really drawn in, while the setting keeps
// the face the learner chose.
TEST_F(Views, FontBoxShowsTheFamilyTheTranscriptIsDrawnIn)
{
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(u"Noto Sans CJK SC"_s) || !installed.contains(u"Noto Serif CJK SC"_s))
        GTEST_SKIP() << "needs the Noto CJK fonts";
    InstallFaceSubstitutes();
    Open();
    Lesson(true);
    CVelmoraView* view = frame->MainView();
    view->SetTranscriptText(u"日本語の文です。Sentence.\n中文的句子。"_s);
    auto* box = qobject_cast<QComboBox*>(frame->RibbonBar()->FindById(ID_FONT_FONT));
    ASSERT_NE(box, nullptr);
    // What the text is drawn in, read from the text itself.
    auto drawn = [view] {
        const QTextCharFormat format =
            view->Edit()->document()->begin().begin().fragment().charFormat();
        return QFontInfo(format.font().resolve(view->Edit()->document()->defaultFont())).family();
    };
    // From the start the box shows the stored face's family, not the stored name.
    view->ApplyTextFormat();
    EXPECT_EQ(box->currentText().toStdString(), drawn().toStdString());
    // So does the size box, before any selection moved.
    auto* sizeBox = qobject_cast<QComboBox*>(frame->RibbonBar()->FindById(ID_FONT_FONTSIZE));
    ASSERT_NE(sizeBox, nullptr);
    EXPECT_EQ(sizeBox->currentText().toStdString(), std::to_string(theApp.g_nSubtitleFontSize));

    const struct
    {
        const char16_t* face;
        const char16_t* shown; // the box's text starts so
    } cases[] = {
        {u"微软雅黑", u"Noto Sans CJK"},             // another desktop's face, mapped
        {u"DejaVu Sans", u"DejaVu Sans"},            // an installed Latin family is itself
        {u"No Such Face 123", u"Noto Serif CJK SC"}, // absent: the transcript's fallback
        {u"宋体", u"Noto Serif CJK"},
    };
    for (const auto& c : cases) {
        const QString face = QString::fromUtf16(c.face);
        SCOPED_TRACE(face.toStdString());
        if (face == u"DejaVu Sans"_s && !installed.contains(face))
            continue;
        theApp.g_strSubtitleFontFace = face;
        view->ApplyTextFormat();
        view->SyncFontCombos();
        EXPECT_TRUE(box->currentText().startsWith(QString::fromUtf16(c.shown)))
            << box->currentText().toStdString();
        EXPECT_EQ(box->currentText().toStdString(), drawn().toStdString());
        EXPECT_EQ(theApp.g_strSubtitleFontFace, face);
    }

    // The chosen name is what is saved, whatever the box shows.
    theApp.g_strSubtitleFontFace = u"微软雅黑"_s;
    view->ApplyTextFormat();
    view->SyncFontCombos();
    frame->SaveUiSettings();
    QFile saved(theApp.g_strUiDataPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).startsWith(u"微软雅黑"_s));

    // A family chosen in the box is stored and drawn, and the box shows it.
    const int i = box->findText(u"Noto Sans CJK JP"_s);
    ASSERT_GE(i, 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
    EXPECT_EQ(theApp.g_strSubtitleFontFace, u"Noto Sans CJK JP"_s);
    EXPECT_EQ(drawn().toStdString(), "Noto Sans CJK JP");
    EXPECT_EQ(box->currentText().toStdString(), "Noto Sans CJK JP");
}

} // namespace
