// The server a stand-in answers from: cpp-httplib on a loopback address, one request per connection, raw
// multipart bodies kept, a stop that ends the waits of hanging answers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kc::backend {

// A dotted IPv4 address of the loopback network 127.0.0.0/8.
bool IsLoopbackAddress(std::string_view host);

// httplib reads a multipart body into parts of its own and drops the raw bytes; the server hides the multipart
// type before the body is read, so the bytes stay in the request's body, and the real type travels in this
// header. Content type of a request: RequestContentType.
inline constexpr const char* kOriginalContentTypeHeader = "X-Kc-Sandbox-Content-Type";
std::string RequestContentType(const httplib::Request& request);

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer(); // stops
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds host and port (0: any free port) and serves every method of every path through handler on threads
    // of its own. False when host is no loopback address, the port cannot be bound or the server runs already.
    bool Start(const std::string& host, int port, int threads, Handler handler);
    // Ends the waits (Wait), closes the listening socket and joins the serving thread.
    void Stop();
    bool Running() const;
    int Port() const { return m_port.load(); }

    // Sleeps up to ms; returns early when the server stops.
    void Wait(int ms);

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<int> m_port{0};
    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;
    bool m_stopping = false;
};

} // namespace kc::backend
