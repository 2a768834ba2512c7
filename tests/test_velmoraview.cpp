// The transcript view: its layouts, sentence following on a player time set by hand, the caption
// window, the edit menu and the formatting commands, on small lessons loaded through the view.
#include "core/sqlitedb.h"
#include "core/ui/showchndlg.h"
#include "core/velmora.h"
#include "platform/stringcommandsink.h"
#include "platform/windowtimers.h"
#include "playback/playbackclock.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"
#include "res/resource.h"
#include "support/mousegesture.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A player whose time moves only when a test moves it. Tests write `time` directly, while the view
// goes through SetTime(), so `seeks` holds just the jumps the view asked for. Pause() and Play()
// are counted but change neither `time` nor `state`; a test that needs a paused player sets
// `state` itself.
class CFakePlayer : public CPlaybackClock
{
public:
    qint64 GetTime() const override { return time; }
    void SetTime(qint64 ms) override
    {
        time = ms;
        seeks.push_back(ms);
    }
    void Pause() override { ++pauses; }
    void Play() override { ++plays; }
    int GetState() const override { return state; }

    qint64 time = 0;
    int state = -1;
    std::vector<qint64> seeks;
    int pauses = 0;
    int plays = 0;
};

// Keeps the posted command words in order and drops the second argument, so a test can compare the
// whole sequence, such as a pause followed by a play. Nothing carries the commands out: a test
// that posts a pause must set the play state by itself.
class CRecordingSink : public CStringCommandSink
{
public:
    void PostStringCommand(const QString& command, const QString&) override { commands << command; }
    QStringList commands;
};

// One sentence of a lesson, its times in milliseconds. Following counts both ends as inside the
// sentence. Most foreign texts end in a line feed, as that is what parts the sentences in the
// loaded transcript.
struct Row
{
    int start;
    int end;
    QString foreign;
    QString chinese;
};

// The fixture drives the view along its real path: rows go into a database file, LoadSubtitles()
// reads them into the tables of theApp, the position timer measures them, and FollowPlayback()
// picks a sentence by the player's time. theApp outlives every test, so what one test changes
// there must be put back before the next.
class View : public ::testing::Test
{
protected:
    // Sets the shared state that the tests read or change, before the view exists. The play state
    // must be "OnPlay", because the position timer waits for playback and Load() expects it to
    // have finished.
    void SetUp() override
    {
        theApp.ApplyStartupDefaults();
        theApp.ResetSentenceTable();
        theApp.g_strMediaStarted = u"true"_s;
        theApp.g_strPlayState = u"OnPlay"_s;
        theApp.g_bSubtitleLoaded = 1;
        theApp.g_strSkipSilence.clear();
        theApp.g_strClickToRead.clear();
        theApp.g_nRepeatCount = 0;
        theApp.g_strShowChinese.clear();
        theApp.g_strTranscriptLoaded.clear();
        theApp.g_strTranscriptViewReady.clear();
        theApp.g_nTextColor = MakeColorRef(0, 0, 0);
        theApp.g_nTextBackColor = MakeColorRef(255, 255, 255);
        theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
        theApp.g_nSubtitleFontSize = 14;
        theApp.m_pCommandSink = &sink;
        // The view's timers run on the manual clock, so they fire only inside clock.Advance() and
        // a test decides exactly how much time passes.
        view = std::make_unique<CVelmoraView>(nullptr, nullptr, &clock);
        view->SetPlayer(&player);
        view->resize(640, 400);
        view->show();
    }
    // The view goes first, while the clock, the player and the sink it works with are still alive.
    // The sink is a member of the fixture, so theApp must not keep its pointer past the test.
    void TearDown() override
    {
        view.reset();
        theApp.m_pCommandSink = nullptr;
    }

    // Loads the rows as a lesson database through the view, and lets the position timer run
    // at the first tick of playback.
    void Load(const std::vector<Row>& rows)
    {
        // A fresh file name for each load: a test may load several lessons, and "create table"
        // would fail on a file that already holds the table.
        const QString path = dir.path() + u"/lesson%1.script"_s.arg(++lessons);
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
        // The position and length columns are filled with zeros. The view measures them itself
        // from the texts when the position timer ticks, so a test that reads fgnstartpos depends
        // on that tick having happened.
        ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                            u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt)"_s));
        CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"_s);
        for (size_t i = 0; i < rows.size(); ++i) {
            insert.Bind(1, qint64(i));
            insert.Bind(2, qint64(rows[i].start));
            insert.Bind(3, qint64(rows[i].end));
            insert.Bind(4, rows[i].foreign);
            insert.Bind(5, rows[i].chinese);
            ASSERT_TRUE(insert.Run());
            // A stepped SQLite statement has to be reset before it takes the values of the next
            // row.
            insert.Reset();
        }
        db.Close();
        theApp.g_strCurSubtitlePath = path;
        ASSERT_TRUE(view->LoadSubtitles().Ok());
        view->StartFollowing();
        // One tick is enough while the play state is "OnPlay": the timer measures the sentences,
        // applies the chosen layout and stops. If an ASSERT fails in here, only Load() is left;
        // the calling test runs on with a half-loaded lesson.
        clock.Advance(500);
        ASSERT_FALSE(view->Timers().IsRunning(CVelmoraView::kPositionTimer));
    }

    // Three sentences, the second of them taller than the view, its playing begun.
    void LoadTallSentence()
    {
        // The layout and the size are set before Load(), since the position timer applies the
        // stored layout at its first tick. Twelve clauses in each language at size 48 wrap to more
        // lines than a view 400 pixels high can show.
        theApp.g_strTranscriptLayout = u"engchn"_s;
        theApp.g_nSubtitleFontSize = 48;
        QString foreign;
        QString chinese;
        for (int i = 0; i < 12; ++i) {
            foreign += u"長い文の%1番目の部分です、"_s.arg(i);
            chinese += u"长句子的第%1部分，"_s.arg(i);
        }
        Load({{0, 1000, u"短い文です。\n"_s, u"短句。"_s},
              {2000, 12000, foreign + u"終わり。\n"_s, chinese + u"结束。"_s},
              {13000, 14000, u"次の文です。\n"_s, u"下一句。"_s}});
        // Starting from sentence 0 makes this a change of sentence, so sentence 1 is newly
        // selected and its scrolling begins from here.
        ASSERT_EQ(FollowAt(2100, 0), 1);
    }

    // The selected text: the learner's, or the current sentence's highlight while they have
    // selected nothing.
    QString Selected() const { return view->Edit()->SelectedText(); }
    // Cut from Text(), which has line feeds between the lines, so the result can be compared with
    // a row's foreign text as it stands.
    QString Highlighted() const
    {
        CTranscriptEdit* edit = view->Edit();
        return edit->Text().mid(edit->HighlightStart(),
                                edit->HighlightEnd() - edit->HighlightStart());
    }
    // A point in the left part of the character at `position`, and in the right part.
    QPoint LeftOf(int position) const
    {
        CTranscriptEdit* edit = view->Edit();
        // Two pixels in from the character's left edge and half a line down, so that the point
        // lies inside the glyph's cell and not on the border with its neighbour or with the line
        // above.
        return edit->PosFromChar(position) + QPoint(2, view->GetLineHeight() / 2);
    }
    QPoint RightOf(int position) const
    {
        // The right edge is taken from where the next character begins. That holds only if the
        // next character stands on the same line; for the last one before a wrap, x would come
        // from the start of the following line.
        return QPoint(view->Edit()->PosFromChar(position + 1).x() - 2, LeftOf(position).y());
    }
    // A command of the edit menu, chosen as the learner chooses it.
    void ChooseFromEditMenu(int id)
    {
        // Registers the menu before it is opened, which the view asks for besides a loaded
        // subtitle. Only top-level entries are searched, by the command id in their data, so a
        // command inside a submenu cannot be chosen with this helper.
        CVelmoraView::RegisterEditMenu();
        view->OnContextMenu(view->mapToGlobal(QPoint(20, 20)));
        QMenu* menu = view->EditMenu();
        ASSERT_TRUE(menu->isVisible());
        for (QAction* action : menu->actions())
            if (action->data().toInt() == id)
                action->trigger();
        // trigger() runs the command without closing the popup, so it is hidden by hand and the
        // next call can open it again.
        menu->hide();
    }

    // One following step at player time `t`, with `cur` as the current sentence before it.
    int FollowAt(qint64 t, int cur)
    {
        // Calls the step directly instead of through the timer. `cur` matters as much as the time:
        // in a gap between sentences the current one is kept, so a test shows that only by
        // choosing a `cur` it can recognise afterwards.
        theApp.g_nCurSentence = cur;
        player.time = t;
        view->FollowPlayback();
        return theApp.g_nCurSentence;
    }

    QTemporaryDir dir;
    int lessons = 0;
    CManualClock clock;
    CFakePlayer player;
    CRecordingSink sink;
    // Declared last, so that even without TearDown() it would be destroyed before the clock, the
    // player and the sink above it.
    std::unique_ptr<CVelmoraView> view;
};

