#pragma once

#include <httplib.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 at a free port, listening on its own thread from construction
// to destruction. Handlers are registered on `server` before the first request.
class CLoopbackServer
{
public:
    struct Hit
    {
        std::string path;
        std::string range; // the Range header, empty when none
    };

    // `threads`: requests served at once (0: cpp-httplib's default, about one a core).
    explicit CLoopbackServer(int threads = 0)
    {
        if (threads > 0)
            server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_hits.push_back({req.path, req.get_header_value("Range")});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_port = server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~CLoopbackServer()
    {
        {
            const std::lock_guard lock(m_pauseMutex);
            stopping = true;
        }
        m_pauseEnds.notify_all();
        server.stop();
        m_thread.join();
    }

    int Port() const { return m_port; }
    QByteArray Url(const char* path) const
    {
        return QByteArray("http://127.0.0.1:").append(QByteArray::number(m_port)).append(path);
    }
    // Requests received so far, in order.
    std::vector<Hit> Hits() const
    {
        std::lock_guard lock(m_mutex);
        return m_hits;
    }

    // Deterministic content of `size` bytes, different for each `seed`.
    static std::shared_ptr<const std::string> Pattern(size_t size, int seed = 0)
    {
        auto data = std::make_shared<std::string>(size, '\0');
        for (size_t i = 0; i < size; ++i)
            (*data)[i] = char((i * 7 + i / 251 + size_t(seed) * 13) & 0xff);
        return data;
    }

    // Serves `data` (ranges too) in chunks of `chunk` bytes with `pauseMs` after each, and
    // closes the connection once `dropAt` bytes of the resource are sent; `done` is called when
    // the answer ends, however it ends.
    void ServeSlowly(httplib::Response& res, std::shared_ptr<const std::string> data, size_t chunk,
                     int pauseMs, size_t dropAt = std::string::npos,
                     std::function<void()> done = {})
    {
        res.set_content_provider(
            data->size(), "video/mp4",
            [this, data, chunk, pauseMs, dropAt](size_t offset, size_t length,
                                                 httplib::DataSink& sink) {
                if (offset >= dropAt || stopping)
                    return false;
                const size_t n = std::min({chunk, length, dropAt - offset});
                if (!sink.write(data->data() + offset, n))
                    return false;
                Pause(pauseMs);
                return true;
            },
            [done = std::move(done)](bool) {
                if (done)
                    done();
            });
    }

    // A slow server's pause between two pieces of an answer: ends early when the server stops.
    void Pause(int ms)
    {
        std::unique_lock lock(m_pauseMutex);
        m_pauseEnds.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    httplib::Server server;
    std::atomic_bool stopping{false};

private:
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseEnds;
    mutable std::mutex m_mutex;
    std::vector<Hit> m_hits;
};
