// The libcurl layer against a loopback server: status codes, ranges, bounds, cancellation.
#include "platform/httpclient.h"
#include "support/loopbackserver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Copies by explicit length, so zero bytes inside the data are kept instead of ending the copy.
QByteArray Bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Each test gets a new folder and a new loopback server whose routes each act out one server
// behaviour. Tests either call HttpClient directly or go through Download, which writes to one
// fixed file and checks the progress reports on the way. FileBytes then reads that file back for
// comparison with m_data, the bytes the routes serve.
class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_server.server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        m_server.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/small");
        });
        // The client has to stop at this answer, so the test sees status 302 and a failed outcome,
        // not the contents of a local file.
        m_server.server.Get("/escape", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        m_server.server.Get("/video", [this](const httplib::Request&, httplib::Response& res) {
            m_server.ServeSlowly(res, m_data, 32 * 1024, 0);
        });
        // httplib cuts a response to the request's ranges by itself, so they are cleared to get
        // the full body out with a plain 200.
        m_server.server.Get("/whole", [this](const httplib::Request& req, httplib::Response& res) {
            // A server that does not do ranges.
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = 200;
            res.set_content(*m_data, "video/mp4");
        });
        m_server.server.Get("/late-range", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
            // A 206 answer whose range starts after the byte that was asked for.
            const size_t asked = req.ranges.empty() ? 0 : size_t(req.ranges.front().first);
            // Asked for byte 123457, this starts at 124457 and announces "bytes
            // 124457-299999/300000". The min keeps the start inside the data when the request is
            // near its end.
            const size_t start = std::min(asked + 1000, m_data->size() - 1);
            // The body below is already cut by hand. With the ranges left in place httplib would
            // apply them a second time.
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                std::to_string(m_data->size() - 1) + "/" +
                                                std::to_string(m_data->size()));
            res.set_content(m_data->substr(start), "video/mp4");
        });
        // 300000 bytes in pieces of 4096 make about 74 pieces, which leaves time to cancel in the
        // middle.
        m_server.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            m_server.ServeSlowly(res, m_data, 4096, 20);
        });
        m_server.server.Get("/drop", [this](const httplib::Request&, httplib::Response& res) {
            m_server.ServeSlowly(res, m_data, 32 * 1024, 0, m_data->size() / 2);
        });
        m_server.server.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
            // 1000 bytes, then nothing, and the connection dropped after half a minute.
            auto waits = std::make_shared<int>(0);
            // The full length is promised in the header, so after the first 1000 bytes the client
            // still expects 299000 more. The counter is shared because the provider outlives this
            // handler and is called again and again.
            res.set_content_provider(m_data->size(), "video/mp4",
                                     [this, waits](size_t offset, size_t, httplib::DataSink& sink) {
                                         // 600 waits of 50 ms make the half minute. Looking at the
                                         // stopping flag in each round lets the server shut down
                                         // without sitting out the rest.
                                         if (m_server.stopping || ++*waits > 600)
                                             return false;
                                         // The offset is 0 only until the first write. Later calls
                                         // write nothing and return true, which keeps the
                                         // connection open but silent.
                                         if (offset == 0)
                                             sink.write(m_data->data(), 1000);
                                         std::this_thread::sleep_for(50ms);
                                         return true;
                                     });
        });
        m_server.server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            // Two bytes every half second, for half a minute at most.
            res.set_content_provider(m_data->size(), "video/mp4",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Two bytes a call reach offset 120 after 60 calls, and
                                         // 60 times 500 ms is the half minute.
                                         if (m_server.stopping || offset >= 120)
                                             return false;
                                         sink.write(m_data->data() + offset, 2);
                                         std::this_thread::sleep_for(500ms);
                                         return true;
                                     });
        });
        // httplib sends the status line and headers only after the handler returns, so sleeping
        // here holds back the whole answer.
        m_server.server.Get("/stall-head", [this](const httplib::Request&, httplib::Response&) {
            // No answer for half a minute.
            for (int i = 0; i < 600 && !m_server.stopping; ++i)
                std::this_thread::sleep_for(50ms);
        });
    }

    QString FilePath() const { return m_dir.filePath(QStringLiteral("body.bin")); }
    // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
    // instead of passing unnoticed.
    QByteArray FileBytes() const
    {
        QFile f(FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs one download into the test's file and returns when it has ended. The local QFile is
    // closed by then, so FileBytes sees everything written. The cancel flag stays the caller's and
    // must outlive the call.
    HttpResult Download(const char* path, qint64 rangeStart = 0, int lowSpeedSeconds = 30,
                        const std::atomic_bool* cancel = nullptr, int lowSpeedBytes = 1)
    {
        QFile file(FilePath());
        // ReadWrite without Truncate keeps the bytes a test put there earlier, which a resumed
        // download builds on.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        HttpRequest request;
        request.url = m_server.Url(path);
        request.rangeStart = rangeStart;
        request.lowSpeedSeconds = lowSpeedSeconds;
        request.lowSpeedBytes = lowSpeedBytes;
        request.cancel = cancel;
        m_lastHeld = 0;
        return HttpClient::DownloadToFile(request, file, [this](qint64 held, qint64 total) {
            // The held count may stand still but never go back within one download, hence the
            // reset just before the call.
            EXPECT_GE(held, m_lastHeld);
            m_lastHeld = held;
            m_lastTotal = total;
        });
    }

    QTemporaryDir m_dir;
    // Before the server: its handlers read the data until its thread has stopped.
    std::shared_ptr<const std::string> m_data = CLoopbackServer::Pattern(300 * 1000);
    CLoopbackServer m_server;
    qint64 m_lastHeld = 0;
    qint64 m_lastTotal = -1;
};

TEST_F(HttpClientTest, GetReportsStatusLengthAndBody)
{
    struct Case
    {
        QByteArray url;
        HttpResult::Outcome outcome;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {m_server.Url("/small"), HttpResult::Outcome::Completed, 200, "hello"},
        {m_server.Url("/moved"), HttpResult::Outcome::Completed, 200, "hello"},
        // An error page is never handed over as the body.
        {m_server.Url("/missing"), HttpResult::Outcome::Completed, 404, ""},
        // Only http and https, also after a redirect.
        {m_server.Url("/escape"), HttpResult::Outcome::Failed, 302, ""},
        {"file:///etc/passwd", HttpResult::Outcome::Failed, 0, ""},
        {"ftp://127.0.0.1/x", HttpResult::Outcome::Failed, 0, ""},
        {"http://127.0.0.1:1/refused", HttpResult::Outcome::Failed, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        HttpRequest request;
        request.url = c.url;
        // Filled beforehand to show that old contents are cleared even when the request fails
        // before any answer.
        QByteArray body = "old";
        const HttpResult r = HttpClient::Get(request, &body);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.statusCode, c.status);
        EXPECT_EQ(body, c.body);
        // Completed only means that the exchange ran to its end. The 404 is completed too, yet is
        // no success.
        EXPECT_EQ(r.IsSuccess(), c.status == 200 && c.outcome == HttpResult::Outcome::Completed);
        if (c.status == 200) {
            // The length of "hello". For the redirected request it is the final answer's length,
            // not the redirect's.
            EXPECT_EQ(r.contentLength, 5);
        }
        if (c.outcome != HttpResult::Outcome::Completed) {
            EXPECT_FALSE(r.errorText.isEmpty());
        }
    }

    HttpRequest big;
    // The body has 300000 bytes against a limit of 1000, so the request must not succeed, even
    // with no buffer to fill.
    big.url = m_server.Url("/video");
    EXPECT_FALSE(HttpClient::Get(big, nullptr, 1000).IsSuccess());
}

TEST_F(HttpClientTest, AHeadersOnlyRequestStopsBeforeTheBody)
{
    const struct
    {
        const char* path;
        int status;
        QByteArray length;
    } cases[] = {{"/video", 200, "300000"}, {"/moved", 200, "5"}, {"/missing", 404, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request;
        request.url = m_server.Url(c.path);
        request.headersOnly = true;
        QByteArray body = "old";
        const HttpResult r = HttpClient::Get(request, &body);
        EXPECT_EQ(r.outcome, HttpResult::Outcome::Completed);
        EXPECT_EQ(r.statusCode, c.status);
        // An empty length in the table means that the value is not checked, as for the error page.
        if (!c.length.isEmpty()) {
            EXPECT_EQ(r.contentLengthText, c.length);
        }
        // The length is known from the header although none of the 300000 bytes was taken, and
        // stopping early still counts as completed.
        EXPECT_EQ(r.bodyBytes, 0);
        EXPECT_TRUE(body.isEmpty());
    }
}

TEST_F(HttpClientTest, DownloadResumesAfterHeldBytesWithOrWithoutRangeSupport)
{
    const QByteArray whole = Bytes(*m_data);
    for (const char* path : {"/video", "/whole"}) {
        SCOPED_TRACE(path);
        for (const qint64 held : {qint64(0), qint64(123457)}) {
            {
                QFile f(FilePath());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(whole.left(held));
            }
            m_lastHeld = 0;
            const HttpResult r = Download(path, held);
            EXPECT_TRUE(r.IsSuccess()) << r.errorText.toStdString();
            EXPECT_EQ(r.totalSize, whole.size());
            // With nothing held there is no range to honour, so this is false even on the route
            // that supports ranges.
            EXPECT_EQ(r.rangeHonoured, held > 0 && std::string(path) == "/video");
            // Holding 123457 leaves 176543. The same count is expected from the server that sends
            // all 300000, so the leading bytes it repeats are skipped and not counted.
            EXPECT_EQ(r.bodyBytes, whole.size() - held);
            // Progress counts the held bytes as well, so it ends at the full size, not at the size
            // of the transfer.
            EXPECT_EQ(m_lastHeld, whole.size());
            EXPECT_EQ(m_lastTotal, whole.size());
            // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes.
            EXPECT_TRUE(FileBytes() == whole);
        }
    }
    // A range that starts later than asked would leave a hole: refused, the file as it was.
    {
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole.left(123457));
    }
    // The answer begins at 124457, so appending it would lose the 1000 bytes from 123457 to
    // 124456.
    const HttpResult r = Download("/late-range", 123457);
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_FALSE(r.rangeHonoured);
    EXPECT_EQ(r.bodyBytes, 0);
    EXPECT_TRUE(FileBytes() == whole.left(123457));
}

// Asked to, a file is written again from its first byte when the server ignores the range, so
// none of the server's bytes lands after bytes of the file's own; an honoured range resumes.
TEST_F(HttpClientTest, AWholeAnswerToARangeStartsTheFileAgainWhenAsked)
{
    const QByteArray whole = Bytes(*m_data);
    // Filler unlike the served data, so the result shows which bytes came from the file and which
    // from the server.
    const QByteArray held(123457, 'x');
    for (const char* path : {"/video", "/whole"}) {
        SCOPED_TRACE(path);
        const bool ignored = std::string(path) == "/whole";
        {
            QFile f(FilePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(held);
        }
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Built by hand because Download has no parameter for the restart option.
        HttpRequest request;
        request.url = m_server.Url(path);
        request.rangeStart = held.size();
        request.restartIfRangeIgnored = true;
        const HttpResult r = HttpClient::DownloadToFile(request, file);
        // Closing flushes the file, which FileBytes reads through a handle of its own.
        file.close();
        EXPECT_TRUE(r.IsSuccess()) << r.errorText.toStdString();
        EXPECT_EQ(r.restartedFromStart, ignored);
        // On the honoured range the 123457 filler bytes stay and the server's last 176543 follow.
        // On the ignored one no filler is left.
        EXPECT_TRUE(FileBytes() == (ignored ? whole : held + whole.mid(held.size())));
    }
}

TEST_F(HttpClientTest, DroppedAndStalledTransfersEndWithinTheirBounds)
{
    const HttpResult dropped = Download("/drop");
    EXPECT_EQ(dropped.outcome, HttpResult::Outcome::Failed);
    // The first 150000 bytes are counted and stay in the file although the transfer failed.
    EXPECT_EQ(dropped.bodyBytes, qint64(m_data->size() / 2));
    EXPECT_TRUE(FileBytes() == Bytes(m_data->substr(0, m_data->size() / 2)));

    struct Stall
    {
        const char* path;
        int lowSpeedBytes;
    };
    // A trickle of 4 bytes a second below a floor of 9 is a stall as well. Each server ends
    // the transfer itself after half a minute, which is no time-out: a time-out is the bound's.
    for (const Stall& c : {Stall{"/stall-head", 1}, Stall{"/stall-body", 1}, Stall{"/trickle", 9}}) {
        SCOPED_TRACE(c.path);
        // The bound is one second. At a floor of 1 the trickle would pass as progress, so its row
        // raises the floor to 9.
        const HttpResult r = Download(c.path, 0, 1, nullptr, c.lowSpeedBytes);
        EXPECT_EQ(r.outcome, HttpResult::Outcome::TimedOut);
    }
}

TEST_F(HttpClientTest, CancelEndsATransferFromAnotherThread)
{
    // Cancelled once the first bytes are on disk; the server takes over a second for the rest.
    std::atomic_bool cancel{false};
    // Lets the canceller leave its loop if the download ends without writing a byte. Otherwise the
    // join below would wait forever.
    std::atomic_bool returned{false};
    std::thread canceller([&] {
        // A new QFileInfo in each round reads the size afresh, and a file not yet created counts
        // as size 0.
        while (!returned && QFileInfo(FilePath()).size() == 0)
            std::this_thread::sleep_for(1ms);
        cancel = true;
    });
    const HttpResult r = Download("/slow", 0, 30, &cancel);
    returned = true;
    canceller.join();
    EXPECT_EQ(r.outcome, HttpResult::Outcome::Cancelled);
    // Some bytes but not all of them proves that the cancel struck in mid-transfer, neither before
    // the start nor after the end.
    EXPECT_GT(r.bodyBytes, 0);
    EXPECT_LT(r.bodyBytes, qint64(m_data->size()));
}

// Each thread has its own request and body and only reads the shared data. The workers just count,
// and the one check runs after all are joined.
TEST_F(HttpClientTest, WorkerThreadsDownloadAtOnce)
{
    std::vector<std::thread> workers;
    std::atomic_int good{0};
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            HttpRequest request;
            request.url = m_server.Url("/video");
            QByteArray body;
            if (HttpClient::Get(request, &body).IsSuccess() && body == Bytes(*m_data))
                ++good;
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(good, 4);
}

} // namespace
