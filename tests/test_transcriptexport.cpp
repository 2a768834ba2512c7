// Transcript exports of the playlist pane: dialogue text and LRC files from lesson databases,
// the per-talk and the collected exports, overwrite questions, unreadable lessons and cancel.
#include "core/sqlitedb.h"
#include "core/subtitlereaders.h"
#include "core/ui/textprogressctrl.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "support/blockingpipe.h"
#include "support/dialoganswer.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

// One sentence of a made-up lesson, its start in milliseconds.
struct Row
{
    qint64 start;
    QString foreign;
    QString chinese;
};

// Writes a lesson database with one row per sentence. The path must not hold a lesson yet, as the
// table is created without asking whether it exists. A failed ASSERT leaves only this helper, and
// the calling test runs on.
void WriteLesson(const QString& path, const std::vector<Row>& rows)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, CSqliteDb::OpenMode::ReadWriteCreate));
    // Fixture files need no durability; five hundred of them are made at once.
    ASSERT_TRUE(db.Exec(u"pragma synchronous = off; pragma journal_mode = off;"_s));
    // The closing "begin;" puts all the inserts into one transaction, which the commit after the
    // loop ends.
    ASSERT_TRUE(db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, "
                        u"fgntxtlen, chnstartpos, chntxtlen, fgntxt, chntxt); begin;"_s));
    // Only the line number, start and two texts vary; end time, positions and lengths are zero.
    // Being declared after db, the statement is destroyed before the connection it belongs to.
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,0,0,0,0,0,?3,?4)"_s);
    for (size_t i = 0; i < rows.size(); ++i) {
        insert.Bind(1, qint64(i));
        // The start goes in as text and stays text, since the columns declare no type. LrcText
        // takes its start times as strings too.
        insert.Bind(2, QString::number(rows[i].start));
        insert.Bind(3, rows[i].foreign);
        insert.Bind(4, rows[i].chinese);
        ASSERT_TRUE(insert.Run());
        // SQLite refuses new bindings on a statement that has run until it is reset.
        insert.Reset();
    }
    ASSERT_TRUE(db.Exec(u"commit;"_s));
}

