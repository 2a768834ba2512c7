#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

class QFile;

// One HTTP(S) GET request. Only http and https are fetched, also after redirects.
struct HttpRequest
{
    QByteArray url;
    // Bytes of the resource already held; > 0 asks for the rest with a Range header.
    qint64 rangeStart = 0;
    // DownloadToFile with rangeStart > 0: a server that ignores the range has the file cut to
    // nothing and written again from its first byte, instead of the bytes held being skipped.
    bool restartIfRangeIgnored = false;
    int connectTimeoutMs = 15000;
    // The transfer gives up when fewer than `lowSpeedBytes` bytes a second arrive for this long
    // (also while waiting for the response headers), so no call waits for ever, nor a trickle
    // for ever either. The speed is libcurl's average over the last few seconds, so a stall
    // right after a burst takes up to ~5 s more.
    int lowSpeedSeconds = 30;
    int lowSpeedBytes = 1;
    // Bound on the whole call; 0 leaves only the connect and low-speed bounds.
    int totalTimeoutMs = 0;
    // Set from any thread to end the call within about a second.
    const std::atomic_bool* cancel = nullptr;
    // Ends the transfer once the headers of the final response are in; the body is never read.
    bool headersOnly = false;
    // > 0: a resource announced (or found while it arrives) to be larger ends the transfer at
    // once, with HttpResult::tooLarge set.
    qint64 maxResourceBytes = 0;
};

struct HttpResult
{
    enum class Outcome {
        Completed, // the whole response arrived (whatever its status code)
        Cancelled,
        TimedOut, // connect, low-speed or total bound
        Failed    // refused address, network error, connection dropped, local write failed
    };
    Outcome outcome = Outcome::Failed;
    int statusCode = 0;           // of the last response, 0 when none arrived
    qint64 contentLength = -1;    // Content-Length of the last response's body, -1 when not given
    QByteArray contentLengthText; // that header's value as sent, trimmed; empty when not given
    qint64 totalSize = -1;        // size of the whole resource when known (Content-Range or length)
    bool rangeHonoured = false;   // the server answered a range request with 206
    qint64 bodyBytes = 0;         // body bytes of a 2xx response that were delivered
    QString errorText;            // what went wrong, empty when Completed
    bool tooLarge = false;        // ended because the resource is above maxResourceBytes
    bool restartedFromStart = false; // the range was ignored and the file written from byte 0

    bool IsSuccess() const
    {
        return outcome == Outcome::Completed && statusCode >= 200 && statusCode < 300;
    }
};

// Called from the transfer's thread with the resource bytes held so far and the total (-1 when
// unknown), at least about once a second.
using HttpProgress = std::function<void(qint64 held, qint64 total)>;

// GET over libcurl. Every function blocks its calling thread until the request ends; each call
// uses its own connection, so any number of worker threads may call at once. Bodies of
// non-2xx responses are never delivered to the caller.
namespace HttpClient {

// True when the text holds a C0 control character or DEL: an address or path holding one could
// split a mailbox command or a request line, so none is ever passed on.
bool HasControlCharacter(const QString& text);

// True for an http or https address with a host, no control characters and no "\" before its
// path: the only addresses the downloads fetch, so the player refuses the rest before the
// downloader sees them.
bool IsDownloadableAddress(const QString& address);
// Where the authority that starts at `from` (just after "://") ends: at the first "/", "?", "#"
// or "\" after it, or at the end of `text`.
qsizetype AuthorityEnd(QStringView text, qsizetype from);

// Whole body of a small resource into `body` (when it is not null); a body larger than
// `maxBytes` fails the call.
HttpResult Get(const HttpRequest& request, QByteArray* body, qint64 maxBytes = 16 << 20);

// Writes the body into `file` (open for writing) at `request.rangeStart`, sequentially, so the
// file is readable while it grows. When the server ignores the range and sends the whole
// resource (200), the bytes before rangeStart are skipped, so what the file holds is never
// rewritten (or, with restartIfRangeIgnored, the file is written again from its start).
// `progress` may be empty.
HttpResult DownloadToFile(const HttpRequest& request, QFile& file,
                          const HttpProgress& progress = {});

} // namespace HttpClient
