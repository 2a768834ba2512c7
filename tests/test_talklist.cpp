// The main window's talk-list commands and search popup over a generated catalogue, and the
// bilingual list view following the shipped sample lesson with real libvlc (dummy outputs).
#include "core/sqlitedb.h"
#include "core/ui/searchdlg.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/mycaptionbar.h"
#include "mainframe/talklistids.h"
#include "platform/ribbonbar.h"
#include "playback/doublelangformview.h"
#include "playback/playerpane.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "playback/vlcplayer.h"
#include "res/resource.h"
#include "support/cataloguefixture.h"
#include "support/frametest.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"
#include "vocabulary/detailwordpane.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Talks 1..6 in categories 1, 1, 2, 99, 99, 3, each with its media and lesson in the library.
void WriteCatalogue(const QString& path, const QString& library)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.Exec(
        TalkCatalogueSchema() + u"insert into famousid values('2');"_s));
    const int categories[] = {1, 1, 2, 99, 99, 3};
    const char16_t* titles[] = {u"Alpha talk", u"Bravo talk", u"Charlie talk",
                                u"中文演讲", u"Echo talk", u"Foxtrot talk"};
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,1000,'10:00',?3,?4,?5,?6,"
                                u"?7,0,'','')"_s);
    for (int i = 0; i < 6; ++i) {
        const QString media = u"talk%1.mp4"_s.arg(i + 1);
        insert.Bind(1, qint64(i + 1));
        insert.Bind(2, qint64(categories[i]));
        insert.Bind(3, QString::fromUtf16(titles[i]));
        insert.Bind(4, u"演讲%1"_s.arg(i + 1));
        insert.Bind(5, u"Speaker %1"_s.arg(QChar(u'F' - i)));
        insert.Bind(6, u"演讲者%1"_s.arg(i + 1));
        insert.Bind(7, media);
        ASSERT_TRUE(insert.Run());
        insert.Reset();
        WriteFile(library + media, "m");
        CSqliteDb lesson;
        ASSERT_TRUE(lesson.Open(library + u"talk%1.script"_s.arg(i + 1),
                                CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(lesson.Exec(u"create table wordlist(stroriginalword text);"
                                u"insert into wordlist values('word');"_s));
    }
    CSqliteDb book;
    ASSERT_TRUE(book.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(book.Exec(u"create table tablename(stroriginalword text);"
                          u"insert into tablename values('word');"_s));
}

QString ScreenPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
    QDir().mkpath(folder);
    return folder + u"/"_s + name;
}

// A frame on a temporary program folder whose timers run on a hand clock that the waits
// advance together with real time.
class FrameOnFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/CommonData"_s)));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/BasicDict"_s)));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/UserData"_s)));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"Playlist"_s)));
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        ASSERT_NE(frame, nullptr);
        frame->resize(1100, 700);
        frame->show();
        theApp.m_openUrl = [](const QUrl&) { return true; };
        Run(1100);
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            Step();
    }
    void Step()
    {
        clock.Advance(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
    }
    // The frame's clock alone, without waiting in real time.
    void Tick(int ms)
    {
        for (int t = 0; t < ms; t += 100) {
            clock.Advance(100);
            QCoreApplication::processEvents();
        }
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        for (int t = 0; t < timeoutMs; t += 20) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    bool Checked(int id) const
    {
        CMainFrame::CommandUiState state;
        EXPECT_TRUE(frame->OnUpdateCommand(id, state)) << id;
        return state.checked;
    }
    QStringList Items() const
    {
        QStringList texts;
        CLocalViewTree* tree = frame->PlayListPane()->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts.append(tree->topLevelItem(i)->text(0).section(u']', 0, 0).mid(1));
        return texts;
    }

    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;
};

class TalkList : public FrameOnFolder
{
protected:
    void SetUp() override
    {
        FrameOnFolder::SetUp();
        WriteCatalogue(theApp.g_strTalkCatalogPath, theApp.g_strPlaylistFolder);
    }
};

TEST_F(TalkList, CommandsSetTheFilterReloadAndLeaveThePaneAlone)
{
    // A sort command first lists every category.
    frame->OnCommand(ID_PALYLIST_SORTTITLE);
    EXPECT_EQ(Items(), (QStringList{u"4"_s, u"6"_s, u"5"_s, u"3"_s, u"2"_s, u"1"_s}));
    EXPECT_EQ(frame->PlayListPane()->windowTitle(), u"共有6项"_s);
    EXPECT_TRUE(frame->PlayListPane()->isVisible());
    EXPECT_FALSE(frame->WordPane()->isVisible());

    struct Case
    {
        int id;
        QStringList talks;
        QList<int> checked, unchecked;
    };
    const Case cases[] = {
        {ID_PLAYLIST_TECHNOLOGY, {u"2"_s, u"1"_s},
         {ID_PLAYLIST_TECHNOLOGY, ID_PALYLIST_SORTTITLE}, {ID_PLAYLIST_ALL, ID_PLAYLIST_SORTID}},
        {ID_PLAYLIST_SORTNAME, {u"1"_s, u"2"_s}, {ID_PLAYLIST_SORTNAME}, {ID_PALYLIST_SORTTITLE}},
        {ID_PALYLIST_OTHER, {u"4"_s, u"5"_s}, {ID_PALYLIST_OTHER}, {ID_PLAYLIST_TECHNOLOGY}},
        {ID_PLAYLIST_ALL, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}, {ID_PLAYLIST_ALL}, {}},
        {ID_PLAYLIST_SORTID, {u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s}, {}, {}},
        {ID_PLAYLIST_SCRIPT, {}, {ID_PLAYLIST_SCRIPT}, {ID_PLAYLISTTH}},
        {ID_PLAYLISTTH, {u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s}, {ID_PLAYLISTTH}, {}},
        {ID_PLAYLIST_FAMOUS, {u"2"_s}, {ID_PLAYLIST_FAMOUS}, {}},
        {ID_PLAYLIST_FAMOUS, {u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s}, {},
         {ID_PLAYLIST_FAMOUS}},
        {ID_PLAYLISTCHN, {u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s}, {ID_PLAYLISTCHN},
         {ID_PLAYLISTENG}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        frame->OnCommand(c.id);
        EXPECT_EQ(Items(), c.talks);
        EXPECT_EQ(frame->PlayListPane()->windowTitle(), u"共有%1项"_s.arg(c.talks.size()));
        EXPECT_TRUE(frame->PlayListPane()->isVisible());
        for (int id : c.checked)
            EXPECT_TRUE(Checked(id)) << id;
        for (int id : c.unchecked)
            EXPECT_FALSE(Checked(id)) << id;
    }
    EXPECT_TRUE(frame->PlayListPane()->Tree()->topLevelItem(0)->text(0).contains(u"演讲6"_s));
    frame->RunCommandUpdatePass();
    frame->PlayListPane()->Tree()->setCurrentItem(frame->PlayListPane()->Tree()->topLevelItem(0));
    Run(300);
    ASSERT_TRUE(frame->grab().save(ScreenPath(u"catalogue-pane.png"_s)));

    // The summary switch reloads nothing.
    frame->PlayListPane()->Tree()->clear();
    frame->OnCommand(ID_SHOWZELLINFO);
    EXPECT_EQ(theApp.g_strShowTalkInfo, u"true"_s);
    EXPECT_TRUE(Checked(ID_SHOWZELLINFO));
    frame->OnCommand(ID_SHOWZELLINFO);
    EXPECT_TRUE(theApp.g_strShowTalkInfo.isEmpty());
    EXPECT_EQ(frame->PlayListPane()->Tree()->topLevelItemCount(), 0);

    // The bilingual-view command is reached from code only.
    CMainFrame::CommandUiState state;
    ASSERT_TRUE(frame->OnUpdateCommand(ID_DOUBLE_LANG_VIEW, state));
    EXPECT_FALSE(state.enabled);
}

TEST_F(TalkList, SearchPopupTakesKeywordsOfThreeBytesOnceAndClosesWhenIdle)
{
    frame->OnCommand(ID_PLAYLIST_ALL);
    ASSERT_EQ(Items().size(), 6);
    frame->OnCommand(ID_PLAYLIST_SEARCH);
    CSearchDlg* popup = frame->SearchDlg();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Edit()->font().families().value(0), u"华文楷体"_s);
    EXPECT_TRUE(frame->Timers().IsRunning(CMainFrame::kTimerTalkSearch));

    frame->PlayListPane()->Tree()->clear();
    popup->Edit()->setText(u" Al "_s); // two characters after trimming: never a search
    Tick(3000);
    EXPECT_EQ(frame->PlayListPane()->Tree()->topLevelItemCount(), 0);
    popup->Edit()->setText(u"Bra"_s);
    Tick(1000);
    EXPECT_EQ(Items(), QStringList{u"2"_s});
    EXPECT_EQ(frame->PlayListPane()->windowTitle(), u"共有1项"_s);
    // Left as it is, the keyword is not taken again, and ten idle seconds close the popup.
    frame->PlayListPane()->Tree()->clear();
    Tick(9000);
    EXPECT_TRUE(popup->isVisible());
    Tick(1100);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(popup->Edit()->text().isEmpty());
    EXPECT_FALSE(frame->Timers().IsRunning(CMainFrame::kTimerTalkSearch));
    EXPECT_EQ(frame->PlayListPane()->Tree()->topLevelItemCount(), 0);

    // The last keyword is kept for the whole run: typed again in a later popup, it loads
    // nothing. Two Chinese characters make four bytes: a keyword.
    frame->OnCommand(ID_PLAYLIST_SEARCH);
    popup->Edit()->setText(u"Bra"_s);
    Tick(1000);
    EXPECT_EQ(frame->PlayListPane()->Tree()->topLevelItemCount(), 0);
    popup->Edit()->setText(u"中文"_s);
    Tick(1000);
    EXPECT_EQ(Items(), QStringList{u"4"_s});
}