// s3 overlaps s2; s4 follows a long silence.
const std::vector<Row> kTimed = {
    {5000, 7000, u"一つ目の文です。\n"_s, u"第一句。"_s},
    {8000, 9000, u"二つ目の文です。\n"_s, u"第二句。"_s},
    {10000, 12000, u"三つ目の文です。\n"_s, u"第三句。"_s},
    {11500, 20000, u"四つ目の文です。\n"_s, u"A"_s},
    {30000, 32000, u"五つ目の文です。\n"_s, u"好\n"_s},
};

// ---- Layouts ------------------------------------------------------------------------------------

TEST_F(View, EachLayoutShowsItsText)
{
    Load({{0, 1000, u"ab\n"_s, u"甲"_s}, {1000, 2000, u"Cd\n"_s, u"乙"_s}});
    EXPECT_EQ(view->Edit()->Text(), u"ab\nCd"_s); // as loaded: the last line feed goes

    view->OnScriptLayout();
    EXPECT_EQ(view->Edit()->Text(), u"ab\nCd\n"_s);
    EXPECT_TRUE(view->Edit()->Wraps());

    // The paragraph layout puts four spaces in front and turns each sentence's line feed into a
    // space. Every position therefore moves by 4: "Cd" starts at 3 in "ab\nCd" and at 3 + 4 = 7
    // here.
    view->OnParaLayout();
    EXPECT_EQ(view->Edit()->Text(), u"    ab Cd "_s);
    EXPECT_TRUE(view->Edit()->Wraps());
    EXPECT_EQ(theApp.g_nLineExtraOffset[0], 4);
    EXPECT_EQ(theApp.g_nLineExtraOffset[1], 4);

    // Each sentence's own line feed becomes a space and a new break follows it, so a foreign line
    // is as long as its stored text. The extra offset has to return to 0, or positions would still
    // carry the paragraph indent.
    view->OnBilingualLayout();
    EXPECT_EQ(view->Edit()->Text(), u"ab \n甲\nCd \n乙\n"_s);
    EXPECT_TRUE(view->Edit()->Wraps());
    EXPECT_EQ(theApp.g_nLineExtraOffset[1], 0);
}

TEST_F(View, ParagraphsBreakAfterTwentySentencesAtACapital)
{
    struct Case
    {
        const char* what;
        QString first; // text of every sentence but the numbers
        int sentences;
        std::vector<std::pair<int, int>> shifts; // sentence, shift
        int paragraphs;
        QString holds;
    };
    // A new paragraph adds a line feed and four spaces, so the shift grows by 5: 4, then 9, then
    // 14. With 45 sentences the paragraphs begin at sentences 0, 20 and 41, so the first holds 20
    // and the second 21. Text without capital letters never breaks, even with 30 sentences.
    const Case cases[] = {
        {"capitals", u"Word"_s, 21, {{0, 4}, {19, 4}, {20, 9}}, 2, u"Word19 \n    Word20 "_s},
        {"capitals, 45 sentences",
         u"Word"_s,
         45,
         {{20, 9}, {40, 9}, {41, 14}},
         3,
         u"Word40 \n    Word41 "_s},
        {"Japanese only", u"言葉"_s, 30, {{0, 4}, {29, 4}}, 1, u"言葉28 言葉29 "_s},
    };
    for (const Case& c : cases) {
        // The tables are filled directly, without a database, and the last case's sentences must
        // go first or the new ones would be added behind them.
        theApp.ResetSentenceTable();
        for (int i = 0; i < c.sentences; ++i) {
            theApp.ForeignLines << c.first + QString::number(i) + u'\n';
            theApp.ChineseLines << QString();
        }
        theApp.g_nSentenceCount = c.sentences;
        // No timer runs in this test, so the positions are measured by hand. They must exist
        // before the check below, which adds the shift to them.
        view->MeasureSentencePositions();
        view->OnParaLayout();
        const QString text = view->Edit()->Text();
        EXPECT_EQ(text.count(u'\n') + 1, c.paragraphs) << c.what;
        for (const auto& [sentence, shift] : c.shifts) {
            EXPECT_EQ(theApp.g_nLineExtraOffset[size_t(sentence)], shift) << c.what << sentence;
            // The recorded start counts in the one-line-per-sentence text, and the shift carries
            // it over to the paragraphs. For Word20 that is 10 × 6 + 10 × 7 = 130, plus 9 gives
            // 139. The length includes the line feed, which shows here as a space.
            const SentenceRecord& r = theApp.SentenceRecords[size_t(sentence)];
            EXPECT_EQ(text.mid(r.fgnstartpos + shift, r.fgntxtlen),
                      c.first + QString::number(sentence) + u' ')
                << c.what << sentence;
        }
        EXPECT_TRUE(text.startsWith(u"    "_s + c.first + u'0')) << c.what;
        EXPECT_TRUE(text.contains(c.holds)) << c.what;
    }
}

TEST_F(View, BilingualLayoutPairsOnlySentencesWithBothTexts)
{
    // Ten foreign lines against eight translations: the last two sentences have no partner, so the
    // bilingual text stops after eight pairs.
    for (int i = 0; i < 10; ++i)
        theApp.ForeignLines << u"f%1\n"_s.arg(i);
    for (int i = 0; i < 8; ++i)
        theApp.ChineseLines << u"c%1\n"_s.arg(i);
    theApp.g_nSentenceCount = 10;
    theApp.g_nCurSentence = 3;
    view->OnBilingualLayout();
    EXPECT_EQ(view->Edit()->LineCount(), 17); // 16 lines and the empty one after the last break
    EXPECT_EQ(view->Edit()->LineLength(15), 3);
    // The current sentence is re-selected on both its lines.
    EXPECT_EQ(view->m_nSelStart, view->Edit()->LineIndex(6));
    EXPECT_EQ(Selected(), u"f3 \u2029c3 "_s);
}

TEST_F(View, LayoutWithoutACurrentSentenceSelectsNothing)
{
    Load(kTimed);
    // No sentence at all, the index just past the five of this lesson, and one far beyond. The
    // layout commands look up the current sentence's position, so an index outside the lesson must
    // lead to an empty selection.
    for (int cur : {-1, 5, 2999}) {
        theApp.g_nCurSentence = cur;
        for (int id : {ID_SCRIPT_SCRIPT, ID_SCRIPT_PARA, ID_SCRIPT_DOUBLE}) {
            view->OnCommand(id);
            EXPECT_EQ(Selected(), QString()) << cur << " " << id;
        }
    }
}

