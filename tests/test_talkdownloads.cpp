// Talks handed to the downloader as a download list, from the playlist pane's selection to the
// stand-in downloader's tasks, and the talk's stream address for online play.
#include "core/velmora.h"
#include "downloader/downloadercommand.h"
#include "downloader/downloaderservice.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/stringcommandsink.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps posted commands in arrival order, so a test can check both their number and their text.
// Each test points the global sink at a local instance and resets it to null before leaving,
// because the application object outlives that instance.
struct RecordingSink : CStringCommandSink
{
    void PostStringCommand(const QString& command, const QString& argument) override
    {
        posts.append({command, argument});
    }
    QList<std::pair<QString, QString>> posts;
};

using Quality = CPlayListPane::TalkQuality;

// The expected results show the rule: an existing -light or -480p suffix is dropped in either
// letter case, the extension becomes .mp4, and the suffix for the wanted quality is added. For
// example, A_2009-480P.MP3 at normal quality loses -480P and ends as A_2009.mp4.
TEST(TalkAddresses, QualityRuleAndStreamAddress)
{
    const struct
    {
        QString address;
        Quality quality;
        QString result;
    } cases[] = {
        {u"/talks/Other_2010-light.mp4"_s, Quality::Normal, u"/talks/Other_2010.mp4"_s},
        {u"/talks/A_2009.mp3"_s, Quality::Normal, u"/talks/A_2009.mp4"_s},
        {u"/talks/A_2009.mp3"_s, Quality::High, u"/talks/A_2009-480p.mp4"_s},
        {u"/talks/A_2009-480p.mp4"_s, Quality::High, u"/talks/A_2009-480p.mp4"_s},
        {u"/talks/A_2009.mp3"_s, Quality::Low, u"/talks/A_2009-light.mp4"_s},
        // A file the catalogue found in another case takes the same rule.
        {u"/talks/A.MP4"_s, Quality::High, u"/talks/A-480p.mp4"_s},
        {u"/talks/A_2009-480P.MP3"_s, Quality::Normal, u"/talks/A_2009.mp4"_s},
        {u"/talks/A-Light.Mp4"_s, Quality::Low, u"/talks/A-light.mp4"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPlayListPane::ApplyTalkQuality(c.address, c.quality), c.result)
            << c.address.toStdString();
    // The host has to be set before the calls below and carries no trailing slash, since the
    // expected addresses continue with /talk directly after it.
    theApp.g_strTalkStreamHost = u"http://stream.example"_s;
    EXPECT_EQ(CPlayListPane::BuildTalkStreamUrl(u"Speaker_2009G.mp4"_s),
              u"http://stream.example/talk/podcast/2009G/None/Speaker_2009G.mp4"_s);
    // Quality is applied after the address is built, so only the file name gains -480p while the
    // folder taken from the name stays 2009G.
    EXPECT_EQ(CPlayListPane::ApplyTalkQuality(
                  CPlayListPane::BuildTalkStreamUrl(u"Speaker_2009G.mp4"_s), Quality::High),
              u"http://stream.example/talk/podcast/2009G/None/Speaker_2009G-480p.mp4"_s);
    // Without an underscore there is no tail to cut, so the whole base name, Lecture, becomes the
    // folder.
    EXPECT_EQ(CPlayListPane::BuildTalkStreamUrl(u"Lecture.mp4"_s),
              u"http://stream.example/talk/podcast/Lecture/None/Lecture.mp4"_s);
    // The tail follows the last of several underscores.
    EXPECT_EQ(CPlayListPane::BuildTalkStreamUrl(u"A_B_2009.mp4"_s),
              u"http://stream.example/talk/podcast/2009/None/A_B_2009.mp4"_s);
}

TEST(TalkOnline, TalksOfEveryCaseAndUnderscoreAreDownloadedAndStreamed)
{
    theApp.g_strTalkDownloadHost = u"http://dl.example"_s;
    theApp.g_strTalkStreamHost = u"http://stream.example"_s;
    const struct
    {
        QString media;
        QString download; // at normal quality
        QString stream;   // at 480P
    } cases[] = {
        {u"A_B_2009.mp4"_s, u"http://dl.example/talks/A_B_2009.mp4"_s,
         u"http://stream.example/talk/podcast/2009/None/A_B_2009-480p.mp4"_s},
        {u"A.MP4"_s, u"http://dl.example/talks/A.MP4"_s,
         u"http://stream.example/talk/podcast/A/None/A-480p.mp4"_s},
        {u"X_Y_2010-light.MP3"_s, u"http://dl.example/talks/X_Y_2010.mp4"_s,
         u"http://stream.example/talk/podcast/2010/None/X_Y_2010-480p.mp4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media.toStdString());
        RecordingSink sink;
        theApp.m_pCommandSink = &sink;
        CPlayListPane pane;
        // The media name sits in the fourth bracketed field of the item text, and both the
        // download and the stream address are derived from it.
        QTreeWidgetItem* talk = pane.Tree()->InsertItem(
            u"[7][A Title][S]["_s + c.media + u"][1]"_s, CLocalViewTree::ImageTalk);
        // The talk is made both selected and current because one item serves two calls: the
        // download test below only selects its items, while the last test only sets the current
        // one.
        talk->setSelected(true);
        pane.Tree()->setCurrentItem(talk);
        pane.OnDownloadTalks(Quality::Normal);
        pane.OnPlayTalkOnline(Quality::High);
        // The reset comes before the ASSERT, which returns from the test on failure and would
        // otherwise leave the global pointing at a destroyed sink.
        theApp.m_pCommandSink = nullptr;
        ASSERT_EQ(sink.posts.size(), 2);
        // Even a single talk is sent as a list entry: prefix, address, then two closing spaces.
        EXPECT_EQ(sink.posts[0].first, u"PelkSoftDL:"_s + c.download + u"  "_s);
        EXPECT_EQ(theApp.g_strCurMediaPath, c.stream);
    }
}

TEST(TalkDownloads, ThreeSelectedTalksBecomeThreeDownloaderTasks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CLoopbackServer server;
    const auto data = CLoopbackServer::Pattern(20 * 1000);
    // Only the normal-quality .mp4 paths are served, so One_2009-light.mp4 and Two_2010.mp3 can
    // arrive only if their names were rewritten before the request.
    for (const char* path : {"/talks/One_2009.mp4", "/talks/Two_2010.mp4", "/talks/Three_2011.mp4"})
        server.server.Get(path, [&](const httplib::Request&, httplib::Response& res) {
            server.ServeSlowly(res, data, 64 * 1024, 0);
        });
    theApp.g_strTalkDownloadHost = QString::fromUtf8(server.Url(""));
    // The addresses add /talks/ themselves; a slash left here would double it and miss both the
    // routes and the expected list.
    if (theApp.g_strTalkDownloadHost.endsWith(u'/'))
        theApp.g_strTalkDownloadHost.chop(1);

    RecordingSink sink;
    theApp.m_pCommandSink = &sink;
    CPlayListPane pane;
    // The names cover a suffix to strip, an extension to change, a name that stays as it is, and a
    // talk left unselected that must not reach the list.
    for (const QString& media : {u"One_2009-light.mp4"_s, u"Two_2010.mp3"_s, u"Three_2011.mp4"_s,
                                 u"Not_selected.mp4"_s}) {
        QTreeWidgetItem* item = pane.Tree()->InsertItem(
            u"[1][Title][Speaker]["_s + media + u"][03:00]"_s, CLocalViewTree::ImageTalk);
        item->setSelected(!media.startsWith(u"Not"_s));
    }
    pane.OnDownloadTalks(Quality::Normal);
    theApp.m_pCommandSink = nullptr;
    // Three selected talks give one post, with their entries joined in tree order.
    ASSERT_EQ(sink.posts.size(), 1);
    const QString list = sink.posts[0].first;
    const QString host = theApp.g_strTalkDownloadHost;
    EXPECT_EQ(list, u"PelkSoftDL:"_s + host + u"/talks/One_2009.mp4  PelkSoftDL:"_s + host +
                        u"/talks/Two_2010.mp4  PelkSoftDL:"_s + host + u"/talks/Three_2011.mp4  "_s);

    const CDownloaderCommand parsed = CDownloaderCommand::Parse(list, dir.path() + u"/CacheFolder"_s);
    EXPECT_EQ(parsed.kind, CDownloaderCommand::Kind::DlList);
    EXPECT_TRUE(parsed.refusal.isEmpty()) << parsed.refusal.toStdString();
    EXPECT_EQ(parsed.fileNames,
              (QStringList{u"One_2009.mp4"_s, u"Two_2010.mp4"_s, u"Three_2011.mp4"_s}));
    // Only web addresses: a list naming a local file is refused whole.
    EXPECT_FALSE(CDownloaderCommand::Parse(list + u"PelkSoftDL:file:///etc/passwd  "_s,
                                           dir.path())
                     .refusal.isEmpty());

    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start());
    // The same text the pane posted is executed, so this checks that both sides agree on the list
    // format.
    service.Execute(list);
    service.Execute(u"ShowPelkSoftDownloader: "_s);
    QTableWidget* table = nullptr;
    // The table is reached through object names; if either name changes, the pointer stays null
    // and the assert below stops the test before it is used.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"DownloaderWindow"_s)
            table = w->findChild<QTableWidget*>(u"TaskTable"_s);
    ASSERT_NE(table, nullptr);
    // This must be an ASSERT, as item(2, 0) returns null when the third row is absent.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, 0)->text(), u"Three_2011.mp4"_s);
    const QString talks = dir.path() + u"/Playlist/"_s;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Sizes are compared because a file may exist before it is complete. A missing file
            // reports size 0, and a new QFileInfo on each poll avoids a cached size.
            for (const QString& name : {u"One_2009.mp4"_s, u"Two_2010.mp4"_s, u"Three_2011.mp4"_s})
                if (QFileInfo(talks + name).size() != qint64(data->size()))
                    return false;
            return true;
        },
        15000));
}