TEST(DialogueText, ParagraphsCloseOnSingleByteMarksOrPastOneHundredThirtyBytes)
{
    // With the blank that joins it to the next sentence this makes 100, so 30 more reach exactly
    // 130 and the paragraph stays open, while 31 more pass the limit and close it.
    const QString a99(99, u'a');
    const struct
    {
        const char* what;
        QStringList foreign, chinese;
        // Each paragraph is a numbered foreign line and a Chinese line set in by three blanks. The
        // Chinese line is written even when it is empty, and so is a last paragraph that no mark
        // has closed.
        QString text;
    } cases[] = {
        {"one sentence", {u"Hello."_s}, {u"你好"_s}, u"1.Hello.\n   你好\n"_s},
        {"two join", {u"Good"_s, u"morning."_s}, {u"早"_s, u"上好"_s},
         u"1.Good morning.\n   早 上好\n"_s},
        {"full-width mark joins", {u"はい。"_s, u"そう!"_s}, {u"是"_s, u"对"_s},
         u"1.はい。 そう!\n   是 对\n"_s},
        {"marks close", {u"Yes?"_s, u"No!"_s, u"\"Quote\""_s}, {u"a"_s, u"b"_s, u"c"_s},
         u"1.Yes?\n   a\n2.No!\n   b\n3.\"Quote\"\n   c\n"_s},
        {"100 + 30 joins", {a99, QString(30, u'b'), u"x."_s}, {u"1"_s, u"2"_s, u"3"_s},
         u"1."_s + a99 + u" "_s + QString(30, u'b') + u" x.\n   1 2 3\n"_s},
        {"100 + 31 closes", {a99, QString(31, u'b'), u"x."_s}, {u"1"_s, u"2"_s, u"3"_s},
         u"1."_s + a99 + u" "_s + QString(31, u'b') + u"\n   1 2\n2.x.\n   3\n"_s},
        {"long alone", {QString(131, u'c'), u"y"_s}, {u"1"_s, u""_s},
         u"1."_s + QString(131, u'c') + u"\n   1\n2.y\n   \n"_s},
        {"open tail", {u"end."_s, u"and then"_s}, {u"完"_s, u"然后"_s},
         u"1.end.\n   完\n2.and then\n   然后\n"_s},
        {"no rows", {}, {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CPlayListPane::DialogueText(c.foreign, c.chinese, u"https://pub.example"_s),
                  c.text);
    }

    // The credit block after paragraphs 30 and 60, and only with a publisher to name.
    QStringList sentences;
    // Each sentence ends in a full stop and so makes a paragraph of its own: S29. is paragraph 30.
    // The 61st is there so that text follows the second block too.
    for (int i = 0; i < 61; ++i)
        sentences.append(u"S%1."_s.arg(i));
    const QString text = CPlayListPane::DialogueText(sentences, sentences, u"P"_s);
    const QString block = QString(64, u'*') + u"\n本文来源于P  更多更全，请登录P \n"_s +
                          QString(64, u'*') + u"\n"_s;
    EXPECT_EQ(text.count(block), 2);
    EXPECT_TRUE(text.contains(u"30.S29.\n   S29.\n"_s + block + u"31.S30."_s));
    EXPECT_TRUE(text.contains(u"60.S59.\n   S59.\n"_s + block + u"61.S60."_s));
    // The sentences hold no asterisk, so a single one would mean that a credit block was written
    // without a publisher.
    EXPECT_FALSE(CPlayListPane::DialogueText(sentences, sentences, QString()).contains(u'*'));
}

TEST(LrcText, TheCreditLineNeedsThePublishersAddress)
{
    const struct
    {
        const char* what;
        QString site;
        QString text;
    } cases[] = {
        {"with a site", u"P"_s, u"[00:00.000]字幕来源于P 更多更全，请登录P \n[00:01.500]Hi.\n"_s},
        {"without", QString(), u"[00:01.500]Hi.\n"_s},
    };
    // 1500 ms become [00:01.500]. The sentence brings its own line break, and the result has just
    // one.
    for (const auto& c : cases)
        EXPECT_EQ(CPlayListPane::LrcText({u"1500"_s}, {u"Hi.\n"_s}, c.site), c.text) << c.what;
}

// Points the global theApp at a fresh temporary folder for each test and catches the request to
// show the export folder. Tests write lessons into the playlist folder, select talks in the pane's
// tree, run an export and read the files back through Out.
class Export : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        theApp.ApplyStartupDefaults();
        // The paths have to be built before the playlist folder is made below, because
        // g_strPlaylistFolder comes from them.
        theApp.BuildAppPaths(dir.path() + u"/"_s);
        theApp.g_strPublisherSite = u"https://pub.example"_s;
        ASSERT_TRUE(QDir().mkpath(theApp.g_strPlaylistFolder));
        // Stands in for opening the folder on the desktop. It notes which files are there at that
        // moment, so a test can tell whether the folder was shown before or after they were
        // written.
        theApp.m_openUrl = [this](const QUrl& url) {
            opened.append(url);
            filesWhenOpened = QDir(url.toLocalFile()).entryList(QDir::Files);
            return opens;
        };
        // The message lives in the global application object and would otherwise carry over from
        // an earlier test.
        theApp.g_strTimedMessageText.clear();
    }
    // theApp outlives the fixture, and the function set in SetUp holds a pointer to it.
    void TearDown() override { theApp.m_openUrl = nullptr; }

    // Catalogue items for the talks, selected.
    void SelectTalks(const QStringList& media)
    {
        // The media name is the fourth bracketed field. Each item is added to the selection, so a
        // later call extends what an export covers unless the tree is cleared first.
        for (const QString& name : media)
            pane.Tree()
                ->InsertItem(u"[1][Title][Speaker]["_s + name + u"][03:00]"_s,
                             CLocalViewTree::ImageTalk)
                ->setSelected(true);
    }
    // The folder is looked up at each call, so after another BuildAppPaths this leads to the new
    // place.
    QString Out(const QString& name) const { return theApp.g_strTxtLrcFolder + u"/"_s + name; }

    // Declared before the pane, so the folder is removed only after the pane is gone.
    QTemporaryDir dir;
    CPlayListPane pane;
    QList<QUrl> opened;
    QStringList filesWhenOpened;
    bool opens = true;
};