TEST_F(TalkList, RebuildRunsOnlyWhenConfirmed)
{
    auto hash = [] {
        return QCryptographicHash::hash(ReadFile(theApp.g_strTalkCatalogPath),
                                        QCryptographicHash::Sha256);
    };
    const QByteArray before = hash();
    QString asked;
    frame->m_confirmRebuild = [&](const QString& question) {
        asked = question;
        return false;
    };
    frame->OnCommand(ID_PLAYLIST_RECREATEFRQ);
    EXPECT_EQ(asked, u"大约要耗时4个小时，\n您确定要重新生成吗？"_s);
    EXPECT_EQ(hash(), before);

    frame->m_confirmRebuild = [](const QString&) { return true; };
    frame->OnCommand(ID_PLAYLIST_RECREATEFRQ);
    frame->OnCommand(ID_PLAYLIST_SORTWORDFRQ);
    EXPECT_TRUE(Checked(ID_PLAYLIST_SORTWORDFRQ));
    // Every talk holds the book's word once in its 1000 words.
    CSqliteDb db;
    ASSERT_TRUE(db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadOnly));
    QueryResult result;
    ASSERT_TRUE(db.QueryAll(u"select distinct wordfrq from tablename"_s, result));
    ASSERT_EQ(result.rows, 1);
    EXPECT_EQ(result.cells[1], u"1"_s);
}