TEST_F(View, PositionTimerWaitsForPlaybackThenAppliesTheLayout)
{
    // Load() cannot be used here, since it expects the position timer to be done after one tick.
    // The database is written by hand and the lesson is loaded while paused.
    theApp.g_strPlayState = u"OnPause"_s;
    theApp.g_strTranscriptLayout = u"para"_s;
    const QString path = dir.path() + u"/paused.script"_s;
    {
        // The inner scope closes the database before the view opens the same file.
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                            u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt);"
                            u"insert into tablename values(0,0,1,0,0,0,0,'ab\n','');"
                            u"insert into tablename values(1,1,2,0,0,0,0,'cd\n','')"_s));
    }
    theApp.g_strCurSubtitlePath = path;
    ASSERT_TRUE(view->LoadSubtitles().Ok());
    // Four times as long as a playing lesson needs. The positions are still the zeros from the
    // database and the text is still the plain one, although "para" has been chosen.
    clock.Advance(2000);
    EXPECT_TRUE(view->Timers().IsRunning(CVelmoraView::kPositionTimer));
    EXPECT_EQ(theApp.SentenceRecords[1].fgnstartpos, 0);
    EXPECT_EQ(view->Edit()->Text(), u"ab\ncd"_s);

    theApp.g_strPlayState = u"OnPlay"_s;
    clock.Advance(500);
    EXPECT_FALSE(view->Timers().IsRunning(CVelmoraView::kPositionTimer));
    // "ab" and its line feed take three characters, so the second sentence starts at 3. Its length
    // of 3 counts its own line feed, which the loaded text leaves off at the very end.
    EXPECT_EQ(theApp.SentenceRecords[1].fgnstartpos, 3);
    EXPECT_EQ(theApp.SentenceRecords[1].fgntxtlen, 3);
    EXPECT_EQ(view->Edit()->Text(), u"    ab cd "_s);
}

// ---- Following ----------------------------------------------------------------------------------

TEST_F(View, FollowingPicksTheSentenceThatHoldsThePlayerTime)
{
    Load(kTimed);
    struct Case
    {
        const char* what;
        int offset;
        int cur;
        qint64 t;
        int expected;
    };
    // The offset is added to both ends of a sentence. With +2000, time 10000 is 8000 in the
    // lesson, the start of sentence 1, while 5000 is 3000, before the first. With -400, time 11600
    // is 12000, still the inclusive end of sentence 2; at 11601 that has ended and only the
    // overlapping sentence 3 is left.
    const Case cases[] = {
        {"before the first", 0, 0, 0, 0},
        {"start of the first", 0, 0, 5000, 0},
        {"end of the second", 0, 0, 9000, 1},
        {"gap keeps the current", 0, 1, 9500, 1},
        {"overlap: the earlier wins", 0, 0, 11600, 2},
        {"inside the last", 0, 0, 31000, 4},
        {"after the last", 0, 4, 40000, 4},
        {"offset +2000, shifted start", 2000, 4, 10000, 1},
        {"offset +2000, shifted end", 2000, 4, 9000, 0},
        {"offset +2000, unshifted start is a gap", 2000, 4, 5000, 4},
        {"offset -400, from", -400, 4, 9600, 2},
        {"offset -400, before", -400, 4, 9599, 4},
        {"offset -400, to", -400, 4, 11600, 2},
        {"offset -400, after", -400, 4, 11601, 3},
    };
    for (const Case& c : cases) {
        theApp.SubtitleTimeOffset = c.offset;
        EXPECT_EQ(FollowAt(c.t, c.cur), c.expected) << c.what;
        const Row& row = kTimed[size_t(c.expected)];
        // In a gap the index stays but nothing is selected anew, so the selection is checked only
        // where the time really lies inside the expected sentence.
        if (row.start + c.offset <= c.t && c.t <= row.end + c.offset) {
            // Sentence i is line i; the highlight is that line (the last one without a break).
            if (view->Edit()->LineFromChar(view->m_nSelStart) != c.expected ||
                Selected().startsWith(kTimed[size_t(c.expected)].foreign.chopped(1)) == false)
                ADD_FAILURE() << c.what << ": " << Selected().toStdString();
        }
    }
    // Silence skipping is off, so none of the gaps above may move the player.
    EXPECT_TRUE(player.seeks.empty());
}

// The first sentence is selected and scrolled to once, as every other one: the learner's own
// selection and scrolling while it plays stay; the next lesson's first is selected again.
TEST_F(View, FollowingSelectsTheFirstSentenceOnce)
{
    // The first sentence lasts from 0 to 9000 and the second begins at 11000. Sixty lines make the
    // text far longer than the view, so there is room to scroll away from the top.
    std::vector<Row> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({i == 0 ? 0 : 10000 + i * 1000, i == 0 ? 9000 : 10000 + i * 1000 + 900,
                        u"文%1です。\n"_s.arg(i), u"句%1。"_s.arg(i)});
    // The second round shows that "once" is counted per lesson: the selection the first round
    // ended with must not stop the new lesson's first sentence from being selected.
    for (int lesson = 0; lesson < 2; ++lesson) {
        SCOPED_TRACE(lesson);
        Load(rows);
        EXPECT_EQ(FollowAt(1000, 0), 0);
        EXPECT_TRUE(Selected().startsWith(u"文0です。"_s)) << Selected().toStdString();
        // The learner selects a word further down and scrolls to it.
        view->Edit()->SetSel(view->Edit()->LineIndex(40), view->Edit()->LineIndex(40) + 3);
        QScrollBar* bar = view->Edit()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Ten steps from 1000 to 1900, all inside sentence 0 and with 0 already current. A step
        // that selected or scrolled again without a change of sentence would undo what the learner
        // did.
        for (int tick = 0; tick < 10; ++tick)
            EXPECT_EQ(FollowAt(1000 + tick * 100, 0), 0);
        EXPECT_EQ(Selected().toStdString(), "文40");
        EXPECT_EQ(bar->value(), bar->maximum());
        // The next sentence is followed again; the learner's word stays selected.
        EXPECT_EQ(FollowAt(11000, 0), 1);
        // The highlight and the learner's selection are separate: the highlight moves to the new
        // sentence, and the selected word stays where it is.
        EXPECT_TRUE(Highlighted().startsWith(u"文1です。"_s)) << Highlighted().toStdString();
        EXPECT_EQ(Selected().toStdString(), "文40");
    }
}

const std::vector<Row> kWeekend = {
    {0, 3000, u"来週の週末に何をしますか。\n"_s, u"下周末做什么？"_s},
    {3000, 6000, u"土曜日は友達と映画を見に行きます。\n"_s, u"星期六和朋友去看电影。"_s},
    {6000, 9000, u"日曜日は家で休みます。\n"_s, u"星期天在家休息。"_s},
};