// Each row has a trait the exports must handle: a full-width full stop that closes no paragraph,
// an asterisk that is written as an apostrophe beside a Chinese text "tmpchntxt" that is left out,
// and a start past one hour. 3723004 ms are 62 minutes and 3.004 seconds, hence [62:03.004].
const std::vector<Row> kLesson = {
    {1500, u"山田さん、週末は何か予定がありますか。\n"_s, u"山田，你周末有什么安排吗？\n"_s},
    {4200, u"Don*t worry.\n"_s, u"tmpchntxt"_s},
    {3723004, u"一時間後の文です。\n"_s, u"一小时后的句子。\n"_s},
};

TEST_F(Export, TalkExportsGiveGoldenFilesAndTheLrcReadsBack)
{
    // The lesson is found without the "-480p" of the media name, but the exported files keep it.
    WriteLesson(theApp.g_strPlaylistFolder + u"Talk1.script"_s, kLesson);
    SelectTalks({u"Talk1-480p.mp4"_s});

    // The first two sentences share paragraph 1. The left-out Chinese text still gets its joining
    // blank, which is why that line ends in one.
    EXPECT_EQ(pane.OnExportTalks(false).written, 1);
    EXPECT_EQ(QString::fromUtf8(ReadFile(Out(u"Talk1-480p.txt"_s))),
              u"1.山田さん、週末は何か予定がありますか。 Don't worry.\n"
              u"   山田，你周末有什么安排吗？ \n"_s
              u"2.一時間後の文です。\n   一小时后的句子。\n"_s);
    EXPECT_EQ(pane.OnExportTalks(true).written, 1);
    const QString lrc = QString::fromUtf8(ReadFile(Out(u"Talk1-480p.lrc"_s)));
    EXPECT_EQ(lrc, u"[00:00.000]字幕来源于https://pub.example 更多更全，请登录https://pub.example \n"
                   u"[00:01.500]山田さん、週末は何か予定がありますか。\n"
                   u"[00:04.200]Don't worry.\n"
                   u"[62:03.004]一時間後の文です。\n"_s);
    // The folder is shown once the files are in it.
    EXPECT_EQ(opened.value(0), QUrl::fromLocalFile(theApp.g_strTxtLrcFolder));
    // The list is from the latest opening, after the LRC export, and so holds the files of both
    // exports.
    EXPECT_EQ(filesWhenOpened, (QStringList{u"Talk1-480p.lrc"_s, u"Talk1-480p.txt"_s}));

    const SubtitleSentences back = CSubtitleReaders::ReadLrc(lrc);
    std::vector<SubtitleSentence> sentences;
    // The credit line stands at time zero and is no sentence of the lesson; all of the lesson's
    // sentences start later.
    for (const SubtitleSentence& s : back.sentences)
        if (s.starttime > 0)
            sentences.push_back(s);
    ASSERT_EQ(sentences.size(), kLesson.size());
    for (size_t i = 0; i < kLesson.size(); ++i) {
        EXPECT_EQ(sentences[i].starttime, kLesson[i].start);
        EXPECT_EQ(sentences[i].foreign,
                  QString(kLesson[i].foreign).replace(u'*', u'\'').trimmed());
    }

    // A lesson without sentences: an empty text file and no LRC file.
    WriteLesson(theApp.g_strPlaylistFolder + u"Empty.script"_s, {});
    // Without this the first talk would still be selected and be exported again.
    pane.Tree()->clear();
    SelectTalks({u"Empty.mp4"_s});
    pane.OnExportTalks(false);
    pane.OnExportTalks(true);
    EXPECT_TRUE(QFileInfo::exists(Out(u"Empty.txt"_s)));
    EXPECT_TRUE(ReadFile(Out(u"Empty.txt"_s)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Out(u"Empty.lrc"_s)));
}

