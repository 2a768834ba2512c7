// The cloud-disk pane and its browser view in the real QtWebEngine against loopback pages: the
// download-link tests, intercepted clicks, frames, new windows and forms, the address box and
// its history, the network-address bar, the general browser's address history, and the whole
// road from a click to playback with the stand-in downloader.
#include "core/velmora.h"
#include "library/inputnetadressdlg.h"
#include "library/myhtmlview.h"
#include "library/panhtmlview.h"
#include "library/panlinks.h"
#include "library/playfrompanpane.h"
#include "mainframe/mainfrm.h"
#include "mainframe/mycaptionbar.h"
#include "platform/ribbonstatusbar.h"
#include "platform/stringcommandsink.h"
#include "platform/windowtimers.h"
#include "playback/playerdlg.h"
#include "playback/playerpane.h"
#include "res/resource.h"
#include "support/frametest.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"
#include "support/videowindowutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QWebEngineView* Web(const CRemoteWebView* view)
{
    // The cast gives null as long as WebView() is null, that is, before the view is shown or told
    // to navigate. The callers in this file mostly use the result unchecked, so they show the pane
    // or load a page first.
    return qobject_cast<QWebEngineView*>(view->WebView());
}

// Web-engine helper processes started by this test process.
int HelperProcessCount()
{
    int count = 0;
    // Counts by parent process id, so a helper that was started by another helper is not counted,
    // nor is one that belongs to a different test process running at the same time.
    const QString self = QString::number(getpid());
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        // Entries of /proc that are not processes have no readable stat file, and a process may
        // end between the listing and the open; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // The process name stands in parentheses and may itself hold blanks or a closing
        // parenthesis, so the line is cut after the last one. From "12 (QtWebEngineProc) S 7 ..."
        // the part starting at "S" remains, which makes field 0 the state and field 1 the parent's
        // id, 7.
        const qsizetype close = line.lastIndexOf(u')');
        const QStringList fields = line.mid(close + 2).split(u' ');
        // The kernel cuts a process name to 15 characters, so QtWebEngineProcess appears as
        // QtWebEngineProc. The opening parenthesis ties the match to the start of the name.
        if (line.contains(u"(QtWebEngineProc") && fields.size() > 1 && fields.at(1) == self)
            ++count;
    }
    return count;
}

// Takes the place of the frame as receiver of posted commands. It keeps the command strings in the
// order they came and drops the second argument, so a test can compare the whole list at once.
class CSinkRecorder : public CStringCommandSink
{
public:
    void PostStringCommand(const QString& command, const QString&) override
    {
        posted.append(command);
    }
    QStringList posted;
};

// Runs before any web view exists in this process.
TEST(CloudPaneStart, NoBrowserProcessBeforeTheViewIsShown)
{
    QTemporaryDir dir;
    theApp.BuildAppPaths(dir.path() + u"/"_s);
    CPlayFromPanPane pane;
    CMyHtmlView browser;
    pane.resize(400, 300);
    // Time for a delayed start to show itself; without the wait the null checks below would pass
    // even if the engine were started from a timer.
    QTest::qWait(300);
    EXPECT_EQ(pane.BrowserView()->WebView(), nullptr);
    EXPECT_EQ(browser.WebView(), nullptr);
    EXPECT_EQ(HelperProcessCount(), 0);
    pane.show();
    EXPECT_NE(pane.BrowserView()->WebView(), nullptr);
    // The other way to a web view: this browser is still hidden, and navigating alone makes its
    // view, while the pane above got its own by being shown.
    browser.Navigate(u"about:blank"_s);
    EXPECT_NE(browser.WebView(), nullptr);
}

// Runs the matcher on settings filled in by hand, without a settings file or a view. The result is
// the number of the test that recognised the address, and 0 means an ordinary page, so a row also
// fixes which test wins when an address could satisfy more than one.
TEST(PanLinks, RecognitionTable)
{
    QTemporaryDir dir;
    theApp.BuildAppPaths(dir.path() + u"/"_s);
    // This value lives in theApp and not in the settings object, so one left by an earlier test in
    // the process would still be there.
    theApp.g_strPanVideoPageD.clear();
    CPanLinkSettings s;
    s.hostWordA = u"diska"_s;
    s.indexPageB = u"http://b.test/netdisk/index.html"_s;
    s.downloadPrefixB1 = u"http://d1.b.test/"_s;
    s.downloadPrefixB2 = u"http://d2.b.test/download/"_s;
    s.downloadNodeC = u"http://c.test:8080/cdlnode/dl/"_s;
    struct Case
    {
        const char16_t* address;
        int test;
    };
    // Many rows differ from a neighbour in one point. The first address gives 1 over http and 0
    // over https. The file=1 address gives 6 on a host with the word diska and 0 on another host.
    // The B1 prefix counts anywhere in the address: the https proxy row that carries it in its
    // query gives 8, while the same server over https gives 0 because the http prefix is not in
    // it.
    const Case cases[] = {
        {u"http://x.test/file/abc?expires=1", 1},
        {u"https://x.test/file/abc?expires=1", 0},
        {u"http://x.test/get?fid=7", 2},
        {u"http://x.test/api?method=Download.downloadFile&qid=1", 3},
        {u"http://x.test/api?method=Share.download&fhash=ab", 4},
        {u"http://x.test/share.php?method=Share.download&x=1", 5},
        {u"http://dl.diska.test/get?file=1", 6},
        {u"http://dl.other.test/get?file=1", 0},
        {u"http://dl.diska.test/files/1", 6},
        {u"http://d1.b.test/a?f=1&h=2", 8},
        {u"https://d1.b.test/a?f=1&h=2", 0},
        {u"https://proxy.test/?u=http://d1.b.test/a?f=1&h=2", 8},
        {u"http://d2.b.test/download/a?f=1&h=2", 9},
        {u"http://d2.b.test/download/a?f=1", 0},
        {u"ref=http://z.test/file/1?key=2&mode=download", 10},
        {u"http://c.test:8080/cdlnode/dl/123", 11},
        {u"https://q.test/?n=http://c.test:8080/cdlnode/dl/1", 11},
        {u"http://e.test/a?cts=1&ctk=2", 12},
        {u"http://e.test/lesson.mp4", 13},
        {u"http://e.test/Lesson.MP3", 13},
        {u"https://e.test/lesson.mp4", 0},
        {u"http://e.test/page.html", 0},
        {u"http://e.test/", 0},
        // The index page of service B turns off tests 8 to 10 and 13, not the others.
        {u"http://b.test/netdisk/index.html?go=http://d1.b.test/a?f=1&h=2", 0},
        {u"http://b.test/netdisk/index.html#/x.mp4", 0},
        {u"http://b.test/netdisk/index.html?fid=3", 2},
        {u"http://b.test/netdisk/index.html?n=http://c.test:8080/cdlnode/dl/1", 11},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf16(c.address);
        EXPECT_EQ(MatchPanDownloadLink(a, s), c.test) << a.toStdString();
    }

    // Empty settings turn their tests off instead of matching everything.
    const CPanLinkSettings none;
    // Any text contains the empty string, so a test that searched for an unset word or prefix
    // without checking it first would take ordinary pages for downloads. These addresses have the
    // query parts of tests 6 and 8, and must still give 0.
    EXPECT_EQ(MatchPanDownloadLink(u"http://x.test/get?file=1"_s, none), 0);
    EXPECT_EQ(MatchPanDownloadLink(u"http://x.test/a?f=1&h=2"_s, none), 0);
    // Test 13 goes by the http scheme and the media ending and needs no setting, so it stays on
    // with empty settings.
    EXPECT_EQ(MatchPanDownloadLink(u"http://x.test/a.mp4"_s, none), 13);

    // The replacement works on the whole address and not on the host alone: here the server's
    // address appears as the host and again in the query, and both are exchanged.
    s.serverAddress = u"10.0.0.1"_s;
    s.serverReplacement = u"10.0.0.2"_s;
    EXPECT_EQ(RewritePanServer(u"http://10.0.0.1/a?b=10.0.0.1"_s, s),
              u"http://10.0.0.2/a?b=10.0.0.2"_s);
}