// A lesson of many stored rows in its word list: reading it takes long enough that the event
// loop turns inside the read.
QString MakeLongLesson(const QString& path)
{
    QFile::remove(path);
    CSqliteDb db;
    if (!db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate) ||
        !db.Exec(u"create table wordlist(stroriginalword, stroccurrences); with recursive n(x) "
                 "as (select 1 union all select x + 1 from n where x < %1) insert into wordlist "
                 "select printf('%.100c', 'w') || x, '' from n;"_s.arg(kMaxReadRows - 1)))
        return {};
    return path;
}

// While a rebuild reads a lesson (its event loop turning inside the read), nothing may touch
// what it works with: a second rebuild, a refresh of the tree, a lesson switch and closing the
// pane are held, and their ribbon elements show disabled.
TEST_F(TalkList, ARunningRebuildHoldsWhatWouldTouchItsWork)
{
    frame->OnCommand(ID_PLAYLIST_ALL);
    CPlayListPane* pane = frame->PlayListPane();
    ASSERT_TRUE(pane->isVisible());
    const QStringList items = Items();
    ASSERT_FALSE(MakeLongLesson(theApp.g_strPlaylistFolder + u"talk1.script"_s).isEmpty());
    int asked = 0;
    frame->m_confirmRebuild = [&](const QString&) { return ++asked > 0; };
    const QString media = theApp.g_strCurMediaPath;
    bool held = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        held = pane->IsRebuildRunning();
        frame->RunCommandUpdatePass();
        EXPECT_FALSE(frame->RibbonBar()->IsElementEnabled(ID_PLAYLIST_RECREATEFRQ));
        EXPECT_FALSE(frame->RibbonBar()->IsElementEnabled(ID_PLAYLIST_TECHNOLOGY));
        frame->OnCommand(ID_PLAYLIST_RECREATEFRQ);
        frame->OnCommand(ID_PLAYLIST_TECHNOLOGY);
        frame->PlayTalkFile(theApp.g_strPlaylistFolder + u"talk2.mp4"_s);
        frame->ExecuteCommandString(u"LocalMediaPlaylistRefresh:"_s, QString());
        pane->close();
        pane->CancelWordFrequencyRebuild();
    });
    EXPECT_EQ(pane->RebuildWordFrequencyIndex(), CPlayListPane::RebuildResult::Cancelled);
    EXPECT_TRUE(held) << "the commands came while the rebuild ran";
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Items(), items);
    EXPECT_EQ(theApp.g_strTalkCategory, QString());
    EXPECT_EQ(theApp.g_strCurMediaPath, media);
    EXPECT_TRUE(pane->isVisible());

    // Afterwards each works again.
    frame->RunCommandUpdatePass();
    EXPECT_TRUE(frame->RibbonBar()->IsElementEnabled(ID_PLAYLIST_RECREATEFRQ));
    frame->OnCommand(ID_PLAYLIST_TECHNOLOGY);
    EXPECT_EQ(theApp.g_strTalkCategory, u"1"_s);
    pane->close();
    EXPECT_FALSE(pane->isVisible());
}