// Four talks, four outcomes: A has a text file already, B's lesson is no database, C is in order
// and D has no lesson at all.
TEST_F(Export, ExistingFilesAreKeptUnlessTheUserSaysAndUnreadableLessonsAreNamed)
{
    WriteLesson(theApp.g_strPlaylistFolder + u"A.script"_s, kLesson);
    WriteLesson(theApp.g_strPlaylistFolder + u"C.script"_s, kLesson);
    WriteFile(theApp.g_strPlaylistFolder + u"B.script"_s, "not a lesson");
    ASSERT_TRUE(QDir().mkpath(theApp.g_strTxtLrcFolder));
    WriteFile(Out(u"A.txt"_s), "the learner's notes");
    SelectTalks({u"A.mp4"_s, u"B.mp4"_s, u"C.mp4"_s, u"D.mp4"_s});

    QStringList asked;
    pane.m_confirmOverwrite = [&](const QString& path) {
        asked.append(path);
        return CPlayListPane::Overwrite::No;
    };
    CPlayListPane::ExportResult r = pane.OnExportTalks(false);
    EXPECT_EQ(asked, QStringList{Out(u"A.txt"_s)});
    EXPECT_EQ(ReadFile(Out(u"A.txt"_s)), QByteArray("the learner's notes"));
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.skipped, 1);
    // B and D both fail, yet the message checked below names only B.script, the lesson that is
    // there but cannot be read.
    EXPECT_EQ(r.failed, 2);
    EXPECT_TRUE(QFileInfo::exists(Out(u"C.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(Out(u"B.txt"_s)));
    EXPECT_EQ(theApp.g_strTimedMessageText, u"打开数据文件失败! B.script"_s);

    // The answer "All" replaces A's file, and C's from the first run, so two are written.
    pane.m_confirmOverwrite = [&](const QString&) { return CPlayListPane::Overwrite::All; };
    r = pane.OnExportTalks(false);
    EXPECT_EQ(r.written, 2);
    EXPECT_TRUE(ReadFile(Out(u"A.txt"_s)).startsWith("1."));

    // The export folder is made when it is missing, in a program folder with blanks, quotes
    // and Chinese characters.
    QTemporaryDir other;
    const QString odd = other.filePath(u"我的 \"学习\" 's/"_s);
    // The selection stays as it was, but the paths now lead to a program folder whose only lesson
    // is A; hence one file is written below. The export folder is left for the export to make.
    theApp.BuildAppPaths(odd);
    ASSERT_TRUE(QDir().mkpath(theApp.g_strPlaylistFolder));
    WriteLesson(theApp.g_strPlaylistFolder + u"A.script"_s, kLesson);
    EXPECT_EQ(pane.OnExportTalks(true).written, 1);
    EXPECT_TRUE(ReadFile(Out(u"A.lrc"_s)).startsWith("[00:00.000]"));
}

TEST_F(Export, ATalkFoundInAnotherCaseIsExportedAndTheFolderIsNamedWhereItCannotBeShown)
{
    // The catalogue lists "A.MP4" beside "a.script", both found without regard to case.
    WriteLesson(theApp.g_strPlaylistFolder + u"a.script"_s, kLesson);
    SelectTalks({u"A.MP4"_s});
    opens = false;
    EXPECT_EQ(pane.OnExportTalks(false).written, 1);
    // The output takes its name from the catalogue's spelling, A.txt, and not from the lesson file
    // a.script.
    EXPECT_TRUE(ReadFile(Out(u"A.txt"_s)).startsWith("1."));
    EXPECT_EQ(theApp.g_strTimedMessageText,
              u"导出的文件在："_s + QDir::toNativeSeparators(theApp.g_strTxtLrcFolder));
}

TEST_F(Export, TheOverwriteQuestionHasItsOwnTitleAndNoToAllSkipsTheRest)
{
    for (const QString& name : {u"A"_s, u"C"_s}) {
        WriteLesson(theApp.g_strPlaylistFolder + name + u".script"_s, kLesson);
        WriteFile(Out(name + u".txt"_s), "the learner's notes");
    }
    SelectTalks({u"A.mp4"_s, u"C.mp4"_s});
    // Gives the pane a title of its own, so that a question borrowing its title from the pane
    // would be noticed.
    pane.setWindowTitle(u"共有2项"_s);
    // The real question, answered "No to all" at its first showing.
    CMessageBoxAnswer replies(QMessageBox::NoToAll);
    const CPlayListPane::ExportResult r = pane.OnExportTalks(false);
    // Both files exist, but "No to all" at the first question must answer for the second as well:
    // one question, two files skipped.
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_TRUE(replies.seen[0].startsWith(u"导出文件已存在|"_s)) << replies.seen[0].toStdString();
    EXPECT_EQ(r.skipped, 2);
    EXPECT_EQ(r.written, 0);
    for (const QString& name : {u"A.txt"_s, u"C.txt"_s})
        EXPECT_EQ(ReadFile(Out(name)), QByteArray("the learner's notes"));
}

// A FIFO, a link to a device or a folder at a lesson's name is never opened by an export and
// makes no file: the talk and the play-folder exports name it when they end (after the note
// of the export folder, which would otherwise hide it), and the SubRip conversion says it
// cannot read it. A missing lesson is told as missing.
TEST_F(Export, ALessonNameThatHoldsNoFileIsToldAndNeverOpened)
{
    const QString lesson = theApp.g_strPlaylistFolder + u"A.script"_s;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData/UserData"_s)));
    // Registers the playlist folder under the name that the tree's root item bears in the
    // play-folder export below.
    ASSERT_TRUE(theApp.SaveKeyValue(theApp.g_strPlaylistTable, u"Lessons"_s,
                                    theApp.g_strPlaylistFolder, {}, {}, {}, {}));
    WriteFile(theApp.g_strPlaylistFolder + u"A.mp4"_s, "x");
    // Holds the FIFO while its case runs and is empty in the other cases.
    std::optional<CBlockingPipe> pipe;
    const QString unreadable = u"打开数据文件失败! A.script"_s;
    const struct
    {
        const char* what;
        // Puts the thing to be tested at the lesson's path, which must be free by then.
        std::function<void()> make;
        QString message;    // of the exports
        QString srtMessage; // of the SubRip conversion
    } cases[] = {
        {"a FIFO", [&] { ASSERT_TRUE(pipe.emplace(lesson).IsMade()); }, unreadable,
         u"打开数据文件失败!"_s},
        {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(u"/dev/zero"_s, lesson)); },
         unreadable, u"打开数据文件失败!"_s},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(lesson)); }, unreadable,
         u"打开数据文件失败!"_s},
        {"missing", [] {}, u"字幕文件不存在！"_s, u"打开数据文件失败!"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One of these two calls clears what the previous case left: rmdir takes only an empty
        // folder, remove takes a FIFO or the link itself and not the device behind it.
        QDir().rmdir(lesson);
        QFile::remove(lesson);
        c.make();
        const struct
        {
            const char* what;
            std::function<CPlayListPane::ExportResult(bool lrc)> run;
        } exports[] = {
            {"talk export",
             [&](bool lrc) {
                 // Each run starts from an empty tree, so exactly one lesson is exported and
                 // failed can be compared with 1.
                 pane.Tree()->clear();
                 SelectTalks({u"A.mp4"_s});
                 return pane.OnExportTalks(lrc);
             }},
            {"play-folder export",
             [&](bool lrc) {
                 pane.Tree()->clear();
                 QTreeWidgetItem* root =
                     pane.Tree()->InsertItem(u"Lessons"_s, CLocalViewTree::ImageFolder);
                 pane.Tree()->InsertItem(u"A.mp4"_s, CLocalViewTree::ImageVideo, root);
                 // The root item is selected and not the video under it, so the export has to
                 // reach the lesson by way of the folder.
                 root->setExpanded(true);
                 root->setSelected(true);
                 return pane.OnExportFolder(lrc);
             }},
        };
        for (const auto& e : exports) {
            // A play folder's export collects only the lessons that are there.
            if (!QFileInfo::exists(lesson) && std::string_view(e.what) == "play-folder export")
                continue;
            for (const bool lrc : {false, true}) {
                SCOPED_TRACE(std::string(e.what) + (lrc ? ", LRC" : ", text"));
                // A message left from the run before would otherwise satisfy the check even if
                // this export said nothing.
                theApp.g_strTimedMessageText.clear();
                EXPECT_EQ(e.run(lrc).failed, 1);
                EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), c.message.toStdString());
                EXPECT_FALSE(QFileInfo::exists(Out(lrc ? u"A.lrc"_s : u"A.txt"_s)));
            }
        }
        theApp.g_strTimedMessageText.clear();
        // The conversion takes the lesson's path directly and needs no selection. Its message
        // carries no file name and is the same for a missing lesson.
        pane.ConvertScriptToSrt(lesson);
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), c.srtMessage.toStdString());
        EXPECT_FALSE(QFileInfo::exists(theApp.g_strPlaylistFolder + u"A.srt"_s));
        // Asked after all the exports and the conversion, and before the pipe is given up, so a
        // single opening by any of them is caught.
        if (pipe) {
            EXPECT_FALSE(pipe->HeldAReader()) << "the FIFO was opened";
        }
        pipe.reset();
    }
}