// Four blanks separate the command name, the address, the cache folder and the file name. Nothing
// is escaped, so an address that holds the separator or a line break would change the number of
// fields or lines; the builder returns an empty string with a reason instead.
TEST(PanLinks, CommandIsOneLineOfFourFields)
{
    QTemporaryDir dir;
    theApp.BuildAppPaths(dir.path() + u"/"_s);
    const QString sep = u"    "_s;
    EXPECT_EQ(BuildDlAndPlayCommand(u"http://h/a.mp4"_s),
              u"PelkSoftDlAndPlay:"_s + sep + u"http://h/a.mp4"_s + sep + theApp.g_strCacheFolder +
                  sep + u"pelksoft.mp4"_s);
    // In order: nothing at all, the field separator, line feed, carriage return, a zero character
    // and the delete character. The zero is joined on as a QChar, and the \x7f escape ends at the
    // dot because a dot is no hex digit.
    for (const QString& bad :
         {u""_s, u"http://h/a    PelkSoftPlayerStop:"_s, u"http://h/a\nb"_s, u"http://h/a\rb"_s,
          QString(u"http://h/a"_s + QChar(0) + u"b"_s), u"http://h/x\x7f.mp4"_s}) {
        QString why;
        EXPECT_TRUE(BuildDlAndPlayCommand(bad, &why).isEmpty()) << bad.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
    // What the downloader would refuse is never sent, so no other download is stopped for it.
    for (const QString& refused : {u"http://h/a\nPelkSoftPlayerStop:"_s,
                                   u"ftp://h/file/a?key=1&mode=download&r=http://"_s,
                                   u"mms://h/a.mp4"_s, u"http:///a.mp4"_s}) {
        // Both globals are cleared in each pass, so that the checks below judge this address and
        // not what the one before it left behind.
        theApp.g_strPanCommand.clear();
        theApp.g_strTimedMessageText.clear();
        EXPECT_FALSE(RequestDownloadAndPlay(refused)) << refused.toStdString();
        EXPECT_TRUE(theApp.g_strPanCommand.isEmpty());
        EXPECT_FALSE(theApp.g_strTimedMessageText.isEmpty());
    }
    // The text comes from the last pass, the http address without a host: a missing host is
    // refused in the same words as a foreign scheme.
    EXPECT_EQ(theApp.g_strTimedMessageText, u"下载程序只下载 http 和 https 地址！"_s);
    // The scheme is compared without regard to case, so capitals do not get an address refused.
    EXPECT_FALSE(BuildDlAndPlayCommand(u"HTTPS://h/a.mp4"_s).isEmpty());
}

// Follows an address from the settings file through OnBeforeNavigate to the command mailbox. The
// paths are built first because the file's place comes from them, and the file is written before
// the view exists, so the view finds it whenever it reads it.
TEST(PanLinks, TheViewReadsTheInstallationsAddressesAndRewritesTheServer)
{
    QTemporaryDir dir;
    theApp.BuildAppPaths(dir.path() + u"/"_s);
    WriteFile(theApp.g_strSiteSettingsPath,
              "[CloudDisk]\nPanHostWordA=diska\nPanServerAddress=10.0.0.1\n"
              "PanServerReplacement=10.0.0.2\n");
    theApp.g_strPanCommand.clear();
    CPanHtmlView view;
    // False lets the browser load the page; true means the address was taken as a download and the
    // navigation is to be dropped.
    EXPECT_FALSE(view.OnBeforeNavigate(QUrl(u"http://10.0.0.1/page.html"_s)));
    EXPECT_TRUE(theApp.g_strPanCommand.isEmpty()) << "an ordinary page leaves the mailbox alone";
    // The host is a plain number here and the word diska stands in the path, so the word is looked
    // for beyond the host name. The command compared below shows that the server was exchanged
    // before the command was built, in the host and in the query alike.
    EXPECT_TRUE(view.OnBeforeNavigate(QUrl(u"http://10.0.0.1/diska/get?file=1&s=10.0.0.1"_s)));
    EXPECT_EQ(theApp.g_strPanCommand,
              BuildDlAndPlayCommand(u"http://10.0.0.2/diska/get?file=1&s=10.0.0.2"_s));
    EXPECT_EQ(view.WebView(), nullptr) << "testing a link needs no web view";
}

// Pages of a small cloud site on loopback.
class CloudSite
{
public:
    // The media addresses on the index page have no handler, since a click on them must not make
    // the browser fetch anything. The clickable elements are blocks of their own, 30 pixels high,
    // so the middle of one never falls on its neighbour.
    CloudSite()
    {
        server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<html><head><title>Cloud index</title></head><body style='margin:0'>"
                "<a id='media' href='/lesson.mp4' style='display:block;height:30px'>lesson</a>"
                "<a id='page' href='/page2' style='display:block;height:30px'>next page</a>"
                "<a id='inject' href='/x PelkSoftPlayerStop:\nMainFrameMiniMize:.mp4'"
                " style='display:block;height:30px'>bad</a>"
                "<button id='pop' onclick=\"window.open('/pop.mp4')\""
                " style='display:block;height:30px'>open</button>"
                "<a id='attach' href='/attach' style='display:block;height:30px'>file</a>"
                "<form id='form' action='/form.mp3'><input name='q' value='1'>"
                "<input id='submit' type='submit' style='display:block;height:30px'></form>"
                "<iframe id='frame' src='/frame' style='display:block;height:60px'></iframe>"
                "</body></html>",
                "text/html");
        });
        // The frame comes from the same server as the page around it. Scripts of the outer page
        // may therefore read its document, which ClickElement needs to find the inner link.
        server.server.Get("/frame", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body style='margin:0'><a id='inner' href='/inner.mp4'"
                            " style='display:block;height:30px'>inner</a></body></html>",
                            "text/html");
        });
        server.server.Get("/page2", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>Second page</title></head><body>two</body></html>",
                            "text/html");
        });
        // Opens its window from a script that runs while the page loads, with no click behind it,
        // in contrast to the button on the index page.
        server.server.Get("/popup", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><script>window.open('/auto.mp4')</script></body></html>",
                            "text/html");
        });
        // The attachment header makes the engine raise a download for an address that has no media
        // ending, so the request gets past the link tests and arrives at the download handler.
        server.server.Get("/attach", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"notes.bin\"");
            res.set_content(std::string(1000, 'x'), "application/octet-stream");
        });
        // Answers with headers and then sends no body for up to 200 waits of 50 ms, ten seconds of
        // real time, after which it ends the reply. The loop also watches server.stopping, so a
        // test that finishes earlier does not have to sit through the rest when the server shuts
        // down.
        server.server.Get("/never", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 200 && !server.stopping; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                sink.done();
                return true;
            });
        });
    }
    QString Url(const char* path) const { return QString::fromLatin1(server.Url(path)); }
    // Looks for an exact path among the requests the server has noted. Callers pass the path
    // without its query. Requests without a handler are noted too: the download test relies on
    // that for /missing.mp4.
    bool WasRequested(const std::string& path) const
    {
        for (const auto& hit : server.Hits()) {
            if (hit.path == path)
                return true;
        }
        return false;
    }

    // Public so that tests can add routes of their own after construction, as those for /road,
    // /slow.mp4 and /disk do.
    CLoopbackServer server;
};

// Turns the engine's asynchronous script call into a plain one: the answer comes through a
// callback while WaitUntil keeps the event loop running. An invalid QVariant comes back when the
// script gave null, threw, or did not answer within a minute.
QVariant RunJs(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitUntil([&] { return done; }, 60000);
    return result;
}

// A real mouse click in the middle of element `id` (inside the frame `frame` when given). The
// engine drops input that reaches a page before its first frame is painted, a while after the
// load has finished, so the pointer is moved onto the element until the page has it hovered:
// from then on the page takes input, and the one click counts.
[[nodiscard]] bool ClickElement(QWebEngineView* web, const QString& id,
                                const QString& frame = QString())
{
    const QString doc = frame.isEmpty()
                            ? u"document"_s
                            : u"document.getElementById('%1').contentDocument"_s.arg(frame);
    // Inside a frame an element's rectangle is measured from the frame's corner, so the frame's
    // own rectangle is added. With the frame at 0,200 and a link 300 by 30 in its corner, the
    // point is 150,215. For the page itself the offset is "0", which the script treats as false
    // and adds nothing.
    const QString offset =
        frame.isEmpty() ? u"0"_s
                        : u"document.getElementById('%1').getBoundingClientRect()"_s.arg(frame);
    QWebEnginePage* page = web->page();
    // The element may be in a frame that is still loading.
    QVariantList xy;
    // The result of the wait is not used; the size of xy is tested afterwards and says the same.
    WaitUntil(
        [&] {
            // A missing element gives null, and a frame without a document yet makes the script
            // throw. Either way the list is empty and the next round tries again. The three parts
            // go in with one arg() call, so a percent sign inside one of them is not taken for a
            // placeholder.
            xy = RunJs(page,
                       u"(function(){var o=%1;var e=%2.getElementById('%3');"
                       "if(!e)return null;var r=e.getBoundingClientRect();"
                       "return [(o?o.left:0)+r.left+r.width/2,(o?o.top:0)+r.top+r.height/2];})()"_s
                           .arg(offset, doc, id))
                     .toList();
            return xy.size() == 2;
        },
        60000);
    // The web view draws and takes input through a child widget, its focus proxy; mouse events
    // sent to the view itself would not reach the page.
    QWidget* target = web->focusProxy();
    if (xy.size() != 2 || target == nullptr)
        return false;
    // Page coordinates are used directly as widget coordinates, which holds as long as the page is
    // shown at zoom factor 1.
    const QPoint at(int(xy[0].toDouble()), int(xy[1].toDouble()));
    // Marked by the element itself, so a move counts only once the page has taken it there.
    const QString hovered =
        u"(function(){var e=%1.getElementById('%2');if(!e)return false;"
        "if(!e.velmoraWatch){e.velmoraWatch=1;e.addEventListener('mousemove',"
        "function(){e.velmoraMoved=1;});}return e.velmoraMoved===1;})()"_s.arg(doc, id);
    int step = 0;
    const bool takesInput = WaitUntil(
        [&] {
            // A pixel to and fro, so every event is a move.
            const QPoint p = at + QPoint(step++ % 2, 0);
            QMouseEvent move(QEvent::MouseMove, p, target->mapToGlobal(p), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            // The widget gets the event at once, but the page lives in another process and handles
            // it later. The script question that follows may therefore be answered with false for
            // a few rounds.
            QCoreApplication::sendEvent(target, &move);
            return RunJs(page, hovered).toBool();
        },
        60000);
    if (!takesInput)
        return false;
    // Sent once and not repeated: a second click could start a second request, and the tests count
    // requests.
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    return true;
}

// Gives each test a shown pane on a fresh data folder, a site of its own and a clock that moves
// only when told to. Web page loading runs in real time, while the pane's timers wait for
// clock.Advance, so a test decides when the address is recorded.
class CloudView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The paths come first because the pane below works with files under them. The globals are
        // cleared since theApp outlives the single test.
        theApp.BuildAppPaths(dir.path() + u"/"_s);
        theApp.g_strPanVideoPageD.clear();
        theApp.g_strPanCommand.clear();
        theApp.g_strLastDlAndPlayCommand.clear();
        pane = std::make_unique<CPlayFromPanPane>(nullptr, &clock);
        pane->resize(800, 600);
        pane->show();
        view = pane->BrowserView();
    }
    // The pane goes first, while the clock it was given and the site its pages come from still
    // exist.
    void TearDown() override { pane.reset(); }

    // Goes to an address or to an absolute local path and waits for the page. Both conditions are
    // needed: just after Navigate the engine may not report loading yet, and then the old address
    // gives it away. An address that is already shown passes at once.
    bool Load(const QString& url)
    {
        view->Navigate(url);
        QWebEngineView* web = Web(view);
        const QUrl expected = QDir::isAbsolutePath(url) ? QUrl::fromLocalFile(url) : QUrl(url);
        return WaitUntil([&] { return web->url() == expected && !web->page()->isLoading(); },
                         60000);
    }
    // One click on the element, then a wait for `done`.
    template <typename Done>
    bool ClickUntil(const QString& id, const QString& frame, Done done)
    {
        // A click that could not be delivered gives false straight away instead of a minute of
        // waiting for its effect.
        return ClickElement(Web(view), id, frame) && WaitUntil(done, 60000);
    }

    QTemporaryDir dir;
    CManualClock clock;
    CloudSite site;
    std::unique_ptr<CPlayFromPanPane> pane;
    // Belongs to the pane and is set once in SetUp. A test that replaces the pane, as the restart
    // test does, has to ask the new one for its view.
    CPanHtmlView* view = nullptr;
};

