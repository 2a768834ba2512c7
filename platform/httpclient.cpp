/*
 * Runs blocking HTTP transfers through libcurl and screens addresses before use. Get and
 * DownloadToFile each prepare a Transfer whose sink stores the body, then call Run, which sets the
 * options and performs the request. During it libcurl calls OnHeader, OnBody and OnProgress on the
 * same Transfer, where they build up the result; Run finally turns libcurl's code into an outcome.
 * The address checks at the end work on text alone and share no state with the transfers.
 */
#include "httpclient.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// libcurl is loaded with the first transfer rather than with the program: with its TLS, LDAP,
// Kerberos and SSH libraries it is a quarter of the libraries the program would load at start.
struct CurlApi
{
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    // Empty means that every function was found.
    QString error;

    bool Loaded() const { return error.isEmpty(); }
};

template <typename Fn> bool Resolve(void* library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

// Loads the library once, even if several threads start their first transfer together. A failure
// is kept as well: later calls get the same error without another try. The library is never
// closed, since the pointers are used until the program ends.
const CurlApi& Curl()
{
    static CurlApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            api.error =
                QStringLiteral("libcurl could not be loaded: ") + QString::fromLocal8Bit(dlerror());
            return;
        }
        if (!Resolve(library, "curl_global_init", api.globalInit) ||
            !Resolve(library, "curl_easy_init", api.easyInit) ||
            !Resolve(library, "curl_easy_cleanup", api.easyCleanup) ||
            !Resolve(library, "curl_easy_setopt", api.easySetopt) ||
            !Resolve(library, "curl_easy_perform", api.easyPerform) ||
            !Resolve(library, "curl_easy_strerror", api.easyStrerror)) {
            api.error =
                QStringLiteral("libcurl lacks a function: ") + QString::fromLocal8Bit(dlerror());
            return;
        }
        // Must come before any easy handle is made; inside call_once it cannot run twice or beside
        // another transfer's start.
        api.globalInit(CURL_GLOBAL_DEFAULT);
    });
    return api;
}

// The state of one request, reached by the callbacks through their user pointer, so it must live
// until the transfer has ended.
struct Transfer
{
    const HttpRequest* request = nullptr;
    HttpResult result;
    qint64 contentRangeStart = -1;
    // Where the next body byte of the current response sits in the resource.
    qint64 resourcePos = 0;
    bool bodyStarted = false;
    bool headersDone = false; // a headers-only request stopped at the first body byte
    // Bytes before this are held by the caller and skipped when a response sends them.
    qint64 skipBefore = 0;
    // Set: called when a range request is answered with the whole resource; the body is then
    // taken from its first byte (false stops the transfer).
    std::function<bool()> restart;
    // Receives body bytes of a 2xx response; false stops the transfer (errorText says why).
    std::function<bool(const char*, qint64)> sink;
    HttpProgress progress;

    // How far the caller's copy reaches. With 500 bytes held and a server that sends from byte 0,
    // this stays at 500 until the position passes it, so progress does not jump back.
    qint64 Held() const { return qMax(skipBefore, resourcePos); }
};

// Gets one header line per call. It returns the full count even for lines it ignores, because
// libcurl aborts the transfer on any other value.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    HttpResult& r = t->result;
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect): forget the previous one's headers.
        const QList<QByteArray> parts = line.split(' ');
        r.statusCode = parts.size() > 1 ? parts.at(1).toInt() : 0;
        r.contentLength = -1;
        r.contentLengthText.clear();
        r.totalSize = -1;
        t->contentRangeStart = -1;
        return n;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return n;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        // A malformed or negative length becomes -1, unknown, while the text is kept as sent.
        r.contentLength = ok && v >= 0 ? v : -1;
        r.contentLengthText = value;
    } else if (name == "content-range") {
        // "bytes 100-199/1000" or "bytes */1000"
        QByteArray spec = value;
        if (spec.toLower().startsWith("bytes"))
            spec = spec.mid(5).trimmed();
        const qsizetype slash = spec.indexOf('/');
        if (slash >= 0) {
            bool ok = false;
            const qint64 total = spec.mid(slash + 1).toLongLong(&ok);
            if (ok && total >= 0)
                r.totalSize = total;
            const QByteArray range = spec.left(slash);
            const qsizetype dash = range.indexOf('-');
            if (dash > 0) {
                const qint64 start = range.left(dash).toLongLong(&ok);
                if (ok)
                    t->contentRangeStart = start;
            }
        }
    }
    return n;
}