TEST_F(Export, FiveHundredLessonsShowProgressAndACancelLeavesWholeFiles)
{
    QStringList names;
    for (int i = 0; i < 500; ++i) {
        // Numbers are padded to three digits, L000 to L499, in the media name and the lesson name
        // alike, so that the two match.
        names.append(u"L%1.mp4"_s.arg(i, 3, 10, QChar(u'0')));
        WriteLesson(theApp.g_strPlaylistFolder + u"L%1.script"_s.arg(i, 3, 10, QChar(u'0')),
                    kLesson);
    }
    SelectTalks(names);
    QList<int> positions;
    QTimer watch;
    // An interval of zero fires whenever events are processed. The export runs in this same
    // thread, so the timer gets a turn only if the export lets events through while it works.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"380"_s && w->isVisible())
                if (auto* bar = w->findChild<CTextProgressCtrl*>())
                    positions.append(bar->GetPos());
        // Counting files on disk makes the cancel fall in the middle of the work, whatever the
        // speed of the machine.
        if (QDir(theApp.g_strTxtLrcFolder).entryList(QDir::Files).size() >= 120)
            pane.CancelExport();
    });
    watch.start();
    const CPlayListPane::ExportResult r = pane.OnExportTalks(true);
    watch.stop();
    EXPECT_TRUE(r.cancelled);
    // The cancel is asked for only once 120 files are there, and must take effect before all 500
    // are done.
    EXPECT_GE(r.written, 120);
    EXPECT_LT(r.written, 500);
    // Two readings or more mean that the progress window was visible during the export; their
    // values are not compared.
    EXPECT_GE(positions.size(), 2);
    const QStringList written = QDir(theApp.g_strTxtLrcFolder).entryList(QDir::Files);
    // The folder starts empty, so a file beyond those counted as written would be a leftover of
    // the cancelled step.
    EXPECT_EQ(written.size(), r.written) << "no partial or temporary file is left";
    // All lessons have the same sentences, so every exported file must equal the first one byte
    // for byte; one cut short by the cancel would differ.
    const QByteArray whole = ReadFile(Out(written.first()));
    for (const QString& name : written)
        EXPECT_EQ(ReadFile(Out(name)), whole) << name.toStdString();
}

} // namespace