// A word the learner selects, by a double click or a drag, in the current sentence or another,
// paused, playing, or where a clicked sentence stopped: it stays selected while following goes
// on, into the next sentence too, and it is what the look-up takes.
TEST_F(View, ALearnersWordStaysSelectedAndIsWhatTheLookUpTakes)
{
    enum class Mode { Paused, Playing, ClickedSentenceStopped };
    for (const Mode mode : {Mode::Paused, Mode::Playing, Mode::ClickedSentenceStopped}) {
        for (const bool drag : {false, true}) {
            for (const auto& [sentence, word] :
                 {std::pair{1, u"映画"_s}, std::pair{0, u"週末"_s}}) {
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << (drag ? " drag" : "")
                                                << " sentence " << sentence);
                // Every combination runs in the same view, so the click mode, play state and
                // player state left by the last one are put back before the lesson is loaded
                // again.
                theApp.g_strClickToRead.clear();
                theApp.g_strPlayState = u"OnPlay"_s;
                player.state = CPlaybackClock::kPlaying;
                Load(kWeekend);
                ASSERT_EQ(FollowAt(4000, 0), 1);
                ASSERT_EQ(Highlighted(), kWeekend[1].foreign);
                // Any value other than kPlaying stands for a player that is not running.
                const int paused = CPlaybackClock::kPlaying + 1;
                if (mode == Mode::Paused) {
                    theApp.g_strPlayState = u"OnPause"_s;
                    player.state = paused;
                } else if (mode == Mode::ClickedSentenceStopped) {
                    // The play state stays "OnPlay" where a clicked sentence paused the player.
                    theApp.g_strClickToRead = u"true"_s;
                    theApp.g_strClickMode = u"Pause"_s;
                    // A clicked sentence in "Pause" mode is held by its index. The time is 6000,
                    // the end of sentence 1, where the player stops.
                    view->m_nHoverSentence = 1;
                    player.time = 6000;
                    player.state = paused;
                }
                // No layout shift is added. The highlight just checked equals the stored text with
                // its line feed, which the paragraph and bilingual layouts would show as a space,
                // so the measured start is also the position in the view.
                const int start = theApp.SentenceRecords[size_t(sentence)].fgnstartpos +
                                  int(kWeekend[size_t(sentence)].foreign.indexOf(word));
                QWidget* viewport = view->Edit()->viewport();
                // The drag runs from the left part of the first character to the right part of the
                // last, so both are covered whole. The double click lands inside the first
                // character and leaves it to the editor to find the word's ends.
                if (drag)
                    DragAcross(viewport, LeftOf(start), RightOf(start + int(word.size()) - 1));
                else
                    DoubleClickAt(viewport, RightOf(start));
                EXPECT_EQ(Selected(), word);

                // Following goes on in the same sentence, then in the next one.
                player.time = 4500;
                // A full second of timer ticks at an unchanged player time, enough for many
                // following steps that could disturb the selection.
                clock.Advance(1000);
                EXPECT_EQ(Selected(), word);
                // Only a running player reaches the next sentence. At 7000 sentence 2 holds the
                // time, and one tick of 100 ms is enough to move the highlight there.
                if (mode == Mode::Playing) {
                    player.time = 7000;
                    clock.Advance(100);
                    EXPECT_EQ(theApp.g_nCurSentence, 2);
                    // Trimmed on both sides, since the last sentence of the loaded text has lost
                    // its line feed.
                    EXPECT_EQ(Highlighted().trimmed(), kWeekend[2].foreign.trimmed());
                    EXPECT_EQ(Selected(), word);
                }
                // Cleared first, so the word can only have come from this look-up and not from an
                // earlier combination.
                theApp.g_strCurWord.clear();
                ChooseFromEditMenu(ID_LOOKUP_LOCAL_DICT);
                EXPECT_EQ(theApp.g_strCurWord, word);
            }
        }
    }
}

// With nothing selected the look-up takes the current sentence, its highlight; a click that
// selects nothing leaves nothing to look up until following moves on.
TEST_F(View, WithNothingSelectedTheLookUpTakesTheCurrentSentence)
{
    Load(kWeekend);
    ASSERT_EQ(FollowAt(4000, 0), 1);
    ChooseFromEditMenu(ID_LOOKUP_LOCAL_DICT);
    // The highlight ends in a line feed, and the look-up takes the text without it.
    EXPECT_EQ(theApp.g_strCurWord, kWeekend[1].foreign.trimmed());

    // A press and release at one point, two characters into the current sentence: a plain click
    // that places the cursor and selects nothing.
    const QPoint inside = LeftOf(theApp.SentenceRecords[1].fgnstartpos + 2);
    SendMouse(view->Edit()->viewport(), QEvent::MouseButtonPress, inside, Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(view->Edit()->viewport(), QEvent::MouseButtonRelease, inside, Qt::LeftButton,
              Qt::NoButton);
    theApp.g_strCurWord.clear();
    theApp.g_strTimedMessageText.clear();
    // A step within the same sentence does not bring the highlight back. The look-up therefore
    // finds nothing, asks for a word with a message and leaves g_strCurWord empty.
    FollowAt(4500, 1);
    ChooseFromEditMenu(ID_LOOKUP_LOCAL_DICT);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"请选择要查询的词汇。"_s);
    EXPECT_EQ(theApp.g_strCurWord, QString());

    // Entering sentence 2 highlights it, and from then on the look-up has a text to take again.
    EXPECT_EQ(FollowAt(7000, 1), 2);
    ChooseFromEditMenu(ID_LOOKUP_LOCAL_DICT);
    EXPECT_EQ(theApp.g_strCurWord, kWeekend[2].foreign.trimmed());
}

// Right after a change of layout the current sentence is in view, at the largest size too: the
// new text starts at its top, and following scrolls only when the sentence changes.
TEST_F(View, ANewLayoutShowsTheCurrentSentenceAtOnce)
{
    theApp.g_nSubtitleFontSize = 48;
    view->resize(1200, 700);
    std::vector<Row> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({i * 1000, i * 1000 + 900, u"第%1の文はここで少し長く続きます。\n"_s.arg(i),
                        u"第%1句。"_s.arg(i)});
    Load(rows);
    // Sentence 25 lies well below the first screen at this size, so a layout that left the new
    // text at its top would not show it.
    ASSERT_EQ(FollowAt(25000 + 100, 24), 25);
    CTranscriptEdit* edit = view->Edit();
    for (int id : {ID_SCRIPT_PARA, ID_SCRIPT_DOUBLE, ID_SCRIPT_SCRIPT}) {
        view->OnCommand(id);
        // Read again for each layout, because the indent or the translation lines move the
        // sentence to other positions.
        const int start = edit->HighlightStart();
        const int end = edit->HighlightEnd();
        ASSERT_TRUE(Highlighted().startsWith(u"第25の"_s)) << id;
        // The sentence fits if its first line is not above the top and the lower edge of its last
        // character's line is not below the bottom. `end` is one past the last character, hence
        // end - 1.
        const QPoint first = edit->PosFromChar(start);
        EXPECT_GE(first.y(), 0) << id;
        EXPECT_LE(edit->PosFromChar(end - 1).y() + view->GetLineHeight(),
                  edit->viewport()->height())
            << id << " its last line";
    }
}

// At the largest size in the bilingual layout a sentence taller than the view is scrolled
// through as it plays: its first line at its start, its last line before the next sentence.
TEST_F(View, ASentenceTallerThanTheViewIsScrolledThroughAsItPlays)
{
    LoadTallSentence();
    const int start = view->m_nSelStart; // the sentence's range, as selected
    const int end = view->m_nSelEnd;
    CTranscriptEdit* edit = view->Edit();
    const int step = view->GetLineHeight();
    const int room = edit->viewport()->height();
    // A precondition of the test: with a smaller font or a larger view the sentence would fit, and
    // the checks below would pass without any scrolling.
    ASSERT_GT(edit->PosFromChar(end - 1).y() + step - edit->PosFromChar(start).y(), room)
        << "the sentence is taller than the view";
    EXPECT_GE(edit->PosFromChar(start).y(), 0) << "from its first line";
    // Steps of 100 ms, as in playback. The scrolling depends on how far the time has come since
    // the last step, so the sentence has to be walked through and not jumped over.
    for (qint64 t = 2200; t < 12000; t += 100)
        FollowAt(t, 1);
    EXPECT_LE(edit->PosFromChar(end - 1).y() + step, room) << "its last line shows";
    EXPECT_EQ(FollowAt(13100, 1), 2);
}