// A link, a link inside a frame, a window opened by a button and a form are different ways into
// the engine, and all four have to end in the same single request. The form shows that the address
// is taken after the engine has added the fields, as /form.mp3?q=1.
TEST_F(CloudView, EachWayToADownloadLinkGivesOneRequestWithItsAddress)
{
    ASSERT_TRUE(Load(site.Url("/")));
    struct Case
    {
        const char* element;
        const char* frame;
        const char* address;
    };
    const Case cases[] = {
        {"media", "", "/lesson.mp4"},
        {"inner", "frame", "/inner.mp4"},
        {"pop", "", "/pop.mp4"},
        {"submit", "", "/form.mp3?q=1"},
    };
    for (const Case& c : cases) {
        // A new spy for each case, so the count starts at zero although the four clicks happen on
        // the same loaded page.
        QSignalSpy requests(view, &CPanHtmlView::downloadRequested);
        theApp.g_strPanCommand.clear();
        ASSERT_TRUE(ClickUntil(QString::fromLatin1(c.element), QString::fromLatin1(c.frame),
                               [&] { return requests.size() > 0; }))
            << c.element;
        // The wait above ends at the first request; this leaves time for a second one, which the
        // count would then show.
        QTest::qWait(300);
        EXPECT_EQ(requests.size(), 1) << c.element;
        const QString expected = BuildDlAndPlayCommand(site.Url(c.address));
        EXPECT_EQ(theApp.g_strPanCommand, expected) << c.element;
        EXPECT_EQ(theApp.g_strLastDlAndPlayCommand, expected) << c.element;
        // Refused as a navigation: the page stays and the link is never fetched by the browser.
        EXPECT_EQ(Web(view)->url(), QUrl(site.Url("/"))) << c.element;
        // The server is asked for the path alone: "/form.mp3?q=1" is cut to "/form.mp3". Without a
        // question mark find gives npos, and substr then keeps the whole text.
        const std::string path(c.address);
        EXPECT_FALSE(site.WasRequested(path.substr(0, path.find('?')))) << c.element;
    }
}