// While any lesson read lets the event loop turn (here the marks of a lesson's words), every
// command of the held list does nothing, though it comes in the middle of the read; afterwards
// each works again.
TEST_F(TalkList, ALessonReadHoldsEachCommandThatWouldTouchItsWork)
{
    const QString lesson = MakeLongLesson(theApp.g_strPlaylistFolder + u"long.script"_s);
    ASSERT_FALSE(lesson.isEmpty());
    CVelmoraView* view = frame->MainView();
    bool opened = false;
    const struct
    {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> command;
        std::function<bool()> done;
    } rows[] = {
        {"the play list", [&] { frame->PlayListPane()->hide(); },
         [&] { frame->OnCommand(ID_PLAYLIST); },
         [&] { return frame->PlayListPane()->isVisible(); }},
        {"the cloud pane", [&] { frame->PanPane()->hide(); },
         [&] { frame->OnCommand(ID_PLAYFROMPAN); },
         [&] { return frame->PanPane()->isVisible(); }},
        {"reopen at the time",
         [&] {
             frame->PlayerPane()->show();
             theApp.g_nSavedPlayTime = -7;
         },
         [&] { frame->OnCommand(ID_REOPEN_AT_TIME); },
         [&] { return theApp.g_nSavedPlayTime != -7; }},
        {"the next lesson of the queue",
         [&] {
             opened = false;
             theApp.g_strMediaStarted = u"true"_s;
             theApp.g_arrPlayQueue = {theApp.g_strPlaylistFolder + u"talk2.mp4"_s};
             theApp.g_nPlayQueueIndex = 0;
         },
         [&] { opened = frame->OpenQueueItem(); }, [&] { return opened; }},
        // The string commands that switch the lesson or take the playlist pane's place.
        {"the cloud pane at full width", [&] { frame->PanPane()->hide(); },
         [&] { frame->ExecuteCommandString(u"PelkSoftMaxPanPane:"_s, QString()); },
         [&] { return frame->PanPane()->isVisible(); }},
        {"the next lesson",
         [&] {
             theApp.g_nPlayOrder = 1;
             theApp.g_arrPlayQueue = {theApp.g_strPlaylistFolder + u"talk2.mp4"_s,
                                      theApp.g_strPlaylistFolder + u"talk3.mp4"_s};
             theApp.g_nPlayQueueIndex = 0;
         },
         [&] { frame->ExecuteCommandString(u"PelkSoftPlayerPlayNext:"_s, QString()); },
         [&] { return theApp.g_nPlayQueueIndex != 0; }},
        {"the lesson before",
         [&] {
             theApp.g_nPlayOrder = 1;
             theApp.g_nPlayQueueIndex = 1;
         },
         [&] { frame->ExecuteCommandString(u"PelkSoftPlayerPlayPre:"_s, QString()); },
         [&] { return theApp.g_nPlayQueueIndex != 1; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A lesson opened by a row before is not the one read here.
        theApp.g_strCurSubtitlePath = lesson;
        view->m_bLessonWordMarks = 0;
        row.setUp();
        frame->RunCommandUpdatePass();
        bool inRead = false;
        bool doneInRead = true;
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            inRead = CReadStop::AnyRunning();
            row.command();
            doneInRead = row.done();
        });
        view->OnMarkLessonWords();
        EXPECT_TRUE(inRead) << "the command came in the middle of the read";
        EXPECT_FALSE(doneInRead);
        EXPECT_EQ(view->m_bLessonWordMarks, 1) << "the read was whole";
        frame->RunCommandUpdatePass();
        row.command();
        EXPECT_TRUE(row.done()) << "afterwards the command works";
    }
    frame->MainPlayer().Stop();
}