// While the tall sentence plays on, the learner's scrolling stays: following moves the view on
// only by as far as the sentence's time has, and not at all while paused.
TEST_F(View, ALearnersScrollingOfATallSentenceStaysWhileItPlays)
{
    LoadTallSentence();
    CTranscriptEdit* edit = view->Edit();
    for (qint64 t = 2200; t <= 7000; t += 100)
        FollowAt(t, 1);
    // The line reached by 7000, about half way through the sentence. It is compared below with the
    // line reached after the learner has scrolled back to the top.
    const int followed = edit->FirstVisibleLine();
    ASSERT_GT(followed, 1) << "well into the sentence";

    edit->verticalScrollBar()->setValue(0);
    FollowAt(7000, 1);
    EXPECT_EQ(edit->FirstVisibleLine(), 0) << "the same time: nothing to move on by";
    // One step of 5000 ms. If the view were placed by the time alone, 12000 would show the end of
    // the sentence, further down than at 7000. It ends up above that line, so it moved on from the
    // top, where the learner had put it.
    FollowAt(12000, 1);
    const int moved = edit->FirstVisibleLine();
    EXPECT_GT(moved, 0) << "on as the time goes on";
    EXPECT_LT(moved, followed) << "from where the learner left it";

    player.state = CPlaybackClock::kPlaying + 1;
    edit->verticalScrollBar()->setValue(0);
    FollowAt(12000, 1);
    EXPECT_EQ(edit->FirstVisibleLine(), 0) << "paused";
}

TEST_F(View, SilenceSkippingSeeksToOneSecondBeforeTheNextStart)
{
    Load(kTimed);
    theApp.g_strSkipSilence = u"true"_s;
    struct Case
    {
        const char* what;
        int offset;
        int cur;
        qint64 t;
        std::vector<qint64> seeks;
    };
    // A seek goes to the next start plus the offset, less 1000, and only if the gap is over 3000
    // and under 600000. At 1999 the start at 5000 is 3001 away, so the seek is to 4000. With
    // offset 594999 the first start is 599999, which gives 598999. With +2000 sentence 3 lasts
    // until 22000, so 21000 does not seek and 22001 goes to 32000 - 1000.
    const Case cases[] = {
        {"before the first", 0, 0, 0, {4000}},
        {"gap of exactly 3000", 0, 0, 2000, {}},
        {"gap of 3001", 0, 0, 1999, {4000}},
        {"gap of exactly 600000", 595000, 0, 0, {}},
        {"gap of 599999", 594999, 0, 0, {598999}},
        {"after sentence 3, offset +2000", 2000, 3, 22001, {31000}},
        {"sentence 3 still spoken, offset +2000", 2000, 3, 21000, {}},
        {"short gap", 0, 0, 7500, {}},
        {"after the last", 0, 4, 40000, {}},
        {"no sentence before the first", 0, -1, 0, {}},
    };
    for (const Case& c : cases) {
        player.seeks.clear();
        theApp.SubtitleTimeOffset = c.offset;
        FollowAt(c.t, c.cur);
        EXPECT_EQ(player.seeks, c.seeks) << c.what;
    }
    // The same time and sentence as the first case, which did seek; now only the setting is
    // different.
    theApp.g_strSkipSilence.clear();
    player.seeks.clear();
    FollowAt(0, 0);
    EXPECT_TRUE(player.seeks.empty());
}

TEST_F(View, ClickToReadAndRepeatHoldFollowingToTheirSentences)
{
    Load(kTimed);
    theApp.g_strClickToRead = u"true"_s;
    theApp.g_strClickMode = u"Pause"_s;
    // In "Pause" mode only the clicked sentence can become current. At 10500 sentence 2 is being
    // spoken, yet the current one stays 4; at 8500 sentence 1 is taken. In "Continue" mode the
    // same 10500 gives sentence 2.
    view->m_nHoverSentence = 1;
    EXPECT_EQ(FollowAt(10500, 4), 4);
    EXPECT_EQ(FollowAt(8500, 4), 1);
    theApp.g_strClickMode = u"Continue"_s;
    EXPECT_EQ(FollowAt(10500, 1), 2);
    theApp.g_strClickToRead.clear();

    // The repeat loop: past its end the player goes back to its start, once per pass.
    theApp.g_nRepeatCount = 2;
    // The loop covers sentences 0 and 1, from 5000 to 9000. While it counts, a time in sentence 2
    // does not move the current sentence on.
    theApp.g_nRepeatStart = 5000;
    theApp.g_nRepeatEnd = 9000;
    view->m_nRepeatFirst = 0;
    view->m_nRepeatLast = 1;
    EXPECT_EQ(FollowAt(10500, 1), 1);
    theApp.g_nCurSentence = 1;
    // One millisecond past the loop's end. The way back is made by the timer: the direct step
    // above, also past the end, left no seek behind. One pass pauses, seeks to 5000, plays, lowers
    // the count from 2 to 1 and makes sentence 0 current.
    player.time = 9001;
    clock.Advance(100);
    EXPECT_EQ(player.pauses, 1);
    EXPECT_EQ(player.plays, 1);
    EXPECT_EQ(player.seeks, std::vector<qint64>{5000});
    EXPECT_EQ(theApp.g_nRepeatCount, 1);
    EXPECT_EQ(theApp.g_nCurSentence, 0);

    // Paused, the timer does nothing.
    theApp.g_strPlayState = u"OnPause"_s;
    // Past the end again, but with the play state at "OnPause" the ticks must not use up another
    // pass.
    player.time = 9500;
    clock.Advance(300);
    EXPECT_EQ(theApp.g_nRepeatCount, 1);
}