// The link's address contains a line break and the names of other commands. The browser's address
// parser drops the line break and encodes blanks as %20, so neither a second line nor a field
// separator can come out of it and the foreign names stay plain text in the address.
TEST_F(CloudView, AnAddressHoldingACommandIsOnlyTheOneDownload)
{
    ASSERT_TRUE(Load(site.Url("/")));
    QSignalSpy requests(view, &CPanHtmlView::downloadRequested);
    ASSERT_TRUE(ClickUntil(u"inject"_s, {}, [&] { return requests.size() > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(requests.size(), 1);
    const QString command = theApp.g_strPanCommand;
    EXPECT_TRUE(command.startsWith(u"PelkSoftDlAndPlay:    http://127.0.0.1:"_s));
    EXPECT_FALSE(command.contains(u'\n'));
    // Splitting at four blanks is the reverse of how the command was put together, and exactly
    // four fields show that the address brought no separator with it.
    const QStringList fields = command.split(u"    "_s);
    ASSERT_EQ(fields.size(), 4) << command.toStdString();
    EXPECT_TRUE(fields[1].contains(u"PelkSoftPlayerStop:"_s)) << "kept inside the one address";
    EXPECT_EQ(fields[2], theApp.g_strCacheFolder);
    EXPECT_EQ(fields[3], u"pelksoft.mp4"_s);
}

TEST_F(CloudView, OrdinaryLinksNavigateAndPageDownloadsAreNeverSaved)
{
    ASSERT_TRUE(Load(site.Url("/")));
    QSignalSpy requests(view, &CPanHtmlView::downloadRequested);
    QList<QWebEngineDownloadRequest::DownloadState> states;
    // The slot notes the state at the moment of the signal. Qt runs slots in the order they were
    // connected, so a handler that the view connected earlier has already cancelled the download
    // by then.
    QObject::connect(Web(view)->page()->profile(), &QWebEngineProfile::downloadRequested,
                     Web(view)->page()->profile(),
                     [&](QWebEngineDownloadRequest* d) { states.append(d->state()); });
    ASSERT_TRUE(ClickUntil(u"attach"_s, {}, [&] { return !states.isEmpty(); }));
    EXPECT_EQ(states.first(), QWebEngineDownloadRequest::DownloadCancelled);

    // Clicked once more only while the first page is still the one shown.
    ASSERT_TRUE(ClickUntil(u"page"_s, {}, [&] {
        // Either sign is enough that the click was taken: the load has begun, or it is already
        // over and the address has changed.
        return Web(view)->page()->isLoading() || Web(view)->url() != QUrl(site.Url("/"));
    }));
    // The title arrives after the address, so this waits for the title before the address is
    // checked.
    ASSERT_TRUE(WaitUntil([&] { return view->PageTitle() == u"Second page"_s; }, 60000));
    EXPECT_EQ(Web(view)->url(), QUrl(site.Url("/page2")));
    EXPECT_EQ(requests.size(), 0);
    EXPECT_TRUE(theApp.g_strPanCommand.isEmpty());

    // A script opens no window without a click.
    ASSERT_TRUE(Load(site.Url("/popup")));
    // Nothing announces a window that was not opened, so the test waits for a while and then
    // checks that no trace of it is there.
    QTest::qWait(500);
    EXPECT_EQ(requests.size(), 0);
    EXPECT_FALSE(site.WasRequested("/auto.mp4"));
    EXPECT_EQ(Web(view)->url(), QUrl(site.Url("/popup")));
}

// A page from disk tries to read a second file beside it. The answer would be "private" if the
// engine allowed it, and "refused" comes from the script's own catch.
TEST_F(CloudView, ALocalPageReadsNoOtherLocalFile)
{
    const QString secret = dir.filePath(u"secret.txt"_s);
    WriteFile(secret, "private");
    const QString page = dir.filePath(u"page.html"_s);
    WriteFile(page, "<html><body>local</body></html>");
    ASSERT_TRUE(Load(page));
    // The request is synchronous (the false in open), so the file's text or the error is known
    // before the function returns and RunJs can hand it back.
    const QString script =
        u"(function(){try{var x=new XMLHttpRequest();x.open('GET','%1',false);x.send();"
        "return x.responseText;}catch(e){return 'refused';}})()"_s.arg(
            QUrl::fromLocalFile(secret).toString());
    EXPECT_EQ(RunJs(Web(view)->page(), script).toString(), u"refused"_s);
}

// Goes through the box's ways to an address in turn, on one pane, so the steps build on each
// other: the timer is stopped by hand where the next step has to see whether it starts again, and
// later checks compare with the address the last successful step left.
TEST_F(CloudView, AddressBoxEnterListChoiceAndCopyKeys)
{
    CPanAddressBox* box = pane->AddressBox();
    CWindowTimers* timers = pane->Timers();
    struct Case
    {
        const char16_t* text;
        const char16_t* address;
    };
    const Case texts[] = {
        {u"  http://a.test/x  (A title)", u"http://a.test/x"},
        {u"a.test/xyz", u"http://a.test/xyz"},
        {u"https://a.test", u"https://a.test"},
        {u"ab.cd", u""},
        {u"x.y  (title)", u""},
        {u"ftp://a.test/", u"http://ftp://a.test/"},
        {u"www.http://a.test", u"www.http://a.test"},
    };
    for (const Case& c : texts)
        EXPECT_EQ(CPlayFromPanPane::AddressFromBoxText(QString::fromUtf16(c.text)),
                  QString::fromUtf16(c.address))
            << QString::fromUtf16(c.text).toStdString();

    // Nine characters: Enter does nothing, the same text chosen from the list navigates.
    box->setEditText(site.Url("/page2").mid(7, 9));
    const QString nine = box->currentText();
    ASSERT_EQ(nine.size(), 9);
    pane->OnEnterKey();
    EXPECT_FALSE(timers->IsRunning(CPlayFromPanPane::TIMER_RECORD_ADDRESS));
    // Closing the list does not navigate at once: the address is checked after the pane's clock
    // has moved on by 500 ms.
    pane->OnAddressCloseUp();
    clock.Advance(500);
    EXPECT_EQ(view->CurrentAddress(), u"http://"_s + nine);
    EXPECT_TRUE(timers->IsRunning(CPlayFromPanPane::TIMER_RECORD_ADDRESS));
    // Stopped so that the next step can tell a fresh start of the timer from one still running.
    timers->KillTimer(CPlayFromPanPane::TIMER_RECORD_ADDRESS);

    // Enter twice on one address navigates twice and starts the record timer once.
    box->setEditText(site.Url("/page2") + u"  (Old title)"_s);
    pane->OnEnterKey();
    EXPECT_EQ(view->CurrentAddress(), site.Url("/page2"));
    EXPECT_TRUE(timers->IsRunning(CPlayFromPanPane::TIMER_RECORD_ADDRESS));
    timers->KillTimer(CPlayFromPanPane::TIMER_RECORD_ADDRESS);
    // Leaves the page in between. Otherwise the address would be the same before and after the
    // second Enter, and the check could not tell whether it navigated.
    view->Navigate(u"about:blank"_s);
    pane->OnEnterKey();
    EXPECT_EQ(view->CurrentAddress(), site.Url("/page2"));
    EXPECT_FALSE(timers->IsRunning(CPlayFromPanPane::TIMER_RECORD_ADDRESS));

    // An address with the scheme later in the text is refused.
    theApp.g_strTimedMessageText.clear();
    box->setEditText(u"www.http://a.test"_s);
    pane->OnEnterKey();
    EXPECT_EQ(theApp.g_strTimedMessageText, u"输入的网址错误！"_s);
    EXPECT_EQ(view->CurrentAddress(), site.Url("/page2"));

    // An address of another scheme is refused in the network-address bar's words, with or
    // without a title after it; nothing is loaded.
    for (const QString& other : {u"ftp://h.test/a.mp4"_s, u"  FTP://h.test/a/  (A title)"_s,
                                 u"file:///etc/passwd"_s}) {
        SCOPED_TRACE(other.toStdString());
        theApp.g_strTimedMessageText.clear();
        box->setEditText(other);
        // A real key event instead of OnEnterKey, so this also covers the way from the line edit
        // to the pane.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(theApp.g_strTimedMessageText.toStdString(), "下载程序只下载 http 和 https 地址！");
        EXPECT_EQ(view->CurrentAddress(), site.Url("/page2"));
    }

    // A real Enter key in the box runs the same handling, and so does Enter in the page.
    box->setEditText(site.Url("/"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(view->CurrentAddress(), site.Url("/"));
    box->setEditText(site.Url("/frame"));
    // The key goes to the page's input widget while the box holds a different address. The address
    // afterwards is the box's, so Enter in the page acts on the text waiting in the box.
    ASSERT_NE(Web(view)->focusProxy(), nullptr);
    QTest::keyClick(Web(view)->focusProxy(), Qt::Key_Return);
    EXPECT_EQ(view->CurrentAddress(), site.Url("/frame"));

    // Ctrl+V pastes into the box although the window around has a paste shortcut.
    QMainWindow window;
    // With a window-wide shortcut on Ctrl+V the action would normally get the key before the line
    // edit. The spy has to stay at zero while the text arrives in the box.
    QAction paste(&window);
    paste.setShortcut(QKeySequence(u"Ctrl+V"_s));
    paste.setShortcutContext(Qt::WindowShortcut);
    window.addAction(&paste);
    QSignalSpy pasted(&paste, &QAction::triggered);
    // Owned by the window as its parent and deleted with it, so it is not deleted here. It has to
    // sit inside the window, since the shortcut reaches just what belongs to that window.
    auto* docked = new CPlayFromPanPane(&window, &clock);
    window.addDockWidget(Qt::RightDockWidgetArea, docked);
    window.show();
    // Window shortcuts are matched for the active window only, so without this the spy could stay
    // at zero for the wrong reason.
    window.activateWindow();
    QApplication::clipboard()->setText(u"pasted"_s);
    QLineEdit* edit = docked->AddressBox()->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(docked->AddressBox()->currentText(), u"pasted"_s);
    EXPECT_EQ(pasted.size(), 0);
}

class PanHistory : public CloudView
{
protected:
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < pane->AddressBox()->count(); ++i)
            items.append(pane->AddressBox()->itemText(i));
        return items;
    }
    // Reads the table again before counting, so the number is what has been stored and not what
    // the box shows. The rows lie flat in one array with six strings each, the key and the five
    // values that SaveKeyValue takes: 306 strings are 51 rows.
    qsizetype Rows()
    {
        theApp.LoadKeyValueTable(theApp.g_strPanAddressTable, QString());
        return theApp.g_arrPanAddressRows.size() / 6;
    }
};

// Three visits to two addresses must leave two rows. The second visit to the index page moves its
// row to the front instead of adding one. A new pane then reads the list, so the order and the
// titles have to come from the stored table.
TEST_F(PanHistory, VisitedAddressesNewestFirstAcrossARestart)
{
    auto visit = [&](const QString& url) {
        pane->AddressBox()->setEditText(url);
        pane->OnEnterKey();
        return WaitUntil(
            [&] {
                // Each look moves the pane's clock on by a second. The record timer stops itself
                // when the page has finished and the address is stored, and how many seconds that
                // takes depends on the real load.
                clock.Advance(1000);
                return !pane->Timers()->IsRunning(CPlayFromPanPane::TIMER_RECORD_ADDRESS);
            },
            20000);
    };
    ASSERT_TRUE(visit(site.Url("/")));
    ASSERT_TRUE(visit(site.Url("/page2")));
    ASSERT_TRUE(visit(site.Url("/")));
    pane.reset();

    pane = std::make_unique<CPlayFromPanPane>(nullptr, &clock);
    pane->OnAddressDropDown();
    EXPECT_EQ(Items(), (QStringList{site.Url("/") + u"  (Cloud index)"_s,
                                    site.Url("/page2") + u"  (Second page)"_s}));
}

// Follows the trimming in numbers. The list is filled first and the table cut afterwards, so
// opening it with 101 rows still shows 101 and leaves 51 stored. The second opening shows those
// 51, from 100 down to 50.
TEST_F(PanHistory, TheListKeepsAHundredRowsAndThenDropsTheOldestFifty)
{
    for (int i = 0; i < 101; ++i)
        theApp.SaveKeyValue(theApp.g_strPanAddressTable, u"http://h.test/%1"_s.arg(i),
                            u"T%1"_s.arg(i), {}, {}, {}, {});
    pane->OnAddressDropDown();
    QStringList items = Items();
    ASSERT_EQ(items.size(), 101);
    EXPECT_EQ(items.first(), u"http://h.test/100  (T100)"_s);
    EXPECT_EQ(items.last(), u"http://h.test/0  (T0)"_s);
    EXPECT_EQ(Rows(), 51);
    pane->OnAddressDropDown();
    items = Items();
    ASSERT_EQ(items.size(), 51);
    EXPECT_EQ(items.last(), u"http://h.test/50  (T50)"_s);

    // From 51 rows one is deleted and fifty are added, which makes exactly 100. That is the limit
    // still allowed, so the opening that follows must not cut anything.
    theApp.DeleteKeyValue(theApp.g_strPanAddressTable, u"http://h.test/100"_s);
    for (int i = 0; i < 50; ++i)
        theApp.SaveKeyValue(theApp.g_strPanAddressTable, u"http://g.test/%1"_s.arg(i), {}, {}, {},
                            {}, {});
    ASSERT_EQ(Rows(), 100);
    pane->OnAddressDropDown();
    EXPECT_EQ(Rows(), 100);
}

TEST_F(PanHistory, APageThatNeverFinishesDoesNotHoldUpTheWindow)
{
    pane->AddressBox()->setEditText(site.Url("/never"));
    QElapsedTimer elapsed;
    elapsed.start();
    pane->OnEnterKey();
    // Enter has to return while the page is still loading. The server holds the reply for up to
    // ten seconds, so a pane that waited for the page would go past this bound.
    EXPECT_LT(elapsed.elapsed(), 2000);
    bool ticked = false;
    QTimer::singleShot(100, [&] { ticked = true; });
    EXPECT_TRUE(WaitUntil([&] { return ticked; }, 30000)) << "the event loop runs";
    // Three seconds on the pane's clock give the record timer several chances to fire. It keeps
    // running and stores nothing as long as the page is loading.
    for (int i = 0; i < 3; ++i)
        clock.Advance(1000);
    EXPECT_TRUE(pane->Timers()->IsRunning(CPlayFromPanPane::TIMER_RECORD_ADDRESS));
    EXPECT_EQ(Rows(), 0);
    // Stop ends the load; the address is then recorded.
    pane->OnCommand(CPlayFromPanPane::ID_PAN_STOP);
    // The engine reports the end of the load some time after the stop command, so the clock is
    // moved on until the row has appeared.
    EXPECT_TRUE(WaitUntil(
        [&] {
            clock.Advance(1000);
            return Rows() == 1;
        },
        10000));
}

// Tests the bar alone, without a frame: what it would send goes to the recorder through theApp,
// and its seconds come from the manual clock.
class NetAddressBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theApp.BuildAppPaths(dir.path() + u"/"_s);
        theApp.m_pCommandSink = &sink;
        bar = std::make_unique<CInputNetAdressDlg>(nullptr, &clock);
        bar->resize(500, 25);
        bar->AddressEdit()->setGeometry(0, 0, 450, 25);
        // The countdown in seconds until the bar hides itself. It is set by hand so that a test
        // starts from a known number, and the tests set it again after showing the bar.
        bar->m_nIdleCount = 6;
        bar->show();
    }
    // The bar goes while the sink is still in place. After that the global pointer is cleared,
    // because the recorder it points to ends with the fixture.
    void TearDown() override
    {
        bar.reset();
        theApp.m_pCommandSink = nullptr;
    }

    QTemporaryDir dir;
    CManualClock clock;
    CSinkRecorder sink;
    std::unique_ptr<CInputNetAdressDlg> bar;
};

// An accepted address is posted as one command and hides the bar. A refused one posts nothing and
// keeps the bar with a message, so the learner can correct the text. Single blanks inside an
// address are kept and those around it are cut off, but four in a row are refused, being the field
// separator.
TEST_F(NetAddressBar, TypedAddressesAsATable)
{
    struct Case
    {
        QString typed;
        QString sent;    // empty: refused, bar stays shown
        QString refusal; // empty: "非法网络地址！"
    };
    // 14 characters and 990 more make 1004. The refusal of this length is checked below, but not
    // its wording.
    const QString longAddress = u"http://h.test/"_s + QString(990, u'a');
    const QString onlyHttp = u"下载程序只下载 http 和 https 地址！"_s;
    const Case cases[] = {
        {u"ftp://h.test/a.mp4"_s, {}, onlyHttp}, // the downloader would refuse it
        {u"http:///a.mp4"_s, {}, onlyHttp},
        {u"http://h.test/a\tb.mp4"_s, {}, u"下载地址含有控制字符，无法下载！"_s},
        {u"  http://h.test/a.mp4  "_s, u"http://h.test/a.mp4"_s},
        {u"https://h.test/a b.mp4"_s, u"https://h.test/a b.mp4"_s},
        {u"h.test/a.mp4"_s, {}},
        {u""_s, {}},
        {u"http://h.test/a    PelkSoftPlayerStop:"_s, {}},
        {longAddress, {}},
    };
    for (const Case& c : cases) {
        sink.posted.clear();
        // An accepted row has hidden the bar, and the next row needs it visible to show that a
        // refusal leaves it so.
        bar->show();
        bar->AddressEdit()->setText(c.typed);
        bar->OnConfirmAddress();
        if (c.sent.isEmpty()) {
            EXPECT_TRUE(sink.posted.isEmpty()) << c.typed.toStdString();
            EXPECT_TRUE(bar->isVisible()) << c.typed.toStdString();
            // OnConfirmAddress has already returned with the message still open, so the box does
            // not block its caller. That is what lets the test read the text and close it.
            ASSERT_NE(bar->RefusalBox(), nullptr);
            if (c.typed != longAddress)
                EXPECT_EQ(bar->RefusalBox()->text(),
                          c.refusal.isEmpty() ? u"非法网络地址！"_s : c.refusal)
                    << c.typed.toStdString();
            bar->RefusalBox()->close();
        } else {
            const QString command = BuildDlAndPlayCommand(c.sent);
            EXPECT_EQ(sink.posted, QStringList{command}) << c.typed.toStdString();
            EXPECT_EQ(theApp.g_strLastDlAndPlayCommand, command);
            EXPECT_TRUE(bar->isHidden());
        }
        // Lets the events queued by closing the message be handled before the next row begins.
        QCoreApplication::processEvents();
    }
}

// Escape must not close the bar, and Enter must confirm once although the line edit and the bar
// could both react to it. The rest plays the countdown through second by second on the manual
// clock.
TEST_F(NetAddressBar, KeysAndTheIdleCountdown)
{
    bar->AddressEdit()->setText(u"http://h.test/a.mp4"_s);
    QTest::keyClick(bar->AddressEdit(), Qt::Key_Escape);
    EXPECT_TRUE(bar->isVisible());
    QTest::keyClick(bar->AddressEdit(), Qt::Key_Return);
    EXPECT_EQ(sink.posted.size(), 1) << "Enter confirms once";
    EXPECT_TRUE(bar->isHidden());

    bar->show();
    bar->m_nIdleCount = 6;
    clock.Advance(3000);
    // Three of the six seconds are gone when this key starts them anew. Five more leave one, so
    // the bar is still there, and the sixth hides it. Without the restart it would have gone after
    // three.
    QTest::keyClick(bar->AddressEdit(), Qt::Key_X);
    clock.Advance(5000);
    EXPECT_TRUE(bar->isVisible()) << "typing restarted the six seconds";
    clock.Advance(1000);
    EXPECT_TRUE(bar->isHidden());
    QTest::mouseClick(bar->CancelButton(), Qt::LeftButton);
    bar->show();
    bar->m_nIdleCount = 6;
    QTest::mouseClick(bar->CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->isHidden());

    // The countdown waits while a refusal is open, and goes on once it is closed.
    bar->show();
    bar->AddressEdit()->setText(u"ftp://h.test/a.mp4"_s);
    QTest::keyClick(bar->AddressEdit(), Qt::Key_Return);
    ASSERT_NE(bar->RefusalBox(), nullptr);
    // Ten seconds are more than the whole countdown, so the bar would be gone if the seconds ran
    // on behind the message.
    clock.Advance(10000);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->RefusalBox()->isVisible());
    bar->RefusalBox()->close();
    clock.Advance(6000);
    EXPECT_TRUE(bar->isHidden());
}