// A command in a mailbox and a frame timer that fall due in the middle of a lesson read wait
// for its end, and run then.
TEST_F(TalkList, AMailboxCommandAndATimerDuringALessonReadRunAfterIt)
{
    theApp.g_strCurSubtitlePath = MakeLongLesson(theApp.g_strPlaylistFolder + u"long.script"_s);
    ASSERT_FALSE(theApp.g_strCurSubtitlePath.isEmpty());
    frame->PlayerPane()->hide();
    const QString command = u"LocalMediaPlaylistRefresh:"_s;
    bool inRead = false;
    QString mailboxInRead;
    bool paneInRead = true;
    CMyCaptionBar* caption = frame->CaptionBar();
    QString messageInRead;
    bool messageLeftInRead = true;
    QString messageLeftText;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        inRead = CReadStop::AnyRunning();
        theApp.g_strPanCommand = command;
        frame->Timers().SetTimer(CMainFrame::kTimerShowPlayerPane, 100);
        clock.Advance(2000); // the mailbox poll and the pane's timer fall due
        mailboxInRead = theApp.g_strPanCommand;
        paneInRead = frame->PlayerPane()->isVisible();
        // A message asked for meanwhile shows at the next pick-up, and goes at the latest on
        // the second countdown tick after it (pick-up and countdown share the second).
        theApp.ShowTimedMessageCode(3, u"保存成功！"_s, 1);
        clock.Advance(1000);
        messageInRead = caption->isVisible() ? caption->Text() : QString();
        clock.Advance(2000);
        messageLeftInRead = caption->isVisible();
        if (messageLeftInRead)
            messageLeftText = caption->Text();
    });
    frame->MainView()->OnMarkLessonWords();
    EXPECT_TRUE(inRead) << "they came in the middle of the read";
    EXPECT_EQ(mailboxInRead, command) << "the mailbox was not read meanwhile";
    EXPECT_FALSE(paneInRead);
    EXPECT_EQ(messageInRead, u"保存成功！"_s) << "the message showed in the middle of the read";
    EXPECT_FALSE(messageLeftInRead) << "and went in the middle of the read; shown: "
                                    << messageLeftText.toStdString();
    EXPECT_TRUE(frame->Timers().IsRunning(CMainFrame::kTimerShowPlayerPane));
    Tick(1000);
    EXPECT_TRUE(theApp.g_strPanCommand.isEmpty()) << "the command ran after the read";
    EXPECT_TRUE(frame->PlayerPane()->isVisible());
    frame->MainView()->OnMarkLessonWords();
}

// A talk started from the vocabulary category returns to that category and unfolds the ribbon;
// while the category is hidden, as the window makes it, the ribbon is left as it is.
TEST_F(TalkList, PlayingATalkFileReturnsToTheVocabularyCategoryOnlyWhenItIsShown)
{
    CRibbonBar* ribbon = frame->RibbonBar();
    const int vocabulary = ribbon->FindCategory(u"词汇管理"_s);
    ASSERT_EQ(vocabulary, 2);
    const int lines = theApp.g_nLinesPerView;
    const struct
    {
        const char* name;
        bool shown;
        int active;    // the active category afterwards
        bool unfolded; // the ribbon's panels afterwards
    } cases[] = {
        {"hidden, as the window makes it", false, 0, false},
        {"shown and chosen", true, vocabulary, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shown) {
            ribbon->ShowCategory(vocabulary, true);
            ASSERT_TRUE(ribbon->SetActiveCategory(vocabulary));
            ASSERT_TRUE(frame->SwitchView(CMainFrame::kVocabularyViewId));
            theApp.g_strActiveView = u"CWordManagementView"_s;
        }
        frame->OnCommand(ID_SHOW_RIBBON); // folded down to its tabs
        ASSERT_TRUE(ribbon->ArePanelsHidden());
        const int before = ribbon->GetActiveCategory();
        QSignalSpy changes(ribbon, &CRibbonBar::categoryChanged);
        theApp.g_strMediaStarted = u"true"_s; // no talk is still being confirmed

        const QString talk = theApp.g_strPlaylistFolder + u"talk3.mp4"_s;
        frame->PlayTalkFile(talk);
        EXPECT_EQ(theApp.g_strCurMediaPath, talk);
        EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kTranscriptViewId);
        EXPECT_EQ(ribbon->GetActiveCategory(), c.active);
        EXPECT_EQ(ribbon->GetActiveCategory(), before);
        EXPECT_EQ(ribbon->IsCategoryVisible(vocabulary), c.shown);
        EXPECT_EQ(ribbon->ArePanelsHidden(), !c.unfolded);
        EXPECT_EQ(theApp.g_nLinesPerView, c.unfolded ? lines : lines + 3);
        EXPECT_EQ(changes.size(), 0) << "the category was already the active one";
        if (!c.unfolded)
            frame->OnCommand(ID_SHOW_RIBBON);
    }
    frame->MainPlayer().Stop();
}