// Returning less than the full count makes libcurl stop with a write error. Each refusal therefore
// returns 0, with errorText set first, except for the headers-only stop, which Run counts as
// success.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    HttpResult& r = t->result;
    if (t->request->headersOnly && (r.statusCode < 300 || r.statusCode >= 400)) {
        // Body bytes come only after the final response's headers.
        t->headersDone = true;
        return 0;
    }
    if (r.statusCode < 200 || r.statusCode >= 300)
        return n; // error pages and redirect bodies are dropped
    if (!t->bodyStarted) {
        t->bodyStarted = true;
        if (r.statusCode == 206) {
            // A start after the requested byte would leave a gap. For a request from 500, an
            // answer from 600 is refused, while one from 400 is taken and its first 100 bytes are
            // skipped below.
            if (t->contentRangeStart < 0 || t->contentRangeStart > t->request->rangeStart) {
                r.errorText = QStringLiteral("server answered another range");
                return 0;
            }
            r.rangeHonoured = true;
            t->resourcePos = t->contentRangeStart;
        } else {
            t->resourcePos = 0;
            if (r.totalSize < 0)
                r.totalSize = r.contentLength;
            // Once the caller has emptied its copy nothing is held, so skipping is switched off
            // and the whole body is stored. Without a restart function the leading bytes are
            // skipped instead.
            if (t->skipBefore > 0 && t->restart) {
                if (!t->restart()) {
                    r.errorText = QStringLiteral("cannot start the file again");
                    return 0;
                }
                t->skipBefore = 0;
                r.restartedFromStart = true;
            }
        }
    }
    const qint64 bound = t->request->maxResourceBytes;
    // The announced total stops an oversized resource before its first byte is stored; the running
    // position catches one whose size was not announced or was wrong.
    if (bound > 0 && (r.totalSize > bound || t->resourcePos + qint64(n) > bound)) {
        r.tooLarge = true;
        r.errorText = QStringLiteral("resource larger than %1 bytes").arg(bound);
        return 0;
    }
    const char* p = data;
    qint64 len = qint64(n);
    // Skip what the caller already holds (a server that ignored the range, or overlap).
    const qint64 skip = qMin(len, qMax<qint64>(0, t->skipBefore - t->resourcePos));
    // With 500 bytes held, position 400 and a block of 300, 100 bytes are skipped and 200 go to
    // the sink; the position ends at 700 and bodyBytes grows by 200. A block held entirely never
    // reaches the sink.
    p += skip;
    len -= skip;
    t->resourcePos += skip;
    if (len > 0) {
        if (!t->sink(p, len))
            return 0;
        t->resourcePos += len;
        r.bodyBytes += len;
    }
    return n;
}

// A nonzero result aborts the transfer, which Run reports as cancelled. The total passed on is -1
// while unknown.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->request->cancel && t->request->cancel->load())
        return 1;
    if (t->progress && t->bodyStarted)
        t->progress(t->Held(), t->result.totalSize);
    return 0;
}