TEST_F(View, TextsWithLineBreaksAndBlankSentencesKeepOneLineEach)
{
    // Inner line feeds, a carriage return, a Unicode line separator, empty texts and texts of
    // nothing but breaks. Each would add or drop a line of the view, and following relies on
    // sentence i being line i.
    const std::vector<Row> rows = {
        {0, 900, u"一行目\n続き\n"_s, u"第一\n句"_s},
        {1000, 1900, u"二行目\r三\r\n"_s, u"第二句"_s},
        {2000, 2900, u""_s, u""_s},
        {3000, 3900, u"\n\n"_s, u""_s},
        {4000, 4900, u"五行目\u2028です"_s, u"第五句"_s},
        {5000, 5900, u"\n"_s, u""_s},
        {6000, 6900, u" \n"_s, u""_s},
    };
    Load(rows);
    // Inner breaks become a space, breaks at the end shrink to a single line feed, and an empty
    // text becomes a bare line feed. Thus "\n\n" and "" both end up as one empty line, while a
    // lone space is kept.
    EXPECT_EQ(theApp.ForeignLines, (QStringList{u"一行目 続き\n"_s, u"二行目 三\n"_s, u"\n"_s,
                                                u"\n"_s, u"五行目 です\n"_s, u"\n"_s, u" \n"_s}));
    EXPECT_EQ(theApp.ChineseLines[0], u"第一 句"_s);
    EXPECT_EQ(view->Edit()->LineCount(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const qint64 t = rows[size_t(i)].start + 100;
        // The sentence before is passed as the current one, so each step is a real change of
        // sentence. The first has none before it and relies on being selected once per lesson.
        EXPECT_EQ(FollowAt(t, i == 0 ? 0 : i - 1), i) << i;
        EXPECT_EQ(view->m_nSelStart, view->Edit()->LineIndex(i)) << i;
        // Only the line's own length is compared: the selection may also take in the paragraph
        // break, which the last line does not have.
        EXPECT_EQ(Selected().left(view->Edit()->LineLength(i)), theApp.ForeignLines[i].chopped(1))
            << i;
    }
    // The same in the bilingual layout, two lines a sentence.
    view->OnBilingualLayout();
    // Seven sentences on two lines each, and the empty line after the last break: 15. Sentences
    // without a translation keep their second line too.
    EXPECT_EQ(view->Edit()->LineCount(), 2 * int(rows.size()) + 1);
    EXPECT_EQ(FollowAt(rows[4].start + 1, 3), 4);
    EXPECT_EQ(Selected(), u"五行目 です \u2029第五句"_s); // both lines whole
}

TEST_F(View, FollowingScrollsDownOnlyAndKeepsTheSharedLineCount)
{
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({i * 1000, i * 1000 + 900, u"第%1文\n"_s.arg(i), u"第%1句"_s.arg(i)});
    Load(rows);
    const int lines = view->ComputeLinesPerView();
    ASSERT_GT(lines, 6);
    // Line L needs a scroll once L - first > lines - 3; the step is lines - 4.
    FollowAt((lines - 3) * 1000 + 1, 0);
    EXPECT_EQ(view->Edit()->FirstVisibleLine(), 0);
    FollowAt((lines - 2) * 1000 + 1, 0);
    EXPECT_EQ(view->Edit()->FirstVisibleLine(), lines - 4);
    // Back to the start: highlighted, but no scroll upwards.
    FollowAt(1, 5);
    EXPECT_EQ(theApp.g_nCurSentence, 0);
    EXPECT_EQ(view->Edit()->FirstVisibleLine(), lines - 4);
    EXPECT_EQ(Selected(), u"第0文\u2029"_s);

    // Bilingual with 15 lines in view: a scroll once the line is more than 7 below, by 6.
    view->OnBilingualLayout();
    const int height = view->GetLineHeight();
    // Fifteen lines and 8 pixels to spare, plus whatever height the view needs around the
    // viewport. The lines per view follow from the viewport's height, not from the view's.
    view->resize(640, 15 * height + 8 + (view->height() - view->Edit()->viewport()->height()));
    ASSERT_EQ(view->ComputeLinesPerView(), 15);
    FollowAt(3001, 0); // sentence 3: line 6
    EXPECT_EQ(view->Edit()->FirstVisibleLine(), 0);
    FollowAt(4001, 3); // sentence 4: line 8
    EXPECT_EQ(view->Edit()->FirstVisibleLine(), 6);
    EXPECT_EQ(theApp.g_nLinesPerView, 15);
}

TEST_F(View, WheelScrollsTenLinesANotch)
{
    std::vector<Row> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({i * 1000, i * 1000 + 900, u"文%1\n"_s.arg(i), QString()});
    Load(rows);
    // A wheel event straight to the viewport. Qt counts 120 units of angle as one notch, and
    // negative values scroll down.
    auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(10, 10), view->Edit()->viewport()->mapToGlobal(QPoint(10, 10)),
                          QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->Edit()->viewport(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(-120));
    EXPECT_EQ(view->Edit()->FirstVisibleLine(), 10);
    wheel(-120);
    wheel(120);
    EXPECT_EQ(view->Edit()->FirstVisibleLine(), 10);
}

// ---- Caption window and edit menu --------------------------------------------------------------

// The strip along the bottom holds its whole text; the transcript stands above it.
void ExpectStripHoldsItsText(CVelmoraView& view)
{
    CShowChnDlg* caption = view.CaptionWindow();
    QTextEdit* text = caption->RichEdit();
    const QRect strip = caption->geometry();
    // QRect::bottom() is the last row inside the rectangle, so it is compared with the height less
    // one.
    EXPECT_EQ(strip.bottom(), view.height() - 1);
    EXPECT_EQ(strip.width(), view.width());
    EXPECT_GE(strip.height(), CVelmoraView::kCaptionHeight);
    // A document no taller than its viewport needs no scrolling, so none of the text is cut off.
    EXPECT_LE(text->document()->size().height(), text->viewport()->height())
        << text->toPlainText().toStdString();
    EXPECT_LE(text->document()->idealWidth(), text->viewport()->width());
    EXPECT_EQ(view.Edit()->geometry(), QRect(0, 0, view.width(), strip.top()));
}

TEST_F(View, CaptionShowsTheTranslationOverTheBottomEdge)
{
    Load(kTimed);
    // Following has to work before the caption window has been created.
    FollowAt(5000, 0); // no caption window yet: nothing to show
    view->CreateCaptionWindow();
    CShowChnDlg* caption = view->CaptionWindow();
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(caption->isVisible());
    view->OnShowChinese();
    EXPECT_EQ(theApp.g_strShowChinese, u"true"_s);

    EXPECT_EQ(FollowAt(8500, 0), 1);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->RichEdit()->toPlainText(), u"第二句。"_s);
    ExpectStripHoldsItsText(*view);

    // Shorter than two code page 936 bytes hides it; one Chinese character is two.
    EXPECT_EQ(FollowAt(15000, 1), 3);
    // The translation of sentence 3 is "A", a single byte. The transcript then gets the whole view
    // back.
    EXPECT_FALSE(caption->isVisible());
    EXPECT_EQ(view->Edit()->geometry(), view->rect());
    EXPECT_EQ(FollowAt(31000, 3), 4);
    EXPECT_TRUE(caption->isVisible());
    // Its line break is left out: the strip holds one line.
    EXPECT_EQ(caption->RichEdit()->toPlainText(), u"好"_s);

    // The strip and the transcript are laid out again when the view's size changes, not only when
    // a new caption comes.
    view->resize(500, 300);
    ExpectStripHoldsItsText(*view);
    view->OnShowChinese();
    EXPECT_FALSE(caption->isVisible());
    EXPECT_EQ(view->Edit()->geometry(), view->rect());
    // The setting is off again, so a sentence with a long enough translation no longer opens the
    // strip.
    EXPECT_EQ(FollowAt(8500, 0), 1);
    EXPECT_FALSE(caption->isVisible());
}

TEST_F(View, TheNextLessonStartsWithoutTheLastOnesTranslation)
{
    Load(kTimed);
    view->CreateCaptionWindow();
    CShowChnDlg* caption = view->CaptionWindow();
    view->OnShowChinese();
    EXPECT_EQ(FollowAt(8500, 0), 1);
    ASSERT_TRUE(caption->isVisible());

    // A lesson without a transcript, as the lesson road opens one.
    theApp.ResetSentenceTable();
    // With no sentences in the tables, following finds nothing to show at 8500, the time that had
    // a caption a moment ago. The strip must be emptied as well as hidden, or the old translation
    // could return with it.
    view->SetTranscriptText(QString());
    view->StartFollowing();
    player.time = 8500;
    clock.Advance(500);
    EXPECT_FALSE(caption->isVisible());
    EXPECT_EQ(caption->RichEdit()->toPlainText(), QString());
    EXPECT_EQ(view->Edit()->geometry(), view->rect());

    // One with a transcript shows its own lines.
    Load(kTimed);
    EXPECT_EQ(FollowAt(8500, 0), 1);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->RichEdit()->toPlainText(), u"第二句。"_s);
}