// ---- Bilingual list ----------------------------------------------------------------------

class BilingualList : public FrameOnFolder
{
protected:
    // The character position of `text`'s first occurrence, as the list view shows it.
    QPoint PointOf(int position) const
    {
        CTranscriptEdit* edit = List()->TextControl();
        QTextCursor cursor(edit->document());
        cursor.setPosition(position);
        const QRect r = edit->cursorRect(cursor);
        return r.center() + QPoint(4, 0);
    }
    CDoubleLangFormView* List() const
    {
        return qobject_cast<CDoubleLangFormView*>(frame->ActiveView());
    }
};

TEST_F(BilingualList, FollowsTheSampleLessonLooksUpWordsAndSwitchesBack)
{
    const QString shipped = qEnvironmentVariable("VELMORA_PROGRAM_DIR") + u"/Playlist/"_s;
    for (const QString& file : {u"Lesson01_Weekend.mp4"_s, u"Lesson01_Weekend.script"_s})
        ASSERT_TRUE(QFile::copy(shipped + file, dir.filePath(u"Playlist/"_s + file)));
    theApp.g_arrPlayQueue = {dir.filePath(u"Playlist/Lesson01_Weekend.mp4"_s)};
    theApp.g_nPlayQueueIndex = 0;
    frame->PostStringCommand(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
    ASSERT_TRUE(RunUntil([this] {
        return frame->MainPlayer().GetState() == CVlcPlayer::Playing &&
               theApp.g_strPlayState == u"OnPlay"_s && theApp.g_nSentenceCount > 3;
    }));
    const QFont transcriptFont = frame->MainView()->Edit()->document()->defaultFont();
    const QPalette transcriptPalette = frame->MainView()->Edit()->palette();

    frame->OnDoubleLangView(); // no element carries the command, so code reaches it
    ASSERT_EQ(frame->ActiveViewId(), CDoubleLangFormView::kViewId);
    CDoubleLangFormView* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->ListControl()->isHidden());
    const QString text = list->TextControl()->Text();
    ASSERT_TRUE(text.startsWith(u"1."_s + theApp.ForeignLines[0].trimmed()));
    EXPECT_TRUE(text.contains(u"\n  "_s + theApp.ChineseLines[0].trimmed()));
    EXPECT_TRUE(text.contains(u"\n2."_s + theApp.ForeignLines[1].trimmed()));
    EXPECT_TRUE(list->IsFollowing());

    // Playback moves the current sentence; the list highlights up to its entry.
    const int first = theApp.g_nCurSentence;
    ASSERT_TRUE(RunUntil([&] { return theApp.g_nCurSentence >= std::max(first + 2, 2); }, 30000))
        << theApp.g_nCurSentence;
    Run(300);
    const int sentence = theApp.g_nCurSentence;
    CTranscriptEdit* edit = list->TextControl();
    const int entry = int(text.indexOf(QString::number(sentence + 1) + u"."_s));
    EXPECT_GT(edit->SelEnd(), edit->SelStart());
    EXPECT_EQ(edit->SelEnd(), entry - 1) << "the highlight ends before the current entry";
    EXPECT_EQ(theApp.g_nListViewLine, entry - 1);
    ASSERT_TRUE(frame->grab().save(ScreenPath(u"bilingual-list.png"_s)));

    // A double click on a word looks it up in the word pane.
    // Paused, no change of sentence moves the selection under the double click.
    frame->OnPlayerPause();
    Run(300);
    const QString foreign = theApp.ForeignLines[0];
    theApp.g_strCurWord.clear();
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, PointOf(3));
    ASSERT_TRUE(RunUntil([] { return !theApp.g_strCurWord.isEmpty(); }, 3000));
    EXPECT_TRUE(foreign.contains(theApp.g_strCurWord)) << theApp.g_strCurWord.toStdString();
    EXPECT_TRUE(frame->WordPane()->isVisible());

    // A double click on the blanks before a Chinese line selects nothing to look up.
    theApp.g_strCurWord.clear();
    const int indent = int(text.indexOf(u"\n  "_s)) + 1;
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, PointOf(indent) - QPoint(3, 0));
    Run(600);
    EXPECT_TRUE(theApp.g_strCurWord.isEmpty()) << theApp.g_strCurWord.toStdString();

    // Run again, the command brings the transcript view back in its own format.
    frame->OnDoubleLangView(); // no element carries the command, so code reaches it
    EXPECT_EQ(frame->ActiveViewId(), CMainFrame::kTranscriptViewId);
    EXPECT_EQ(frame->MainView()->Edit()->document()->defaultFont(), transcriptFont);
    EXPECT_EQ(frame->MainView()->Edit()->palette().color(QPalette::Base),
              transcriptPalette.color(QPalette::Base));
    EXPECT_TRUE(frame->MainView()->isVisible());
    EXPECT_FALSE(list->isVisible());
    frame->OnDoubleLangView(); // no element carries the command, so code reaches it
    EXPECT_EQ(frame->ActiveViewId(), CDoubleLangFormView::kViewId);
}