// The caller must have set the sink, which is called without a test. The position starts at
// rangeStart, so progress and sizes count from the start of the resource, not of this response.
HttpResult Run(const HttpRequest& request, Transfer& t)
{
    t.request = &request;
    t.resourcePos = request.rangeStart;
    t.skipBefore = request.rangeStart;
    const CurlApi& api = Curl();
    if (!api.Loaded()) {
        t.result.errorText = api.error;
        return t.result;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(api.easyInit(), api.easyCleanup);
    if (!curl) {
        t.result.errorText = QStringLiteral("libcurl could not start a transfer");
        return t.result;
    }
    CURL* h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    api.easySetopt(h, CURLOPT_URL, request.url.constData());
    // With redirects followed, both limits are needed to keep a server from leading the transfer
    // to another protocol such as file.
    api.easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    api.easySetopt(h, CURLOPT_MAXREDIRS, 10L);
    // Without this libcurl may use signals for timeouts, which does not suit a program with
    // several threads.
    api.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // The minimum of 1 matters: 0 would mean libcurl's own long default here and would switch off
    // the low-speed check below. The casts are needed because the variadic call expects a long.
    api.easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, request.connectTimeoutMs)));
    api.easySetopt(h, CURLOPT_LOW_SPEED_LIMIT, long(qMax(1, request.lowSpeedBytes)));
    api.easySetopt(h, CURLOPT_LOW_SPEED_TIME, long(qMax(1, request.lowSpeedSeconds)));
    if (request.totalTimeoutMs > 0)
        api.easySetopt(h, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
    if (request.rangeStart > 0) {
        // An open range such as "500-" asks for everything from byte 500. libcurl copies the
        // string, so it may go out of scope here.
        const QByteArray range = QByteArray::number(request.rangeStart) + '-';
        api.easySetopt(h, CURLOPT_RANGE, range.constData());
    }
    api.easySetopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    api.easySetopt(h, CURLOPT_HEADERDATA, &t);
    api.easySetopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    api.easySetopt(h, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default; without them OnProgress would not run and a cancel would
    // go unnoticed.
    api.easySetopt(h, CURLOPT_NOPROGRESS, 0L);
    api.easySetopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    api.easySetopt(h, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = api.easyPerform(h);
    HttpResult& r = t.result;
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && t.headersDone)) {
        r.outcome = HttpResult::Outcome::Completed;
        r.errorText.clear();
        // When no size was announced, the position at the end of a successful transfer is the
        // size.
        if (r.totalSize < 0 && r.IsSuccess() && !request.headersOnly)
            r.totalSize = t.resourcePos;
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        r.outcome = HttpResult::Outcome::Cancelled;
        r.errorText = QStringLiteral("cancelled");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        r.outcome = HttpResult::Outcome::TimedOut;
        r.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : api.easyStrerror(code));
    } else {
        r.outcome = HttpResult::Outcome::Failed;
        // A reason set by a callback is kept, as it says more than libcurl's plain write error.
        if (r.errorText.isEmpty())
            r.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : api.easyStrerror(code));
    }
    // Reports the final position, which the last call during the transfer may have missed.
    if (t.progress && r.IsSuccess())
        t.progress(t.Held(), r.totalSize);
    return r;
}

} // namespace

namespace HttpClient {

// The limit is tested before a block is added, so the body never exceeds maxBytes. On failure
// `body` still receives what had arrived.
HttpResult Get(const HttpRequest& request, QByteArray* body, qint64 maxBytes)
{
    Transfer t;
    QByteArray received;
    t.sink = [&](const char* data, qint64 len) {
        if (received.size() + len > maxBytes) {
            t.result.errorText = QStringLiteral("response larger than %1 bytes").arg(maxBytes);
            return false;
        }
        received.append(data, qsizetype(len));
        return true;
    };
    HttpResult r = Run(request, t);
    if (body)
        *body = received;
    return r;
}

// The file must be open for writing and already hold the first rangeStart bytes; they are kept as
// they are, not compared with the server's.
HttpResult DownloadToFile(const HttpRequest& request, QFile& file, const HttpProgress& progress)
{
    Transfer t;
    t.progress = progress;
    if (!file.seek(request.rangeStart)) {
        t.result.errorText = QStringLiteral("cannot seek in %1").arg(file.fileName());
        return t.result;
    }
    t.sink = [&](const char* data, qint64 len) {
        // Flushing every block hands it to the system before it is counted, and a full disk shows
        // at once.
        if (file.write(data, len) != len || !file.flush()) {
            t.result.errorText =
                QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        return true;
    };
    // Emptying the file does not replace the seek: the next write has to land at byte 0.
    if (request.restartIfRangeIgnored)
        t.restart = [&file] { return file.resize(0) && file.seek(0); };
    return Run(request, t);
}

} // namespace HttpClient

bool HttpClient::HasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

qsizetype HttpClient::AuthorityEnd(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\')
            return i;
    }
    return text.size();
}

bool HttpClient::IsDownloadableAddress(const QString& address)
{
    if (HasControlCharacter(address))
        return false;
    // A "\" in the authority is "/" to a browser and part of the user name to QUrl, so the
    // two would reach different hosts: such an address is not taken.
    if (const qsizetype scheme = address.indexOf(QStringView(u"://")); scheme >= 0) {
        const qsizetype end = AuthorityEnd(address, scheme + 3);
        if (end < address.size() && address.at(end) == u'\\')
            return false;
    }
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}