TEST_F(View, EditMenuOpensOnlyWhenRegisteredAndASubtitleIsLoaded)
{
    Load(kTimed);
    QMenu* menu = view->EditMenu();
    QStringList items;
    // A submenu is written as its text, ">" and the number of its entries, so one list checks the
    // titles, the order and the sizes.
    for (QAction* a : menu->actions())
        items << (a->menu() ? a->text() + u'>' + QString::number(a->menu()->actions().size())
                            : a->text());
    EXPECT_EQ(items, (QStringList{QString(), u"复读选中句>6"_s, u"在线翻译>3"_s, u"本地词典查词"_s,
                                  u"保存到生词库"_s}));

    const QPoint at = view->mapToGlobal(QPoint(20, 20));
    // Registered but without a subtitle the menu stays shut. The same registration is enough once
    // the subtitle flag is set.
    theApp.g_bSubtitleLoaded = 0;
    CVelmoraView::RegisterEditMenu();
    view->OnContextMenu(at);
    EXPECT_FALSE(menu->isVisible());
    theApp.g_bSubtitleLoaded = 1;
    view->OnContextMenu(at);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(View, LayoutCommandsAreEnabledWithALoadedSubtitleAndCheckTheirWord)
{
    // SetUp() has already set g_bSubtitleLoaded, so the flag alone does not enable the command; a
    // lesson has to be loaded too. Further down, clearing the flag disables it again although the
    // lesson is still there.
    EXPECT_FALSE(view->UpdateCommand(ID_SCRIPT_PARA).enabled);
    Load(kTimed);
    view->OnCommand(ID_SCRIPT_PARA);
    for (const auto& [id, checked] : {std::pair{ID_SCRIPT_SCRIPT, false},
                                      {ID_SCRIPT_PARA, true},
                                      {ID_SCRIPT_DOUBLE, false},
                                      {ID_SHOWCHN, false}}) {
        EXPECT_TRUE(view->UpdateCommand(id).enabled) << id;
        EXPECT_EQ(view->UpdateCommand(id).checked, checked) << id;
    }
    theApp.g_bSubtitleLoaded = 0;
    EXPECT_FALSE(view->UpdateCommand(ID_SHOWCHN).enabled);
    EXPECT_TRUE(view->UpdateCommand(ID_FONT_COLOR).enabled);
}

// ---- Formatting ---------------------------------------------------------------------------------

TEST(PointSizeText, ParsesAndPrintsTwips)
{
    // A twip is a twentieth of a point: 12.5 gives 250. Blank text gives -1 and text that is not a
    // number -2, also when it only begins with one. A negative number gives 0, and an exponent is
    // read, so "1e1" is 10 points or 200.
    const std::pair<QString, int> parsed[] = {
        {u" 12.5 "_s, 250},   {u"\t12\t"_s, 240}, {u"0.5"_s, 10}, {u"1638"_s, 32760},
        {u"1638.1"_s, 32762}, {u"12ab"_s, -2},    {u""_s, -1},    {u"  "_s, -1},
        {u"-3"_s, 0},         {u"1e1"_s, 200},    {u"abc"_s, -2},
    };
    for (const auto& [text, twips] : parsed)
        EXPECT_EQ(PointTextToTwips(text), twips) << text.toStdString();
    // Sizes are printed to the nearest half point: 235 twips are 11.75 and print as "12", 245 are
    // 12.25 and print as "12.5". -1, the value for no size, prints as nothing.
    const std::pair<int, QString> printed[] = {
        {235, u"12"_s}, {245, u"12.5"_s}, {250, u"12.5"_s},
        {240, u"12"_s}, {-1, u""_s},      {0, u"0"_s},
    };
    for (const auto& [twips, text] : printed)
        EXPECT_EQ(TwipsToPointText(twips), text) << twips;
}

// The face, size and weight the text shows at a position.
QFont FontAt(CVelmoraView& view, int position)
{
    QTextCursor c(view.Edit()->document());
    // A cursor's charFormat() describes the character before it, so the cursor goes one past the
    // wanted position.
    c.setPosition(position + 1);
    // The character's format may leave out properties; those are filled in from the document's
    // default font.
    return c.charFormat().font().resolve(view.Edit()->document()->defaultFont());
}

TEST_F(View, SizeCommandChecksItsTextAndReachesEveryTextWindow)
{
    Load(kTimed);
    view->CreateCaptionWindow();
    theApp.g_strTranscriptViewReady = u"true"_s;
    QString shown;
    QObject::connect(view.get(), &CVelmoraView::fontSizeShown,
                     [&shown](const QString& s) { shown = s; });

    const int counter = theApp.g_nFormatCounter;
    // The transcript takes the half point, while the stored size and the caption's font keep whole
    // points, here 12. The format counter goes up once for the command, however many windows it
    // reaches.
    EXPECT_TRUE(view->OnFontSize(u" 12.5 "_s));
    EXPECT_EQ(theApp.g_nSubtitleFontSize, 12);
    EXPECT_DOUBLE_EQ(
        view->Edit()->document()->begin().begin().fragment().charFormat().fontPointSize(), 12.5);
    EXPECT_EQ(theApp.g_nFormatCounter, counter + 1);
    EXPECT_EQ(view->CaptionWindow()->RichEdit()->font().pointSize(), 12);

    // A size outside 1 to 1638 or an unreadable one changes nothing: the size in force is shown
    // again, the message appears and the counter stands still.
    for (const QString& bad : {u"0.5"_s, u"1638.1"_s, u"12ab"_s, u"-3"_s}) {
        shown.clear();
        theApp.g_strTimedMessageText.clear();
        EXPECT_FALSE(view->OnFontSize(bad)) << bad.toStdString();
        EXPECT_EQ(shown, u"12.5"_s) << bad.toStdString();
        EXPECT_EQ(theApp.g_strTimedMessageText, u"The number must be between 1 and 1638."_s);
    }
    EXPECT_EQ(theApp.g_nFormatCounter, counter + 1);
    // An empty text counts as accepted but leaves the format and the counter alone.
    EXPECT_TRUE(view->OnFontSize(QString()));
    EXPECT_EQ(theApp.g_nFormatCounter, counter + 1);
    EXPECT_TRUE(view->OnFontSize(u"1638"_s));
    EXPECT_EQ(theApp.g_nSubtitleFontSize, 1638);
}

TEST_F(View, FaceAndColourCommandsReachEveryTextWindow)
{
    Load(kTimed);
    view->CreateCaptionWindow();
    const QStringList families = QFontDatabase::families();
    // Falls back to the first installed family, so the test does not depend on one particular
    // font.
    const QString face =
        families.contains(u"Noto Serif CJK SC"_s) ? u"Noto Serif CJK SC"_s : families.first();
    int counter = theApp.g_nFormatCounter;
    EXPECT_TRUE(view->OnFontFace(face));
    EXPECT_EQ(theApp.g_strSubtitleFontFace, face);
    EXPECT_EQ(FontAt(*view, 3).families().first(), face);
    EXPECT_EQ(view->CaptionWindow()->RichEdit()->font().families().first(), face);
    EXPECT_EQ(theApp.g_nFormatCounter, ++counter);

    // Starts with a value that is no font, so the check below passes only if the refused name
    // really led to the signal with the old face.
    QString shown = u"x"_s;
    QObject::connect(view.get(), &CVelmoraView::fontFaceShown,
                     [&shown](const QString& s) { shown = s; });
    EXPECT_FALSE(view->OnFontFace(u"没有这种字体"_s));
    EXPECT_EQ(shown, face);
    EXPECT_EQ(theApp.g_strTimedMessageText, u"字体 没有这种字体 不存在。"_s);
    EXPECT_EQ(theApp.g_strSubtitleFontFace, face);

    int recoloured = 0;
    QObject::connect(view.get(), &CVelmoraView::textColorsChanged, [&recoloured] { ++recoloured; });
    view->OnFontColor(MakeColorRef(200, 0, 0));
    QTextCursor c(view->Edit()->document());
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(200, 0, 0));
    // -1 stands for the automatic colour. The text then follows the application's palette and not
    // a colour of its own.
    view->OnFontColor(-1);
    EXPECT_EQ(theApp.g_nTextColor, -1);
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QApplication::palette().color(QPalette::Text));
    view->OnBackColor(MakeColorRef(0, 0, 90));
    EXPECT_EQ(view->Edit()->palette().color(QPalette::Base), QColor(0, 0, 90));
    EXPECT_EQ(theApp.g_nTextBackColor, MakeColorRef(0, 0, 90));
    // Three colour commands, one step each. The unknown face in between did not count.
    EXPECT_EQ(theApp.g_nFormatCounter, counter + 3);
    EXPECT_EQ(recoloured, 3);

    // The automatic colour also holds after a reload.
    Load(kTimed);
    EXPECT_EQ(view->Edit()->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::Text));

    // A view that was away re-applies what changed meanwhile, the caption's font with it.
    theApp.g_strTranscriptViewReady = u"true"_s;
    // Changes the shared size and counter as a command in another view would. The view compares
    // the counter with the one it last saw, applies the stored format and then notes the new
    // value.
    theApp.g_nSubtitleFontSize = 30;
    ++theApp.g_nFormatCounter;
    view->ApplyFormatIfChanged();
    EXPECT_EQ(FontAt(*view, 3).pointSize(), 30);
    EXPECT_EQ(view->CaptionWindow()->RichEdit()->font().pointSize(), 30);
    EXPECT_EQ(theApp.g_nFormatSeenTranscript, theApp.g_nFormatCounter);
}