// Keys typed into the main window while the bar shows are the bar's until the learner clicks
// into the main window, then they stay where the learner put the focus; only mouse moves over
// the bar hold its countdown.
TEST_F(NetAddressBar, KeysUntilTheLearnerClicksElsewhereAndMovesOverItAreTheBars)
{
    QWidget main;
    auto* box = new QLineEdit(&main);
    main.show();
    QWidget* before = theApp.m_pMainWnd;
    theApp.m_pMainWnd = &main;
    // Puts the global window pointer back on every way out, including a failed ASSERT, which
    // returns from the middle of the test. Declared after main, it is destroyed before it, so
    // theApp does not keep pointing to a window that is gone.
    struct Restore
    {
        QWidget* before;
        ~Restore() { theApp.m_pMainWnd = before; }
    } restore{before};
    // Activation is granted by the window system and takes effect later, so asking for it is
    // followed by a wait.
    auto activate = [](QWidget* w) {
        w->activateWindow();
        return WaitUntil([w] { return w->isActiveWindow(); }, 60000);
    };
    ASSERT_TRUE(activate(&main));
    // SetUp showed the bar before this main window existed. Hiding and showing it makes it appear
    // anew with the window in place.
    bar->hide();
    bar->show();
    // The keys are sent to the main window's box, as happens when the bar is visible but does not
    // have the keyboard yet. They must turn up in the bar and leave the box empty.
    QTest::keyClicks(box, u"ab"_s);
    EXPECT_EQ(bar->AddressEdit()->text(), u"ab"_s) << "typed before the bar had the keyboard";
    EXPECT_EQ(box->text(), QString());
    ASSERT_TRUE(activate(bar.get()));
    ASSERT_TRUE(activate(&main));
    // The click is what gives the keyboard back to the main window. From here on the same kind of
    // key must stay in the box, and the bar keeps its earlier text.
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, u"cd"_s);
    EXPECT_EQ(box->text(), u"cd"_s) << "typed where the learner put the focus";
    EXPECT_EQ(bar->AddressEdit()->text(), u"ab"_s);

    // Sends the move straight to the widget, so it does not matter where the real pointer is.
    auto moveOver = [](QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    };
    struct Case
    {
        const char* what;
        QWidget* moved;
        bool stays;
    };
    const Case cases[] = {
        {"moves over the main window", box, false},
        {"moves over the bar", bar->AddressEdit(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->show();
        bar->m_nIdleCount = 6;
        // Eight rounds of one second against a countdown of six: over the main window the bar
        // hides on the way, while over the bar each move starts the seconds again and it is still
        // there at the end.
        for (int second = 0; second < 8; ++second) {
            moveOver(c.moved);
            clock.Advance(1000);
        }
        EXPECT_EQ(bar->isVisible(), c.stays);
        clock.Advance(6000);
        EXPECT_TRUE(bar->isHidden()) << "no move, no key: it hides";
    }
}

// The history file holds one address per line with the newest first. The helpers read and write it
// directly, so the tests see the file itself and not the view's idea of it.
class BrowserHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theApp.BuildAppPaths(dir.path() + u"/"_s);
        path = theApp.g_strNetAddressDataPath;
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    QStringList Lines() const
    {
        // The last line ends with a line break, which would give an empty entry at the end if
        // empty parts were kept.
        return QString::fromUtf8(ReadFile(path)).split(u'\n', Qt::SkipEmptyParts);
    }
    // Numbers the addresses from 0, so the number in a line is also its position, with 0 as the
    // newest.
    void WriteLines(int count)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += "http://h.test/" + QByteArray::number(i) + "\n";
        WriteFile(path, bytes);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(BrowserHistory, RecordedAddressesAsTheHistoryFileKeepsThem)
{
    {
        // The case without a file: the first address recorded has to create it.
        QFile::remove(path);
        CMyHtmlView view;
        view.RecordAddress(u"http://first.test/"_s);
        EXPECT_EQ(Lines(), QStringList{u"http://first.test/"_s});
    }
    {
        // Of the 60 lines the 50 newest are kept, numbers 0 to 49, and the new address goes in
        // front, which makes 51. The view is made after the file is written, since it takes up the
        // history when it is constructed.
        WriteLines(60);
        CMyHtmlView view;
        view.RecordAddress(u"http://new.test/"_s);
        const QStringList lines = Lines();
        ASSERT_EQ(lines.size(), 51);
        EXPECT_EQ(lines.first(), u"http://new.test/"_s);
        EXPECT_EQ(lines.last(), u"http://h.test/49"_s);
    }
    {
        // An address already in the history is neither added nor moved: number 4 stays at position
        // 4. The cut to 50 lines happens all the same.
        WriteLines(60);
        CMyHtmlView view;
        view.RecordAddress(u"http://h.test/4"_s);
        const QStringList lines = Lines();
        ASSERT_EQ(lines.size(), 50);
        EXPECT_EQ(lines.at(4), u"http://h.test/4"_s);
    }
    {
        WriteLines(3);
        CMyHtmlView view;
        EXPECT_EQ(view.AddressBox()->count(), 3) << "the box starts with the history";
        // Addresses are compared with their case, so the capital HTTP makes this a new entry
        // beside the old one.
        view.RecordAddress(u"HTTP://h.test/1"_s);
        EXPECT_EQ(Lines().first(), u"HTTP://h.test/1"_s);
        EXPECT_EQ(Lines().size(), 4);
    }
}

TEST(BrowserView, TranslatorShortcutsAndTheAddressBox)
{
    QTemporaryDir dir;
    theApp.BuildAppPaths(dir.path() + u"/"_s);
    QDir().mkpath(QFileInfo(theApp.g_strSiteSettingsPath).absolutePath());
    // Sites C and D come from the settings file and A and B from values in theApp. E is set in
    // neither, and so gets an empty page address and, further down, a message when its command is
    // used.
    WriteFile(theApp.g_strSiteSettingsPath,
              "[Browser]\nTranslatorSiteC=http://c.test\nTranslatorSiteD=http://d.test\n");
    theApp.g_strTranslatorSite = u"http://a.test"_s;
    theApp.g_strTranslatorSite2 = u"http://b.test"_s;
    // The shortcuts differ in what follows the site: B gets a query, C a folder of its own, A and
    // D just a slash.
    EXPECT_EQ(CMyHtmlView::TranslatorPage(CMyHtmlView::ID_TRANSLATOR_B),
              u"http://b.test/?hl=zh-CN&tab=wT"_s);
    EXPECT_EQ(CMyHtmlView::TranslatorPage(CMyHtmlView::ID_TRANSLATOR_C),
              u"http://c.test/translator/"_s);
    EXPECT_EQ(CMyHtmlView::TranslatorPage(CMyHtmlView::ID_TRANSLATOR_A), u"http://a.test/"_s);
    EXPECT_EQ(CMyHtmlView::TranslatorPage(CMyHtmlView::ID_TRANSLATOR_D), u"http://d.test/"_s);
    EXPECT_TRUE(CMyHtmlView::TranslatorPage(CMyHtmlView::ID_TRANSLATOR_E).isEmpty());

    CloudSite site;
    CMyHtmlView view;
    view.resize(600, 400);
    view.show();
    theApp.g_strTimedMessageText.clear();
    // The command counts as handled although there is no page to open; the learner gets a message
    // instead of an empty page.
    EXPECT_TRUE(view.OnCommand(CMyHtmlView::ID_TRANSLATOR_E));
    EXPECT_FALSE(theApp.g_strTimedMessageText.isEmpty());
    view.AddressBox()->setEditText(site.Url("/page2"));
    QTest::keyClick(view.AddressBox()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(view.IsSilent());
    EXPECT_TRUE(WaitUntil([&] { return view.PageTitle() == u"Second page"_s; }, 60000))
        << view.PageTitle().toStdString() << " at "
        << (Web(&view) ? Web(&view)->url().toString().toStdString() : "no view");
    // Compares the whole file, so this also shows that the one visit left one line, without a
    // title.
    EXPECT_EQ(QString::fromUtf8(ReadFile(theApp.g_strNetAddressDataPath)),
              site.Url("/page2") + u"\n"_s);

    // An address entered before the view is shown (its web engine not started yet), or just
    // after a first load began, is opened all the same.
    for (const bool firstLoad : {false, true}) {
        SCOPED_TRACE(firstLoad ? "while a first load runs" : "before the view is shown");
        CMyHtmlView early;
        early.resize(600, 400);
        // The second round starts a load and replaces it at once, so the address from the box must
        // win over a page still on its way. The first round leaves out the show and has no engine
        // yet.
        if (firstLoad) {
            early.show();
            early.Navigate(site.Url("/"));
        }
        early.AddressBox()->setEditText(site.Url("/page2"));
        early.OnNavigateAddress();
        // In the first round this starts the web engine, and the address entered before has to
        // have been kept until now. In the second round the view is already shown.
        early.show();
        EXPECT_TRUE(WaitUntil([&] { return early.PageTitle() == u"Second page"_s; }, 60000))
            << early.PageTitle().toStdString();
    }
}

// A frame on a fresh program folder whose downloader is the one built; the frame and any
// downloader it started are gone with it.
struct DownloaderFrame
{
    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;

    // What is missing, empty when the frame and its downloader are in place.
    std::string Start()
    {
        // The folder AppData is made before theApp is pointed at the program folder, and the frame
        // is created last, when its paths are known.
        QDir().mkpath(dir.filePath(u"AppData"_s));
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        if (!frame)
            return "no frame";
        QDir().mkpath(theApp.g_strDownloaderStatusFolder);
        QDir().mkpath(theApp.g_strCacheFolder);
        // The build's program folder comes from the environment. Without that variable the copy
        // below fails, and the returned text says where the program was looked for.
        const QString built =
            qEnvironmentVariable("VELMORA_PROGRAM_DIR") + u"/Downloader/PelkSoftDownloader"_s;
        QDir().mkpath(QFileInfo(theApp.g_strDownloaderPath).absolutePath());
        // The program is copied into the temporary folder, so that killing by path later ends just
        // the process of this test. QFile::copy carries the permissions over, and the copy can be
        // run.
        if (!QFile::copy(built, theApp.g_strDownloaderPath))
            return "no downloader at " + built.toStdString();
        return {};
    }
    ~DownloaderFrame()
    {
        // Order matters: the downloader's path belongs to the program folder, so its process is
        // ended before the folder is given up. The temporary folder is removed after this body,
        // when nothing works in it any more.
        theApp.KillProcesses(theApp.g_strDownloaderPath);
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }
};

// From a click on a media link in the pane to the downloaded file playing, for downloads that
// take a while, that end at once, that hold one byte and that fail.
TEST(CloudPaneRoad, AClickedMediaLinkDownloadsAndPlays)
{
    DownloaderFrame place;
    ASSERT_EQ(place.Start(), "");
    QTemporaryDir& dir = place.dir;
    CManualClock& clock = place.clock;
    CMainFrame* frame = place.frame;

    const QString source = dir.filePath(u"source.mp4"_s);
    QProcess ffmpeg;
    // Ten seconds at a constant 1 Mbit/s make about 1.25 MB plus sound; the constant rate keeps
    // even a simple test picture from shrinking to a tiny file. faststart puts the index at the
    // front, so playback can begin before the end has arrived. The options are split at blanks,
    // and the path is added separately because it could hold one.
    ffmpeg.start(
        u"ffmpeg"_s,
        u"-hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=10 "
        "-f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -b:v 1M -minrate 1M "
        "-maxrate 1M -bufsize 500k -x264-params nal-hrd=cbr -pix_fmt yuv420p "
        "-c:a aac -movflags +faststart -shortest"_s.split(u' ') +
            QStringList{source});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Shared and constant, because the server's threads read the bytes while the test compares the
    // downloaded file with them.
    auto video = std::make_shared<const std::string>(bytes.constData(), size_t(bytes.size()));
    auto oneByte = std::make_shared<const std::string>("v");

    CloudSite site;
    // The page names four files, but routes are added for three of them. The server has nothing
    // for /missing.mp4, and that is the failing download.
    site.server.server.Get("/road", [](const httplib::Request&, httplib::Response& res) {
        std::string links;
        for (const char* name : {"missing", "fast", "one", "slow"})
            links += std::string("<a id='") + name + "' href='/" + name +
                     ".mp4' style='display:block;height:30px'>" + name + "</a>";
        res.set_content("<html><head><title>Road</title></head><body style='margin:0'>" + links +
                            "</body></html>",
                        "text/html");
    });
    site.server.server.Get("/slow.mp4", [&](const httplib::Request&, httplib::Response& res) {
        // About 1.3 MB in pieces of 16 KB every 60 ms takes around five seconds, so the player is
        // opened on a file that is still growing.
        site.server.ServeSlowly(res, video, 16 * 1024, 60); // about 250 KB/s
    });
    site.server.server.Get("/fast.mp4", [&](const httplib::Request&, httplib::Response& res) {
        site.server.ServeSlowly(res, video, 1 << 20, 0);
    });
    site.server.server.Get("/one.mp4", [&](const httplib::Request&, httplib::Response& res) {
        site.server.ServeSlowly(res, oneByte, 1, 0);
    });
    frame->resize(1000, 700);
    frame->show();
    EXPECT_EQ(frame->PanPane()->BrowserView()->WebView(), nullptr) << "no web view before use";
    frame->OnCommand(ID_PLAYFROMPAN);
    CPanHtmlView* view = frame->PanPane()->BrowserView();
    view->Navigate(site.Url("/road"));
    CVlcPlayer& player = frame->PlayerPane()->PlayerDlg().Player();
    const QString cached = theApp.g_strCacheFolder + u"/pelksoft.mp4"_s;

    // How a case must end: the player's time moves, the file is passed to the player without
    // playing, or the failure is told. One byte is a complete download but no video, so it gets an
    // end of its own.
    enum class End { Plays, HandedOver, Fails };
    struct Case
    {
        const char* path;
        End end;
        const std::string* content;
    };
    // The failure first, while nothing has played yet.
    const Case cases[] = {
        {"/missing.mp4", End::Fails, nullptr},
        {"/fast.mp4", End::Plays, video.get()},
        {"/one.mp4", End::HandedOver, oneByte.get()},
        {"/slow.mp4", End::Plays, video.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        frame->OnPlayerStop();
        theApp.g_strTimedMessageText.clear();
        // Kept from before the click. The marker changes when a file is handed to the player, so
        // comparing the two tells this download from the one played in the case before.
        const QString marker = frame->m_strPlayedMarker;
        frame->PanPane()->show();
        QWebEngineView* web = Web(view);
        ASSERT_TRUE(WaitUntil(
            [&] { return !web->page()->isLoading() && view->PageTitle() == u"Road"_s; }, 60000));
        // The element's id is the path without its slash and ending: "/missing.mp4" becomes
        // "missing".
        ASSERT_TRUE(ClickElement(web, QString::fromLatin1(c.path + 1).chopped(4)));

        // Waiting to be shown, or shown already: a failure is told in the poll that reads it.
        const auto message = [&] {
            // A message first waits in theApp and then moves to the caption bar, so the bar's text
            // is taken once nothing is waiting.
            return theApp.g_strTimedMessageText.isEmpty() ? frame->CaptionBar()->Text()
                                                          : theApp.g_strTimedMessageText;
        };
        // Well within the watch's minute of patience.
        auto ended = [&] {
            switch (c.end) {
            case End::Plays:
                return theApp.g_strPlayState == u"OnPlay"_s && player.GetTime() > 0;
            case End::HandedOver: // to a player that cannot play one byte
                return frame->m_strPlayedMarker != marker && frame->PanPane()->isHidden();
            case End::Fails:
                return message() == u"网络视频下载失败！"_s;
            }
            return false;
        };
        QElapsedTimer elapsed;
        elapsed.start();
        // The downloader is a process of its own and needs real time, while the frame polls on the
        // manual clock. Waiting 250 ms and then advancing by 250 keeps the two in step.
        while (elapsed.elapsed() < 40000 && !ended()) {
            QTest::qWait(250);
            clock.Advance(250);
        }
        // On a failure this prints the states passed on the way, the number of requests the server
        // saw and the downloader's log.
        ASSERT_TRUE(ended()) << theApp.g_strDownloadInfoText.toStdString() << " | "
                             << theApp.g_strTimedMessageText.toStdString() << " | "
                             << theApp.g_strPlayState.toStdString() << " | "
                             << site.server.Hits().size() << " "
                             << "\n"
                             << ReadFile(QFileInfo(theApp.g_strDownloaderPath).absolutePath() +
                                         u"/PelkSoftDownloader.log"_s)
                                    .toStdString();
        EXPECT_TRUE(site.WasRequested(c.path)) << "fetched by the downloader";
        if (c.end == End::Fails) {
            EXPECT_EQ(message(), u"网络视频下载失败！"_s);
            EXPECT_NE(theApp.g_strPlayState, u"OnPlay"_s);
            EXPECT_EQ(frame->m_strPlayedMarker, marker);
            EXPECT_FALSE(QFileInfo::exists(cached)) << "no empty file is left to pass for one";
            continue;
        }
        EXPECT_EQ(theApp.g_strNetMediaPath, cached);
        EXPECT_TRUE(frame->PanPane()->isHidden()) << "playback hides the pane";
        if (c.end == End::Plays) {
            // The play state alone could be set while the picture stands still, so a later time
            // must follow the first one.
            const qint64 first = player.GetTime();
            EXPECT_TRUE(WaitUntil([&] { return player.GetTime() > first; }, 60000))
                << "the time advances";
        }
        // Playback may start before the download ends, so the full size is awaited before the
        // contents are compared. The comparison covers all bytes, not just the size.
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo(cached).size() == qint64(c.content->size()); },
                              20000));
        QFile file(cached);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == QByteArray::fromStdString(*c.content));
    }
}

