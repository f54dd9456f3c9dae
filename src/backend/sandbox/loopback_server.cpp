// The loopback server of the stand-ins.
#include "backend/sandbox/loopback_server.h"

#include "text/number_text.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace kc::backend {
namespace {

// The threads that handle the requests. Unlike httplib's own pool, a thread the system refuses part-way leaves no
// thread running unjoined (which would end the program): the ones made so far are stopped and the refusal thrown.
class RequestPool final : public httplib::TaskQueue {
public:
    explicit RequestPool(size_t count)
    {
        try {
            for (size_t i = 0; i < count; ++i)
                m_threads.emplace_back([this] { Work(); });
        } catch (...) {
            shutdown();
            throw;
        }
    }
    ~RequestPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        const char b = prefix[i] >= 'A' && prefix[i] <= 'Z' ? static_cast<char>(prefix[i] - 'A' + 'a') : prefix[i];
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

bool IsLoopbackAddress(std::string_view host)
{
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        const size_t dot = std::min(host.find('.', i), host.size());
        const std::string_view piece = host.substr(i, dot - i);
        if (piece.empty() || piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string_view::npos
            || text::LeadingInt(piece) > 255)
            return false;
        if (parts == 0 && piece != "127")
            return false;
        ++parts;
        i = dot + 1;
    }
    return parts == 4;
}

std::string RequestContentType(const httplib::Request& request)
{
    const std::string original = request.get_header_value(kOriginalContentTypeHeader);
    return original.empty() ? request.get_header_value("Content-Type") : original;
}

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer()
{
    Stop();
}

bool LoopbackServer::Running() const
{
    return m_server != nullptr;
}

bool LoopbackServer::Start(const std::string& host, int port, int threads, Handler handler)
{
    if (m_server || !IsLoopbackAddress(host))
        return false;
    {
        const std::lock_guard lock(m_waitMutex);
        m_stopping = false;
    }
    // The pool's threads are made here, on the caller's thread: when the system refuses one, the caller hears of it
    // (std::system_error) instead of the listening thread, where nothing could catch it, ending the program.
    auto pool = std::make_shared<std::unique_ptr<RequestPool>>(
        std::make_unique<RequestPool>(static_cast<size_t>(std::max(2, threads))));
    m_server = std::make_unique<httplib::Server>();
    // Asked for once, as the server starts listening; httplib shuts the pool down and deletes it when it stops.
    m_server->new_task_queue = [pool] { return pool->release(); };
    // One request per connection: an idle kept-alive connection would hold a pool thread for seconds, and
    // clients that keep theirs open (access method 2) would starve the others.
    m_server->set_keep_alive_max_count(1);
    // httplib's default options set SO_REUSEPORT, which lets a second server bind a port another one listens on
    // and take half its connections. SO_REUSEADDR alone still allows a quick restart. The last socket httplib
    // set up is the one it bound (bind_to_any_port may try several).
    auto listening = std::make_shared<int>(-1);
    m_server->set_socket_options([listening](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = sock;
    });
    // The raw bytes of a multipart body are what a stand-in records and parses itself: the multipart type is
    // hidden before httplib reads the body (the request is not a const object).
    m_server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        const std::string type = request.get_header_value("Content-Type");
        if (StartsWithNoCase(type, "multipart/")) {
            auto& headers = const_cast<httplib::Request&>(request).headers;
            headers.erase("Content-Type");
            headers.emplace("Content-Type", "application/octet-stream");
            headers.emplace(kOriginalContentTypeHeader, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    int bound = -1;
    if (port > 0)
        bound = m_server->bind_to_port(host.c_str(), port) ? port : -1;
    else
        bound = m_server->bind_to_any_port(host.c_str());
    if (bound <= 0) {
        m_server.reset();
        return false;
    }
    m_port = bound;
    // httplib listens with a backlog of 5: ten clients connecting at once overflow it, and each dropped
    // connection waits a second for its SYN to be sent again. A second listen() on the bound socket raises it.
    if (*listening >= 0)
        ::listen(*listening, SOMAXCONN);
    httplib::Server* raw = m_server.get();
    try {
        m_thread = std::thread([raw] { raw->listen_after_bind(); });
    } catch (...) {
        m_server.reset();
        throw;
    }
    // Stop() must not race the listening loop's start, or it would find nothing to stop.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void LoopbackServer::Stop()
{
    if (!m_server)
        return;
    {
        const std::lock_guard lock(m_waitMutex);
        m_stopping = true;
    }
    m_waitCondition.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    m_port = 0;
}

void LoopbackServer::Wait(int ms)
{
    std::unique_lock lock(m_waitMutex);
    m_waitCondition.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)), [this] { return m_stopping; });
}

} // namespace kc::backend