// Playing online has two results: the stream address goes into the global media path, while the
// sink receives the talk's place in the tree, built from the ancestors' texts joined by
// backslashes.
TEST(TalkOnline, TheStreamBecomesTheCurrentMediaAndTheFrameHearsTheTreePath)
{
    theApp.g_strTalkStreamHost = u"http://stream.example"_s;
    RecordingSink sink;
    theApp.m_pCommandSink = &sink;
    CPlayListPane pane;
    QTreeWidgetItem* root = pane.Tree()->InsertItem(u"Root"_s, 0);
    QTreeWidgetItem* middle = pane.Tree()->InsertItem(u"Middle"_s, 0, root);
    QTreeWidgetItem* talk =
        pane.Tree()->InsertItem(u"[7][T][S][Speaker_2009G.mp4][1]"_s, 2, middle);
    pane.Tree()->setCurrentItem(talk);
    pane.OnPlayTalkOnline(Quality::Low);
    theApp.m_pCommandSink = nullptr;
    EXPECT_EQ(theApp.g_strCurMediaPath,
              u"http://stream.example/talk/podcast/2009G/None/Speaker_2009G-light.mp4"_s);
    ASSERT_EQ(sink.posts.size(), 1);
    EXPECT_EQ(sink.posts[0].first, u"playlist+\\Root\\Middle\\[7][T][S][Speaker_2009G.mp4][1]"_s);
    // The second argument is the item's own text, the same as the last segment of the path.
    EXPECT_EQ(sink.posts[0].second, talk->text(0));
}

} // namespace