// A frame on a fresh program folder, shown and active as the learner meets it; gone with it.
struct ActiveFrame
{
    QTemporaryDir dir;
    CManualClock clock;
    CMainFrame* frame = nullptr;

    bool Start()
    {
        QDir().mkpath(dir.filePath(u"AppData"_s));
        theApp.SetProgramFolder(dir.path());
        frame = CreateTestFrame(&clock);
        if (!frame)
            return false;
        frame->resize(1000, 700);
        frame->show();
        frame->activateWindow();
        // The window manager decides on activation, so the tests start only once the frame really
        // is the active window.
        return WaitUntil([&] { return QApplication::activeWindow() == frame; }, 60000);
    }
    ~ActiveFrame()
    {
        theApp.ExitInstance();
        theApp.SetProgramFolder(QString());
    }
    // Waits until the keyboard is in `box` or a widget inside it; what has it, if not.
    static std::string WaitForKeyboardIn(QWidget* box)
    {
        // The address box is a combo box whose inner line edit holds the focus, so a child of the
        // given widget counts as well.
        auto inside = [box] {
            QWidget* focus = QApplication::focusWidget();
            return focus && (focus == box || box->isAncestorOf(focus));
        };
        if (WaitUntil(inside, 60000))
            return {};
        // The class name of the widget that has the focus instead becomes the text of the failed
        // comparison with "".
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->metaObject()->className() : "nothing";
    }
};