TEST_F(View, EffectsToggleOverTheWholeTextAfterOneSecond)
{
    Load(kTimed);
    EXPECT_TRUE(FontAt(*view, 3).bold()); // the whole-text format is bold

    // While playing: pause first; the effect comes after a second.
    view->OnFontBold();
    // The effect is put off while the lesson plays: only the pause has been posted, and the text
    // is still bold.
    EXPECT_EQ(sink.commands, QStringList{u"PelkSoftPlayerPause:"_s});
    theApp.g_strPlayState = u"OnPause"_s; // what the frame's pause does
    // Just short of a second and then the last millisecond, to pin down the delay. The timer stops
    // itself after that one tick, and playback is resumed.
    clock.Advance(999);
    EXPECT_TRUE(FontAt(*view, 3).bold());
    clock.Advance(1);
    EXPECT_FALSE(FontAt(*view, 3).bold());
    // Position 30 lies in a later sentence, so the effect went over the whole text and not just
    // the first lines.
    EXPECT_FALSE(FontAt(*view, 30).bold());
    EXPECT_EQ(sink.commands, (QStringList{u"PelkSoftPlayerPause:"_s, u"PelkSoftPlayerPlay:"_s}));
    EXPECT_FALSE(view->Timers().IsRunning(CVelmoraView::kBoldTimer));

    // Mixed selection: the effect goes on everywhere.
    view->Edit()->SetSel(0, 3);
    view->OnCommand(ID_FONT_STRIKEOUT);
    // Strikeout shows as checked right away, without any time passing on the clock.
    EXPECT_TRUE(view->UpdateCommand(ID_FONT_STRIKEOUT).checked);
    sink.commands.clear();
    view->OnFontItalic();
    clock.Advance(1000);
    view->OnFontUnderline();
    clock.Advance(1000);
    EXPECT_TRUE(FontAt(*view, 3).italic());
    EXPECT_TRUE(FontAt(*view, 3).underline());
    // The play state is still "OnPause", so neither effect posts a pause first; each posts a play
    // once it has been applied.
    EXPECT_EQ(sink.commands, (QStringList{u"PelkSoftPlayerPlay:"_s, u"PelkSoftPlayerPlay:"_s}));

    // A new layout brings back the whole-text format.
    view->OnScriptLayout();
    EXPECT_TRUE(FontAt(*view, 3).bold());
    EXPECT_FALSE(FontAt(*view, 3).italic());
}

TEST_F(View, MarginsStepBy20PixelsAndKeepTheTextWide)
{
    Load(kTimed);
    view->CreateCaptionWindow();
    const int width = view->Edit()->viewport()->width();
    view->OnIncrease();
    // A step of 20 pixels on each side takes 40 from the text's width. The caption gets the same
    // margin.
    EXPECT_EQ(view->Edit()->viewport()->width(), width - 40);
    EXPECT_EQ(view->Edit()->TextMargins().left(), 20);
    EXPECT_EQ(
        view->CaptionWindow()->RichEdit()->document()->rootFrame()->frameFormat().leftMargin(), 20);
    // One more step than there is margin: it stops at 0 and the full width is back.
    view->OnDecrease();
    view->OnDecrease();
    EXPECT_EQ(view->Edit()->TextMargins().left(), 0);
    EXPECT_EQ(view->Edit()->viewport()->width(), width);
    // Forty steps would be 800 pixels a side, more than the whole view of 640. The margins have to
    // stop growing while there is still room for text.
    for (int i = 0; i < 40; ++i)
        view->OnIncrease();
    EXPECT_GT(view->Edit()->viewport()->width(), 20);
}

} // namespace

namespace {

// The shipped sample lesson in each layout, with the caption showing: CJK text is drawn with
// a font that has its glyphs. With VELMORA_VIEW_PNG_DIR set, the pictures are saved there.
TEST_F(View, SampleLessonIsDrawnInEveryLayout)
{
    // Needs VELMORA_SOURCE_DIR in the environment to find the lesson; without it the path does not
    // lead into the source tree and the load fails.
    theApp.g_strCurSubtitlePath =
        qEnvironmentVariable("VELMORA_SOURCE_DIR") + u"/res/Playlist/Lesson01_Weekend.script"_s;
    ASSERT_TRUE(view->LoadSubtitles().Ok());
    view->StartFollowing();
    clock.Advance(500);
    view->CreateCaptionWindow();
    view->CaptionWindow()->ApplySubtitleFont();
    view->OnShowChinese();
    const QString saveTo = qEnvironmentVariable("VELMORA_VIEW_PNG_DIR");
    const SentenceRecord& third = theApp.SentenceRecords[2];
    for (int id : {ID_SCRIPT_SCRIPT, ID_SCRIPT_PARA, ID_SCRIPT_DOUBLE}) {
        view->OnCommand(id);
        // Ten milliseconds into the third sentence, with sentence 0 as the current one, so that
        // each layout has a real change of sentence and a caption to draw.
        FollowAt(third.starttime + 10, 0);
        ASSERT_EQ(theApp.g_nCurSentence, 2) << id;
        const QFont font = FontAt(*view, view->m_nSelStart);
        const QString texts = theApp.ForeignLines[2] + theApp.ChineseLines[2];
        for (const QChar c : texts) {
            // Checks only characters above 0x2E80, where the CJK blocks lie; letters, spaces and
            // line feeds are passed over.
            if (c.unicode() > 0x2E80) {
                EXPECT_TRUE(QFontMetrics(font).inFont(c)) << id << " " << int(c.unicode());
            }
        }
        EXPECT_TRUE(QFontMetrics(view->CaptionWindow()->RichEdit()->font())
                        .inFont(theApp.ChineseLines[2].at(0)));
        const QImage picture = view->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        // The layout's word is part of the name, so the three pictures do not overwrite each
        // other.
        if (!saveTo.isEmpty())
            picture.save(saveTo + u"/view-%1.png"_s.arg(theApp.g_strTranscriptLayout));
    }
}

} // namespace