// ---- Online play of a catalogue talk --------------------------------------------------------

TEST_F(FrameOnFolder, ATalkStreamPlaysThroughTheLessonRoadWithItsLesson)
{
    const QString shipped = qEnvironmentVariable("VELMORA_PROGRAM_DIR") + u"/Playlist/"_s;
    const QByteArray video = ReadFile(shipped + u"Lesson01_Weekend.mp4"_s);
    ASSERT_FALSE(video.isEmpty());
    // Only the lesson lies in the talk folder: the talk is not downloaded.
    ASSERT_TRUE(QFile::copy(shipped + u"Lesson01_Weekend.script"_s,
                            theApp.g_strPlaylistFolder + u"Lesson01_Weekend.script"_s));
    CLoopbackServer server;
    auto data = std::make_shared<const std::string>(video.toStdString());
    server.server.Get("/talk/podcast/Weekend/None/Lesson01_Weekend.mp4",
                      [&](const httplib::Request&, httplib::Response& res) {
                          server.ServeSlowly(res, data, 256 * 1024, 0);
                      });
    theApp.g_strTalkStreamHost = QString::fromUtf8(server.Url(""));
    if (theApp.g_strTalkStreamHost.endsWith(u'/'))
        theApp.g_strTalkStreamHost.chop(1);

    CLocalViewTree* tree = frame->PlayListPane()->Tree();
    QTreeWidgetItem* talk = tree->InsertItem(
        u"[1][週末の予定][王さん・山田さん][Lesson01_Weekend.mp4][00:44]"_s, 3);
    tree->setCurrentItem(talk);
    frame->PlayListPane()->OnCommand(CPlayListPane::ID_PLAY_TALK_ONLINE);
    ASSERT_TRUE(RunUntil([this] {
        return frame->MainPlayer().GetState() == CVlcPlayer::Playing &&
               frame->MainPlayer().GetTime() > 500;
    }));
    EXPECT_EQ(theApp.g_strCurMediaPath,
              theApp.g_strTalkStreamHost + u"/talk/podcast/Weekend/None/Lesson01_Weekend.mp4"_s);
    EXPECT_EQ(theApp.g_strCurSubtitlePath,
              theApp.g_strPlaylistFolder + u"Lesson01_Weekend.script"_s);
    EXPECT_GT(theApp.g_nSentenceCount, 3);
    EXPECT_TRUE(frame->MainView()->Edit()->toPlainText().startsWith(theApp.ForeignLines[0]));
    EXPECT_FALSE(server.Hits().empty());
    frame->MainPlayer().Stop();
}

} // namespace