// On a real X display a new tool window gets the keyboard only when it is activated: the
// network-address bar takes what the learner types at once.
TEST(CloudPaneScreen, TheNetworkAddressBarTakesTheKeyboardWhenShown)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs a real X display";
    ActiveFrame active;
    ASSERT_TRUE(active.Start());
    // The bar is opened the way another part of the program asks for it: a request is left in the
    // mailbox and the frame's poll picks it up.
    theApp.g_strNetPlayRequest = u"OnOpenNetmedia:"_s;
    active.frame->PollCommandMailboxes();
    CInputNetAdressDlg* bar = active.frame->NetAddressBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(ActiveFrame::WaitForKeyboardIn(bar->AddressEdit()), "");
    // The keys go to whatever has the focus and not to the bar's edit by name, so the text arrives
    // there only if the bar took the keyboard.
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, u"http://h.test/a.mp4"_s);
    EXPECT_EQ(bar->AddressEdit()->text(), u"http://h.test/a.mp4"_s);
    bar->hide();
}

// What is typed at once, before the window manager has given the bar the keyboard (the keys
// reach the main window then), is the bar's too: an ftp address and Enter are refused every
// time, the bar staying. The keys come from the X server while the event loop waits.
TEST(CloudPaneScreen, AnAddressTypedAsTheBarAppearsIsTheBars)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs a real X display";
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    ActiveFrame active;
    ASSERT_TRUE(active.Start());
    CInputNetAdressDlg* bar = active.frame->NetAddressBar();
    // Whether the keys overtake the activation depends on timing, so one good pass would say
    // little; five are made.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        theApp.g_strNetPlayRequest = u"OnOpenNetmedia:"_s;
        active.frame->PollCommandMailboxes();
        // QProcess::execute blocks without running this program's event loop. The typed keys and
        // the Return that follows therefore wait in the X connection and are all handled in the
        // wait below, about the time the bar is given the keyboard.
        ASSERT_EQ(QProcess::execute(u"xdotool"_s,
                                    {u"type"_s, u"--delay"_s, u"1"_s, u"ftp://h.test/a.mp4"_s}),
                  0);
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"key"_s, u"Return"_s}), 0);
        EXPECT_TRUE(
            WaitUntil([&] { return bar->RefusalBox() && bar->RefusalBox()->isVisible(); }, 30000))
            << "the bar holds \"" << bar->AddressEdit()->text().toStdString() << '"';
        EXPECT_EQ(bar->AddressEdit()->text(), u"ftp://h.test/a.mp4"_s);
        EXPECT_TRUE(bar->isVisible());
        if (QMessageBox* box = bar->RefusalBox()) {
            EXPECT_EQ(box->text(), u"下载程序只下载 http 和 https 地址！"_s);
            box->close();
        }
        // The next pass has to begin like the first, with the bar gone and the keyboard with the
        // main window.
        bar->hide();
        active.frame->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == active.frame; }, 60000));
    }
}

// The cloud pane opens with the keyboard in its address box.
TEST(CloudPaneScreen, TheAddressBoxTakesTheKeyboardWhenThePaneOpens)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs a real X display";
    ActiveFrame active;
    ASSERT_TRUE(active.Start());
    active.frame->OnCommand(ID_PLAYFROMPAN);
    CPanAddressBox* box = active.frame->PanPane()->AddressBox();
    EXPECT_EQ(ActiveFrame::WaitForKeyboardIn(box), "");
    // Typed into the focused widget and then read from the box, so the text also shows that keys
    // arrive there and not just that the focus is set.
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, u"h.test/disk"_s);
    EXPECT_EQ(box->currentText(), u"h.test/disk"_s);
}

// The pane at the full screen width with a loopback page, saved for a look.
TEST(CloudPaneScreen, PaneAtTheFullScreenWidth)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs a real X display";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"AppData"_s)));
    theApp.SetProgramFolder(dir.path());
    CManualClock clock;
    CMainFrame* frame = CreateTestFrame(&clock);
    ASSERT_NE(frame, nullptr);
    CloudSite site;
    site.server.server.Get("/disk", [](const httplib::Request&, httplib::Response& res) {
        std::string rows;
        for (const char* name : {"Lesson 01 - Greetings.mp4", "Lesson 02 - At the station.mp4",
                                 "Lesson 03 - Shopping.mp3", "Lesson 04 - A day off.mp4"})
            rows += std::string("<tr><td><a href='/files/") + name + "'>" + name +
                    "</a></td><td>12.4 MB</td><td>2026-12-01</td></tr>";
        res.set_content("<html><head><meta charset='utf-8'><title>我的网盘</title></head>"
                        "<body style='font-family:sans-serif;margin:16px'>"
                        "<h2 style='color:#2b5797'>我的网盘 · 课程</h2>"
                        "<table cellpadding='8' style='border-collapse:collapse;width:70%'>"
                        "<tr style='background:#e8eef7'><th align='left'>文件名</th>"
                        "<th align='left'>大小</th><th align='left'>修改日期</th></tr>" +
                            rows + "</table></body></html>",
                        "text/html; charset=utf-8");
    });
    for (int i = 0; i < 3; ++i)
        theApp.SaveKeyValue(theApp.g_strPanAddressTable, site.Url("/") + QString::number(i),
                            u"Cloud index"_s, {}, {}, {}, {});
    frame->resize(1280, 800);
    frame->show();
    frame->OnCommand(ID_PLAYFROMPAN);
    CPlayFromPanPane* pane = frame->PanPane();
    pane->AddressBox()->setEditText(site.Url("/disk"));
    pane->OnEnterKey();
    QWebEngineView* web = Web(pane->BrowserView());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !web->page()->isLoading() && pane->BrowserView()->PageTitle() == u"我的网盘"_s;
        },
        60000));
    // The pane is laid out after the command returns, hence the wait. Nine tenths of the 1280
    // pixels are 1152, which leaves room for borders.
    EXPECT_TRUE(WaitUntil([&] { return pane->width() >= frame->width() * 9 / 10; }, 60000))
        << pane->width() << " of " << frame->width();
    const QImage shot = frame->grab().toImage();
    const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + u"/cloud-pane.png"_s));
    theApp.ExitInstance();
    theApp.SetProgramFolder(QString());
}

// Share of the sampled points of `rect` (global coordinates) in the screen's picture that
// have the colour `back`: a message bar's text and icon take less than a fifth of it.
double ShareOfColour(const QImage& shot, const QRect& rect, const QColor& back)
{
    // The part outside the picture is dropped first, since pixelColor is not defined there.
    const QRect area = rect.intersected(shot.rect());
    int all = 0;
    int same = 0;
    // Every second row and every fourth column are enough for a share: a bar of 1000 by 24 pixels
    // gives 12 times 250, or 3000 points.
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            ++all;
            // The three channel differences are added up and must stay below 30. Against 0,119,0
            // the pixel 10,125,8 differs by 24 and counts, while 10,130,10 differs by 31 and does
            // not.
            same += std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                            std::abs(c.blue() - back.blue()) <
                        30
                        ? 1
                        : 0;
        }
    }
    // A rectangle wholly outside the picture has no points; it gives 0, which the callers treat as
    // not seen.
    return all > 0 ? double(same) / all : 0.0;
}

// The messages of a download from the cloud pane, of help and of a video without a transcript
// are seen on the screen with the pane or the video across the whole window, as the learner
// meets them under a window manager. Run on an X server of its own at each screen size.
TEST(MessageBarScreen, MessagesShowOverWhatGoesAcrossTheWindow)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "needs a real X display";
    if (QStandardPaths::findExecutable(u"import"_s).isEmpty())
        GTEST_SKIP() << "needs ImageMagick's import";
    // Declared before the frame's holder, so the window manager is still running when the frame is
    // taken down.
    WindowManager manager;
    DownloaderFrame place;
    ASSERT_EQ(place.Start(), "");
    QTemporaryDir& dir = place.dir;
    CManualClock& clock = place.clock;
    CMainFrame* frame = place.frame;
    // Only the folder is made here. The help page itself is written later, just before the help
    // command is tried.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(theApp.g_strHelpPagePath).absolutePath()));
    CloudSite site;
    site.server.server.Get("/road", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>Road</title></head><body style='margin:0'>"
                        "<a id='missing' href='/missing.mp4' style='display:block;height:30px'>"
                        "missing</a></body></html>",
                        "text/html");
    });

    frame->setGeometry(frame->screen()->availableGeometry());
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame; }, 60000));
    // The start-up step shows the play list; then the learner opens the cloud pane.
    clock.Advance(1100);
    QCoreApplication::processEvents();
    frame->OnCommand(ID_PLAYFROMPAN);
    CPlayFromPanPane* pane = frame->PanPane();
    pane->BrowserView()->Navigate(site.Url("/road"));
    QWebEngineView* web = Web(pane->BrowserView());
    ASSERT_TRUE(WaitUntil(
        [&] { return !web->page()->isLoading() && pane->BrowserView()->PageTitle() == u"Road"_s; },
        60000));
    ASSERT_TRUE(WaitUntil([&] { return pane->width() >= frame->width() * 9 / 10; }, 60000))
        << pane->width() << " of " << frame->width();

    CMyCaptionBar* bar = frame->CaptionBar();
    auto status = [&] { return frame->RibbonStatusBar()->ElementText(ID_FILENAME_PANE); };
    // Runs the frame's clock until the bar shows `text`.
    auto shows = [&](const QString& text) {
        return FrameClockRunner{clock}.RunUntil(
            [&] { return bar->isVisible() && bar->Text() == text; }, 60000);
    };
    // The clock stands while the screen is read, so the message stays.
    auto seen = [&](const QColor& back) {
        double share = 0;
        WaitUntil(
            [&] {
                // Worked out anew in each round, because the layout may still move the bar while
                // the test waits.
                const QRect rect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
                share = ShareOfColour(ScreenPicture(), rect, back);
                // The last share is returned even when the time runs out, so a failed check prints
                // how much of the bar was to be seen.
                return share > 0.8;
            },
            60000);
        return share;
    };
    // The two backgrounds of the bar, green for progress and red for a failure. Looking for the
    // right one checks the kind of message as well as that nothing covers it.
    const QColor info(0, 119, 0);
    const QColor error(255, 0, 0);

    ASSERT_TRUE(ClickElement(web, u"missing"_s));
    ASSERT_TRUE(shows(u"成功获取下载地址，正在下载，请稍等......"_s)) << bar->Text().toStdString();
    EXPECT_GT(seen(info), 0.8) << "the start of the download";
    EXPECT_EQ(status().toStdString(), "正在下载......");

    ASSERT_TRUE(shows(u"网络视频下载失败！"_s)) << bar->Text().toStdString();
    EXPECT_GT(seen(error), 0.8) << "the failed download";
    EXPECT_EQ(status().toStdString(), "网络视频下载失败！") << "the status bar follows the end";
    const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR") + u"/screens"_s;
    QDir().mkpath(folder);
    const QSize screen = frame->screen()->size();
    // Runs at other screen sizes would overwrite each other's pictures, so the size goes into the
    // name, for example -1024x768. The usual 1280 by 800 gets no addition.
    const QString size =
        screen == QSize(1280, 800) ? QString() : u"-%1x%2"_s.arg(screen.width()).arg(screen.height());
    EXPECT_TRUE(ScreenPicture().save(folder + u"/message-over-cloud-pane"_s + size + u".png"_s));

    // Help whose page no program opens.
    QFile help(theApp.g_strHelpPagePath);
    // The page has to exist, so that the message below can come only from the failed attempt to
    // open it.
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<html></html>");
    help.close();
    // Replaces the call to the desktop with one that reports failure, so the result does not
    // depend on the programs installed.
    theApp.m_openUrl = [](const QUrl&) { return false; };
    frame->OnCommand(ID_APP_ABOUT);
    ASSERT_TRUE(shows(u"没有可以打开帮助页面的程序：%1"_s.arg(theApp.g_strHelpPagePath)))
        << bar->Text().toStdString();
    EXPECT_GT(seen(error), 0.8) << "the help failure";
    EXPECT_TRUE(pane->isVisible());

    // A video without a transcript: the player pane, its picture drawn by libvlc in a window of
    // its own, goes across the window as the message shows.
    const QString video = dir.filePath(u"alone.mp4"_s);
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, u"-hide_banner -loglevel error -y -f lavfi -i "
                              "testsrc=size=320x240:rate=25:duration=20 -c:v libx264 "
                              "-pix_fmt yuv420p"_s.split(u' ') +
                                  QStringList{video});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    // The command plays from the queue, so the queue and the index are set before it is carried
    // out.
    theApp.g_arrPlayQueue = {video};
    theApp.g_nPlayQueueIndex = 0;
    frame->ExecuteCommandString(u"PelkSoftPlayerPlayLocalFile:"_s, QString());
    QWidget* player = frame->PlayerPane();
    auto across = [&] { return player->isVisible() && player->width() >= frame->width() * 9 / 10; };
    // The help failure may still show while the player opens: wait for the media's own message.
    auto told = [&] { return bar->isVisible() && bar->Text() == u"没有匹配到字幕文件！"_s; };
    FrameClockRunner{clock}.RunUntil([&] { return across() && told(); }, 60000);
    ASSERT_TRUE(across()) << player->width() << " of " << frame->width();
    EXPECT_EQ(bar->Text(), u"没有匹配到字幕文件！"_s);
    // The clock stands, so the message stays while the picture comes.
    QWidget* picture = frame->PlayerPane()->PlayerDlg().VideoWidget();
    // The lower half of the picture, away from the message bar, so its red background is not
    // counted as part of the video.
    const QRect below(picture->mapToGlobal(QPoint(0, picture->height() / 2)),
                      QSize(picture->width(), picture->height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return ColouredScreenSamples(below) > 100; }, 60000))
        << "the video is drawn";
    // Checked after the picture has appeared, because libvlc's own window could cover the bar only
    // once it is drawing.
    EXPECT_GT(seen(error), 0.8) << "over the video";
    EXPECT_TRUE(ScreenPicture().save(folder + u"/message-over-video"_s + size + u".png"_s));
}

} // namespace
